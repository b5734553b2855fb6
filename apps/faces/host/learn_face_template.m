function model = learn_face_template(templateFile)
% LEARN_FACE_TEMPLATE  The face demo's template, learned from the training faces.
%
%   model = learn_face_template()
%   model = learn_face_template(templateFile)
%
% Learns one template from the 100 faces of lfw_subset.npy (fetched by
% vx_fetch_data or tools/fetch_data.sh) against the background of its 100
% non-faces, with
% face_demo_settings. model holds learned (learn_template), record
% (template_record), frame (the 25 x 25 training frame and its anchor cell),
% settings (the settings it was learned with), faces and others (the
% training images). With templateFile, the parts that detection needs
% (record, frame, settings, count) are saved there as the struct
% 'template', which detect_faces takes.

  p = face_demo_settings();
  bank = oriented_filters(p.numOrient, p.halfWidth, p.wavelength, p.sigma);
  data = read_npy(fullfile(vx_data_folder(), 'lfw_subset.npy'));   % 200 x 25 x 25
  faces = cell(1, 100);
  others = cell(1, 100);
  for k = 1:100
    faces{k} = reshape(data(k, :, :), 25, 25);
    others{k} = reshape(data(100 + k, :, :), 25, 25);
  end
  % Background: the density of saturated responses over the non-faces.
  [ignored, background] = response_maps(others, bank, p);
  learned = learn_template(response_maps(faces, bank, p), background, bank, p);
  % The 25 x 25 frame; the anchor is its centre cell.
  frame = read_settings('frame');

  model.learned = learned;
  model.record = template_record(learned, frame.anchorRow, frame.anchorCol);
  model.frame = frame;
  model.settings = p;
  model.bank = bank;
  model.faces = faces;
  model.others = others;
  if nargin >= 1 && ~isempty(templateFile)
    template = struct('record', model.record, 'frame', frame, 'settings', p, ...
                      'count', learned.count);
    folder = fileparts(templateFile);
    if ~isempty(folder) && ~exist(folder, 'dir')
      mkdir(folder);
    end
    save('-v7', templateFile, 'template');
  end
end
