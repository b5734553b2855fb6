## Tests of vx_BlurResize in Octave, run with the module folder on the path:
## the result is the bits of the face road's own resizing in Octave (the
## script below, conv2 for the blur of many pixels, sums pixel by pixel for
## few), for every thread count and instruction set.

%!function out = road_resize(img, factor)
%!  img = double(img);
%!  [height, width] = size(img);
%!  newHeight = round(factor * height);
%!  newWidth = round(factor * width);
%!  r = min(max(((1:newHeight)' - 0.5) / factor + 0.5, 1), height);
%!  c = min(max(((1:newWidth) - 0.5) / factor + 0.5, 1), width);
%!  if height < 2 || width < 2
%!    out = interp2(blurred_pixels(img, factor, 1:height, 1:width), c, r, 'linear');
%!    return;
%!  end
%!  top = min(floor(r), height - 1);
%!  left = min(floor(c), width - 1);
%!  y = r - top;
%!  x = c - left;
%!  [rows, ignored, atRow] = unique([top; top + 1]);
%!  [cols, ignored, atCol] = unique([left, left + 1]);
%!  z = blurred_pixels(img, factor, rows, cols);
%!  upper = atRow(1:newHeight);
%!  lower = atRow(newHeight + 1:end);
%!  here = atCol(1:newWidth);
%!  right = atCol(newWidth + 1:end);
%!  a = z(upper, here);
%!  b = z(upper, right) - a;
%!  c = z(lower, here) - a;
%!  d = z(lower, right) - a - b - c;
%!  out = a + b .* x + c .* y + d .* x .* y;
%!endfunction
%!function z = blurred_pixels(img, factor, rows, cols)
%!  if factor >= 1
%!    z = img(rows, cols);
%!    return;
%!  end
%!  sigma = (1 / factor - 1) / 2;
%!  reach = ceil(3 * sigma);
%!  g = exp(-(-reach:reach) .^ 2 / (2 * sigma ^ 2));
%!  g = g / sum(g);
%!  [height, width] = size(img);
%!  if 16 * numel(rows) * numel(cols) > height * width
%!    padRows = min(max((1 - reach):(height + reach), 1), height);
%!    padCols = min(max((1 - reach):(width + reach), 1), width);
%!    z = conv2(g, g, img(padRows, padCols), 'valid');
%!    z = z(rows, cols);
%!    return;
%!  end
%!  n = 2 * reach + 1;
%!  taps = min(max(rows(:) + reach + 1 - (1:n), 1), height);   % input row of each kernel row
%!  z = zeros(numel(rows), numel(cols));
%!  for k2 = 1:n
%!    strip = img(:, min(max(cols(:)' + reach + 1 - k2, 1), width));
%!    for k1 = 1:n
%!      z = z + (g(k1) * g(k2)) * strip(taps(:, k1), :);
%!    end
%!  end
%!endfunction

%!test
%! ## Bit for bit as the script: sizes from 2 x 2 up, factors that blur with
%! ## a whole-image conv2 or pixel by pixel, that leave the image or enlarge it.
%! old = {getenv('VX_NUM_THREADS'), getenv('VX_SIMD')};
%! unwind_protect
%!   sizes = {[2 2], [2 9], [37 23], [130 101], [500 400]};   # the last on several threads
%!   factors = [0.9 0.5 0.31 0.13 0.05 1 1.7];
%!   for s = 1:numel(sizes)
%!     rand('seed', s);
%!     img = rand(sizes{s});
%!     for f = factors
%!       expected = road_resize(img, f);
%!       for setting = run_settings()
%!         where = use_run_setting(setting);
%!         got = vx_BlurResize(img, f);
%!         assert(size(got), size(expected));
%!         assert(isequal(typecast(got(:), 'uint64'), typecast(expected(:), 'uint64')), ...
%!                sprintf('%d x %d, factor %g, %s', sizes{s}, f, where));
%!       end
%!     end
%!   end
%! unwind_protect_cleanup
%!   setenv('VX_NUM_THREADS', old{1});
%!   setenv('VX_SIMD', old{2});
%! end_unwind_protect

%!test
%! ## A factor too small for one pixel gives an empty result.
%! assert(size(vx_BlurResize(rand(10), 0.01)), [0 0]);

%!test
%! ## The errors name what is wrong.
%! cases = {{single(ones(4)), 0.5}, 'class';
%!          {ones(4) * 1i, 0.5}, 'class';
%!          {ones(1, 4), 0.5}, 'size';
%!          {ones(4, 4, 2), 0.5}, 'size';
%!          {ones(4), 0}, 'range';
%!          {ones(4), -1}, 'range';
%!          {ones(4), Inf}, 'range';
%!          {ones(4), NaN}, 'range';
%!          {ones(4), 1e300}, 'range';
%!          {ones(4), {0.5}}, 'argument';
%!          {ones(4)}, 'argument'};
%! for k = 1:rows(cases)
%!   try
%!     vx_BlurResize(cases{k, 1}{:});
%!     error('case %d did not fail', k);
%!   catch err
%!     assert(err.identifier, ['vx:vx_BlurResize:' cases{k, 2}], sprintf('case %d: %s', k, err.message));
%!   end
%! end
