"""The labelled face benchmark over a Dask cluster (python3 -m vxfaces.batch evaluate).

The faces boxed by hand are listed in apps/faces/face_benchmark.txt and the
photos fetched by apps/faces/fetch_benchmark.sh; the figures are those of
apps/faces/evaluate.sh (evaluate_benchmark.m): each face's rank, the faces within
the search's range at rank 1 and in the top 5, the average precision, and
the time per photo, for each half.
"""
import os
import subprocess
import sys
import time

import numpy as np

from . import cluster
from .detect import DetectSettings
from .maps import box_iou, host_round

LIST = os.path.join('apps', 'faces', 'face_benchmark.txt')


def source_tree():
    """The source tree holding the benchmark's list: above this package or the working folder."""
    for start in (os.path.dirname(os.path.abspath(__file__)), os.getcwd()):
        folder = start
        while True:
            if os.path.exists(os.path.join(folder, LIST)):
                return folder
            parent = os.path.dirname(folder)
            if parent == folder:
                break
            folder = parent
    sys.exit('evaluate: %s not found above %s or the working folder; run from the source tree'
             % (LIST, os.path.dirname(os.path.abspath(__file__))))


def read_list(path):
    """The benchmark's faces: (half, photo, box) per face, in file order."""
    found = []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith('#'):
                continue
            at = 5 if words[4] == '-' else 8
            found.append((int(words[1 - 1]), words[1], [float(w) for w in words[at:at + 4]]))
    return found


def face_frame_box(marks):
    """The training frame placed on each face boxed by hand (face_frame_box.m).

    The square centred on the box [top bottom left right], its side 1.22
    times the box's height.
    """
    marks = np.asarray(marks, np.float64).reshape(-1, 4)
    side = 1.22 * (marks[:, 1] - marks[:, 0])
    row_centre = (marks[:, 0] + marks[:, 1]) / 2
    col_centre = (marks[:, 2] + marks[:, 3]) / 2
    return np.stack([row_centre - side / 2, row_centre + side / 2,
                     col_centre - side / 2, col_centre + side / 2], axis=1)


def face_ranks(boxes, truth):
    """Faces matched one to one, greedily by score (face_ranks of evaluate_benchmark.m).

    Each detection, best first, takes the face not yet taken that it
    overlaps most, if it hits one (IoU >= 0.5).  Returns each face's rank
    (1 + the detections before the one that took it that took none, inf if
    none took it), which detections took a face, and the first detection's
    IoU with each face.
    """
    iou = np.array([[box_iou(np.asarray(b, np.float64), np.asarray(t, np.float64)) for t in truth]
                    for b in boxes]).reshape(len(boxes), len(truth))
    rank = np.full(len(truth), np.inf)
    is_hit = np.zeros(len(boxes), bool)
    misses = 0
    for d in range(len(boxes)):
        fresh = np.flatnonzero((iou[d] >= 0.5) & np.isinf(rank))
        if not fresh.size:
            misses += 1
            continue
        rank[fresh[np.argmax(iou[d, fresh])]] = misses + 1
        is_hit[d] = True
    first = iou[0] if len(boxes) else np.zeros(len(truth))
    return rank, is_hit, first


def average_precision(scores, hits, num_faces):
    """Area under the precision-recall curve, precision made non-increasing in recall."""
    order = np.argsort(-np.asarray(scores, np.float64), kind='stable')
    hits = np.asarray(hits, np.float64)[order]
    tp = np.cumsum(hits)
    precision = tp / np.arange(1, hits.size + 1)
    recall = tp / num_faces
    precision = np.maximum.accumulate(precision[::-1])[::-1]
    return float(np.sum(np.diff(np.concatenate([[0.0], recall])) * precision))


def benchmark_folder(root):
    done = subprocess.run(['bash', os.path.join(root, 'apps', 'faces', 'fetch_benchmark.sh')],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit('evaluate: fetching the benchmark failed:\n' + done.stderr)
    return done.stdout.strip().splitlines()[-1]


def figures(listed, photos, results, folder, halves=(1, 2), out=sys.stdout):
    """Prints evaluate_benchmark's figures from the detections of each photo."""
    from PIL import Image
    by_photo = dict(zip(photos, results))
    summary = {}
    for half in halves:
        mine = [f for f in listed if f[0] == half]
        names = list(dict.fromkeys(f[1] for f in mine))
        ranks, in_range, scores, hits, seconds = [], [], [], [], []
        out.write('half %d (%s):\n' % (half, 'settings chosen on it' if half == 1 else 'held back'))
        for name in names:
            truth = face_frame_box([f[2] for f in mine if f[1] == name])
            result = by_photo[name]
            if result[0] == 'error':
                raise RuntimeError('evaluate: %s: %s' % (name, result[1]))
            _, boxes, found, took = result
            with Image.open(os.path.join(folder, name)) as photo:
                shorter = min(photo.size)
            heights = np.array([t[1] - t[0] for t in truth])
            rank, is_hit, first = face_ranks(host_round(boxes), truth)
            ranks += list(rank)
            in_range += list((heights >= 25 * 0.9) & (heights <= shorter))
            scores += [float('%.3f' % s) for s in found]  # as the detect command prints them
            hits += list(is_hit)
            seconds.append(took)
            text = ''.join(' -' if np.isinf(r) else ' %d' % r for r in rank)
            out.write('  %-24s ranks%s   (%d detections, %.1f s)\n'
                      % (name, text, len(found), took))
            if name == 'astronaut.png':
                out.write('  %-24s first detection IoU %.2f with the face box\n' % ('', first[0]))
        ranks, in_range = np.array(ranks), np.array(in_range)
        rank1 = int(np.sum(ranks[in_range] == 1))
        top5 = int(np.sum(ranks[in_range] <= 5))
        ap = average_precision(scores, hits, ranks.size)
        summary[half] = dict(faces=ranks.size, in_range=int(in_range.sum()), rank1=rank1,
                             top5=top5, average_precision=ap, seconds=float(np.mean(seconds)))
        out.write('  %d photos, %d faces (%d within range): rank 1: %d (%.0f%%), top 5: %d '
                  '(%.0f%%), average precision %.3f, %.1f s per photo\n'
                  % (len(names), ranks.size, in_range.sum(), rank1,
                     100 * rank1 / max(in_range.sum(), 1), top5,
                     100 * top5 / max(in_range.sum(), 1), ap, np.mean(seconds)))
    return summary


def timed_detect(path, template, settings):
    """cluster.detect_one with the photo's own time."""
    started = time.perf_counter()
    result = cluster.detect_one(path, template, settings)
    if result[0] == 'error':
        return result
    return result + (time.perf_counter() - started,)


def evaluate_command(args):
    from .store import load_template
    root = source_tree()
    listed = read_list(os.path.join(root, LIST))
    folder = benchmark_folder(root)
    if args.template:
        template = load_template(args.template)
    else:
        from . import learn_face_template
        template = learn_face_template()[0]
    names = list(dict.fromkeys(f[1] for f in listed))
    paths = [os.path.join(folder, n) for n in names]
    progress = None if args.quiet else cluster.Progress(len(paths), 'evaluate')
    results = cluster.run(timed_detect, paths, (template, DetectSettings(top=0)), args.workers,
                        args.scheduler, args.serial, progress)
    if args.out:
        cluster.write_csv(args.out, paths, [r[:3] for r in results])
    figures(listed, names, results, folder)
    return 0
