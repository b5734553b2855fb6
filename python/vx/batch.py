"""Face detection over many photos on a Dask cluster.

    python3 -m vx.batch detect IMAGES... --template FILE --out detections.csv
        [--top K] [--threshold T] [--workers N | --scheduler ADDRESS | --serial] [--quiet]
    python3 -m vx.batch evaluate [--workers N | --scheduler ADDRESS | --serial]

`detect` runs the detect command's road (vx.faces_detect.detect_faces) on
every photo, one task per photo, on a Dask LocalCluster of one worker
process per core by default, or on the cluster whose scheduler is at
ADDRESS.  The template (.npz saved by vx.faces, or the host's .mat) is sent
to the workers once.  Workers of the LocalCluster run the modules on one
thread each (VX_NUM_THREADS=1); set it on the workers of an existing cluster
that runs one process per core.  A progress bar goes to stderr; the CSV gets one row
per detection, best first within each photo and the photos in the order
given:

    image,rank,top,bottom,left,right,score,error

with the box as the detect command prints it (0-based pixel edges, rounded)
and the score to three decimals.  A photo that cannot be read or searched
gets one row with its rank, box and score empty and the reason under
`error`; so does a task whose worker died ("worker died (out of memory?)");
the rest of the batch goes on.  --threshold T drops detections scoring below
T (default: the detect command's, one false detection in 10 face-free
photos); a photo with no detection above it has no rows.  Exit status: 0
every photo searched, 1 some photos got an error row, 2 a usage error.  The rows depend only on the photos
and the template, so any number of workers writes the same file.

`evaluate` runs the labelled face benchmark the same way (vx.faces_bench).
"""
import argparse
import csv
import io
import os
import sys
import time


from .faces_detect import DetectSettings, detect_faces
from .faces_maps import host_round, read_photo
from .faces_store import load_template

HEADER = ('image', 'rank', 'top', 'bottom', 'left', 'right', 'score', 'error')


def detect_one(path, template, settings):
    """One photo's detections: ('ok', boxes, scores) or ('error', reason)."""
    try:
        _, grey = read_photo(path)
        found = detect_faces(grey, template, settings)
    except Exception as failure:  # one photo's failure is that photo's row, not the batch's
        reason = str(failure).strip().splitlines()
        return ('error', '%s: %s' % (type(failure).__name__, reason[0] if reason else ''))
    return ('ok', found['boxes'], found['scores'])


def csv_rows(image, result):
    """The CSV rows of one photo's result."""
    if result[0] == 'error':
        return [(image, '', '', '', '', '', '', result[1])]
    boxes, scores = result[1], result[2]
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


def run_serial(task, items, shared, progress=None):
    """The tasks one after another in this process, in order."""
    results = []
    for item in items:
        results.append(task(item, *shared))
        if progress:
            progress.step()
    return results


def task_failure(future):
    """The error result of a task that ended without a result: its exception, or its worker's death."""
    try:
        failure = future.exception()
    except Exception as lost:  # cancelled: the scheduler gave up on it
        failure = lost
    text = str(failure).strip().splitlines() if failure is not None else []
    if failure is None or type(failure).__name__ in ('KilledWorker', 'CancelledError'):
        return ('error', 'worker died (out of memory?)')
    return ('error', '%s: %s' % (type(failure).__name__, text[0] if text else ''))


def run_on_cluster(client, task, items, shared, progress=None):
    """One Dask task per item; `shared` goes to every worker once. Results in item order.

    A task that fails, its worker's death included, gets an error result
    ('error', reason), so every item has its result.
    """
    from distributed import as_completed
    shared_futures = client.scatter(list(shared), broadcast=True, hash=False)
    futures = client.map(task, items, *[[f] * len(items) for f in shared_futures], pure=False)
    position = {f.key: i for i, f in enumerate(futures)}
    results = [None] * len(items)
    for future in as_completed(futures):
        if future.status == 'finished':
            results[position[future.key]] = future.result()
        else:
            results[position[future.key]] = task_failure(future)
        if progress:
            progress.step()
    return results


def start_client(workers=None, scheduler=None):
    """A client of the cluster at `scheduler`, or of a new LocalCluster of `workers` processes."""
    from distributed import Client, LocalCluster
    if scheduler:
        return Client(scheduler), None
    # One process per core, so each module call keeps to one thread.
    cluster = LocalCluster(n_workers=workers or os.cpu_count(), threads_per_worker=1,
                           processes=True, dashboard_address=':0',
                           env={'VX_NUM_THREADS': '1'})
    return Client(cluster), cluster


def run(task, items, shared, workers=None, scheduler=None, serial=False, progress=None):
    """The tasks in this process (serial) or on a cluster, results in item order."""
    if serial:
        return run_serial(task, items, shared, progress)
    client, cluster = start_client(workers, scheduler)
    try:
        return run_on_cluster(client, task, items, shared, progress)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()


def parse(argv):
    parser = argparse.ArgumentParser(prog='python3 -m vx.batch',
                                     description='Face detection over many photos on Dask.')
    commands = parser.add_subparsers(dest='command', required=True)
    detect = commands.add_parser('detect', help='detect faces in photos, into a CSV')
    detect.add_argument('images', nargs='+')
    detect.add_argument('--template', required=True, help='.npz (vx.faces) or .mat (host)')
    detect.add_argument('--out', required=True, help='the CSV to write')
    detect.add_argument('--top', type=int, default=DetectSettings.top,
                        help='detections kept per photo (0: all above the threshold)')
    detect.add_argument('--threshold', type=float, default=DetectSettings.threshold,
                        help='detections scoring below this are dropped (default %(default)s)')
    evaluate = commands.add_parser('evaluate', help='the labelled face benchmark')
    evaluate.add_argument('--template', help='.npz or .mat (default: learned from the faces)')
    evaluate.add_argument('--out', help='also write the detections CSV here')
    for command in (detect, evaluate):
        command.add_argument('--workers', type=int, help='LocalCluster processes (default: cores)')
        command.add_argument('--scheduler', help='address of an existing Dask scheduler')
        command.add_argument('--serial', action='store_true', help='no cluster: one process')
        command.add_argument('--quiet', action='store_true', help='no progress bar')
    args = parser.parse_args(argv)
    if args.command == 'detect' and args.top < 0:
        parser.error('--top takes a whole number >= 0')
    if sum(bool(x) for x in (args.workers, args.scheduler, args.serial)) > 1:
        parser.error('give at most one of --workers, --scheduler, --serial')
    return args


def main(argv=None):
    args = parse(argv)
    if args.command == 'evaluate':
        from .faces_bench import evaluate_command
        return evaluate_command(args)
    template = load_template(args.template)
    settings = DetectSettings(top=args.top, threshold=args.threshold)
    progress = None if args.quiet else Progress(len(args.images), 'detect')
    started = time.perf_counter()
    # Workers may run in another folder: they get full paths, the CSV the names given.
    paths = [os.path.abspath(image) for image in args.images]
    results = run(detect_one, paths, (template, settings), args.workers, args.scheduler,
                  args.serial, progress)
    write_csv(args.out, args.images, results)
    failed = sum(r[0] == 'error' for r in results)
    found = sum(len(r[2]) for r in results if r[0] == 'ok')
    print('%d photos, %d detections, %d unreadable, %.1f s; rows in %s'
          % (len(results), found, failed, time.perf_counter() - started, args.out))
    return 1 if failed else 0


def detect_main(argv=None):
    """vx-detect: the detect command's lines for each photo, in the order given.

    As tools/detect.sh prints them: '# PHOTO: N detections in T s', then one
    line per detection, best first, 'top bottom left right score' (0-based
    pixel edges, rounded; the score to three decimals). A photo that cannot
    be read or searched prints '# PHOTO: error: REASON' (the batch's error
    row), on stdout and on stderr, and the others go on. Exit status: 0
    every photo was searched, 1 some got an error line, 2 a usage error.
    """
    parser = argparse.ArgumentParser(prog='vx-detect', description='Faces in photos, best first.')
    parser.add_argument('images', nargs='+')
    parser.add_argument('--template', required=True, help='.npz (vx.faces) or .mat (host)')
    parser.add_argument('--top', type=int, default=DetectSettings.top,
                        help='detections kept per photo (0: all above the threshold)')
    parser.add_argument('--threshold', type=float, default=DetectSettings.threshold,
                        help='detections scoring below this are dropped (default %(default)s)')
    args = parser.parse_args(argv)
    if args.top < 0:
        parser.error('--top takes a whole number >= 0')
    template = load_template(args.template)
    settings = DetectSettings(top=args.top, threshold=args.threshold)
    status = 0
    for image in args.images:
        started = time.perf_counter()
        result = detect_one(image, template, settings)
        if result[0] == 'error':
            line = '# %s: error: %s' % (image, result[1])
            print(line, flush=True)
            print(line, file=sys.stderr)
            status = 1
            continue
        _, boxes, scores = result
        print('# %s: %d detections in %.2f s' % (image, len(scores), time.perf_counter() - started))
        for box, score in zip(boxes, scores):
            print('%d %d %d %d %.3f' % (*host_round(box), score))
    return status


if __name__ == '__main__':
    # Run through the package's module, so workers find the task functions by name.
    import vx.batch
    sys.exit(vx.batch.main())
