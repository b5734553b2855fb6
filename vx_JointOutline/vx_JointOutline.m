% VX_JOINTOUTLINE  Learns a template shared by several training images, element by element.
%
%   vx_JointOutline(numOrient, shiftReach, ignored, subsample, numElement,
%       numSelected, stopThreshold, numImage, mapHeight, mapWidth,
%       sum1Maps, max1Maps, max1Trace, halfSize, inhibitionMaps, symbolMaps,
%       tableSize, lambdaTable, meanTable, logZTable,
%       outOri, outRow, outCol, outLambda, outLogZ,
%       templateDrawing, instanceDrawings, shiftRow, shiftCol, shiftOri)
%
%   Step by step, the element is the MAX1 cell and orientation with the
%   largest pooled response summed over the images; its lambda and logZ come
%   from the tables; the responses it explains are then inhibited and the
%   MAX1 maps around it refreshed. Selection stops after numElement steps or
%   when the step's mean response no longer exceeds stopThreshold.
%
%   Arguments (rounded = floor(x + 0.5); h = halfSize;
%   max1Height = floor(mapHeight/subsample), max1Width = floor(mapWidth/subsample))
%     numOrient         number of orientations (rounded), at least 1
%     shiftReach        margin in MAX1 cells (rounded), at least 0
%     ignored           any numeric scalar; has no effect
%     subsample         MAX1 grid step in SUM1 pixels (rounded), at least 1
%     numElement        largest number of elements (rounded)
%     numSelected       double array: receives the number selected
%     stopThreshold     scalar, as a double
%     numImage          number of training images (rounded), at least 1
%     mapHeight         rows of every SUM1 map and drawing (rounded), at least 0
%     mapWidth          columns (rounded), at least 0
%     sum1Maps          cell; cell i + numImage*o (image i, orientation o,
%                       0-based): single mapHeight x mapWidth
%     max1Maps          cell, same order: single max1Height x max1Width
%     max1Trace         cell, same order: int32 max1Height x max1Width (0-based shift)
%     halfSize          half-size h of an element's symbol (rounded), at least 0
%     inhibitionMaps    cell; cell a + numOrient*b: single (4h+1) x (4h+1)
%     symbolMaps        cell; cell o: single (2h+1) x (2h+1)
%     tableSize         number of table entries (rounded), at least 1
%     lambdaTable       single, tableSize elements
%     meanTable         single, tableSize elements, ascending
%     logZTable         single, tableSize elements
%     outOri            single, at least max(numElement, 1) elements
%     outRow            the same; receives 1-based MAX1 rows
%     outCol            the same; receives 1-based MAX1 columns
%     outLambda         the same
%     outLogZ           the same
%     templateDrawing   single mapHeight x mapWidth
%     instanceDrawings  cell of numImage single mapHeight x mapWidth
%     shiftRow          cell of numOrient int32 arrays (from vx_PeakPool);
%                       numshift is the element count of its last cell
%     shiftCol          cell of numOrient int32 arrays of numshift entries
%     shiftOri          cell of numOrient int32 arrays of numshift entries
%
%   Results: none.
%
%   Changed in place, where the data lies: numSelected(1) (the number of
%   elements selected), entries 1..numSelected of outOri, outRow, outCol,
%   outLambda and outLogZ, templateDrawing and every cell of
%   instanceDrawings (cleared first), and sum1Maps, max1Maps and max1Trace
%   (inhibited and refreshed). Every variable that shares that data sees the
%   change. Octave hands a module a copy of some special arrays (for example
%   the diagonal matrix of eye or a range such as 1:4); writes into such a
%   copy are not seen by the caller, so pass full arrays made by zeros or
%   single; complex and sparse arrays, which Octave also converts, are
%   refused. An argument only read that shares its data with one written
%   (as after b = a) is read as it was when the call began. The map sets are read image-fastest, while vx_PeakPool returns
%   them orientation-fastest: rearrange the cells between the two calls.
%
%   Environment: VX_NUM_THREADS, a positive whole number, caps the threads a
%   call uses (default: the CPUs the process may run on; 1 runs on the
%   calling thread alone).
%   The results are the same bits whatever it holds.
%
%   Errors (err.identifier; a failed call changes nothing)
%     vx:vx_JointOutline:class     a map set holds another class:
%                                  "warning !! single precision required."
%                                  (SUM1, MAX1, inhibition, symbol maps,
%                                  drawings), "warning !! int32 type required."
%                                  (traces), "warning !! int32 precision
%                                  required." (shift tables); or an output or
%                                  table array of another class
%     vx:vx_JointOutline:argument  an argument is missing or a cell argument is
%                                  not a cell array
%     vx:vx_JointOutline:size      too few cells, or an array smaller than above
%     vx:vx_JointOutline:range     a count or size out of the ranges above, or
%                                  a shift orientation outside 0..numOrient-1
%     vx:vx_JointOutline:empty     an empty cell, or in Octave a cell holding []
%     vx:vx_JointOutline:memory    the call would hold more than VX_MAX_BYTES bytes
%                                  (default: 80% of the memory the process may
%                                  have), checked before it allocates; or no memory
%   Where a number is read, an empty or complex array, a cell, a struct or
%   text is an argument error; a logical reads as 0 or 1.
%
%   Example: two 16 x 16 training images with the same vertical stroke,
%   two orientations, elements of half-size 1 that inhibit everything within
%   two pixels. Two elements cover the stroke (MAX1 rows 3 and 5, column 5,
%   mean response 2, so lambda 2); the third step finds nothing (mean 0)
%   and stops the loop.
%     sum1 = repmat({zeros(16, 'single')}, 2, 2);   % orientation x image
%     sum1{1, 1}(4:12, 9) = 2;  sum1{1, 2}(4:12, 9) = 2;
%     [max1, trace, sr, sc, so] = vx_PeakPool(2, sum1(:), 1, 0, 2);
%     max1 = reshape(max1, 2, 2);  trace = reshape(trace, 2, 2);
%     inhibition = repmat({zeros(5, 'single')}, 4, 1);
%     symbols = {single([0 1 0; 0 1 0; 0 1 0]), single([0 0 0; 1 1 1; 0 0 0])};
%     numSelected = zeros(1, 1);  ori = zeros(3, 1, 'single');
%     row = ori + 0;  col = ori + 0;  lambda = ori + 0;  logZ = ori + 0;
%     drawing = zeros(16, 'single');  instances = {drawing + 0, drawing + 0};
%     vx_JointOutline(2, 1, 0, 2, 3, numSelected, 0.5, 2, 16, 16, ...
%                     sum1.', max1.', trace.', 1, inhibition, symbols, ...
%                     3, single([0 1 2]), single([0 1 2]), single([0 0.5 2]), ...
%                     ori, row, col, lambda, logZ, drawing, instances, sr, sc, so);
%     [numSelected, row', col', lambda']   % 3, [3 5 3], [5 5 3], [2 2 0]
%   (row = ori + 0 makes a new array: each output must have data of its own.)
%   apps/faces/host/learn_template.m prepares every argument from real SUM1
%   maps; apps/faces/host/face_demo.m runs it on faces.
%
%   See also vx_PeakPool, vx_MatchScore, Contents.

%!test
%! sum1 = repmat({zeros(16, 'single')}, 2, 2);
%! sum1{1, 1}(4:12, 9) = 2;  sum1{1, 2}(4:12, 9) = 2;
%! [max1, trace, sr, sc, so] = vx_PeakPool(2, sum1(:), 1, 0, 2);
%! max1 = reshape(max1, 2, 2);  trace = reshape(trace, 2, 2);
%! inhibition = repmat({zeros(5, 'single')}, 4, 1);
%! symbols = {single([0 1 0; 0 1 0; 0 1 0]), single([0 0 0; 1 1 1; 0 0 0])};
%! numSelected = zeros(1, 1);  ori = zeros(3, 1, 'single');
%! row = ori + 0;  col = ori + 0;  lambda = ori + 0;  logZ = ori + 0;
%! drawing = zeros(16, 'single');  instances = {drawing + 0, drawing + 0};
%! s1 = sum1.';
%! vx_JointOutline(2, 1, 0, 2, 3, numSelected, 0.5, 2, 16, 16, ...
%!                 s1, max1.', trace.', 1, inhibition, symbols, ...
%!                 3, single([0 1 2]), single([0 1 2]), single([0 0.5 2]), ...
%!                 ori, row, col, lambda, logZ, drawing, instances, sr, sc, so);
%! assert(numSelected, 3);
%! assert([ori row col lambda logZ], single([0 3 5 2 2; 0 5 5 2 2; 0 3 3 0 0]));
%! ## Each element is drawn at sqrt(mean) = sqrt(2) as its vertical symbol,
%! ## in the template and in both instances; the inhibition cleared the stroke.
%! expected = zeros(16, 'single');
%! expected([5:7 9:11], 10) = sqrt(single(2));
%! assert(drawing, expected);
%! assert(instances, {expected, expected});
%! assert(s1{1, 1}, zeros(16, 'single'));

%!error <single precision required>
%! vx_JointOutline(1, 0, 0, 1, 1, zeros(1), 0, 1, 2, 2, {ones(2)}, {single(1)}, {int32(0)}, 0, ...
%!                 {single(0)}, {single(0)}, 1, single(0), single(0), single(0), single(0), ...
%!                 single(0), single(0), single(0), single(0), zeros(2, 'single'), ...
%!                 {zeros(2, 'single')}, {int32(0)}, {int32(0)}, {int32(0)});
