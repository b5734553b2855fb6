function d = detect_settings()
% DETECT_SETTINGS  The settings of detect_faces's search.
%
% The filters, normalisation and pooling are the template's own (the
% settings it was learned with, saved with it); these are the search's, the
% section [detect] of apps/faces/settings.txt, which the Python road reads
% too; the file says what each one does (read_settings).

  d = read_settings('detect');
  d.progress = '';         % a name: a line per resolution on stderr for
                           % photos of more than maxPixels pixels
end
