% VX_BLURRESIZE  A grey image resized by a factor, blurred first when shrunk.
%
%   out = vx_BlurResize(image, factor)
%
%   The result has round(factor * size) pixels each way (halves away from
%   zero). Pixel j of the result (1-based) takes the value at
%   (j - 0.5)/factor + 0.5 of the input, kept within [1, size], by linear
%   interpolation on the cell around it: a + b*x + c*y + d*x*y, b, c, d the
%   differences of the cell's corners. When shrinking, the pixels read are
%   first blurred by a Gaussian of width sigma = (1/factor - 1)/2 pixels and
%   reach ceil(3*sigma), edge pixels repeated, so that detail finer than the
%   new pixels does not alias.
%
%   Arguments
%     image   a real double array of at least 2 x 2
%     factor  a positive, finite number
%
%   Results
%     out     the resized image, double
%
%   The order of every operation is fixed: the weights
%   g = exp(-(-r:r).^2 / (2*sigma^2)) divided by sum(g), each blurred pixel
%   the sum from 0 of (g(k1)*g(k2)) times the pixel it meets, kernel column
%   k2 outer and kernel row k1 inner, as conv2(g, g, A, 'valid') forms it, and
%   the interpolation's terms formed and added in the order written. So the
%   result is the same bits on every host, thread count and instruction set.
%   Nothing the caller passed is changed.
%
%   Environment: VX_NUM_THREADS, a positive whole number, caps the threads a
%   call uses (default: the CPUs the process may run on; 1 runs on the
%   calling thread alone); VX_SIMD=sse2 keeps to the SSE2 loops (default:
%   AVX2 where the CPU has it). The results are the same bits whatever they
%   hold.
%
%   Errors (err.identifier)
%     vx:vx_BlurResize:class     image is not a real, full double array
%     vx:vx_BlurResize:argument  an argument is missing, or factor is not a
%                                number
%     vx:vx_BlurResize:size      image is not 2-D or has fewer than 2 rows or
%                                columns
%     vx:vx_BlurResize:range     factor is not positive and finite, or leaves
%                                more than 2147483647 rows or columns
%     vx:vx_BlurResize:memory    the call would hold more than VX_MAX_BYTES
%                                bytes (default: 80% of the memory the process
%                                may have), checked before it allocates
%
%   Example
%     small = vx_BlurResize(magic(8) / 64, 0.5);   % 4 x 4, blurred first
%
%   See also vx_EnergyMaps, Contents.

%!test
%! ## A flat image stays flat at any factor; factor 1 gives the image back.
%! assert(vx_BlurResize(ones(9, 7), 0.3), ones(3, 2), 1e-12);
%! img = magic(5);
%! assert(vx_BlurResize(img, 1), img);
%! assert(size(vx_BlurResize(img, 2)), [10 10]);
