"""The batch's work: one photo's task, its CSV rows and picture, and tasks run
one after another in this process or one Dask task each on a cluster, the
results in the items' order.  The command line (vxfaces.batch) and the
labelled benchmark (vxfaces.bench) both run their photos through it.
"""
import contextlib
import csv
import functools
import io
import itertools
import os
import sys
import time

import numpy as np

from .detect import detect_faces
from .maps import MAX_PHOTO_PIXELS, host_round, read_photo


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
          it is too big for its worker's memory, or its worker died; empty
          otherwise
A photo with no detection above the threshold has one row with only its image.'''


def detect_one(path, template, settings, picture=None):
    """One photo's detections: ('ok', boxes, scores) or ('error', reason).

    path is a file name or a file object (the photo's bytes).  With picture
    a file name or file object, the photo with its boxes is written there as
    PNG (detection_picture); failing to write it is the photo's error.
    """
    try:
        rgb, grey = read_photo(path)
        found = detect_faces(grey, template, settings,
                             progress=os.path.basename(path) if isinstance(path, str) else None)
    except Exception as failure:  # one photo's failure is that photo's row, not the batch's
        return photo_failure(failure)
    if picture:
        try:
            detection_picture(rgb, found['boxes'], found['scores']).save(picture, format='PNG')
        except Exception as failure:
            return ('error', 'cannot write the picture %s: %s' % (
                picture if isinstance(picture, str) else 'to send back', failure_reason(failure)))
    return ('ok', found['boxes'], found['scores'])


def photo_failure(failure):
    """The error result of a photo that could not be read or searched."""
    if isinstance(failure, IsADirectoryError):
        return ('error', 'is a directory')
    if isinstance(failure, FileNotFoundError):
        return ('error', NO_SUCH_FILE)
    return ('error', failure_reason(failure))


NO_SUCH_FILE = 'no such file'


def detect_task(item, template, settings):
    """detect_one on an item (photo, picture) or (photo, picture, data), as the cluster's tasks
    run it.

    data None or left out: the worker reads the photo at its path and writes the picture
    (a path or None) itself.  Otherwise data holds the photo's bytes (or the
    OSError the client met reading them) and picture is True to have the
    picture's PNG bytes sent back as the result's fourth element.
    """
    photo, picture, data = item if len(item) == 3 else (*item, None)
    if isinstance(data, OSError):
        return photo_failure(data)
    source = photo if data is None else io.BytesIO(data)
    refused = memory_refusal(source, settings, bool(picture))
    if refused:
        return refused
    if data is None:
        return detect_one(photo, template, settings, picture)
    drawn = io.BytesIO() if picture else None
    result = detect_one(source, template, settings, drawn)
    if result[0] == 'error':   # named as when read from its path, so the rows do not differ
        return ('error', result[1].replace(repr(source), repr(photo)))
    return result + (drawn.getvalue(),) if drawn else result


# The peak memory of a photo's task over its worker's memory before it, as
# measured (peak RSS less RSS before the task, one thread, the workers'
# allocator settings) on photos of 0.04 to 25 million pixels: the search
# takes about 30 MB (55 MB on a worker's first photo, which imports and
# compiles the modules the search calls) and 370 bytes per pixel of its
# finest resolution (at most max_pixels: 46 MB at 0.04 million pixels, 128 MB
# at 0.26, 406 MB at 1), and reading the photo 36 bytes per pixel of the
# photo, 77 with its picture drawn (1.23 GB and 1.97 GB in all at 25 million
# pixels).  The estimate rounds each figure up and adds a quarter for safety.
SEARCH_BYTES = (80e6, 400)   # fixed, and per pixel of the finest resolution
PHOTO_BYTES, PICTURE_BYTES = 40, 40   # per pixel of the photo
MEMORY_MARGIN = 1.25


def photo_memory(pixels, settings, picture):
    """The bytes a photo of that many pixels may take at its peak while it is read and searched,
    and drawn when picture is true (see SEARCH_BYTES)."""
    search = SEARCH_BYTES[0] + SEARCH_BYTES[1] * min(pixels, settings.max_pixels)
    return MEMORY_MARGIN * (search + (PHOTO_BYTES + PICTURE_BYTES * picture) * pixels)


def worker_memory():
    """(bytes this process may still take before its nanny stops it, its memory limit) on a Dask
    worker with a memory limit; None elsewhere (the serial loop, a worker without a limit)."""
    try:
        from distributed import get_worker
        worker = get_worker()
    except (ImportError, ValueError):
        return None
    limit = worker.memory_manager.memory_limit
    if not limit:
        return None
    import dask
    import psutil
    # The nanny stops its worker once the worker's RSS passes this fraction of the limit.
    fraction = dask.config.get('distributed.worker.memory.terminate') or 1.0
    return limit * fraction - psutil.Process().memory_info().rss, limit


def memory_refusal(source, settings, picture):
    """The error result of a photo (a path or a file object, left at its start) that would take
    its worker past its memory limit, from the photo's size in its header; None when it fits,
    when not on a worker with a limit, or when the header cannot be read (reading the photo then
    gives its error)."""
    room = worker_memory()
    if room is None:
        return None
    from PIL import Image
    try:
        with Image.open(source) as header:
            pixels = header.width * header.height
    except Exception:
        return None
    finally:
        if not isinstance(source, str):
            source.seek(0)
    if pixels > MAX_PHOTO_PIXELS:   # refused by read_photo, as in the serial loop
        return None
    need = photo_memory(pixels, settings, picture)
    if need <= room[0]:
        return None
    return ('error', 'too big for its worker\'s memory: its %.1f million pixels need about %d MB, '
                     'and the worker has %d MB left of its %d MB memory limit' % (
                         pixels / 1e6, need / 1e6, max(room[0], 0) / 1e6, room[1] / 1e6))


class SentPhotos:
    """Items whose photos the client reads and sends: (path, picture, bytes or OSError), each
    read as its task is submitted, so no more photos than the tasks in flight are held."""

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        path, picture = self.items[i]
        try:
            with open(path, 'rb') as f:
                return (path, bool(picture), f.read())
        except OSError as failure:
            return (path, bool(picture), failure)

    def __iter__(self):
        return (self[i] for i in range(len(self)))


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

    finished(i, result, worker), when given, is called as each item i is
    done (worker None).
    """
    results = []
    for i, item in enumerate(items):
        results.append(task(item, *shared))
        if finished:
            finished(i, results[-1], None)
        if progress:
            progress.step()
    return results


WORKER_DIED = ('error', 'worker died (out of memory?)')


class ClusterLost(Exception):
    """The run stops short: the client lost its scheduler, whose tasks are gone with it, or a
    worker of another build joined."""


def task_failure(future):
    """The error result of a task that ended without a result: its exception, or its worker's death."""
    try:
        failure = future.exception()
    except Exception as lost:  # cancelled: the scheduler gave up on it
        failure = lost
    if failure is None or type(failure).__name__ in ('KilledWorker', 'CancelledError'):
        return WORKER_DIED
    return ('error', failure_reason(failure))


def on_worker(task, item, *shared):
    """task(item, *shared) with the address and build of the worker that ran it."""
    from distributed import get_worker
    return get_worker().address, build_identity(), task(item, *shared)


def run_on_cluster(client, task, items, shared, progress=None, finished=None, misplaced=None):
    """One Dask task per item, results in item order.

    `shared` travels inside every task rather than being scattered: the
    scheduler can then run a task again on any worker, whichever workers
    died, while scattered data lives only on workers and dies with the last
    that holds it.  A few tasks per worker thread are in flight at a time,
    each item taken from `items` as its task is submitted.  A task that
    fails, its worker's death included, gets an error result ('error',
    reason), so every item has its result.  A worker that dies takes with
    it the other tasks it held, so each task lost that way is run once more
    on its own, after the others.  finished(i, result, worker), when given,
    is called as each item i is done, in the order they finish.
    misplaced(i, result, worker), when given, tells whether the result says
    that worker cannot reach item i (a photo it cannot find): the worker is
    then given no more tasks and i goes to the others, while any are left.
    Raises
    ClusterLost when the scheduler goes, or when a task ran on a worker of
    another build than this process (its result is not taken): the items
    not finished have no result.
    """
    from distributed import as_completed, wait
    results = [None] * len(items)
    position = {}
    mine = build_identity()

    avoided = set()

    def submit(i):
        # Loosely: should every allowed worker be gone by the time the task runs, any will do.
        allowed = [w for w in client.nthreads() if w not in avoided] if avoided else None
        future = client.submit(on_worker, task, items[i], *shared, pure=False, workers=allowed,
                               allow_other_workers=bool(allowed))
        position[future.key] = i
        return future

    def outcome(future):
        try:
            worker, build, result = future.result()
        except Exception:  # an error, a cancellation or a dead worker: the task's error result
            if client.status != 'running':
                raise ClusterLost('lost the scheduler %s' % client.scheduler.address)
            return task_failure(future), None
        if build != mine:   # a worker that joined after check_versions
            raise ClusterLost('the worker %s, which joined during the run, runs another build '
                              'than this client (%s): %s' % (worker, mine, build))
        return result, worker

    def done(i, result, worker):
        results[i] = result
        if finished:
            finished(i, result, worker)
        if progress:
            progress.step()

    lost = []
    in_flight = max(8, 4 * sum(client.nthreads().values()))
    waiting = iter(range(len(items)))
    running = as_completed([submit(i) for i in itertools.islice(waiting, in_flight)])
    for future in running:
        i = position.pop(future.key)
        result, worker = outcome(future)
        if worker and misplaced and misplaced(i, result, worker):
            avoided.add(worker)
            if any(w not in avoided for w in client.nthreads()):
                running.add(submit(i))
                continue
        if result == WORKER_DIED and len(items) > 1:
            lost.append(i)
        else:
            done(i, result, worker)
        for j in itertools.islice(waiting, 1):
            running.add(submit(j))
    for i in lost:
        future = submit(i)
        try:
            wait(future)
        except Exception:  # cancelled with its worker or its scheduler: outcome tells which
            pass
        done(i, *outcome(future))
    return results


# Workers of a LocalCluster run the modules on one thread each, since there
# is one process per core, and with the C library's allocator as the serial
# loop ends up: glibc's thresholds, dynamic unless set, rise there to 32 MB
# for mmap and twice that for trimming.  The worker launcher sets
# MALLOC_TRIM_THRESHOLD_=65536 instead, which hands the search's maps back to
# the system and faults them in again at every resolution: a photo took
# twice as long (setting either threshold alone leaves it 1.3 to 1.7 times
# as long).  The allocator reads them when the process starts, so they go in
# the launcher's pre-spawn environment; variables set in the launcher's own
# environment win, which is how the workers of an existing cluster get them.
WORKER_ALLOCATOR = {'MALLOC_MMAP_THRESHOLD_': '33554432', 'MALLOC_TRIM_THRESHOLD_': '67108864'}
WORKER_ENVIRONMENT = {'VX_NUM_THREADS': '1', **WORKER_ALLOCATOR}


@contextlib.contextmanager
def launcher_environment(variables):
    """The variables in the worker launcher's pre-spawn environment while clusters start, and
    this process's own environment as it was afterwards (the launcher sets them in its own)."""
    import dask
    saved = dict(os.environ)
    try:
        with dask.config.set({'distributed.nanny.pre-spawn-environ.' + name: value
                              for name, value in variables.items()}):
            yield
    finally:
        os.environ.clear()
        os.environ.update(saved)


def start_client(workers=None, scheduler=None):
    """A client of the cluster at `scheduler`, or of a new LocalCluster of `workers` processes."""
    import dask
    from distributed import Client, LocalCluster
    if scheduler:
        return Client(scheduler, timeout=10), None
    # A photo that kills the worker running it twice is given up (then tried once more on
    # its own by run_on_cluster) rather than the scheduler's default of four times.
    with launcher_environment(WORKER_ALLOCATOR), \
            dask.config.set({'distributed.scheduler.allowed-failures': 1}):
        cluster = LocalCluster(n_workers=workers or os.cpu_count(), threads_per_worker=1,
                               processes=True, dashboard_address=':0',
                               env={'VX_NUM_THREADS': '1'})
    return Client(cluster), cluster


@functools.lru_cache(maxsize=None)
def build_identity():
    """'VERSION+HASH' of the packages this process runs: the project's version and a hash of
    the Python files and native modules of vx and vxfaces, and of the settings file, so two
    copies that differ in any of them differ here even when their versions agree."""
    import hashlib
    import vx
    from . import settings
    digest = hashlib.sha256()
    files = []
    for package in (vx, sys.modules[__package__]):
        top = os.path.dirname(os.path.abspath(package.__file__))
        for folder, subfolders, names in os.walk(top):
            subfolders[:] = sorted(d for d in subfolders if d != '__pycache__')
            files += [(package.__name__, os.path.relpath(os.path.join(folder, n), top),
                       os.path.join(folder, n)) for n in sorted(names) if n.endswith(('.py', '.so'))]
    files.append(('settings', 'settings.txt', settings.SETTINGS_FILE))
    for package, name, path in files:
        digest.update(('%s/%s\0' % (package, name)).encode())
        with open(path, 'rb') as f:
            digest.update(hashlib.sha256(f.read()).digest())
    return '%s+%s' % (vx.__version__, digest.hexdigest()[:16])


def check_versions(client):
    """Refuses (UsageError) a cluster whose workers run another build of the packages than this
    client, naming each such worker with what it runs."""
    mine = build_identity()
    # Asked through eval, which every worker has, so that a worker whose copy
    # lacks this function (or the package) answers with its error.
    theirs = client.run(eval, '__import__("vxfaces.cluster", fromlist=["cluster"]).build_identity()',
                        on_error='return')
    wrong = sorted((worker, identity if isinstance(identity, str) else
                    'cannot tell: %s' % failure_reason(identity))
                   for worker, identity in theirs.items() if identity != mine)
    if not theirs:
        raise UsageError('the scheduler %s has no workers' % client.scheduler.address)
    if wrong:
        raise UsageError('%d of %d workers run another build than this client (%s): %s' % (
            len(wrong), len(theirs), mine, '; '.join('%s runs %s' % w for w in wrong)))


def run(task, items, shared, workers=None, scheduler=None, serial=False, progress=None,
        finished=None, misplaced=None):
    """The tasks in this process (serial) or on a cluster, results in item order.

    On a cluster every worker must run this client's build (check_versions).
    """
    if serial:
        return run_serial(task, items, shared, progress, finished)
    try:
        client, cluster = start_client(workers, scheduler)
    except (OSError, TimeoutError) as failure:
        raise UsageError('cannot reach the scheduler %s: %s' % (scheduler, failure_reason(failure)))
    try:
        check_versions(client)
        return run_on_cluster(client, task, items, shared, progress, finished, misplaced)
    finally:
        try:
            client.close(timeout=5)
        except (TimeoutError, OSError):   # it lost its scheduler: there is nothing left to close
            pass
        if cluster is not None:
            cluster.close()
