function maps = random_maps(count, side)
% RANDOM_MAPS  COUNT single maps of SIDE x SIDE uniform values, one per
% cell, drawn in order from the current rand state (the benchmarks seed it).
  maps = cell(1, count);
  for k = 1:count
    maps{k} = single(rand(side));
  end
end
