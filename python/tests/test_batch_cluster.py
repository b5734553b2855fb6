"""The batch on a cluster of separate processes on the loopback: a scheduler and two workers,
with workers and the scheduler killed under it, a worker of another build, a worker that
cannot see the photos and a photo too big for its workers' memory. Each run ends with every photo's rows, none twice."""
import csv
import io
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

import pytest
from PIL import Image

import vxfaces as faces
from vxfaces import batch, cluster as work
from vxfaces.detect import DetectSettings

pytest.importorskip('distributed')
DATA = os.environ.get('VX_DATA_DIR')
pytestmark = pytest.mark.skipif(not DATA, reason='needs the face images')
SETTINGS = DetectSettings(top=3, threshold=-math.inf)
OPTIONS = ['--top', '3', '--threshold=-inf', '--quiet']


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Cluster:
    """dask-scheduler and dask-worker processes (each worker under its nanny, one thread) on
    127.0.0.1, as a cluster of separate hosts runs them; every process is stopped at the end."""

    def __init__(self, folder):
        self.folder, self.port = folder, free_port()
        self.address = 'tcp://127.0.0.1:%d' % self.port
        self.scheduler, self.workers = None, []

    def start_scheduler(self):
        self.scheduler = self.spawn('scheduler', ['distributed.cli.dask_scheduler', '--host',
                                                  '127.0.0.1', '--port', str(self.port),
                                                  '--no-dashboard'])
        deadline = time.time() + 60
        while time.time() < deadline:
            try:
                socket.create_connection(('127.0.0.1', self.port), 0.2).close()
                return
            except OSError:
                time.sleep(0.1)
        raise AssertionError('the scheduler did not start')

    def start_worker(self, pythonpath=None, wrapper=(), memory_limit='auto'):
        env = dict(os.environ, **work.WORKER_ENVIRONMENT)
        if pythonpath:
            env['PYTHONPATH'] = pythonpath
        self.workers.append(self.spawn('worker%d' % len(self.workers), [
            'distributed.cli.dask_worker', self.address, '--host', '127.0.0.1', '--nthreads', '1',
            '--no-dashboard', '--death-timeout', '120', '--memory-limit', memory_limit], env,
            wrapper))

    def spawn(self, name, args, env=None, wrapper=()):
        log = open(os.path.join(self.folder, name + '.log'), 'a')
        return subprocess.Popen([*wrapper, sys.executable, '-m', *args], env=env, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)

    def wait_for_workers(self, count):
        """{address: pid} of the workers, once `count` of them answer.  A worker just killed can
        stay on the scheduler's list for a moment, counted but not answering: asked again."""
        from distributed import Client
        with Client(self.address, timeout=30) as client:
            deadline = time.time() + 120
            while True:
                client.wait_for_workers(count, timeout=120)
                try:
                    pids = client.run(os.getpid)
                    if len(pids) >= count:
                        return pids
                except OSError:   # the connection to a dead worker closed under the call
                    pass
                assert time.time() < deadline, 'no %d workers answer' % count
                time.sleep(0.2)

    def stop_workers(self, workers=None):
        """Kills the workers given (default: all) with their nannies."""
        for process in self.workers if workers is None else workers:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()

    def stop(self):
        self.stop_workers()
        if self.scheduler and self.scheduler.poll() is None:
            os.killpg(self.scheduler.pid, signal.SIGKILL)
            self.scheduler.wait()


@pytest.fixture
def cluster(tmp_path):
    started = Cluster(str(tmp_path))
    try:
        started.start_scheduler()
        yield started
    finally:
        started.stop()


@pytest.fixture(scope='module')
def template_file(tmp_path_factory):
    saved = str(tmp_path_factory.mktemp('template') / 'template.npz')
    faces.save_template(saved, faces.learn_face_template(DATA)[0])
    return saved


@pytest.fixture(scope='module')
def photos(tmp_path_factory):
    """Twenty crops of the photo, large enough that a batch takes some seconds, and a file
    that is not a photo."""
    folder = tmp_path_factory.mktemp('photos')
    photo = Image.open(os.path.join(DATA, 'astronaut.png')).convert('RGB')
    paths = []
    for i in range(20):
        top, left = 17 * i % 250, 29 * i % 250
        paths.append(str(folder / ('crop%02d.png' % i)))
        photo.crop((left, top, left + 200 + 3 * i, top + 210)).save(paths[-1])
    text = str(folder / 'not_a_photo.png')
    with open(text, 'w') as f:
        f.write('not an image\n')
    paths.insert(7, text)
    return paths


@pytest.fixture(scope='module')
def serial_csv(template_file, photos):
    results = batch.run_serial(batch.detect_one, photos,
                               (faces.load_template(template_file), SETTINGS))
    return batch.write_csv(None, photos, results)


def detect(cluster, photos, template_file, out, *extra):
    return subprocess.Popen([sys.executable, '-m', 'vxfaces.batch', 'detect', *photos,
                             '--template', template_file, '--out', out, '--scheduler',
                             cluster.address, *OPTIONS, *extra],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def photos_in(partial):
    """The photos whose rows the partial file holds so far."""
    try:
        with open(partial) as f:
            rows = list(csv.reader(io.StringIO(f.read())))[1:]
    except FileNotFoundError:
        return 0
    return sum(row[1] in ('', '1') for row in rows if len(row) == len(batch.HEADER))


def wait_for_photos(partial, count, run, timeout=240):
    deadline = time.time() + timeout
    while photos_in(partial) < count:
        assert run.poll() is None, 'the batch ended before %d photos: %s' % (count,
                                                                            run.communicate())
        assert time.time() < deadline, 'no %d photos in %d s' % (count, timeout)
        time.sleep(0.05)


def finish(run, timeout=240):
    out, err = run.communicate(timeout=timeout)
    return run.returncode, out, err


def test_every_worker_killed_mid_batch_loses_nothing(cluster, tmp_path, template_file, photos,
                                                     serial_csv):
    """Both workers killed at once with photos in flight (their nannies start new ones): nothing
    the batch needs lived on them alone, so every photo gets the serial loop's rows."""
    cluster.start_worker()
    cluster.start_worker()
    pids = cluster.wait_for_workers(2)
    out = str(tmp_path / 'rows.csv')
    run = detect(cluster, photos, template_file, out)
    wait_for_photos(out + '.partial', 3, run)
    for pid in pids.values():
        os.kill(pid, signal.SIGKILL)
    status, _, err = finish(run)
    assert status == 1 and err.count(': error: ') == 1, err   # the file that is no photo
    with open(out) as f:
        assert f.read() == serial_csv
    assert photos_in(out) == len(photos) and not os.path.exists(out + '.partial')


def test_client_and_scheduler_killed_then_resumed(cluster, tmp_path, template_file, photos,
                                                  serial_csv):
    """The client killed, then the scheduler under the resumed run, each leaving the partial
    file; with the cluster started again on the scheduler's address, the last --resume writes
    the serial loop's CSV: no photo lost, none twice."""
    cluster.start_worker()
    cluster.start_worker()
    cluster.wait_for_workers(2)
    out = str(tmp_path / 'rows.csv')
    partial = out + '.partial'
    run = detect(cluster, photos, template_file, out)
    wait_for_photos(partial, 3, run)
    run.kill()
    finish(run)
    first = photos_in(partial)
    assert 3 <= first < len(photos)

    again = detect(cluster, photos, template_file, out)   # without --resume: refused, untouched
    status, _, err = finish(again)
    assert status == 2 and '--resume' in err and photos_in(partial) == first, err

    run = detect(cluster, photos, template_file, out, '--resume')
    wait_for_photos(partial, first + 3, run)
    cluster.scheduler.kill()
    cluster.scheduler.wait()
    status, _, err = finish(run, timeout=60)
    second = photos_in(partial)
    assert status == 3, err
    assert 'lost the scheduler %s' % cluster.address in err and '--resume' in err, err
    assert ('the rows of %d of %d photos are in %s' % (second, len(photos), partial)) in err
    assert not os.path.exists(out)

    # A worker ends when its scheduler goes: the scheduler and two workers are started anew,
    # as whatever keeps a cluster's processes running would start them.
    assert all(worker.wait(timeout=60) is not None for worker in cluster.workers)
    cluster.start_scheduler()
    cluster.start_worker()
    cluster.start_worker()
    cluster.wait_for_workers(2)
    run = detect(cluster, photos, template_file, out, '--resume')
    status, report, err = finish(run)
    assert status == 1 and err.count(': error: ') <= 1, err
    with open(out) as f:
        assert f.read() == serial_csv
    assert ('%d photos, ' % len(photos)) in report and not os.path.exists(partial)


def test_a_worker_of_another_build_is_refused(cluster, tmp_path, template_file, photos,
                                              serial_csv):
    """A worker whose vxfaces differs from the client's in one file: the batch names it and
    searches nothing; one whose copy cannot even tell its build is named too."""
    here = os.path.dirname(faces.__file__)
    other = tmp_path / 'other'
    shutil.copytree(here, other / 'vxfaces', ignore=shutil.ignore_patterns('__pycache__'))
    shutil.copy(faces.settings.SETTINGS_FILE, other / 'vxfaces')
    with open(other / 'vxfaces' / 'detect.py', 'a') as f:
        f.write('\n# another build\n')
    old = tmp_path / 'old'
    shutil.copytree(other, old)
    with open(old / 'vxfaces' / 'cluster.py', 'a') as f:
        f.write('\ndel build_identity\n')
    paths = [p for p in os.environ['PYTHONPATH'].split(os.pathsep)
             if os.path.abspath(p) != os.path.dirname(here)]
    cluster.start_worker()
    cluster.start_worker(os.pathsep.join([str(other), *paths]))
    cluster.start_worker(os.pathsep.join([str(old), *paths]))
    pids = cluster.wait_for_workers(3)
    out = str(tmp_path / 'rows.csv')
    status, report, err = finish(detect(cluster, photos, template_file, out))
    assert status == 2 and report == '', err
    assert '2 of 3 workers run another build than this client (%s)' % work.build_identity() in err
    said = err.split('): ', 1)[1]
    named = [part.split(' runs ')[0] for part in said.strip().split('; ')]
    assert len(set(named)) == 2 and set(named) < set(pids) and "cannot tell: module 'vxfaces.cluster' has no attribute" in said
    assert sorted(os.listdir(tmp_path)) == ['old', 'other', 'scheduler.log', 'worker0.log',
                                            'worker1.log', 'worker2.log']

    # The good worker gone mid-run and one of the other build joining: the run stops without
    # taking its rows, and resumed on a good worker ends as the serial loop.
    cluster.stop_workers()
    cluster.start_worker()
    good = cluster.wait_for_workers(1)
    run = detect(cluster, photos, template_file, out)
    wait_for_photos(out + '.partial', 2, run)
    cluster.stop_workers(cluster.workers[-1:])
    cluster.start_worker(os.pathsep.join([str(other), *paths]))
    status, _, err = finish(run)
    assert status == 3 and '--resume' in err, err
    assert ', which joined during the run, runs another build than this client' in err, err
    # The batch's own lines do not blame the good worker (Dask's log lines,
    # which also go to stderr, may name it as the holder of lost tasks).
    said = [line for line in err.splitlines() if line.startswith('vxfaces.batch:')]
    assert said and not any(list(good)[0] in line for line in said), err
    cluster.stop_workers()
    cluster.start_worker()
    cluster.wait_for_workers(1)
    status, _, err = finish(detect(cluster, photos, template_file, out, '--resume'))
    assert status == 1, err
    with open(out) as f:
        assert f.read() == serial_csv


def test_a_worker_that_cannot_see_the_photos(cluster, tmp_path, template_file, photos,
                                             serial_csv):
    """One worker runs where the photos' folder is an empty file system: it is named as a host
    problem and its photos go to the other worker.  Alone, its photos' rows say the folder is
    not shared with it; with --send-photos it writes the serial loop's CSV, and the client the
    pictures."""
    folder = os.path.dirname(photos[0])
    blind = ['unshare', '--mount', '--propagation', 'private', 'sh', '-c',
             'mount -t tmpfs none "$0" && exec "$@"', folder]
    probe = subprocess.run([*blind, 'ls', folder], capture_output=True, text=True)
    if probe.returncode != 0 or probe.stdout:
        pytest.skip('cannot hide a folder from a process here: %s' % probe.stderr.strip())
    cluster.start_worker(wrapper=blind)
    blind_address, = cluster.wait_for_workers(1)
    cluster.start_worker()
    cluster.wait_for_workers(2)
    out = str(tmp_path / 'rows.csv')
    status, report, err = finish(detect(cluster, photos, template_file, out))
    assert status == 1 and err.count(': error: ') == 1, err
    with open(out) as f:
        assert f.read() == serial_csv
    assert 'the worker %s could not find ' % blind_address in err and 'a host problem' in err, err

    cluster.stop_workers(cluster.workers[1:])
    os.remove(out)
    status, report, err = finish(detect(cluster, photos, template_file, out))
    assert status == 1
    with open(out) as f:
        rows = list(csv.DictReader(f))
    assert [row['image'] for row in rows] == photos
    flagged = [row['image'] for row in rows if row['error'].startswith(
        'no such file on the worker %s, though the client reads it: the photos\' folder is not '
        'shared with it' % blind_address)]
    assert flagged == photos, rows   # the file that is no photo too: it cannot see it
    assert 'the worker %s could not find %d photos' % (blind_address, len(flagged)) in err, err

    pictures = tmp_path / 'pictures'
    os.remove(out)
    status, report, err = finish(detect(cluster, photos, template_file, out, '--send-photos',
                                        '--pictures', str(pictures)))
    assert status == 1 and err.count(': error: ') == 1, err
    with open(out) as f:
        assert f.read() == serial_csv
    drawn = sorted(os.listdir(pictures))
    assert drawn == sorted(os.path.basename(p)[:-4] + '_faces.png' for p in photos
                           if not p.endswith('not_a_photo.png'))
    with Image.open(pictures / drawn[0]) as picture, Image.open(photos[0]) as photo:
        assert picture.width == photo.width and picture.height > photo.height


def test_a_photo_too_big_for_the_workers_memory(cluster, tmp_path, template_file, photos,
                                                serial_csv):
    """On workers of 300 MB a 3000 x 3000 photo, which would take about 650 MB, gets a row that
    says what it needs and what its worker has, from its header alone: no worker dies and the
    other photos' rows are the serial loop's.  The serial loop has no such limit."""
    big = str(tmp_path / 'big.jpg')
    with Image.open(photos[0]) as photo:
        photo.resize((3000, 3000)).save(big, quality=90)
    for _ in range(2):
        cluster.start_worker(memory_limit='300MB')
    pids = cluster.wait_for_workers(2)
    out = str(tmp_path / 'rows.csv')
    started = time.time()
    status, _, err = finish(detect(cluster, photos[:3] + [big] + photos[3:8], template_file, out))
    assert status == 1 and err.count(': error: ') == 2, err
    assert time.time() - started < 60, 'the big photo was searched'
    with open(out) as f:
        rows = list(csv.DictReader(f))
    refused = [row['error'] for row in rows if row['image'] == big]
    assert len(refused) == 1 and re.fullmatch(
        r"too big for its worker's memory: its 9\.0 million pixels need about (\d+) MB, and the "
        r"worker has (\d+) MB left of its 300 MB memory limit", refused[0]), refused
    need, left = map(int, re.fullmatch(r'.*need about (\d+) MB.* has (\d+) MB .*',
                                       refused[0]).groups())
    assert need > 650 and left < 285, refused
    assert 'worker died' not in err and cluster.wait_for_workers(2) == pids
    with open(out) as f:
        kept = f.read()
    assert kept.replace(next(line for line in kept.splitlines() if line.startswith(big)) + '\n',
                        '') == serial_csv_of(serial_csv, photos[:8])


def serial_csv_of(serial_csv, photos):
    """The serial loop's CSV with only the rows of these photos."""
    lines = serial_csv.splitlines(keepends=True)
    return lines[0] + ''.join(line for line in lines[1:] if next(csv.reader([line]))[0] in photos)


PEAK_OF_TASK = '''
import resource, sys, psutil
import vxfaces as faces
from vxfaces import cluster
from vxfaces.detect import DetectSettings
template = faces.load_template(sys.argv[1])
before = psutil.Process().memory_info().rss
result = cluster.detect_task((sys.argv[2], sys.argv[3] or None), template,
                             DetectSettings(top=3, threshold=-float('inf')))
assert result[0] == 'ok', result
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - before)
'''


@pytest.mark.parametrize('width, height, picture', [(200, 210, False), (512, 512, True),
                                                    (1000, 1000, False), (2400, 1800, True)])
def test_the_memory_estimate_bounds_a_photos_peak(tmp_path, template_file, width, height,
                                                  picture):
    """A photo's task, in a process of its own with the workers' settings, peaks below the
    estimate that workers refuse photos by, with some of its margin to spare."""
    photo = str(tmp_path / 'photo.jpg')
    with Image.open(os.path.join(DATA, 'astronaut.png')) as astronaut:
        astronaut.convert('RGB').resize((width, height)).save(photo, quality=90)
    drawn = str(tmp_path / 'drawn.png') if picture else ''
    run = subprocess.run([sys.executable, '-c', PEAK_OF_TASK, template_file, photo, drawn],
                         env=dict(os.environ, **work.WORKER_ENVIRONMENT), capture_output=True,
                         text=True, timeout=240)
    assert run.returncode == 0, run.stderr
    peak = int(run.stdout)
    estimate = work.photo_memory(width * height, SETTINGS, picture)
    assert peak * 1.1 < estimate, (peak, estimate)
