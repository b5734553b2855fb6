function [rgb, grey] = read_photo(file)
% READ_PHOTO  A photograph as colour and grey images of doubles in [0, 1].
%
%   [rgb, grey] = read_photo(file)
%
% Grey and palette images come back as three equal channels; an alpha
% channel is dropped. grey = 0.2989 R + 0.5870 G + 0.1140 B. A JPEG or TIFF
% photo stored turned or mirrored with an EXIF orientation tag comes back
% upright. A
% file that is not an image, or whose decoder warns (a truncated file, for
% example), is an error; warnings about a colour profile, which the photo
% is read without, are not. A photo of more than 25 million pixels is
% refused before it is decoded (it alone would take 600 MB as doubles).

  [tag, pixels] = photo_facts(file);
  if pixels > 25e6
    error('read_photo: the photo has %.1f million pixels; at most 25 million are read', pixels / 1e6);
  end
  [img, map] = read_checked(file);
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
  rgb = upright(img(:, :, 1:3), tag);
  grey = 0.2989 * rgb(:, :, 1) + 0.5870 * rgb(:, :, 2) + 0.1140 * rgb(:, :, 3);
end

function [img, map] = read_checked(file)
% imread, with the decoder's warnings caught: any but a colour profile's is
% an error.
  state = warning('off', 'backtrace');
  try
    text = evalc('[img, map] = imread(file);');
  catch failure
    warning(state);
    error('read_photo: %s', decoder_message(failure.message));
  end
  warning(state);
  for line = strsplit(text, "\n")
    said = regexp(line{1}, '^warning: (.*)$', 'tokens', 'once');
    if ~isempty(said) && isempty(strfind(said{1}, 'called from')) && ...
       isempty(regexpi(said{1}, 'iCCP|profile', 'once'))
      error('read_photo: %s', decoder_message(said{1}));
    end
  end
end

function text = decoder_message(text)
% The decoder's reason, without its library's prefixes and source place.
  text = strtrim(strsplit(text, "\n"){1});
  text = regexprep(text, '^(Magick\S*\s+(warning|exception):\s*)?(Magick:\s*)?', '');
  text = regexprep(text, '\s*reported by .*$', '');
end

function [tag, pixels] = photo_facts(file)
% The EXIF orientation tag (1 to 8; 1 when there is none) and the number of
% pixels, from the file's header, before the photo is decoded.
  [tag, pixels] = deal(1, 0);
  state = warning('off', 'all');
  try
    info = imfinfo(file);
    pixels = double(info(1).Width) * double(info(1).Height);
    if isfield(info, 'Orientation') && ~isempty(info(1).Orientation)
      tag = double(info(1).Orientation);
    end
  catch
  end
  warning(state);
end

function img = upright(img, tag)
% The image as the EXIF orientation tag says it is to be shown.
  switch tag
    case 2, img = img(:, end:-1:1, :);
    case 3, img = img(end:-1:1, end:-1:1, :);
    case 4, img = img(end:-1:1, :, :);
    case 5, img = permute(img, [2 1 3]);
    case 6, img = permute(img(end:-1:1, :, :), [2 1 3]);
    case 7, img = permute(img(end:-1:1, end:-1:1, :), [2 1 3]);
    case 8, img = permute(img(:, end:-1:1, :), [2 1 3]);
  end
end
