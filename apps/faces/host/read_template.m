function template = read_template(filename)
% READ_TEMPLATE  A learned face template from a .mat or a .npz file.
%
%   template = read_template(filename)
%
% A .mat file holds the struct 'template' (learn_face_template saves it). A
% .npz archive, as the Python road's vxfaces.save_template writes it,
% holds one NumPy array file per field, named 'record.selectedRow',
% 'frame.height', 'settings.numOrient', 'count' and so on; they become the
% fields template.record.selectedRow, template.frame.height, ... The record's
% fields stay single, everything else is double.

  [ignored, ignored, extension] = fileparts(filename);
  if strcmp(extension, '.mat')
    stored = load(filename, 'template');
    if ~isfield(stored, 'template')
      error('read_template: %s holds no variable ''template''', filename);
    end
    template = stored.template;
    return;
  end
  if ~strcmp(extension, '.npz')
    error('read_template: %s is neither a .mat nor a .npz file', filename);
  end
  template = struct();
  part = [tempname() '.npy'];
  for entry = zip_entries(filename)
    fid = fopen(part, 'w');
    fwrite(fid, entry.data, 'uint8');
    fclose(fid);
    value = read_npy(part);
    delete(part);
    name = regexprep(entry.name, '\.npy$', '');
    dot = find(name == '.', 1);
    if isempty(dot)
      template.(name) = value;
    else
      template.(name(1:dot - 1)).(name(dot + 1:end)) = value;
    end
  end
end

function entries = zip_entries(filename)
% The stored (uncompressed) members of a zip archive: name and bytes each.
  fid = fopen(filename, 'r', 'ieee-le');
  if fid < 0
    error('read_template: cannot open %s', filename);
  end
  closer = onCleanup(@() fclose(fid));
  entries = struct('name', {}, 'data', {});
  while true
    signature = fread(fid, 1, 'uint32=>double');
    if isempty(signature) || signature ~= hex2dec('04034b50')
      break;   % the central directory, or the end
    end
    fread(fid, 2, 'uint16');                 % version, flags
    method = fread(fid, 1, 'uint16=>double');
    fread(fid, 2, 'uint32');                 % time and date, crc
    packed = fread(fid, 1, 'uint32=>double');
    fread(fid, 1, 'uint32');                 % unpacked size
    nameLength = fread(fid, 1, 'uint16=>double');
    extraLength = fread(fid, 1, 'uint16=>double');
    name = fread(fid, nameLength, 'uint8=>char')';
    extra = fread(fid, extraLength, 'uint8=>uint8');
    if packed == hex2dec('ffffffff')
      packed = zip64_packed_size(extra, filename);
    end
    if method ~= 0
      error('read_template: %s in %s is compressed; save it uncompressed', name, filename);
    end
    data = fread(fid, packed, 'uint8=>uint8');
    if numel(data) ~= packed
      error('read_template: %s ends inside %s', filename, name);
    end
    entries(end + 1) = struct('name', name, 'data', data);
  end
  if isempty(entries)
    error('read_template: %s is not a zip archive of arrays', filename);
  end
end

function packed = zip64_packed_size(extra, filename)
% The packed size from a member's zip64 extra field (unpacked size first).
  at = 1;
  while at + 3 <= numel(extra)
    id = double(extra(at)) + 256 * double(extra(at + 1));
    len = double(extra(at + 2)) + 256 * double(extra(at + 3));
    if id == 1 && len >= 16
      bytes = double(extra(at + 12:at + 19));
      packed = sum(bytes(:)' .* 256 .^ (0:7));
      return;
    end
    at = at + 4 + len;
  end
  error('read_template: %s has a member without its size', filename);
end
