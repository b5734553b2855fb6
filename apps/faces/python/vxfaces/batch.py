"""Face detection over many photos on a Dask cluster.

    python3 -m vxfaces.batch detect [OPTIONS] [--] PHOTO... --template FILE --out CSV|-
    python3 -m vxfaces.batch learn --out TEMPLATE.npz
    python3 -m vxfaces.batch evaluate [--jobs N | --scheduler ADDRESS | --serial]

`detect` runs the detect command's road (vxfaces.detect.detect_faces) on
every photo, one task per photo, on a Dask LocalCluster of one worker
process per core by default (--jobs N), or on the cluster whose scheduler is
at ADDRESS.  The template (.npz saved by vxfaces.save_template or `learn`,
or the host's .mat) travels inside every task, so any worker can run any
photo again whichever workers died.  Every worker must run the client's
build of vx and vxfaces (the version and a hash of their files), or the
batch refuses to start and names the workers that differ.  Workers read the
photos at the client's full paths, so the photos' folder must be shared
with them, unless --send-photos has the client send each photo's bytes; a
worker that cannot find a photo the client reads is given no more photos.
Workers of the LocalCluster run the modules on one thread each and with the
allocator as in the serial loop (WORKER_ENVIRONMENT); set the same
variables on the workers of an existing cluster.  The options, the
threshold and the boxes are apps/faces/detect.sh's (python3 -m
vxfaces.batch detect --help lists them with their defaults).

The CSV (see COLUMNS) has one row per detection, best first within each
photo and the photos in the order given; a photo with no detection above
the threshold has one row with only its image; a photo that cannot be read
or searched, that would take its worker past its memory limit (estimated
from its header before it is read) or that kept killing its workers, one
row with only its image and its error, which also goes to stderr as
detect.sh prints it.
Rows are written to CSV.partial as photos finish and the file is renamed to
CSV, in the photos' order, at the end.  A run that loses its scheduler, or
is interrupted or killed, leaves CSV.partial; the same command with
--resume searches only the photos without rows there.  --out - writes the
rows to stdout in the photos' order.  The rows depend only on the photos and
the template, so any number of workers writes the same file.
Exit status: 0 every photo searched, 1 some photos failed, 2 a usage error,
an unreadable template, an unwritable output, an unreachable scheduler or
workers of another build (nothing searched), 3 the scheduler lost, a worker
of another build joined during the run or the run interrupted (CSV.partial
kept).

`evaluate` runs the labelled face benchmark the same way (vxfaces.bench).
"""
import argparse
import csv
import io
import os
import sys
import time

from .bench import evaluate_command
# The batch's work lives in vxfaces.cluster; its names are reachable from here
# too, as scripts and tests call them (batch.run_serial, batch.write_csv, ...).
from .cluster import (COLUMNS, HEADER, NO_SUCH_FILE, ClusterLost, Progress, SentPhotos,
                      UsageError, csv_rows, detect_one, detect_task, failure_reason,
                      picture_names, run, run_on_cluster, run_serial, write_csv)
from .detect import DetectSettings
from .maps import host_round
from .store import load_template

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
    detect.add_argument('--resume', action='store_true',
                        help='go on with the rows of CSV.partial that a run stopped short left, '
                             'searching only the photos without rows there; give the same photos, '
                             'template and options')
    detect.add_argument('--send-photos', action='store_true',
                        help='the client reads each photo and sends its bytes, and gets the '
                             'picture back: for workers that do not share the photos\' folder '
                             '(default: workers read the photos, and write the pictures, at the '
                             'paths the client sees)')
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
unreadable template, an unwritable output, an unreachable scheduler or workers
of another build (nothing searched), 3 the scheduler lost, a worker of another
build joined during the run or the run interrupted (the rows finished are in
CSV.partial: rerun with --resume).'''


class RowWriter:
    """The CSV as photos finish: to OUT.partial in the order they finish, renamed at the end
    to OUT in the photos' order; or, for '-', to stdout in the photos' order as soon as they can.

    With resume, the photos whose rows OUT.partial already holds are done
    (pending() lists the others) and the file is written on from its end.
    """

    def __init__(self, out, images, resume=False):
        self.out, self.images = out, images
        self.rows, self.next = [None] * len(images), 0
        self.resumed = resume
        if out == '-':
            if resume:
                raise UsageError('--resume goes on with the rows of --out FILE, not of stdout')
            self.stream = sys.stdout
        else:
            self.partial = out + '.partial'
            if os.path.isdir(out):
                raise UsageError('cannot write %s: is a directory' % out)
            if resume:
                self.read_partial()
            elif os.path.exists(self.partial):
                raise UsageError('%s holds the rows of an unfinished run: give --resume to go on '
                                 'with it, or remove it' % self.partial)
            try:
                self.stream = open(self.partial, 'a' if resume else 'w', newline='')
            except OSError as failure:
                raise UsageError('cannot write %s: %s' % (out, failure.strerror or failure))
        self.writer = csv.writer(self.stream, lineterminator='\n')
        if not resume:
            self.writer.writerow(HEADER)
        self.stream.flush()

    def read_partial(self):
        """Gives each photo the rows the partial file holds for it: a photo's rows are written
        together, starting with rank 1 or a row without rank, and a photo named twice has its
        rows twice.  A last line cut short, by a kill in mid-write, is dropped."""
        try:
            with open(self.partial, newline='') as f:
                text = f.read()
        except FileNotFoundError:
            raise UsageError('nothing to resume: %s does not exist' % self.partial)
        except OSError as failure:
            raise UsageError('cannot read %s: %s' % (self.partial, failure.strerror or failure))
        whole = text[:text.rfind('\n') + 1]
        lines = list(csv.reader(io.StringIO(whole)))
        if not lines or tuple(lines[0]) != HEADER:
            raise UsageError('%s is not a partial file of this command' % self.partial)
        groups = {}
        for row in lines[1:]:
            if len(row) != len(HEADER):
                raise UsageError('%s has a row of %d columns' % (self.partial, len(row)))
            if row[1] in ('', '1') or not groups.get(row[0]):
                groups.setdefault(row[0], []).append([])
            groups[row[0]][-1].append(row)
        for i, image in enumerate(self.images):
            if groups.get(image):
                self.rows[i] = groups[image].pop(0)
        extra = sorted(image for image, left in groups.items() if left)
        if extra:
            raise UsageError('%s holds rows of photos not in this run (%s): give the same photos '
                             'to resume' % (self.partial, ', '.join(extra[:3])))
        with open(self.partial, 'r+', newline='') as f:   # the cut line goes
            f.truncate(len(whole.encode()))

    def pending(self):
        """The photos not done, by their place in the list."""
        return [i for i, rows in enumerate(self.rows) if rows is None]

    def finished(self, i, result, worker=None):
        if result[0] == 'error':   # over the progress bar's line, as a line of its own
            print('\r%-70s' % ('# %s: error: %s' % (self.images[i], result[1])), file=sys.stderr,
                  flush=True)
        self.rows[i] = csv_rows(self.images[i], result)
        if self.out != '-':
            # All of a photo's rows in one write, so a kill leaves whole photos and at most
            # one line cut short.
            text = io.StringIO()
            csv.writer(text, lineterminator='\n').writerows(self.rows[i])
            self.stream.write(text.getvalue())
        else:
            while self.next < len(self.images) and self.rows[self.next] is not None:
                self.writer.writerows(self.rows[self.next])
                self.next += 1
        self.stream.flush()

    def counts(self):
        """(photos failed, detections) over every photo with rows."""
        done = [rows for rows in self.rows if rows is not None]
        return (sum(rows[0][7] != '' for rows in done),
                sum(row[1] != '' for rows in done for row in rows))

    def abandon(self):
        """Nothing was searched: no partial file is left, or the resumed one as it was."""
        if self.out != '-':
            self.stream.close()
            if not self.resumed:
                os.remove(self.partial)

    def keep(self):
        """The run stops short: the partial file stays, with every row written so far."""
        if self.out != '-':
            self.stream.close()

    def close(self):
        if self.out == '-':
            return
        self.stream.close()
        text = io.StringIO()
        writer = csv.writer(text, lineterminator='\n')
        writer.writerow(HEADER)
        for rows in self.rows:
            writer.writerows(rows)
        with open(self.partial, 'w', newline='') as f:
            f.write(text.getvalue())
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
    rows = RowWriter(args.out, args.images, args.resume)
    pending = rows.pending()
    progress = None if args.quiet else Progress(len(pending), 'detect')
    started = time.perf_counter()
    # Workers may run in another folder: they get full paths, the CSV the names given.
    paths = [os.path.abspath(args.images[i]) for i in pending]
    items = [(path, pictures[i]) for path, i in zip(paths, pending)]
    items = SentPhotos(items) if args.send_photos else items
    unreadable = {}   # worker: photos it could not find though this client reads them

    def finished(j, result, worker):
        i = pending[j]
        if len(result) == 4:   # the picture, sent back
            try:
                with open(pictures[i], 'wb') as f:
                    f.write(result[3])
                result = result[:3]
            except OSError as failure:
                result = ('error', 'cannot write the picture %s: %s' % (pictures[i],
                                                                       failure.strerror or failure))
        if worker in unreadable and result == ('error', NO_SUCH_FILE):   # no worker had it
            result = ('error', 'no such file on the worker %s, though the client reads it: the '
                               'photos\' folder is not shared with it (see --send-photos)' % worker)
        rows.finished(i, result)

    def misplaced(j, result, worker):
        """A photo the worker cannot find though this client reads it: a host problem."""
        if result == ('error', NO_SUCH_FILE) and os.path.isfile(paths[j]):
            unreadable.setdefault(worker, []).append(pending[j])
            return True
        return False

    try:
        run(detect_task, items, (template, settings), args.workers, args.scheduler,
            args.serial, progress, finished, misplaced)
    except UsageError:
        rows.abandon()
        if progress:
            sys.stderr.write('\n')   # the error goes under the progress bar
        raise
    except (ClusterLost, KeyboardInterrupt) as failure:
        rows.keep()
        if progress:
            sys.stderr.write('\n')
        kept = sum(r is not None for r in rows.rows)
        print('vxfaces.batch: %s; the rows of %d of %d photos are in %s: run the same command '
              'with --resume to search the others' % (
                  failure if isinstance(failure, ClusterLost) else 'interrupted', kept,
                  len(args.images), rows.partial), file=sys.stderr)
        return 3
    rows.close()
    for worker, lost in sorted(unreadable.items()):
        print('vxfaces.batch: the worker %s could not find %d photos this client reads, and '
              'was given no more: a host problem (share the photos\' folder with it, or give '
              '--send-photos)' % (worker, len(lost)), file=sys.stderr)
    failed, found = rows.counts()
    print('%d photos, %d detections, %d failed, %.1f s; rows in %s'
          % (len(args.images), found, failed, time.perf_counter() - started,
             'stdout' if args.out == '-' else args.out),
          file=sys.stderr if args.out == '-' else sys.stdout)
    return 1 if failed else 0


def main(argv=None):
    try:
        args = parse(argv)
        if args.command == 'evaluate':
            return evaluate_command(args)
        if args.command == 'learn':
            return learn_command(args)
        return detect_command(args)
    except UsageError as failure:
        print('vxfaces.batch: %s' % failure, file=sys.stderr)
        return 2
    except ClusterLost as failure:   # evaluate's run stopped short; detect keeps its rows itself
        print('\nvxfaces.batch: %s' % failure, file=sys.stderr)
        return 3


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
