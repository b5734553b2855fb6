function folder = vx_data_folder()
% VX_DATA_FOLDER  Where the face demo's images are kept.
%
% The folder is $VX_DATA_DIR if that is set, otherwise
% $XDG_CACHE_HOME/vx-data, otherwise ~/.cache/vx-data. tools/fetch_data.sh
% fills it with lfw_subset.npy and astronaut.png.

  folder = getenv('VX_DATA_DIR');
  if isempty(folder)
    cache = getenv('XDG_CACHE_HOME');
    if isempty(cache)
      cache = fullfile(getenv('HOME'), '.cache');
    end
    folder = fullfile(cache, 'vx-data');
  end
  names = {'lfw_subset.npy', 'astronaut.png'};
  for k = 1:numel(names)
    if ~exist(fullfile(folder, names{k}), 'file')
      error('vx_data_folder: %s is missing; run tools/fetch_data.sh first', ...
            fullfile(folder, names{k}));
    end
  end
end
