"""The batch's work: one photo's task, its CSV rows and picture, and tasks run
one after another in this process or one Dask task each on a cluster, the
results in the items' order.  The command line (vxfaces.batch) and the
labelled benchmark (vxfaces.bench) both run their photos through it.
"""
import csv
import io
import os
import sys
import time

import numpy as np

from .detect import detect_faces
from .maps import host_round, read_photo


class UsageError(Exception):
    """A mistake in what was asked: one line on stderr, exit status 2, nothing searched."""


HEADER = ('image', 'rank', 'top', 'bottom', 'left', 'right', 'score', 'error')
COLUMNS = '''CSV columns, one row per detection:
  image   the photo's name as given
  rank    1 for the best detection of the photo, then 2, 3, ...
  top bottom left right
          the box: rows top..bottom-1 and columns left..right-1, 0-based
          pixel edges of the upright photo (EXIF orientation applied), rounded
  score   the log likelihood ratio of face over background less the penalty
          for the places searched, to three decimals
  error   why the photo has no detections: it could not be read or searched,
          or its worker died; empty otherwise
A photo with no detection above the threshold has one row with only its image.'''


def detect_one(path, template, settings, picture=None):
    """One photo's detections: ('ok', boxes, scores) or ('error', reason).

    With picture a file name, the photo with its boxes is written there
    (detection_picture); failing to write it is the photo's error.
    """
    try:
        rgb, grey = read_photo(path)
        found = detect_faces(grey, template, settings, progress=os.path.basename(path))
    except IsADirectoryError:
        return ('error', 'is a directory')
    except FileNotFoundError:
        return ('error', 'no such file')
    except Exception as failure:  # one photo's failure is that photo's row, not the batch's
        return ('error', failure_reason(failure))
    if picture:
        try:
            detection_picture(rgb, found['boxes'], found['scores']).save(picture)
        except Exception as failure:
            return ('error', 'cannot write the picture %s: %s' % (picture, failure_reason(failure)))
    return ('ok', found['boxes'], found['scores'])


def detect_task(item, template, settings):
    """detect_one on an item (photo, picture or None), as the cluster's tasks run it."""
    return detect_one(item[0], template, settings, item[1])


def detection_picture(rgb, boxes, scores):
    """The photo with its boxes as the detect command draws them: the best in green and thick,
    the next four in yellow, the others in thin red, each labelled with its rank and score
    (the imaging library's text), and a legend under the photo."""
    from PIL import Image, ImageDraw, ImageFont
    photo = Image.fromarray(np.uint8(np.clip(np.asarray(rgb) * 255 + 0.5, 0, 255)))
    height, width = photo.height, photo.width
    thickness = max(2, round(min(height, width) / 200))
    font = ImageFont.load_default()
    legend = 24
    picture = Image.new('RGB', (width, height + legend), 'white')
    picture.paste(photo)
    draw = ImageDraw.Draw(picture)
    colours = [(0, 255, 0)] + [(255, 255, 0)] * 4
    for rank in range(len(scores), 0, -1):   # worst first, so the better lie on top
        top, bottom, left, right = (float(v) for v in boxes[rank - 1])
        colour = colours[rank - 1] if rank <= 5 else (255, 0, 0)
        line = 2 * thickness if rank == 1 else (thickness if rank <= 5 else 1)
        draw.rectangle([left, top, right - 1, bottom - 1], outline=colour, width=line)
        label = '%d %.1f' % (rank, scores[rank - 1])
        x0, y0, x1, y1 = draw.textbbox((0, 0), label, font=font)
        y = top - (y1 + 2) if top >= y1 + 2 else top
        draw.rectangle([left, y, left + x1 + 2, y + y1 + 1], fill=colour)
        draw.text((left + 1, y), label, fill='black', font=font)
    x = 4
    for colour, text in (((0, 255, 0), 'best'), ((255, 255, 0), 'next 4'), ((255, 0, 0), 'others'),
                         (None, 'labels: rank score')):
        if colour:
            draw.rectangle([x, height + 6, x + 11, height + 17], fill=colour)
            x += 15
        draw.text((x, height + 6), text, fill='black', font=font)
        x += draw.textbbox((0, 0), text, font=font)[2] + 12
    return picture


def picture_names(images, folder):
    """DIR/NAME_faces.png per photo, NAME_2_faces.png for the second photo called NAME, ..."""
    seen, names = {}, []
    for image in images:
        name = os.path.splitext(os.path.basename(image.rstrip('/')))[0]
        seen[name] = seen.get(name, 0) + 1
        names.append(os.path.join(folder, '%s%s_faces.png' % (
            name, '' if seen[name] == 1 else '_%d' % seen[name])))
    return names


def failure_reason(failure):
    """The first line of an exception's message, with its type when the message is empty."""
    lines = str(failure).strip().splitlines()
    return lines[0] if lines else type(failure).__name__


def csv_rows(image, result):
    """The CSV rows of one photo's result."""
    if result[0] == 'error':
        return [(image, '', '', '', '', '', '', result[1])]
    boxes, scores = result[1], result[2]
    if not len(scores):
        return [(image, '', '', '', '', '', '', '')]
    return [(image, rank + 1, *('%d' % v for v in host_round(box)), '%.3f' % score, '')
            for rank, (box, score) in enumerate(zip(boxes, scores))]


def write_csv(out, images, results):
    """The whole CSV as text, written to `out` (a path) when given; returns the text."""
    text = io.StringIO()
    writer = csv.writer(text, lineterminator='\n')
    writer.writerow(HEADER)
    for image, result in zip(images, results):
        writer.writerows(csv_rows(image, result))
    if out:
        with open(out, 'w', newline='') as f:
            f.write(text.getvalue())
    return text.getvalue()


class Progress:
    """A one-line progress bar on stderr."""

    def __init__(self, total, label, stream=None, width=30):
        self.total, self.label, self.width = total, label, width
        self.stream = stream if stream is not None else sys.stderr
        self.done = 0
        self.started = time.perf_counter()
        self.show()

    def step(self, count=1):
        self.done += count
        self.show()

    def show(self):
        if self.stream is None:
            return
        filled = self.width * self.done // max(self.total, 1)
        self.stream.write('\r%s [%s%s] %d/%d photos, %.1f s' % (
            self.label, '#' * filled, '.' * (self.width - filled), self.done, self.total,
            time.perf_counter() - self.started))
        if self.done >= self.total:
            self.stream.write('\n')
        self.stream.flush()


def run_serial(task, items, shared, progress=None, finished=None):
    """The tasks one after another in this process, in order.

    finished(i, result), when given, is called as each item i is done.
    """
    results = []
    for i, item in enumerate(items):
        results.append(task(item, *shared))
        if finished:
            finished(i, results[-1])
        if progress:
            progress.step()
    return results


WORKER_DIED = ('error', 'worker died (out of memory?)')


def task_failure(future):
    """The error result of a task that ended without a result: its exception, or its worker's death."""
    try:
        failure = future.exception()
    except Exception as lost:  # cancelled: the scheduler gave up on it
        failure = lost
    if failure is None or type(failure).__name__ in ('KilledWorker', 'CancelledError'):
        return WORKER_DIED
    return ('error', failure_reason(failure))


def run_on_cluster(client, task, items, shared, progress=None, finished=None):
    """One Dask task per item; `shared` goes to every worker once. Results in item order.

    A task that fails, its worker's death included, gets an error result
    ('error', reason), so every item has its result.  A worker that dies
    takes with it the other tasks it held, so each task lost that way is run
    once more on its own, after the others.  finished(i, result), when
    given, is called as each item i is done, in the order they finish.
    """
    from distributed import as_completed, wait
    shared_futures = client.scatter(list(shared), broadcast=True, hash=False)
    futures = client.map(task, items, *[[f] * len(items) for f in shared_futures], pure=False)
    position = {f.key: i for i, f in enumerate(futures)}
    results = [None] * len(items)

    def done(i, future):
        try:
            results[i] = future.result()
        except Exception:  # an error, a cancellation or a dead worker: the task's error result
            results[i] = task_failure(future)
        if results[i] == WORKER_DIED and lost is not None:
            lost.append(i)
            return
        if finished:
            finished(i, results[i])
        if progress:
            progress.step()

    lost = [] if len(items) > 1 else None
    for future in as_completed(futures):
        done(position[future.key], future)
    again, lost = lost or [], None
    if again:   # the shared data may have died with the workers that held it
        shared_futures = client.scatter(list(shared), broadcast=True, hash=False)
    for i in again:
        future = client.submit(task, items[i], *shared_futures, pure=False)
        try:
            wait(future)
        except Exception:  # cancelled: what it needed died with its worker
            pass
        done(i, future)
    return results


def start_client(workers=None, scheduler=None):
    """A client of the cluster at `scheduler`, or of a new LocalCluster of `workers` processes."""
    from distributed import Client, LocalCluster
    if scheduler:
        return Client(scheduler, timeout=10), None
    # One process per core, so each module call keeps to one thread.
    cluster = LocalCluster(n_workers=workers or os.cpu_count(), threads_per_worker=1,
                           processes=True, dashboard_address=':0',
                           env={'VX_NUM_THREADS': '1'})
    return Client(cluster), cluster


def run(task, items, shared, workers=None, scheduler=None, serial=False, progress=None,
        finished=None):
    """The tasks in this process (serial) or on a cluster, results in item order."""
    if serial:
        return run_serial(task, items, shared, progress, finished)
    try:
        client, cluster = start_client(workers, scheduler)
    except (OSError, TimeoutError) as failure:
        raise UsageError('cannot reach the scheduler %s: %s' % (scheduler, failure_reason(failure)))
    try:
        return run_on_cluster(client, task, items, shared, progress, finished)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
