function iou = box_iou(a, b)
% BOX_IOU  Intersection over union of two boxes [top bottom left right].

  height = max(0, min(a(2), b(2)) - max(a(1), b(1)));
  width = max(0, min(a(4), b(4)) - max(a(3), b(3)));
  common = height * width;
  iou = common / ((a(2) - a(1)) * (a(4) - a(3)) + (b(2) - b(1)) * (b(4) - b(3)) - common);
end
