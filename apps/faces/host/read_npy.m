function data = read_npy(filename)
% READ_NPY  Read an array stored in the NumPy array file format (.npy).
%
%   data = read_npy(filename)
%
% The file starts with the magic string \x93NUMPY, a major and a minor
% version byte, a little-endian header length (2 bytes in version 1, 4 bytes
% in versions 2 and 3) and an ASCII header holding a Python dictionary with
% the keys 'descr' (the element type, e.g. '<f8'), 'fortran_order' and
% 'shape'. The elements follow, in C order (last index fastest) unless
% fortran_order is True. The result has the file's shape, so element
% (i, j, k) of a C-ordered file of shape (n1, n2, n3) is data(i+1, j+1, k+1);
% a one-dimensional array of n elements comes back as an n x 1 column.
% Elements are returned as double, except for single, integer and logical
% element types, which keep their class.

  fid = fopen(filename, 'r', 'ieee-le');
  if fid < 0
    error('read_npy: cannot open %s', filename);
  end
  cleaner = onCleanup(@() fclose(fid));

  magic = fread(fid, 6, 'uint8=>uint8')';
  if numel(magic) ~= 6 || ~isequal(double(magic), [147 double('NUMPY')])
    error('read_npy: %s is not a NumPy array file', filename);
  end
  version = fread(fid, 2, 'uint8=>double')';
  if version(1) == 1
    headerLength = fread(fid, 1, 'uint16=>double');
  elseif version(1) == 2 || version(1) == 3
    headerLength = fread(fid, 1, 'uint32=>double');
  else
    error('read_npy: unknown format version %d.%d', version(1), version(2));
  end
  header = fread(fid, headerLength, 'uint8=>char')';
  if numel(header) ~= headerLength
    error('read_npy: %s ends inside its header', filename);
  end

  descr = regexp(header, '''descr''\s*:\s*''([^'']*)''', 'tokens', 'once');
  order = regexp(header, '''fortran_order''\s*:\s*(True|False)', 'tokens', 'once');
  shapeText = regexp(header, '''shape''\s*:\s*\(([^\)]*)\)', 'tokens', 'once');
  if isempty(descr) || isempty(order) || isempty(shapeText)
    error('read_npy: cannot read the header of %s', filename);
  end
  descr = descr{1};
  fortranOrder = strcmp(order{1}, 'True');
  shape = str2double(regexp(shapeText{1}, '\d+', 'match'));

  % Element type: byte order ('<' little, '>' big, '|' or '=' not
  % applicable or native), then kind and size.
  byteOrder = descr(1);
  kind = descr(2:end);
  types = {'f8', 'double'; 'f4', 'single'; 'i1', 'int8'; 'u1', 'uint8'; ...
           'i2', 'int16'; 'u2', 'uint16'; 'i4', 'int32'; 'u4', 'uint32'; ...
           'i8', 'int64'; 'u8', 'uint64'; 'b1', 'uint8'};
  row = find(strcmp(types(:, 1), kind));
  if isempty(row)
    error('read_npy: element type %s is not supported', descr);
  end
  precision = types{row, 2};
  if byteOrder == '>'
    fclose(fid);
    clear cleaner;
    fid = fopen(filename, 'r', 'ieee-be');
    cleaner = onCleanup(@() fclose(fid));
    fseek(fid, 6 + 2 + (version(1) > 1) * 2 + 2 + headerLength, 'bof');
  end

  count = prod(shape);
  data = fread(fid, count, [precision '=>' precision]);
  if numel(data) ~= count
    error('read_npy: %s holds %d of its %d elements', filename, numel(data), count);
  end
  if strcmp(kind, 'b1')
    data = data ~= 0;
  end

  % Give the elements the file's shape.
  if isempty(shape)
    return;
  elseif numel(shape) == 1
    data = reshape(data, shape, 1);
  elseif fortranOrder
    data = reshape(data, shape);
  else
    data = permute(reshape(data, fliplr(shape)), numel(shape):-1:1);
  end
end
