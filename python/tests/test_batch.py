"""Batch detection on Dask: the same CSV as the serial loop, bad photos, a worker lost mid-batch."""
import csv
import io
import math
import os
import signal
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

import vxfaces as faces
from vxfaces import batch
from vxfaces.detect import DetectSettings

DATA = os.environ.get('VX_DATA_DIR')
pytestmark = pytest.mark.skipif(not DATA, reason='needs the face images')
SETTINGS = DetectSettings(top=3, threshold=-math.inf)


@pytest.fixture(scope='module')
def template():
    return faces.learn_face_template(DATA)[0]


@pytest.fixture(scope='module')
def photos(tmp_path_factory):
    """Fourteen crops of the photo (colour and grey), a truncated PNG and a text file."""
    folder = tmp_path_factory.mktemp('photos')
    photo = Image.open(os.path.join(DATA, 'astronaut.png')).convert('RGB')
    paths = []
    for i in range(14):
        top, left = 23 * i % 300, 37 * i % 300
        crop = photo.crop((left, top, left + 120 + 5 * i, top + 130))
        if i % 4 == 3:
            crop = crop.convert('L')
        paths.append(str(folder / ('crop%02d.png' % i)))
        crop.save(paths[-1])
    truncated = str(folder / 'truncated.png')
    with open(paths[1], 'rb') as whole, open(truncated, 'wb') as part:
        part.write(whole.read()[:400])
    text = str(folder / 'not_a_photo.png')
    with open(text, 'w') as f:
        f.write('not an image\n')
    paths[5:5] = [truncated]
    paths.append(text)
    return paths


@pytest.fixture(scope='module')
def serial_csv(template, photos):
    results = batch.run_serial(batch.detect_one, photos, (template, SETTINGS))
    return batch.write_csv(None, photos, results)


def rows_by_photo(text):
    rows = list(csv.DictReader(io.StringIO(text)))
    assert [list(r) for r in rows[:1]] == [list(batch.HEADER)]
    grouped = {}
    for row in rows:
        grouped.setdefault(row['image'], []).append(row)
    return grouped


def test_serial_rows_and_bad_photos(serial_csv, photos):
    """Every good photo has ranks 1..3 with boxes; each bad one a single error row."""
    grouped = rows_by_photo(serial_csv)
    assert list(grouped) == photos
    for path, rows in grouped.items():
        if path.endswith(('truncated.png', 'not_a_photo.png')):
            assert len(rows) == 1 and rows[0]['rank'] == '' and rows[0]['score'] == ''
            assert rows[0]['error'] and rows[0]['top'] == ''
        else:
            assert [r['rank'] for r in rows] == ['1', '2', '3'], path
            scores = [float(r['score']) for r in rows]
            assert scores == sorted(scores, reverse=True) and all(r['error'] == '' for r in rows)
            assert all(int(r['bottom']) > int(r['top']) for r in rows)


def test_two_worker_cluster_from_the_command_line_matches_serial(tmp_path, template, photos,
                                                                 serial_csv):
    saved = str(tmp_path / 'template.npz')
    faces.save_template(saved, template)
    out = str(tmp_path / 'detections.csv')
    done = subprocess.run([sys.executable, '-m', 'vxfaces.batch', 'detect', *photos, '--template',
                           saved, '--out', out, '--top', '3', '--threshold=-inf', '--workers', '2'],
                          capture_output=True, text=True, timeout=240)
    assert done.returncode == 1, done.stderr   # two photos failed
    with open(out) as f:
        assert f.read() == serial_csv
    assert '%d/%d photos' % (len(photos), len(photos)) in done.stderr
    assert '%d photos' % len(photos) in done.stdout and '2 failed' in done.stdout
    assert done.stderr.count(': error: ') == 2 and not os.path.exists(out + '.partial')
    # To stdout, in the photos' order: the same rows.
    done = subprocess.run([sys.executable, '-m', 'vxfaces.batch', 'detect', *photos, '--template',
                           saved, '--out', '-', '--top', '3', '--threshold=-inf', '--jobs', '2',
                           '--quiet'], capture_output=True, text=True, timeout=240)
    assert done.returncode == 1 and done.stdout == serial_csv, done.stderr


def test_rows_reach_the_partial_file_as_photos_finish(tmp_path):
    """An interrupted run keeps what finished; the end writes the photos' order and renames."""
    out = str(tmp_path / 'rows.csv')
    rows = batch.RowWriter(out, ['a.png', 'b.png', 'c.png'])
    rows.finished(2, ('ok', [[1, 2, 3, 4]], [13.0]))
    rows.finished(0, ('error', 'no such file'))
    with open(out + '.partial') as f:
        assert f.read() == ('image,rank,top,bottom,left,right,score,error\n'
                            'c.png,1,1,2,3,4,13.000,\na.png,,,,,,,no such file\n')
    assert not os.path.exists(out)
    rows.finished(1, ('ok', [], []))
    rows.close()
    with open(out) as f:
        assert f.read() == ('image,rank,top,bottom,left,right,score,error\n'
                            'a.png,,,,,,,no such file\nb.png,,,,,,,\nc.png,1,1,2,3,4,13.000,\n')
    assert not os.path.exists(out + '.partial')


@pytest.mark.parametrize('args, message', [
    (['--template', 'none.npz', '--out', 'x.csv'], 'cannot read the template none.npz'),
    (['--template', 'T', '--out', 'no/such/folder/x.csv'], 'cannot write no/such/folder/x.csv'),
    (['--template', 'T', '--out', '.'], 'cannot write .: is a directory'),
    (['--template', 'T', '--out', 'x.csv', '--jobs', '0'], 'takes a whole number from 1'),
    (['--template', 'T', '--out', 'x.csv', '--top', 'x'], 'takes a whole number from 0'),
    (['--template', 'T', '--out', 'x.csv', '--scheduler', 'tcp://127.0.0.1:9'],
     'cannot reach the scheduler tcp://127.0.0.1:9'),
])
def test_usage_errors_end_with_one_line_and_status_2(tmp_path, template, args, message):
    saved = str(tmp_path / 'template.npz')
    faces.save_template(saved, template)
    args = [saved if a == 'T' else a for a in args]
    done = subprocess.run([sys.executable, '-m', 'vxfaces.batch', 'detect', 'photo.png', *args,
                           '--quiet'], capture_output=True, text=True, timeout=120, cwd=tmp_path)
    assert done.returncode == 2 and done.stdout == ''
    assert done.stderr.startswith('vxfaces.batch: ') and message in done.stderr, done.stderr
    assert done.stderr.count('\n') == 1 and sorted(os.listdir(tmp_path)) == ['template.npz']


def test_learn_writes_a_template_the_batch_reads(tmp_path, template):
    out = str(tmp_path / 'learned.npz')
    done = subprocess.run([sys.executable, '-m', 'vxfaces.batch', 'learn', '--out', out],
                          capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stderr
    learned = faces.load_template(out)
    for name, value in template.record.items():
        assert np.array_equal(learned.record[name], value), name


def test_detect_command_prints_the_rows_of_the_batch(tmp_path, template, photos, serial_csv, capsys):
    """vx-detect: per photo, in order, its header and the CSV's boxes and scores, or its error line."""
    saved = str(tmp_path / 'template.npz')
    faces.save_template(saved, template)
    assert batch.detect_main([*photos, '--template', saved, '--top', '3', '--threshold=-inf']) == 1
    out, err = capsys.readouterr()
    printed, errors = {}, []
    for line in out.splitlines():
        if line.startswith('# '):
            photo, said = line[2:].split(': ', 1)
            if said.startswith('error: '):
                errors.append(line)
                continue
            assert said.endswith(' s') and said.startswith('3 detections in '), line
            printed[photo] = []
        else:
            printed[photo].append(line.split(' '))
    by_photo = rows_by_photo(serial_csv)
    wanted = {path: [[r['top'], r['bottom'], r['left'], r['right'], r['score']] for r in rows]
              for path, rows in by_photo.items() if rows[0]['error'] == ''}
    assert printed == wanted and list(printed) == [p for p in photos if p in wanted]
    assert errors == ['# %s: error: %s' % (p, by_photo[p][0]['error']) for p in photos if p not in wanted]
    assert len(errors) == 2 and err.splitlines() == errors
    assert batch.detect_main([photos[0], '--template', saved, '--threshold', '1e9']) == 0
    assert capsys.readouterr().out.startswith('# %s: 0 detections in ' % photos[0])


class KillOneWorker:
    """A progress hook that kills a busy worker process once the first photo is done."""

    def __init__(self, client):
        self.client, self.killed = client, None

    def step(self):
        if self.killed is not None:
            return
        busy = [address for address, keys in self.client.processing().items() if keys]
        pids = self.client.run(os.getpid)
        self.killed = (busy[0], pids[busy[0]])
        os.kill(self.killed[1], signal.SIGKILL)


def test_worker_killed_mid_batch_reruns_its_photos(template, photos, serial_csv):
    from distributed import Client, LocalCluster
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=':0') as cluster, Client(cluster) as client:
        hook = KillOneWorker(client)
        results = batch.run_on_cluster(client, batch.detect_one, photos, (template, SETTINGS),
                                       hook)
    assert hook.killed is not None
    with pytest.raises(ProcessLookupError):
        os.kill(hook.killed[1], 0)
    assert batch.write_csv(None, photos, results) == serial_csv


def test_a_task_whose_worker_dies_gets_its_error_row():
    """A photo that kills every worker it runs on (as running out of memory does) is that photo's
    error; the other photos keep their results."""
    import dask
    from distributed import Client, LocalCluster

    def die_on_b(item, unused):
        if item == 'b':
            os.kill(os.getpid(), signal.SIGKILL)
        return ('ok', [], [])

    # One worker, one task at a time, so that no other photo waits on the worker that dies.
    with dask.config.set({'distributed.scheduler.allowed-failures': 1,
                          'distributed.scheduler.worker-saturation': 1.0}), \
            LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                         dashboard_address=':0') as cluster, Client(cluster) as client:
        results = batch.run_on_cluster(client, die_on_b, ['a', 'b', 'c'], (0,))
    assert results == [('ok', [], []), ('error', 'worker died (out of memory?)'), ('ok', [], [])]


def test_pictures_named_apart_and_a_picture_that_cannot_be_written(tmp_path, template, photos):
    names = batch.picture_names(['x/a.png', 'y/a.png', 'b.jpg', 'a.tif'], str(tmp_path))
    assert [os.path.basename(n) for n in names] == ['a_faces.png', 'a_2_faces.png',
                                                    'b_faces.png', 'a_3_faces.png']
    os.mkdir(names[1])   # a folder where the picture should go
    results = batch.run_serial(batch.detect_task, [(photos[0], names[0]), (photos[0], names[1])],
                               (template, SETTINGS))
    assert results[0][0] == 'ok' and len(results[0][2]) == 3
    with Image.open(names[0]) as picture, Image.open(photos[0]) as photo:
        assert picture.width == photo.width and picture.height > photo.height   # the legend
    assert results[1][0] == 'error' and results[1][1].startswith('cannot write the picture ')


HEAD = 'image,rank,top,bottom,left,right,score,error\n'


NEW = ',1,5,6,7,8,1.000,\n'


@pytest.mark.parametrize('partial, pending, written', [
    # A photo named twice has its rows twice: the second a.png and c.png are left.
    (HEAD + 'a.png,1,1,2,3,4,13.000,\na.png,2,1,2,3,4,12.000,\nb.png,,,,,,,no such file\n', [2, 3],
     'a.png,1,1,2,3,4,13.000,\na.png,2,1,2,3,4,12.000,\nb.png,,,,,,,no such file\na.png' + NEW +
     'c.png' + NEW),
    # A kill in mid-write: the last line cut short goes, and its photo is searched again.
    (HEAD + 'b.png,,,,,,,\nc.png,1,1,2', [0, 2, 3],
     'a.png' + NEW + 'b.png,,,,,,,\na.png' + NEW + 'c.png' + NEW),
    (HEAD, [0, 1, 2, 3], 'a.png' + NEW + 'b.png' + NEW + 'a.png' + NEW + 'c.png' + NEW),
])
def test_resume_takes_the_photos_the_partial_file_holds(tmp_path, partial, pending, written):
    out = str(tmp_path / 'rows.csv')
    with open(out + '.partial', 'w') as f:
        f.write(partial)
    rows = batch.RowWriter(out, ['a.png', 'b.png', 'a.png', 'c.png'], resume=True)
    assert rows.pending() == pending
    for i in pending:
        rows.finished(i, ('ok', [[5, 6, 7, 8]], [1.0]))
    rows.close()
    with open(out) as f:
        assert f.read() == HEAD + written
    assert not os.path.exists(out + '.partial')


@pytest.mark.parametrize('partial, message', [
    (None, 'nothing to resume: '),
    ('image,score\n', 'is not a partial file of this command'),
    (HEAD + 'd.png,,,,,,,\n', 'holds rows of photos not in this run (d.png)'),
])
def test_resume_refuses_a_partial_file_of_another_run(tmp_path, partial, message):
    out = str(tmp_path / 'rows.csv')
    if partial is not None:
        with open(out + '.partial', 'w') as f:
            f.write(partial)
    with pytest.raises(batch.UsageError, match=message.replace('(', r'\(').replace(')', r'\)')):
        batch.RowWriter(out, ['a.png'], resume=True)
    if partial is not None:
        with open(out + '.partial') as f:
            assert f.read() == partial
