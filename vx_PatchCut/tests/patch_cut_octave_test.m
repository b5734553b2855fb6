## Tests of vx_PatchCut in Octave, run with the module folder on the path.

%!shared maps
%! ## 2 orientations x 2 scales of 4 x 3 maps; map m holds 100 m + 10 r + c + 1
%! ## at 0-based (r, c).
%! maps = cell(2, 2);
%! [c, r] = meshgrid(0:2, 0:3);
%! for m = 0:3
%!   maps{m + 1} = single(100 * m + 10 * r + c + 1);
%! end

%!test
%! ## 2 x 2 patches around (1, 1); one pixel falls outside.
%! p = vx_PatchCut(maps, 1, 1, 0, 0, 0, single([-1 0 2 0]), single([0 0 0 5]), 2, 2, 2, 2);
%! assert(size(p), [2 2]);
%! assert(class(p{2, 2}), 'single');
%! assert(p{1}, single([2 32; 12 0]));
%! assert(p{4}, single([302 332; 312 0]));

%!test
%! ## Truncations: -1.7 counts as -1 and 2.7 as 2 before the centre 0.5; a
%! ## row sum of -0.5 reads row 0, one of -1.5 truncates to -1: outside.
%! p = vx_PatchCut(maps, 0.5, 0, 0, 0, 0, single([-1.7 2.7 -1 -2]), single([0 0 0 0]), 1, 1, 4, 1);
%! assert(p{1}', single([1 21 1 0]));

%!test
%! ## scaleShift 1 leaves the last scale 0; oriShift -1 and the mirror.
%! p = vx_PatchCut(maps, 0, 0, -1, 1, 0, single(0), single(0), 2, 2, 1, 1);
%! assert([p{:}], single([301 201 0 0]));
%! p = vx_PatchCut(maps, 0, 0, 1, 0, -1, single(0), single(0), 2, 2, 1, 1);
%! assert([p{:}], single([101 1 301 201]));

%!test
%! ## numScale goes through single first (3.99999999 is 4), numOrient does not.
%! p = vx_PatchCut(repmat({single(1)}, 1, 12), 0, 0, 0, 0, 0, single(0), single(0), ...
%!                 3.99999999, 3.99999999, 1, 1);
%! assert(size(p), [3 4]);
%! assert(size(vx_PatchCut(maps, 0, 0, 0, 0, 0, single(0), single(0), 0, 2, 1, 1)), [0 2]);

%!test
%! ## The arguments are left as they were.
%! before = maps;
%! t = single([0 1 2 3]);
%! vx_PatchCut(maps, 1, 1, 1, 0.5, -1, t, t, 2, 2, 2, 2);
%! assert(isequal(before, maps));
%! assert(t, single([0 1 2 3]));

%!error <warning !! single precision required\. src> vx_PatchCut({single(1), 1, single(1)}, 0, 0, 0, 0, 0, single(0), single(0), 1, 1, -1, 1)
## Octave holds an empty cell as a 0 x 0 double; it reads as an empty cell.
%!error <argument 1 \(maps\): expected an array in cell 0 \(0-based\), found an empty cell> vx_PatchCut(cell(1, 2), 0, 0, 0, 0, 0, single(0), single(0), 1, 1, 1, 1)
%!error <argument 1 \(maps\): expected at least 6 maps> vx_PatchCut(maps, 0, 0, 0, 0, 0, single(0), single(0), 2, 3, 1, 1)
%!error <argument 1 \(maps\): expected a 1 x 1 array in cell 0> vx_PatchCut({single([1 2]), single(1)}, 0, 0, 0, 0, 0, single(0), single(0), 1, 1, 1, 1)
%!error <argument 7 \(rowTable\): expected at least 4 elements> vx_PatchCut(maps, 0, 0, 0, 0, 0, single([0 0]), single([0 0 0 0]), 2, 2, 2, 2)
%!error <argument 8 \(colTable\): expected a single array, found a 1 x 1 double array> vx_PatchCut(maps, 0, 0, 0, 0, 0, single(0), 0, 2, 2, 1, 1)
%!error <argument 11 \(patchRows\): expected at least 0, found -1> vx_PatchCut(maps, 0, 0, 0, 0, 0, single(0), single(0), 2, 2, -1, 1)
%!error <argument 4 \(oriShift\): expected a number that is finite> vx_PatchCut(maps, 0, 0, NaN, 0, 0, single(0), single(0), 2, 2, 1, 1)
