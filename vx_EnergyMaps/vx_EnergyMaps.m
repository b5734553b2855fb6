% VX_ENERGYMAPS  Local energy of each orientation of grey images (SUM1 maps).
%
%   maps = vx_EnergyMaps(images, evenFilters, oddFilters)
%
%   Each image, extended by repeating its edge pixels by (side-1)/2 on every
%   side, is convolved with every orientation's even and odd filter ('valid'
%   part, so the maps have the image's size); each pixel of a map is
%   even^2 + odd^2, formed in double and rounded to single.
%
%   Arguments
%     images       cell array of n grey images: double arrays of one size,
%                  at least 1 x 1
%     evenFilters  cell array of numOrient double filters, each side x side
%                  with side odd
%     oddFilters   cell array of numOrient double filters of the same side
%
%   Results
%     maps         numOrient x n cell array of single maps of the images'
%                  size; maps{o, i} is orientation o of image i
%
%   Every sum is formed in one order: from 0, filter(i, j) times the pixel it
%   meets is added for filter column j outer and filter row i inner, one
%   product after the other, as conv2 forms it, so each map holds the same
%   bits as single(conv2(P, even, 'valid') .^ 2 + conv2(P, odd, 'valid') .^ 2)
%   with P the extended image. Nothing the caller passed is changed.
%
%   Environment: VX_NUM_THREADS, a positive whole number, caps the threads a
%   call uses (default: the CPUs the process may run on; 1 runs on the
%   calling thread alone); VX_SIMD=sse2, avx2 or avx512 picks the loops
%   (default: AVX-512, else AVX2, where the CPU has it). The results are the
%   same bits whatever they hold.
%
%   Errors (err.identifier)
%     vx:vx_EnergyMaps:class     an image or filter is not a real, full
%                                double array
%     vx:vx_EnergyMaps:argument  an argument is missing or not a cell array
%     vx:vx_EnergyMaps:empty     an empty cell
%     vx:vx_EnergyMaps:size      no image or filter, images of different
%                                sizes or of no pixels, filters that are not
%                                square of one odd side, or fewer odd filters
%                                than even ones
%     vx:vx_EnergyMaps:range     a filter side above 1048576
%     vx:vx_EnergyMaps:memory    the call would hold more than VX_MAX_BYTES
%                                bytes (default: 80% of the memory the process
%                                may have), checked before it allocates
%
%   Example
%     even = {[0 -1 0; 0 2 0; 0 -1 0]};  odd = {[0 -1 0; 0 0 0; 0 1 0]};
%     maps = vx_EnergyMaps({magic(6) / 36}, even, odd);   % one 6 x 6 single map
%
%   See also vx_BlurResize, vx_RegionBalance, vx_PeakPool, Contents.

%!test
%! ## A flat image gives no energy; a step gives energy along it only.
%! even = {[0 -1 0; 0 2 0; 0 -1 0]};
%! odd = {[0 -1 0; 0 0 0; 0 1 0]};
%! maps = vx_EnergyMaps({ones(4, 5), [zeros(2, 5); ones(2, 5)]}, even, odd);
%! assert(size(maps), [1 2]);
%! assert(maps{1, 1}, zeros(4, 5, 'single'));
%! assert(maps{1, 2}, single(repmat([0; 2; 2; 0], 1, 5)));
