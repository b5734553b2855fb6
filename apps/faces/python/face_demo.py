#!/usr/bin/python3
"""Learn a face template from real faces, then find the face in a photograph, in Python.

    PYTHONPATH=build/python /usr/bin/python3 apps/faces/python/face_demo.py [PICTURE_FOLDER] [--template FILE]

(PYTHONPATH finds the tree's built vx; with vx installed by pip it is not needed.)

The same two roads, figures and pictures as face_demo.m, on the images that
tools/fetch_data.sh fetches (lfw_subset.npy: 100 faces then 100 non-faces,
25 x 25 grey; astronaut.png).  Pictures go to PICTURE_FOLDER (default:
vx-face-demo-py in the temporary folder).  With --template, the learned
template is saved there (.npz) for `python3 -m vxfaces.batch detect`.
"""
import argparse
import os
import sys
import tempfile

import numpy as np
from PIL import Image

import vxfaces as faces


def data_folder():
    folder = faces.data_folder()
    for name in ('lfw_subset.npy', 'astronaut.png'):
        if not os.path.exists(os.path.join(folder, name)):
            sys.exit('face_demo: %s is missing; run tools/fetch_data.sh first'
                     % os.path.join(folder, name))
    return folder


def astronaut_face_box():
    """The face's box in astronaut.png (astronaut_face_box.m): the training frame on marked points."""
    marked = np.array([[101, 202], [101, 246], [142, 224]], np.float64)
    training = np.array([[8.95, 6.72], [8.65, 15.84], [18.27, 11.45]])
    a = marked - marked.mean(axis=0)
    b = training - training.mean(axis=0)
    scale = np.sum(a.ravel(order='F') * b.ravel(order='F')) / np.sum(b.ravel(order='F') ** 2)
    shift = marked.mean(axis=0) - scale * training.mean(axis=0)
    edges = scale * np.array([0.5, 25.5])
    return np.concatenate([edges + shift[0], edges + shift[1]]) - 0.5


def to_unit(values):
    values = np.asarray(values, np.float64)
    top = values.max()
    return np.maximum(values, 0) / top if top > 0 else np.zeros(values.shape)


def enlarge(img, factor):
    return np.repeat(np.repeat(img, factor, axis=0), factor, axis=1)


def montage(images, drawings, per_row, factor):
    """Each training image with its instance drawing in red, per_row to a row."""
    height, width = images[0].shape
    h, w = height * factor + 2, width * factor + 2
    rows = -(-len(images) // per_row)
    picture = np.ones((rows * h + 2, per_row * w + 2, 3))
    for m, (image, drawing) in enumerate(zip(images, drawings)):
        r, c = divmod(m, per_row)
        ink = enlarge(to_unit(drawing), factor)
        grey = enlarge(np.asarray(image, np.float64), factor)
        tile = np.dstack([np.maximum(grey, ink), grey * (1 - ink), grey * (1 - ink)])
        picture[r * h + 2:r * h + 2 + height * factor, c * w + 2:c * w + 2 + width * factor] = tile
    return picture


def paint(picture, rows, cols, colour):
    """Pixels (rows[i], cols[i]), 1-based, in a colour; those outside are skipped."""
    rows, cols = np.asarray(rows, int).ravel(), np.asarray(cols, int).ravel()
    inside = (rows >= 1) & (rows <= picture.shape[0]) & (cols >= 1) & (cols <= picture.shape[1])
    picture[rows[inside] - 1, cols[inside] - 1] = colour


def draw_box(picture, box, colour):
    """A rectangle 3 pixels wide just inside the box's edges."""
    top, bottom = int(faces.host_round(box[0])) + 1, int(faces.host_round(box[1]))
    left, right = int(faces.host_round(box[2])) + 1, int(faces.host_round(box[3]))
    span_r, span_c = np.arange(top, bottom + 1), np.arange(left, right + 1)
    for d in range(3):
        paint(picture, span_r, np.full(span_r.size, left + d), colour)
        paint(picture, span_r, np.full(span_r.size, right - d), colour)
        paint(picture, np.full(span_c.size, top + d), span_c, colour)
        paint(picture, np.full(span_c.size, bottom - d), span_c, colour)


def detection_picture(rgb, found, truth, p):
    """The photo with the face box (blue), the detection (green), the copy's elements (red), a legend."""
    picture = rgb.copy()
    draw_box(picture, truth, (0, 0.4, 1))
    draw_box(picture, found['box'], (0, 1, 0))
    reach = p.half_size * p.subsample * found['stretch'] / found['factor']
    along = np.linspace(-reach, reach, int(np.ceil(4 * reach)) + 1)
    el = found['elements']
    for row, col, ori in zip(el['row'], el['col'], el['ori']):
        t = ori * np.pi / p.num_orient
        rows = np.floor(row + along * np.cos(t)).astype(int)
        cols = np.floor(col + along * np.sin(t)).astype(int)
        for d in (0, 1):
            paint(picture, rows + 1 + d, cols + 1, (1, 0, 0))
            paint(picture, rows + 1, cols + 1 + d, (1, 0, 0))
    return with_legend(picture, [((0, 0.4, 1), 'FACE BOX'), ((0, 1, 0), 'DETECTION'),
                                 ((1, 0, 0), 'ELEMENTS')])


def instance_picture(found, learned):
    """The detected instance: its grey patch, its strongest response, the template's drawing."""
    strongest = np.max(np.stack(found['sum1']), axis=0)
    grey = np.asarray(found['grey'], np.float64)
    grey = (grey - grey.min()) / max(grey.max() - grey.min(), np.finfo(float).eps)
    gap = np.ones((grey.shape[0], 2))
    row = np.hstack([grey, gap, 1 - to_unit(strongest), gap, 1 - to_unit(learned['template_drawing'])])
    return with_titles(enlarge(row, 8), ('PATCH', 'RESPONSES', 'TEMPLATE'), grey.shape[1] * 8, 16)


# The 5 x 7 font of text_pixels.m: per letter A to Z, seven rows of five
# bits, the leftmost column in bit 5.
FONT = [(14, 17, 17, 31, 17, 17, 17), (30, 17, 17, 30, 17, 17, 30), (14, 17, 16, 16, 16, 17, 14),
        (30, 17, 17, 17, 17, 17, 30), (31, 16, 16, 30, 16, 16, 31), (31, 16, 16, 30, 16, 16, 16),
        (14, 17, 16, 23, 17, 17, 15), (17, 17, 17, 31, 17, 17, 17), (14, 4, 4, 4, 4, 4, 14),
        (7, 2, 2, 2, 2, 18, 12), (17, 18, 20, 24, 20, 18, 17), (16, 16, 16, 16, 16, 16, 31),
        (17, 27, 21, 21, 17, 17, 17), (17, 17, 25, 21, 19, 17, 17), (14, 17, 17, 17, 17, 17, 14),
        (30, 17, 17, 30, 16, 16, 16), (14, 17, 17, 17, 21, 18, 13), (30, 17, 17, 30, 20, 18, 17),
        (15, 16, 16, 14, 1, 1, 30), (31, 4, 4, 4, 4, 4, 4), (17, 17, 17, 17, 17, 17, 14),
        (17, 17, 17, 17, 17, 10, 4), (17, 17, 17, 21, 21, 21, 10), (17, 17, 10, 4, 10, 17, 17),
        (17, 17, 10, 4, 4, 4, 4), (31, 1, 2, 4, 8, 16, 31)]


def text_pixels(text, scale):
    """Capital letters and spaces as a mask of 7*scale rows, as text_pixels.m draws them."""
    cells = np.zeros((7, 6 * len(text)), bool)
    for k, char in enumerate(text.upper()):
        letter = ord(char) - ord('A')
        if 0 <= letter < 26:
            for r, bits in enumerate(FONT[letter]):
                for c in range(5):
                    cells[r, 6 * k + c] = bool(bits & (16 >> c))
    cells = cells[:, :-1]
    return np.repeat(np.repeat(cells, scale, axis=0), scale, axis=1)


def with_legend(picture, items):
    """A white strip under a colour picture: per (colour, label), a swatch and the label."""
    scale, pad = 2, 6
    strip = np.ones((7 * scale + 2 * pad, picture.shape[1], 3))
    col = pad
    for colour, label in items:
        swatch = 7 * scale
        strip[pad:pad + swatch, col:col + swatch, :] = colour
        col += swatch + 2 * scale
        ink = text_pixels(label, scale)
        strip[pad:pad + ink.shape[0], col:col + ink.shape[1], :][ink] = 0
        col += ink.shape[1] + 6 * scale
    return np.vstack([picture, strip])


def with_titles(picture, titles, panel_width, gap_width):
    """A white strip over a grey picture of panels side by side, each title centred over its panel."""
    scale, pad = 2, 6
    strip = np.ones((7 * scale + 2 * pad, picture.shape[1]))
    for i, title in enumerate(titles):
        ink = text_pixels(title, scale)
        left = i * (panel_width + gap_width) + (panel_width - ink.shape[1]) // 2
        strip[pad:pad + ink.shape[0], left:left + ink.shape[1]][ink] = 0
    return np.vstack([strip, picture])


def write_png(path, picture):
    """A picture in [0, 1] as the host writes it: grey in 16 bits, colour in 8.

    Both are first rounded to 16 bits; a colour channel keeps the high byte.
    """
    values = faces.host_round(np.clip(np.asarray(picture, np.float64), 0, 1) * 65535)
    values = values.astype(np.uint16)
    if values.ndim == 2:
        Image.fromarray(values, 'I;16').save(path)
    else:
        Image.fromarray((values >> 8).astype(np.uint8)).save(path)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('pictures', nargs='?',
                        default=os.path.join(tempfile.gettempdir(), 'vx-face-demo-py'))
    parser.add_argument('--template', help='save the learned template here (.npz)')
    args = parser.parse_args(argv)
    folder = args.pictures
    os.makedirs(folder, exist_ok=True)
    p, frame = faces.Settings(), faces.Frame()
    bank = faces.filter_bank(p)

    folder_in = data_folder()
    rgb, grey = faces.read_photo(os.path.join(folder_in, 'astronaut.png'))

    # 1. The learning road.
    template, learned, face_images, others = faces.learn_face_template(folder_in)
    record = template.record
    print('learned %d elements from %d faces' % (learned['count'], len(face_images)))
    if args.template:
        faces.save_template(args.template, template)

    # 2. ROC area on held-out faces.
    _, held_background = faces.response_maps(others[:50], bank, p)
    held = faces.learn_template(faces.response_maps(face_images[0::2], bank, p)[0],
                                held_background, bank, p)
    held_record = faces.template_record(held, frame.anchor_row, frame.anchor_col)
    area = faces.roc_area(faces.anchor_scores(face_images[1::2], held_record, frame, bank, p),
                          faces.anchor_scores(others[50:], held_record, frame, bank, p))

    # 3. The detection road.
    found = faces.find_template(grey, record, frame, bank, p)
    truth = astronaut_face_box()
    iou = faces.box_iou(found['box'], truth)

    names = [os.path.join(folder, n) for n in
             ('template.png', 'training_instances.png', 'detection.png', 'instance.png')]
    write_png(names[0], enlarge(1 - to_unit(learned['template_drawing']), 8))
    write_png(names[1], montage(face_images, learned['instance_drawings'], 10, 4))
    write_png(names[2], detection_picture(rgb, found, truth, p))
    write_png(names[3], instance_picture(found, learned))

    print()
    print('elements learned: %d' % learned['count'])
    print("  (vx_JointOutline on all %d faces, at most %d, while an element's mean"
          % (len(face_images), p.num_element))
    print('  response beats the background mean)')
    print('ROC area, held-out faces against non-faces: %.4f' % area)
    print('  (template learned from faces 1, 3, ..., 99 with the background of non-faces')
    print('  1-50; scored, at the centre, on faces 2, 4, ..., 100 against non-faces 51-100;')
    print('  the probability that a face scores above a non-face)')
    print('face found: intersection over union %.2f with the face box' % iou)
    print('  detection [top bottom left right] = [%.0f %.0f %.0f %.0f], score %.2f,'
          % (*found['box'], found['score']))
    print('  copy turned by %d steps, scaled by %.1f, at resolution %.3f;'
          % (found['rotation'], found['stretch'], found['factor']))
    print('  face box [%.0f %.0f %.0f %.0f]: the training frame placed on the eyes and' % tuple(truth))
    print('  mouth marked by hand (astronaut_face_box)')
    if found['detections'].shape[1] > 1:
        print('  next detection (vx_MatchPeaks) scores %.2f' % found['detections'][4, 1])
    if found['best_match'].size:
        b = found['best_match']
        print('  vx_BestMatch over the %d copies at that resolution: best at (%d, %d), copy %d, '
              'score %d' % (len(p.rotations) * len(p.stretches), b[0], b[1], b[2] + 1, b[3]))
    print('pictures in %s:' % folder)
    for name in names:
        print('  ' + name)
    return dict(count=learned['count'], roc_area=area, iou=iou, box=found['box'], truth=truth,
                found=found, learned=learned, pictures=names)


if __name__ == '__main__':
    main()
