## Tests of vx_ValueBins in Octave, run with the module folder on the path.
##
## Octave hands the module the data of the caller's arrays itself, not a
## copy: a write through the module is seen by every variable sharing that
## data (b = a, or a placed in a cell), which is what these tests rely on.

%!shared m
%! ## 3 x 3; with border 0 rows 1-2 and columns 1-2 (1-based) are counted.
%! m = single([0 0.5 70; 100 -100 70; 70 70 70]);

%!test
%! ## Maps and histogram change where they lie, seen by every sharing variable.
%! a = m + 0;
%! b = a;
%! h = zeros(1, 5, 'single');
%! h2 = h;
%! own = a;
%! own(1, 1) = own(1, 1);
%! vx_ValueBins(1, 1, {a}, 0, 3, 3, 0.25, 5, h, 1);
%! assert(b(2, 1), single(1));     # far above S: exactly S
%! assert(b(2, 2), single(-1));    # far below: exactly -S
%! assert(b(1, 1), single(0));
%! assert(double(b(1, 2)), tanh(0.5), 1e-7);
%! assert(a, b);
%! ## 0 -> bin 1, S -> bin floor(1 / 0.25) + 1 = 5, tanh(0.5) -> 2, and -S
%! ## (negative, no bin of its own) -> bin 1; four values, w = 0.25.
%! assert(h2, single([2 1 0 0 1]));
%! assert(h, h2);
%! assert(own, m);

%!test
%! ## Two cells of one variable: saturated twice, counted twice; the
%! ## histogram keeps what it held and all bins are divided.
%! a = single([0.5 0; 0 0]);
%! h = single([1 0]);
%! vx_ValueBins(1, 2, {a, a}, 0, 2, 2, 1, 2, h, 1);
%! assert(double(a(1, 1)), tanh(tanh(0.5)), 1e-7);
%! assert(h, single([1.5 0]));

%!test
%! ## Cells beyond cellRows * cellCols are neither read nor changed; scalars
%! ## rounded half upward, binWidth and saturation read through single.
%! a = m + 0;
%! other = m + 0;
%! h = zeros(1, 5, 'single');
%! vx_ValueBins(0.5, 1.4, {a, 'not a map'; other, 3}, -0.5, 2.5, 3, 0.25 + 1e-12, 4.5, h, 1 + 1e-12);
%! assert(other, m);
%! assert(a(2, 1), single(1));
%! assert(h, single([2 1 0 0 1]));

%!test
%! ## A second call saturates again and adds to the density.
%! a = single([100 0 7; 0 0 7; 7 7 7]);
%! h = zeros(1, 5, 'single');
%! vx_ValueBins(1, 1, {a}, 0, 3, 3, 0.25, 5, h, 1);
%! assert(h, single([3 0 0 0 1]));
%! vx_ValueBins(1, 1, {a}, 0, 3, 3, 0.25, 5, h, 1);
%! assert(h, single([6 0 0 1 1]));

%!test
%! ## An error leaves maps and histogram as they were.
%! a = m + 0;
%! h = single([1 2 3]);
%! try
%!   vx_ValueBins(1, 1, {a}, 0, 3, 3, 0.25, 5, h, 1);
%!   error('no error');
%! catch err
%!   assert(! isempty(strfind(err.message, 'argument 9 (histogram): expected at least 5 elements (numBins), found a 1 x 3 single array.')));
%! end
%! assert(a, m);
%! assert(h, single([1 2 3]));

%!error <warning !! single precision required\.> vx_ValueBins(1, 2, {m, double(m)}, 0, 3, 3, 0.25, 5, zeros(1, 5, 'single'), 1)
%!error <argument 9 \(histogram\): expected a single array, found a 1 x 5 double array> vx_ValueBins(1, 1, {m}, 0, 3, 3, 0.25, 5, zeros(1, 5), 1)
%!error <argument 8 \(numBins\): expected at least 1, found 0> vx_ValueBins(1, 1, {m}, 0, 3, 3, 0.25, 0, zeros(1, 5, 'single'), 1)
%!error <argument 4 \(border\): expected at least 0, found -1> vx_ValueBins(1, 1, {m}, -1, 3, 3, 0.25, 5, zeros(1, 5, 'single'), 1)
%!error <argument 3 \(maps\): expected at least 2 cells, found 1 cells> vx_ValueBins(2, 1, {m}, 0, 3, 3, 0.25, 5, zeros(1, 5, 'single'), 1)
%!error <argument 3 \(maps\): expected at least 12 elements \(mapHeight x mapWidth\) in cell 0, found a 3 x 3 single array> vx_ValueBins(1, 1, {m}, 0, 4, 3, 0.25, 5, zeros(1, 5, 'single'), 1)
%!error <argument 3 \(maps\): expected a cell array> vx_ValueBins(1, 1, m, 0, 3, 3, 0.25, 5, zeros(1, 5, 'single'), 1)
%!test
%! ## A complex histogram would be a converted copy: refused before any map
%! ## is saturated.
%! maps = {single([0 100 70; 0.5 -100 70; 70 70 70])};
%! before = maps{1};
%! h = complex(zeros(1, 5, 'single'), ones(1, 5, 'single'));
%! err = '';
%! try
%!   vx_ValueBins(1, 1, maps, 0, 3, 3, 0.25, 5, h, 1);
%! catch e
%!   err = e.message;
%! end_try_catch
%! assert(err, 'vx_ValueBins: expected real, full arrays, found a complex 1 x 5 single array.');
%! assert(maps{1}, before);
