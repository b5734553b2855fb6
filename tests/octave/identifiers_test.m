## Every module error carries the identifier vx:<module>:<kind>; one error
## of each kind that Octave can reach, with its text unchanged.

%!function t = record(ori)
%!  t = struct('selectedRow', single(0), 'selectedCol', single(0), ...
%!             'selectedOri', single(ori), 'selectedScale', single(0), ...
%!             'selectedLambda', single(1), 'selectedLogZ', single(0));
%!endfunction

%!function check(call, identifier, text)
%!  try
%!    call();
%!  catch err
%!    assert(err.identifier, identifier);
%!    assert(! isempty(strfind(err.message, text)), ...
%!           sprintf('message "%s" lacks "%s"', err.message, text));
%!    return;
%!  end_try_catch
%!  error('the call succeeded; expected %s', identifier);
%!endfunction

%!test
%! cases = {
%!   @() vx_PeakPool(2, {single(1), 1}, 0, 0, 1), 'vx:vx_PeakPool:class', ...
%!       'warning !! single precision required.'
%!   @() vx_PatchCut({1}, 0, 0, 0, 0, 0, single(0), single(0), 1, 1, 1, 1), 'vx:vx_PatchCut:class', ...
%!       'warning !! single precision required. src'
%!   @() vx_PeakPool(1), 'vx:vx_PeakPool:argument', 'argument 2 (sum1Maps)'
%!   @() vx_PeakPool(1, cell(1, 2), 0, 0, 1), 'vx:vx_PeakPool:empty', ...
%!       'argument 2 (sum1Maps): expected an array in cell 1 (0-based), found an empty cell.'
%!   @() vx_MatchPeaks(cell(1, 1), 1, 0), 'vx:vx_MatchPeaks:empty', 'error fetching SUM2 map'
%!   @() vx_MatchScore(1, single(1), {}, 1, 0), 'vx:vx_MatchScore:argument', ...
%!       'expected a cell array'
%!   @() vx_PeakPool(1, {single([]), single(1)}, 0, 0, 1), 'vx:vx_PeakPool:size', ...
%!       'expected a 1 x 1 array in cell 0'
%!   @() vx_PeakPool(1, {single(1)}, 0, 0, 0), 'vx:vx_PeakPool:range', ...
%!       'argument 5 (subsample): expected at least 1, found 0'
%!   @() vx_MatchScore(2, {single(1); single(1)}, {record(3)}, 1, 0), ...
%!       'vx:vx_MatchScore:range', 'to name a map'
%!   @() vx_MatchScore(1, {single([1; 20000])}, {record(0)}, 1, 0), ...
%!       'vx:vx_MatchScore:guard', 'for debugging: stop now'
%! };
%! for c = 1:rows(cases)
%!   check(cases{c, :});
%! end

%!test
%! ## The identifier does not change the message Octave shows.
%! try
%!   vx_PeakPool(2, {single(1), 1}, 0, 0, 1);
%! catch err
%!   assert(err.message, 'vx_PeakPool: warning !! single precision required.');
%! end_try_catch
