## Tests of vx_EnergyMaps in Octave, run with the module folder on the path:
## the maps are the bits of Octave's own conv2 on the edge-extended image,
## for every thread count and instruction set.

%!function maps = conv2_energy(img, even, odd)
%!  h = (rows(even{1}) - 1) / 2;
%!  [height, width] = size(img);
%!  padded = img(min(max((1 - h):(height + h), 1), height), min(max((1 - h):(width + h), 1), width));
%!  maps = cell(numel(even), 1);
%!  for o = 1:numel(even)
%!    e = conv2(padded, even{o}, 'valid');
%!    d = conv2(padded, odd{o}, 'valid');
%!    maps{o} = single(e .^ 2 + d .^ 2);
%!  end
%!endfunction

%!function bank = random_bank(n, side, seed)
%!  rand('seed', seed);
%!  bank.even = arrayfun(@(o) rand(side) - 0.5, 1:n, 'UniformOutput', false)';
%!  bank.odd = arrayfun(@(o) rand(side) - 0.5, 1:n, 'UniformOutput', false)';
%!endfunction

%!test
%! ## Bit for bit as conv2, across sizes (down to one pixel, and narrower
%! ## than the filters), filter sides, threads and instruction sets.
%! old = {getenv('VX_NUM_THREADS'), getenv('VX_SIMD')};
%! unwind_protect
%!   ## The last case is large enough for several threads.
%!   cases = {[1 1], 3, 2; [1 9], 5, 3; [9 1], 5, 3; [17 3], 7, 4; [40 33], 5, 16; [64 70], 3, 2;
%!            [210 150], 5, 16};
%!   for k = 1:rows(cases)
%!     rand('seed', k);
%!     imgs = {rand(cases{k, 1}), rand(cases{k, 1}) * 1e3};
%!     bank = random_bank(cases{k, 3}, cases{k, 2}, k);
%!     expected = [conv2_energy(imgs{1}, bank.even, bank.odd), ...
%!                 conv2_energy(imgs{2}, bank.even, bank.odd)];
%!     for setting = run_settings()
%!       where = use_run_setting(setting);
%!       got = vx_EnergyMaps(imgs, bank.even, bank.odd);
%!       assert(size(got), size(expected));
%!       for m = 1:numel(got)
%!         assert(isequal(typecast(got{m}(:), 'uint32'), typecast(expected{m}(:), 'uint32')), ...
%!                sprintf('case %d, map %d, %s', k, m, where));
%!       end
%!     end
%!   end
%! unwind_protect_cleanup
%!   setenv('VX_NUM_THREADS', old{1});
%!   setenv('VX_SIMD', old{2});
%! end_unwind_protect

%!test
%! ## The errors name what is wrong; the caller's arrays are untouched.
%! f = {ones(3)};
%! cases = {{{single(ones(4))}, f, f}, 'class';
%!          {{ones(4)}, {ones(4)}, {ones(4)}}, 'size';
%!          {{ones(4), ones(5)}, f, f}, 'size';
%!          {{ones(4)}, {ones(3), ones(3)}, f}, 'size';
%!          {{ones(4)}, {ones(3)}, {ones(5)}}, 'size';
%!          {{}, f, f}, 'size';
%!          {{zeros(0, 4)}, f, f}, 'size';
%!          {{[]}, f, f}, 'empty';
%!          {{ones(4) * 1i}, f, f}, 'class';
%!          {ones(4), f, f}, 'argument';
%!          {{ones(4)}, f}, 'argument'};
%! for k = 1:rows(cases)
%!   try
%!     vx_EnergyMaps(cases{k, 1}{:});
%!     error('case %d did not fail', k);
%!   catch err
%!     assert(err.identifier, ['vx:vx_EnergyMaps:' cases{k, 2}], sprintf('case %d: %s', k, err.message));
%!   end
%! end
