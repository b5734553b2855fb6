## Tests of vx_RegionBalance in Octave, run with the module folder on the path.
##
## Octave hands the module the data of the caller's arrays itself, not a
## copy: a write through the module is seen by every variable sharing that
## data (b = a, or a placed in a cell), which is what these tests rely on.

%!shared m, expected
%! ## 4 x 4; margin 1 and half-sizes 0 give the interior rows 2-3, columns
%! ## 2-3 (1-based) holding 8, 1 / 2, 9; maxMean 9 and floorRatio 0.5 give a
%! ## floor of 4.5.
%! m = single([1 5 7 4; 2 8 2 4; 3 1 9 4; 4 6 3 4]);
%! d = single([8 8 4.5 4.5; 8 8 4.5 4.5; 4.5 4.5 9 9; 4.5 4.5 9 9]);
%! expected = m ./ d;

%!test
%! ## The caller's array and every variable sharing its data see the change;
%! ## a variable that was written to through Octave has data of its own.
%! a = m + 0;
%! b = a;
%! c = {a};
%! own = a;
%! own(1, 1) = own(1, 1);
%! vx_RegionBalance(4, 4, 1, 1, 0, 0, c, 0.5);
%! assert(c{1}, expected);
%! assert(a, expected);
%! assert(b, expected);
%! assert(own, m);

%!test
%! ## A cell array repeating one variable divides its data twice (by 8 * 8 at (2, 2)).
%! a = m + 0;
%! vx_RegionBalance(4, 4, 2, 1, 0, 0, {a, a}, 0);
%! assert(a(2, 2), single(8 / 8 / 8));
%! assert(a(1, 4), single(4 / 2 / 2));  # corner (1, 4) borrows (2, 3): 2

%!test
%! ## Cells beyond numMaps are neither read nor changed; rounded half upward.
%! a = m + 0;
%! other = m + 0;
%! vx_RegionBalance(4, 4, 0.5, 0.5, -0.5, 0.4, {a, 'not a map', other}, 0.5);
%! assert(a, expected);
%! assert(other, m);

%!test
%! ## Margin 0 and a 3 x 3 window over a 3 x 3 map: one mean, 45 / 9.
%! a = single(magic(3));
%! vx_RegionBalance(3, 3, 1, 0, 1, 1, {a}, 0);
%! assert(a, single(magic(3)) / single(5));

%!test
%! ## An error leaves every array as it was.
%! a = m + 0;
%! b = a;
%! try
%!   vx_RegionBalance(4, 4, 2, 1, 0, 0, {a, double(m)}, 0.5);
%!   error('no error');
%! catch err
%!   ## Octave opens the error text with the module's name.
%!   assert(err.message, 'vx_RegionBalance: warning !! single precision required.');
%! end
%! assert(a, m);
%! assert(b, m);

%!test
%! ## An empty interior, maps of no elements among them, holds no working
%! ## memory: a budget of 100 bytes takes it, and the maps stay as they were.
%! ## An empty single is a map of no elements, not an empty cell.
%! limit = getenv('VX_MAX_BYTES');
%! setenv('VX_MAX_BYTES', '100');
%! unwind_protect
%!   maps = {single([])};
%!   vx_RegionBalance(0, 2147483647, 1, 1, 0, 0, maps, 1);
%!   vx_RegionBalance(2147483647, 0, 1, 1, 0, 0, maps, 1);
%!   assert(maps, {single([])});
%!   maps = {single(magic(4))};
%!   vx_RegionBalance(4, 4, 1, 2, 0, 0, maps, 1);
%!   assert(maps, {single(magic(4))});
%!   ## With an interior the sum and integral maps count.
%!   try
%!     vx_RegionBalance(4, 4, 1, 1, 0, 0, maps, 1);
%!     error('no error');
%!   catch err
%!     assert(err.identifier, 'vx:vx_RegionBalance:memory');
%!   end
%! unwind_protect_cleanup
%!   setenv('VX_MAX_BYTES', limit);
%! end_unwind_protect

%!error <warning !! single precision required\.> vx_RegionBalance(4, 4, 1, 1, 0, 0, {double(ones(4))}, 0.5)
%!error <argument 3 \(numMaps\): expected at least 1, found 0> vx_RegionBalance(4, 4, 0, 1, 0, 0, {single(ones(4))}, 0.5)
%!error <argument 4 \(margin\): expected at least 0, found -1> vx_RegionBalance(4, 4, 1, -1, 0, 0, {single(ones(4))}, 0.5)
%!error <argument 5 \(halfRows\): expected at least 0, found -2> vx_RegionBalance(4, 4, 1, 1, -2, 0, {single(ones(4))}, 0.5)
%!error <argument 7 \(maps\): expected at least 2 cells, found 1 cells> vx_RegionBalance(4, 4, 2, 1, 0, 0, {single(ones(4))}, 0.5)
%!error <argument 7 \(maps\): expected at least 20 elements \(mapHeight x mapWidth\) in cell 0, found a 4 x 4 single array> vx_RegionBalance(4, 5, 1, 1, 0, 0, {single(ones(4))}, 0.5)
%!error <argument 7 \(maps\): expected a cell array> vx_RegionBalance(4, 4, 1, 1, 0, 0, single(ones(4)), 0.5)
## Octave holds an empty cell as a 0 x 0 double; it reads as an empty cell.
%!error <argument 7 \(maps\): expected an array in cell 0 \(0-based\), found an empty cell> vx_RegionBalance(4, 4, 1, 1, 0, 0, cell(1, 1), 0.5)
## A complex map would reach the module as a converted copy: the call would
## report success with nothing written. It is refused instead.
%!error <expected real, full arrays, found a complex 4 x 4 single array> vx_RegionBalance(4, 4, 1, 1, 0, 0, {complex(single(ones(4)), single(ones(4)))}, 0.5)
%!error <argument 1 \(mapHeight\): expected a real, full array, found a sparse 1 x 1 double array> vx_RegionBalance(sparse(4), 4, 1, 1, 0, 0, {single(ones(4))}, 0.5)
