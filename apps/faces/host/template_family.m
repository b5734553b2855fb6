function [records, warps] = template_family(record, numOrient, rotations, stretches)
% TEMPLATE_FAMILY  Rotated and scaled copies of a template, by vx_ShapeWarp.
%
%   [records, warps] = template_family(record, numOrient, rotations, stretches)
%
% For every rotation (in orientation steps, pi/numOrient each) and every
% stretch factor, vx_ShapeWarp scales the elements' offsets from the anchor
% by the factor, turns them about the anchor, rounds them to whole cells,
% and turns each element's orientation by the same steps. records is a
% column cell of TemplateRecords, rotation fastest; warps(t, :) holds the
% rotation and the stretch of records{t}. Lambda and logZ are kept.

  records = cell(numel(rotations) * numel(stretches), 1);
  warps = zeros(numel(records), 2);
  t = 0;
  for s = stretches(:)'
    for r = rotations(:)'
      [row, col, ori, scale] = vx_ShapeWarp(0, s, s, r, record.selectedRow, ...
          record.selectedCol, record.selectedOri, record.selectedScale, numOrient);
      t = t + 1;
      records{t} = record;
      records{t}.selectedRow = row;
      records{t}.selectedCol = col;
      records{t}.selectedOri = ori;
      records{t}.selectedScale = scale;
      warps(t, :) = [r, s];
    end
  end
end
