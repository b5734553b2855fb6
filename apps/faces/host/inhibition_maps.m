function maps = inhibition_maps(bank, halfSize, threshold)
% INHIBITION_MAPS  Which responses an element explains, for vx_JointOutline.
%
%   maps = inhibition_maps(bank, halfSize, threshold)
%
% Returns a numOrient x numOrient cell of single (4*halfSize + 1) square
% maps. Cell (a+1, b+1), linear index a + numOrient*b (0-based), is for an
% element of orientation a acting on the responses of orientation b: entry
% (dr + 2*halfSize + 1, dc + 2*halfSize + 1) is the factor for the response
% dr rows and dc columns away from the element. It is 0 where the two
% filters overlap strongly (the magnitude of the normalised inner product of
% the complex filters even + i*odd exceeds threshold), and 1 elsewhere.
%
% The inner products at every offset come from one full correlation per
% pair of orientations; offsets beyond the filters' reach do not overlap.

  n = bank.numOrient;
  reach = 2 * halfSize;
  side = 2 * bank.halfWidth + 1;
  span = max(reach, side - 1);          % offsets the padded correlation covers
  filters = cell(n, 1);
  energy = zeros(n, 1);
  for o = 1:n
    filters{o} = bank.even{o} + 1i * bank.odd{o};
    energy(o) = sum(abs(filters{o}(:)) .^ 2);
  end
  wanted = span + 1 + (-reach:reach);
  placed = span - (side - 1) + (1:2 * side - 1);
  maps = cell(n, n);
  for a = 1:n
    for b = 1:n
      % Entry (side + dr, side + dc) of the full correlation is the inner
      % product of filter a with filter b moved dr rows and dc columns.
      products = zeros(2 * span + 1);
      products(placed, placed) = conv2(filters{a}, conj(rot90(filters{b}, 2)));
      overlap = abs(products(wanted, wanted)) / sqrt(energy(a) * energy(b));
      maps{a, b} = single(~(overlap > threshold));
    end
  end
end
