"""Face detection over many photos on a Dask cluster.

    python3 -m vxfaces.batch detect [OPTIONS] [--] PHOTO... --template FILE --out CSV|-
    python3 -m vxfaces.batch learn --out TEMPLATE.npz
    python3 -m vxfaces.batch evaluate [--jobs N | --scheduler ADDRESS | --serial]

`detect` runs the detect command's road (vxfaces.detect.detect_faces) on
every photo, one task per photo, on a Dask LocalCluster of one worker
process per core by default (--jobs N), or on the cluster whose scheduler is
at ADDRESS.  The template (.npz saved by vxfaces.save_template or `learn`, or the host's
.mat) is sent to the workers once.  Workers of the LocalCluster run the
modules on one thread each (VX_NUM_THREADS=1); set it on the workers of an
existing cluster that runs one process per core.  The options, the
threshold and the boxes are apps/faces/detect.sh's (python3 -m vxfaces.batch detect
--help lists them with their defaults).

The CSV (see COLUMNS) has one row per detection, best first within each
photo and the photos in the order given; a photo with no detection above
the threshold has one row with only its image; a photo that cannot be read
or searched, or whose worker died, one row with only its image and its
error, which also goes to stderr as detect.sh prints it.  Rows are written
to CSV.partial as photos finish and the file is renamed to CSV, in the
photos' order, at the end, so an interrupted run keeps its work; --out -
writes them to stdout in the photos' order.  The rows depend only on the
photos and the template, so any number of workers writes the same file.
Exit status: 0 every photo searched, 1 some photos failed, 2 a usage error,
an unreadable template, an unwritable output or an unreachable scheduler
(nothing searched).

`evaluate` runs the labelled face benchmark the same way (vxfaces.bench).
"""
import argparse
import csv
import io
import os
import sys
import time

import numpy as np

from .detect import DetectSettings, detect_faces
from .maps import host_round, read_photo
from .store import load_template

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


class UsageError(Exception):
    """A mistake in what was asked: one line on stderr, exit status 2, nothing searched."""


class Parser(argparse.ArgumentParser):
    """Usage errors as one line and status 2, as apps/faces/detect.sh gives them."""

    def error(self, message):
        raise UsageError('%s (see --help)' % message)


def whole(least):
    def check(text):
        if not text.isdigit() or int(text) < least:
            raise argparse.ArgumentTypeError('takes a whole number from %d, not %r' % (least, text))
        return int(text)
    return check


def parse(argv):
    # Named as it was started: the installed command vx-batch, or the module.
    prog = 'vx-batch' if os.path.basename(sys.argv[0]) == 'vx-batch' else 'python3 -m vxfaces.batch'
    parser = Parser(prog=prog, description='Face detection over many photos on Dask.')
    commands = parser.add_subparsers(dest='command', required=True, parser_class=Parser)
    detect = commands.add_parser(
        'detect', help='detect faces in photos, into a CSV', epilog=COLUMNS + EXIT_STATUS,
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description='The detect command (apps/faces/detect.sh) on every photo, one Dask task each.')
    detect.add_argument('images', nargs='+', metavar='PHOTO')
    detect.add_argument('--template', required=True, metavar='FILE',
                        help='.npz (vxfaces.save_template, learn) or .mat (the host\'s)')
    detect.add_argument('--out', required=True, metavar='CSV', help="the CSV to write, '-' for stdout")
    detect.add_argument('--top', type=whole(0), default=DetectSettings.top, metavar='K',
                        help='detections kept per photo, 0: all above the threshold '
                             '(default %(default)s)')
    detect.add_argument('--threshold', type=float, default=DetectSettings.threshold, metavar='T',
                        help='detections scoring below this are dropped (default %(default)s: '
                             'one false detection in 10 face-free photos)')
    detect.add_argument('--pictures', metavar='DIR',
                        help='write DIR/NAME_faces.png for each photo, with its boxes (default: '
                             'no pictures)')
    learn = commands.add_parser('learn', help='learn the face template into a .npz file')
    learn.add_argument('--out', required=True, help='the template file to write (.npz)')
    evaluate = commands.add_parser('evaluate', help='the labelled face benchmark')
    evaluate.add_argument('--template', help='.npz or .mat (default: learned from the faces)')
    evaluate.add_argument('--out', help='also write the detections CSV here')
    for command in (detect, evaluate):
        command.add_argument('--jobs', '--workers', dest='workers', type=whole(1), metavar='N',
                             help='LocalCluster worker processes (default: one per core)')
        command.add_argument('--scheduler', metavar='ADDRESS', help='address of an existing Dask scheduler '
                                                 '(default: a LocalCluster)')
        command.add_argument('--serial', action='store_true', help='no cluster: one process')
        command.add_argument('--quiet', action='store_true', help='no progress on stderr')
    args = parser.parse_args(argv)
    if args.command != 'learn' and sum(bool(x) for x in (args.workers, args.scheduler,
                                                          args.serial)) > 1:
        parser.error('give at most one of --jobs, --scheduler, --serial')
    return args


EXIT_STATUS = '''

Exit status: 0 every photo searched, 1 some photos failed, 2 a usage error, an
unreadable template, an unwritable output or an unreachable scheduler.'''


class RowWriter:
    """The CSV as photos finish: to OUT.partial in the order they finish, renamed at the end
    to OUT in the photos' order; or, for '-', to stdout in the photos' order as soon as they can."""

    def __init__(self, out, images):
        self.out, self.images = out, images
        self.results, self.next = [None] * len(images), 0
        if out == '-':
            self.stream = sys.stdout
        else:
            self.partial = out + '.partial'
            try:
                if os.path.isdir(out):
                    raise IsADirectoryError('is a directory')
                self.stream = open(self.partial, 'w', newline='')
            except OSError as failure:
                raise UsageError('cannot write %s: %s' % (out, failure.strerror or failure))
        self.writer = csv.writer(self.stream, lineterminator='\n')
        self.writer.writerow(HEADER)
        self.stream.flush()

    def finished(self, i, result):
        if result[0] == 'error':   # over the progress bar's line, as a line of its own
            print('\r%-70s' % ('# %s: error: %s' % (self.images[i], result[1])), file=sys.stderr,
                  flush=True)
        self.results[i] = result
        if self.out != '-':
            self.writer.writerows(csv_rows(self.images[i], result))
        else:
            while self.next < len(self.images) and self.results[self.next] is not None:
                self.writer.writerows(csv_rows(self.images[self.next], self.results[self.next]))
                self.next += 1
        self.stream.flush()

    def abandon(self):
        """Nothing was searched: no partial file is left."""
        if self.out != '-':
            self.stream.close()
            os.remove(self.partial)

    def close(self):
        if self.out == '-':
            return
        self.stream.close()
        write_csv(self.partial, self.images, self.results)
        os.replace(self.partial, self.out)


def learn_command(args):
    from . import learn_face_template
    from .store import save_template
    if not args.out.endswith('.npz'):
        raise UsageError('a template is saved as .npz, not %s' % args.out)
    template = learn_face_template()[0]
    save_template(args.out, template)
    print('template of %d elements in %s' % (int(template.count), args.out))
    return 0


def detect_command(args):
    try:
        template = load_template(args.template)
    except Exception as failure:
        raise UsageError('cannot read the template %s: %s' % (args.template, failure_reason(failure)))
    settings = DetectSettings(top=args.top, threshold=args.threshold)
    pictures = [None] * len(args.images)
    if args.pictures:
        try:
            os.makedirs(args.pictures, exist_ok=True)
        except OSError as failure:
            raise UsageError('cannot make the pictures\' folder %s: %s'
                             % (args.pictures, failure.strerror or failure))
        if not os.access(args.pictures, os.W_OK):
            raise UsageError('cannot write into the pictures\' folder %s' % args.pictures)
        pictures = picture_names(args.images, os.path.abspath(args.pictures))
    rows = RowWriter(args.out, args.images)
    progress = None if args.quiet else Progress(len(args.images), 'detect')
    started = time.perf_counter()
    # Workers may run in another folder: they get full paths, the CSV the names given.
    items = [(os.path.abspath(image), picture) for image, picture in zip(args.images, pictures)]
    try:
        results = run(detect_task, items, (template, settings), args.workers, args.scheduler,
                      args.serial, progress, rows.finished)
    except UsageError:
        rows.abandon()
        if progress:
            sys.stderr.write('\n')   # the error goes under the progress bar
        raise
    rows.close()
    failed = sum(r[0] == 'error' for r in results)
    found = sum(len(r[2]) for r in results if r[0] == 'ok')
    print('%d photos, %d detections, %d failed, %.1f s; rows in %s'
          % (len(results), found, failed, time.perf_counter() - started,
             'stdout' if args.out == '-' else args.out),
          file=sys.stderr if args.out == '-' else sys.stdout)
    return 1 if failed else 0


def main(argv=None):
    try:
        args = parse(argv)
        if args.command == 'evaluate':
            from .bench import evaluate_command
            return evaluate_command(args)
        if args.command == 'learn':
            return learn_command(args)
        return detect_command(args)
    except UsageError as failure:
        print('vxfaces.batch: %s' % failure, file=sys.stderr)
        return 2


def detect_main(argv=None):
    """vx-detect: the detect command's lines for each photo, in the order given.

    As apps/faces/detect.sh prints them: '# PHOTO: N detections in T s', then one
    line per detection, best first, 'top bottom left right score' (0-based
    pixel edges, rounded; the score to three decimals). A photo that cannot
    be read or searched prints '# PHOTO: error: REASON' (the batch's error
    row), on stdout and on stderr, and the others go on. Exit status: 0
    every photo was searched, 1 some got an error line, 2 a usage error.
    """
    parser = argparse.ArgumentParser(prog='vx-detect', description='Faces in photos, best first.')
    parser.add_argument('images', nargs='+')
    parser.add_argument('--template', required=True, help='.npz (vxfaces.save_template) or .mat (host)')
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
    import vxfaces.batch
    sys.exit(vxfaces.batch.main())
