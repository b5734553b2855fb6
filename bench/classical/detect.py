"""Classical detectors on the face benchmark's photos, printed as apps/faces/detect.sh prints.

    python3 detect.py cascade PHOTO_FOLDER LIST CASCADE_FILE
    python3 detect.py prepare PHOTO_FOLDER LIST WORK_FOLDER [LFW_SUBSET]

cascade runs a cascade of boosted features over each photo of LIST (the
benchmark table) and prints its detections, scored by the last stage's
weight. prepare writes each photo, grey and enlarged twice (so faces of 40
pixels fill an 80-pixel window), as WORK_FOLDER/photos/NAME with the list
photos.txt; with LFW_SUBSET, also the 100 faces and 100 others, each
enlarged to 80 x 80 and padded by 40 pixels of its edge values, for
hog_faces to learn from (faces.txt, others.txt).
"""
import os
import sys
import time

import cv2
import numpy as np


def photos(list_file):
    names = []
    for line in open(list_file):
        words = line.split()
        if words and not words[0].startswith('#') and words[1] not in names:
            names.append(words[1])
    return names


def write_grey(path, image):
    with open(path, 'wb') as out:
        out.write(b'%d %d\n' % image.shape)
        out.write(np.ascontiguousarray(image, np.uint8).tobytes())


def cascade(folder, list_file, cascade_file):
    detector = cv2.CascadeClassifier(cascade_file)
    if detector.empty():
        sys.exit('detect.py: cannot load %s' % cascade_file)
    for name in photos(list_file):
        grey = cv2.imread(os.path.join(folder, name), cv2.IMREAD_GRAYSCALE)
        started = time.perf_counter()
        boxes, _, weights = detector.detectMultiScale3(
            grey, scaleFactor=1.1, minNeighbors=3, minSize=(20, 20), outputRejectLevels=True)
        seconds = time.perf_counter() - started
        order = np.argsort(-np.asarray(weights, np.float64).ravel(), kind='stable')
        print('# %s: %d detections in %.2f s' % (name, len(order), seconds))
        for i in order:
            x, y, w, h = boxes[i]
            print('%d %d %d %d %.3f' % (y, y + h, x, x + w, float(np.ravel(weights)[i])))


def prepare(folder, list_file, work, lfw=None):
    os.makedirs(os.path.join(work, 'photos'), exist_ok=True)
    with open(os.path.join(work, 'photos.txt'), 'w') as listing:
        for i, name in enumerate(photos(list_file)):
            grey = cv2.imread(os.path.join(folder, name), cv2.IMREAD_GRAYSCALE)
            big = cv2.resize(grey, (2 * grey.shape[1], 2 * grey.shape[0]),
                             interpolation=cv2.INTER_LINEAR)
            path = os.path.join(work, 'photos', name)   # grey pixels under the photo's name
            write_grey(path, big)
            listing.write(path + '\n')
    if lfw is None:
        return
    data = np.load(lfw)
    for kind, first in (('faces', 0), ('others', 100)):
        with open(os.path.join(work, kind + '.txt'), 'w') as listing:
            for k in range(100):
                image = np.clip(np.rint(data[first + k] * 255), 0, 255).astype(np.uint8)
                image = cv2.resize(image, (80, 80), interpolation=cv2.INTER_LINEAR)
                image = cv2.copyMakeBorder(image, 40, 40, 40, 40, cv2.BORDER_REPLICATE)
                name = '%s_%03d.grey' % (kind, k)
                write_grey(os.path.join(work, name), image)
                listing.write(name + '\n')


if __name__ == '__main__':
    if len(sys.argv) >= 5 and sys.argv[1] == 'cascade':
        cascade(*sys.argv[2:5])
    elif len(sys.argv) in (5, 6) and sys.argv[1] == 'prepare':
        prepare(*sys.argv[2:])
    else:
        sys.exit(__doc__)
