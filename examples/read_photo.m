function [rgb, grey] = read_photo(file)
% READ_PHOTO  A photograph as colour and grey images of doubles in [0, 1].
%
%   [rgb, grey] = read_photo(file)
%
% Grey and palette images come back as three equal channels; an alpha
% channel is dropped. grey = 0.2989 R + 0.5870 G + 0.1140 B.

  state = warning('off', 'all');   % colour profiles in some files draw warnings
  [img, map] = imread(file);
  warning(state);
  if ~isempty(map)
    img = ind2rgb(img, map);
  elseif isinteger(img)
    img = double(img) / double(intmax(class(img)));
  else
    img = double(img);
  end
  if size(img, 3) == 1
    img = repmat(img, [1 1 3]);
  end
  rgb = img(:, :, 1:3);
  grey = 0.2989 * rgb(:, :, 1) + 0.5870 * rgb(:, :, 2) + 0.1140 * rgb(:, :, 3);
end
