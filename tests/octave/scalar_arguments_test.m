## Where a module reads a number, an empty or complex array, a cell, a
## struct or text ends the call with the module's own message naming the
## argument (identifier vx:<module>:argument); a logical reads as 0 or 1.

%!test
%! sum1 = {single(magic(4))};
%! bad = {[], 'found a 0 x 0 double array'
%!        1 + 2i, 'found a complex 1 x 1 double array'
%!        {1}, 'found a 1 x 1 cell array'
%!        struct('n', 1), 'found a 1 x 1 struct'
%!        'abc', 'found a 1 x 3 char array'
%!        zeros(1, 0, 'single'), 'found a 1 x 0 single array'
%!        @sin, 'found a function handle'};
%! for b = 1:rows(bad)
%!   try
%!     vx_PeakPool(1, sum1, bad{b, 1}, 0, 1);
%!     error('no error for %s', bad{b, 2});
%!   catch err
%!     assert(err.identifier, 'vx:vx_PeakPool:argument');
%!     assert(err.message, ['vx_PeakPool: argument 3 (alongSpan): expected a real number, ' bad{b, 2} '.']);
%!   end_try_catch
%! end

%!test
%! ## An array of more than two dimensions is described with all of them.
%! for b = {zeros(30, 30, 2), 'found a 30 x 30 x 2 double array'; @sin, 'found a function handle'}'
%!   try
%!     vx_MatchPeaks(b{1}, 1, 0);
%!     error('no error for %s', b{2});
%!   catch err
%!     assert(err.identifier, 'vx:vx_MatchPeaks:argument');
%!     assert(err.message, ['vx_MatchPeaks: argument 1 (sum2Maps): expected a cell array, ' b{2} '.']);
%!   end_try_catch
%! end

%!test
%! ## Logical and integer scalars read as numbers; a longer array gives its first element.
%! sum1 = {single(magic(4)), single(magic(4)')};
%! [a, ta] = vx_PeakPool(true, sum1, int8(1), [0 5], 1);
%! [b, tb] = vx_PeakPool(1, sum1, 1, 0, 1);
%! assert(isequal(a, b) && isequal(ta, tb));

%!test
%! ## The other readers give the same message: rounded, single, single then truncated.
%! m = {single(ones(4))};
%! fail('vx_RegionBalance(4, 4, 1, {}, 0, 0, m, 0.5)', 'argument 4 \(margin\): expected a real number');
%! fail('vx_ShapeWarp(0, 1, ''x'', 0, single(0), single(0), single(0), single(0), 16)', ...
%!      'argument 3 \(colStretch\): expected a real number');
%! fail('vx_PatchCut(m, 0, 0, 0, 0, 0, single(0), single(0), 1, [], 1, 1)', ...
%!      'argument 10 \(numScale\): expected a real number');
