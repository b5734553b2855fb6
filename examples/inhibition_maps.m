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

  n = bank.numOrient;
  reach = 2 * halfSize;
  w = bank.halfWidth;
  side = 2 * w + 1;
  % Complex filters, placed in a frame big enough for any offset.
  frame = side + 2 * reach;
  filters = cell(n, 1);
  for o = 1:n
    filters{o} = bank.even{o} + 1i * bank.odd{o};
  end
  maps = cell(n, n);
  for a = 1:n
    centred = zeros(frame);
    centred(reach + (1:side), reach + (1:side)) = filters{a};
    for b = 1:n
      factor = ones(2 * reach + 1, 'single');
      for dc = -reach:reach
        for dr = -reach:reach
          moved = zeros(frame);
          moved(reach + dr + (1:side), reach + dc + (1:side)) = filters{b};
          overlap = abs(sum(centred(:) .* conj(moved(:)))) / ...
                    sqrt(sum(abs(centred(:)) .^ 2) * sum(abs(moved(:)) .^ 2));
          if overlap > threshold
            factor(dr + reach + 1, dc + reach + 1) = 0;
          end
        end
      end
      maps{a, b} = factor;
    end
  end
end
