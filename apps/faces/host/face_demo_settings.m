function p = face_demo_settings()
% FACE_DEMO_SETTINGS  The settings of the face demo: filters, normalisation,
% pooling, learning and detection.
%
% They are the section [demo] of apps/faces/settings.txt, which the Python
% road reads too; the file says what each one does (read_settings).

  p = read_settings('demo');
end
