## The help beside the modules, as a host user reads it: help, which,
## lookfor and test for every module; the call shape in the help is the
## call shape in the entry's header comment; Contents.m lists every module.

%!function block = paragraph(lines, n)
%!  ## The n-th paragraph of comment lines, blank-separated, markers removed.
%!  block = {};
%!  k = 0;
%!  for i = 1:numel(lines)
%!    text = regexprep(lines{i}, '^\s*(//|%)\s?', '');
%!    if isempty(strtrim(text))
%!      if ! isempty(block) && k == n, return; end
%!      if ! isempty(block), block = {}; end
%!      continue;
%!    end
%!    if isempty(block), k += 1; end
%!    block{end + 1} = text;
%!  end
%!endfunction

%!function shape = call_shape(lines)
%!  ## The second paragraph, without continuation dots and white space.
%!  shape = regexprep(strjoin(paragraph(lines, 2), ' '), '(\.\.\.|\s)', '');
%!endfunction

%!function lines = header_lines(file, marker)
%!  ## The comment lines at the top of a file, up to the first other line.
%!  all = strsplit(fileread(file), "\n", "CollapseDelimiters", false);
%!  stop = find(cellfun(@(l) ! isempty(strtrim(l)) && ! strncmp(strtrim(l), marker, numel(marker)), all), 1);
%!  lines = all(1:stop - 1);
%!endfunction

%!function names = modules()
%!  root = getenv('VX_SOURCE_ROOT');
%!  folders = dir(fullfile(root, 'vx_*'));
%!  names = {};
%!  for m = 1:numel(folders)
%!    if exist(fullfile(root, folders(m).name, 'entry.cpp'), 'file')
%!      names{end + 1} = folders(m).name;
%!    end
%!  end
%!endfunction

%!test
%! root = getenv('VX_SOURCE_ROOT');
%! names = modules();
%! assert(numel(names) >= 9);
%! contents = get_help_text('Contents');
%! for m = 1:numel(names)
%!   name = names{m};
%!   ## The module itself is what the name calls; its help is the .m beside it.
%!   [~, ~, ext] = fileparts(which(name));
%!   assert(ext, '.mex', name);
%!   text = get_help_text(name);
%!   help_lines = strsplit(text, "\n", "CollapseDelimiters", false);
%!   assert(strncmp(strtrim(help_lines{1}), [upper(name) '  '], numel(name) + 2), name);
%!   ## One call shape: the help's and the entry's header comment agree.
%!   entry = header_lines(fullfile(root, name, 'entry.cpp'), '//');
%!   help_shape = call_shape(help_lines);
%!   assert(help_shape, call_shape(entry), name);
%!   ## Every argument and result of the call shape has its own line.
%!   words = regexp(help_shape, '\w+', 'match');
%!   for w = setdiff(words, {name})
%!     assert(! isempty(regexp(text, ['\n\s+' w{1} '\s'], 'once')), [name ': ' w{1}]);
%!   end
%!   ## Errors: every kind the module raises is listed with its identifier.
%!   assert(! isempty(strfind(text, ['vx:' name ':class'])), name);
%!   ## Contents.m gives the module's first help line.
%!   summary = strtrim(help_lines{1}(numel(name) + 3:end));
%!   assert(! isempty(strfind(contents, [name ' '])), name);
%!   assert(! isempty(strfind(strrep(contents, sprintf('\n%%'), ''), summary(1:20))), name);
%! end

%!test
%! ## lookfor searches the first help lines.
%! [found, ~] = lookfor('pooling');
%! assert(any(strcmp(found, 'vx_PeakPool')));
%! [found, ~] = lookfor('detections');
%! assert(any(strcmp(found, 'vx_MatchPeaks')));

%!test
%! ## The %!test blocks of every module's help run and pass.
%! for name = modules()
%!   [passed, total] = test(name{1}, 'quiet', stdout);
%!   assert(passed, total, name{1});
%! end

%!test
%! [v, e] = vx_version();
%! assert(e, getenv('VX_EDITION'));
%! cmake = fileread(fullfile(getenv('VX_SOURCE_ROOT'), 'CMakeLists.txt'));
%! assert(v, regexp(cmake, 'project\(\w+ VERSION ([0-9.]+)', 'tokens', 'once'){1});
