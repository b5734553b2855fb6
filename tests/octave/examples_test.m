## The examples run and find what they show.

%!test
%! addpath(fullfile(getenv('VX_SOURCE_ROOT'), 'examples'));
%! out = evalc('pool_and_score_demo');
%! assert(!isempty(strfind(out, 'best anchor (0-based row, col) = (19, 19)')), out);
