function folder = vx_data_folder(check)
% VX_DATA_FOLDER  Where the face demo's images are kept.
%
%   folder = vx_data_folder()        the folder; an error if the images are missing
%   folder = vx_data_folder(false)   the folder, whatever it holds
%
% The folder is $VX_DATA_DIR if that is set, otherwise
% $XDG_CACHE_HOME/vx-data, otherwise ~/.cache/vx-data. vx_fetch_data (or,
% from the source tree, tools/fetch_data.sh) fills it with lfw_subset.npy,
% astronaut.png and the face-free photographs.

  folder = getenv('VX_DATA_DIR');
  if isempty(folder)
    cache = getenv('XDG_CACHE_HOME');
    if isempty(cache)
      cache = fullfile(getenv('HOME'), '.cache');
    end
    folder = fullfile(cache, 'vx-data');
  end
  if nargin >= 1 && ~check
    return;
  end
  names = {'lfw_subset.npy', 'astronaut.png'};
  for k = 1:numel(names)
    if ~exist(fullfile(folder, names{k}), 'file')
      error(['vx_data_folder: %s is missing; fetch the images first with vx_fetch_data() ' ...
             '(or bash tools/fetch_data.sh from the source tree)'], fullfile(folder, names{k}));
    end
  end
end
