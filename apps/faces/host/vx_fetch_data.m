function folder = vx_fetch_data()
% VX_FETCH_DATA  Fetches the face demo's images into vx_data_folder's folder, once.
%
%   folder = vx_fetch_data()
%
% The images are data files of Debian's python3-skimage package: its .deb
% is downloaded with apt-get (not installed), the files are unpacked from
% it, and the .deb is removed. Files already there are kept. On a system
% without apt-get and dpkg-deb the error names the files to copy by hand.
% From the source tree, tools/fetch_data.sh does the same from a shell.

  files = {'lfw_subset.npy', 'astronaut.png', 'chelsea.png', 'coffee.png', 'rocket.jpg', ...
           'motorcycle_left.png', 'brick.png', 'grass.png', 'gravel.png', 'coins.png', ...
           'text.png', 'page.png', 'hubble_deep_field.jpg', 'ihc.png'};
  package = 'python3-skimage';
  inside = './usr/lib/python3/dist-packages/skimage/data/';
  folder = vx_data_folder(false);
  missing = files(cellfun(@(f) ~is_filled(fullfile(folder, f)), files));
  if isempty(missing)
    return;
  end
  if system('command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null') ~= 0
    error('vx_fetch_data: apt-get and dpkg-deb are needed to fetch %s; without them, copy %s from the skimage/data folder of an install of %s into %s', ...
          package, strjoin(missing, ', '), package, folder);
  end
  if ~exist(folder, 'dir') && ~mkdir(folder)
    error('vx_fetch_data: cannot make the folder %s', folder);
  end
  work = tempname();
  mkdir(work);
  cleanup = onCleanup(@() remove_folder(work));
  % apt's download user must be able to write into the folder; a fresh
  % machine may have no package lists yet, so they are updated once.
  download = sprintf('chmod 755 %s && cd %s && apt-get -o DPkg::Lock::Timeout=600 download %s', ...
                     quoted(work), quoted(work), package);
  if system([download ' >/dev/null 2>&1']) ~= 0
    sudo = '';
    if getuid() ~= 0
      sudo = 'sudo ';
    end
    if system([sudo 'apt-get update >/dev/null']) ~= 0 || system(download) ~= 0
      error('vx_fetch_data: apt-get could not download %s (see its message above)', package);
    end
  end
  deb = dir(fullfile(work, [package '_*.deb']));
  if numel(deb) ~= 1
    error('vx_fetch_data: apt-get left no %s package in %s', package, work);
  end
  deb = fullfile(work, deb(1).name);
  for k = 1:numel(missing)
    part = fullfile(work, missing{k});
    status = system(sprintf('dpkg-deb --fsys-tarfile %s | tar -xf - -O %s > %s', quoted(deb), ...
                            quoted([inside missing{k}]), quoted(part)));
    if status ~= 0 || ~is_filled(part)
      error('vx_fetch_data: %s is not in %s', missing{k}, package);
    end
    movefile(part, fullfile(folder, missing{k}));
  end
  printf('vx_fetch_data: %d files in %s\n', numel(missing), folder);
end

function remove_folder(folder)
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
end

function yes = is_filled(path)
  info = dir(path);
  yes = numel(info) == 1 && ~info.isdir && info.bytes > 0;
end

function text = quoted(text)
  % For the shell: in single quotes, each single quote closed, escaped and reopened.
  text = ['''' strrep(text, '''', '''\''''') ''''];
end
