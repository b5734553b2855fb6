function s = read_settings(section, file)
% READ_SETTINGS  One section of the face application's settings file.
%
%   s = read_settings(section)
%   s = read_settings(section, file)
%
% Reads the section [section] of apps/faces/settings.txt (or of file) into a
% struct with one field per setting, in the file's order. The Python road
% reads the same file (vxfaces/settings.py); the file's head says what a line
% may hold: a number, a fraction a/b, a list of them in brackets (a row
% here), or linspace(a, b, n).

  if nargin < 2
    file = fullfile(fileparts(fileparts(mfilename('fullpath'))), 'settings.txt');
  end
  % detect_faces reads its settings once per photo; parsing took more time
  % than some photos' search, so a section read from the same text before
  % is handed back as it was parsed (the text is read every time, so an
  % edited file is parsed again).
  persistent parsed;
  if isempty(parsed)
    parsed = struct('text', {}, 'section', {}, 'settings', {});
  end
  text = fileread(file);
  for i = 1:numel(parsed)
    if strcmp(parsed(i).section, section) && strcmp(parsed(i).text, text)
      s = parsed(i).settings;
      return;
    end
  end
  s = parse_section(text, section, file);
  parsed(end + 1) = struct('text', text, 'section', section, 'settings', s);
  parsed = parsed(max(1, end - 7):end);   % the last eight sections read
end

function s = parse_section(text, section, file)
  lines = strsplit(text, "\n");
  s = struct();
  found = false;
  current = '';
  for k = 1:numel(lines)
    line = strtrim(regexprep(lines{k}, '#.*$', ''));
    if isempty(line)
      continue;
    end
    head = regexp(line, '^\[(\w+)\]$', 'tokens', 'once');
    if ~isempty(head)
      current = head{1};
      found = found || strcmp(current, section);
      continue;
    end
    if ~strcmp(current, section)
      continue;
    end
    parts = regexp(line, '^(\w+)\s*=\s*(.+)$', 'tokens', 'once');
    if isempty(parts)
      error('read_settings: %s, line %d: expected name = value, found ''%s''', file, k, line);
    end
    s.(parts{1}) = setting_value(parts{2}, file, k);
  end
  if ~found
    error('read_settings: %s has no section [%s]', file, section);
  end
end

function v = setting_value(text, file, k)
  spaced = regexp(text, '^linspace\((.*)\)$', 'tokens', 'once');
  if ~isempty(spaced)
    words = strtrim(strsplit(spaced{1}, ','));
    if numel(words) ~= 3
      error('read_settings: %s, line %d: linspace takes a, b and n', file, k);
    end
    v = linspace(number(words{1}, file, k), number(words{2}, file, k), number(words{3}, file, k));
    return;
  end
  list = regexp(text, '^\[(.*)\]$', 'tokens', 'once');
  if isempty(list)
    words = {text};
  else
    words = strsplit(strtrim(list{1}));
  end
  v = zeros(1, numel(words));
  for i = 1:numel(words)
    v(i) = number(words{i}, file, k);
  end
end

function x = number(word, file, k)
  halves = strsplit(word, '/');
  x = str2double(halves{1});
  if numel(halves) == 2
    x = x / str2double(halves{2});
  end
  if numel(halves) > 2 || isnan(x)
    error('read_settings: %s, line %d: ''%s'' is not a number', file, k, word);
  end
end
