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
import os
import sys
import time

from .bench import evaluate_command
# The batch's work lives in vxfaces.cluster; its names are reachable from here
# too, as scripts and tests call them (batch.run_serial, batch.write_csv, ...).
from .cluster import (COLUMNS, HEADER, Progress, UsageError, csv_rows, detect_one,
                      detect_task, failure_reason, picture_names, run, run_on_cluster,
                      run_serial, write_csv)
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
