## The benchmark's figures on a small fixture: two photos, three faces, a
## false detection above two faces, a second detection of a face already
## found (false), and faces in a list with and without a crop column.

%!test
%! addpath(fullfile(getenv('VX_SOURCE_ROOT'), 'apps', 'faces', 'host'));
%! folder = tempname();
%! mkdir(folder);
%! imwrite(zeros(100, 100), fullfile(folder, 'a.png'));
%! imwrite(zeros(60, 80), fullfile(folder, 'b.png'));
%! list = fullfile(folder, 'list.txt');
%! fid = fopen(list, 'w');
%! fprintf(fid, '# half photo package path crop top bottom left right how\n');
%! fprintf(fid, '1 a.png pkg x/a.png - 10 40 10 40 first face\n');
%! fprintf(fid, '1 a.png pkg x/a.png - 10 40 60 90 second face\n');
%! fprintf(fid, '1 b.png pkg x/b.png 0 60 0 80 5 45 5 45 cropped photo\n');
%! fprintf(fid, '2 c.png pkg x/c.png - 0 10 0 10 other half, not read\n');
%! fclose(fid);
%! ## Detections are scored against the frames placed on the boxes drawn.
%! frames = round(face_frame_box([10 40 10 40; 10 40 60 90; 5 45 5 45]));
%! output = fullfile(folder, 'out.txt');
%! fid = fopen(output, 'w');
%! fprintf(fid, '# /somewhere/a.png: 4 detections in 2.00 s\n');
%! fprintf(fid, '%d %d %d %d %.3f\n', [[50 80 50 80; frames(2, :); frames(1, :) + 2; frames(2, :)], [9; 8; 7; 6]]');
%! fprintf(fid, '# /somewhere/b.png: 1 detections in 4.00 s\n%d %d %d %d 5.000\n', frames(3, :));
%! fclose(fid);
%! out = evalc('f = evaluate_benchmark(list, output, folder, 1);');
%! confirm_recursive_rmdir(false, 'local');
%! rmdir(folder, 's');
%! ## One false detection above both faces of a.png: each is at rank 2.
%! assert(f(1).ranks, [2; 2; 1]);
%! assert([f(1).faces, f(1).inRange, f(1).rank1, f(1).top5], [3 3 1 3]);
%! ## Scores 9 8 7 6 5 are false, hit, hit, false (a face found twice), hit:
%! ## precision 2/3 up to recall 2/3, then 3/5 up to recall 1.
%! assert(f(1).averagePrecision, (2/3 + 2/3 + 3/5) / 3, 1e-12);
%! assert(f(1).secondsPerPhoto, 3, 1e-12);
%! assert(!isempty(strfind(out, 'a.png')) && !isempty(strfind(out, 'ranks 2 2')));

%!test
%! ## One to one: a detection over two faces that overlap takes only the one
%! ## it overlaps most; the other waits for a detection of its own.
%! addpath(fullfile(getenv('VX_SOURCE_ROOT'), 'apps', 'faces', 'host'));
%! folder = tempname();
%! mkdir(folder);
%! imwrite(zeros(100, 100), fullfile(folder, 'a.png'));
%! list = fullfile(folder, 'list.txt');
%! fid = fopen(list, 'w');
%! fprintf(fid, '1 a.png pkg x/a.png - 20 50 20 50 left face\n');
%! fprintf(fid, '1 a.png pkg x/a.png - 20 50 24 54 right face, overlapping\n');
%! fclose(fid);
%! frames = face_frame_box([20 50 20 50; 20 50 24 54]);
%! output = fullfile(folder, 'out.txt');
%! fid = fopen(output, 'w');
%! fprintf(fid, '# a.png: 3 detections in 1.00 s\n');
%! fprintf(fid, '%d %d %d %d %.3f\n', [[round(frames(1, :)) + [0 0 1 1]; 0 10 80 90; round(frames(2, :))], [9; 8; 7]]');
%! fclose(fid);
%! evalc('f = evaluate_benchmark(list, output, folder, 1);');
%! confirm_recursive_rmdir(false, 'local');
%! rmdir(folder, 's');
%! assert(f(1).ranks, [1; 2]);
%! ## Hits at scores 9 and 7, a false one at 8: precision 1 to recall 1/2, then 2/3.
%! assert(f(1).averagePrecision, (1 + 2/3) / 2, 1e-12);
