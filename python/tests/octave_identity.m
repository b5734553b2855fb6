## Runs every call listed in a .mat file through the Octave build and saves
## what each call gave: its results, its arguments afterwards (modules that
## write in place change them), its console text and its error.
##   octave_identity (in_file, out_file)
## in_file holds `cases`, a cell of structs with fields module, args, nout.
function octave_identity (in_file, out_file)
  data = load (in_file);
  calls = data.cases;
  out = cell (1, numel (calls));
  for k = 1:numel (calls)
    c = calls{k};
    args = c.args;
    results = cell (1, c.nout);
    ok = false;
    err = [];
    if c.nout > 0
      code = "try, [results{1:c.nout}] = feval (c.module, args{:}); ok = true; catch err, end";
    else
      code = "try, feval (c.module, args{:}); ok = true; catch err, end";
    endif
    console = evalc (code);
    r.ok = ok;
    r.console = console;
    r.message = "";
    r.identifier = "";
    if ! ok
      r.message = err.message;
      r.identifier = err.identifier;
    endif
    r.results = results;
    r.args = args;
    out{k} = r;
  endfor
  save ("-v7", out_file, "out");
endfunction
