#!/usr/bin/python3
"""Throughput of batch face detection on Dask: photos per second at 1, 2, 4, 8 workers.

    PYTHONPATH=build/python /usr/bin/python3 apps/faces/python/batch_throughput.py [--photos N]
        [--workers 1,2,4,8] [--size MIN,MAX] [--nanny-allocator]

The photos are N (default 200) crops of the face benchmark's photos
(apps/faces/fetch_benchmark.sh), or of the demo's photo when the benchmark is not
fetched, MIN to MAX pixels square (default 128 to 192), cut at fixed places
so every run sees the same photos.  Everything is measured in this one run:
the serial loop in this process, then a LocalCluster of each size (one
thread per worker, modules on one thread each, the allocator settings of
vxfaces.batch.WORKER_ALLOCATOR), each started and warmed before its clock
starts; with --nanny-allocator, also 1 worker under the allocator settings
the worker launcher makes by default.  Overhead per task is the cluster of 1 worker's
time per photo less the serial loop's, and separately the round trip of an
empty task.  Every cluster's CSV is checked against the serial one.
"""
import argparse
import glob
import os
import sys
import tempfile
import time

import numpy as np
from PIL import Image

import vxfaces as faces
from vxfaces import cluster as batch
from vxfaces.detect import DetectSettings


def make_photos(data, count, sizes, folder):
    sources = sorted(glob.glob(os.path.join(data, 'benchmark', '*')))
    sources = sources or [os.path.join(data, 'astronaut.png')]
    rng = np.random.default_rng(15)
    paths = []
    for i in range(count):
        photo = Image.open(sources[i % len(sources)]).convert('RGB')
        side = min(int(rng.integers(sizes[0], sizes[1] + 1)), *photo.size)
        left = int(rng.integers(0, photo.size[0] - side + 1))
        top = int(rng.integers(0, photo.size[1] - side + 1))
        paths.append(os.path.join(folder, 'photo%03d.png' % i))
        photo.crop((left, top, left + side, top + side)).save(paths[-1])
    return paths, len(sources)


ROUND_PHOTOS = 20


def alternating_overhead(client, paths, template, settings, count=5):
    """Per-photo time on 1 worker less the serial loop's, each round on the same photos.

    The two runs of a round follow each other within seconds, so a change in
    the machine's load between the runs of the table matters less.
    """
    differences = []
    for r in range(min(count, len(paths) // ROUND_PHOTOS)):
        chunk = paths[r * ROUND_PHOTOS:(r + 1) * ROUND_PHOTOS]
        started = time.perf_counter()
        batch.run_serial(batch.detect_one, chunk, (template, settings))
        serial = time.perf_counter() - started
        started = time.perf_counter()
        batch.run_on_cluster(client, batch.detect_one, chunk, (template, settings))
        differences.append((time.perf_counter() - started - serial) / len(chunk))
    return differences


def nothing(_):
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--photos', type=int, default=200)
    parser.add_argument('--workers', default='1,2,4,8')
    parser.add_argument('--size', default='128,192')
    parser.add_argument('--nanny-allocator', action='store_true',
                        help="also 1 worker with the launcher's allocator settings")
    args = parser.parse_args()
    data = os.environ.get('VX_DATA_DIR') or os.path.expanduser('~/.cache/vx-data')
    from distributed import Client, LocalCluster
    settings = DetectSettings(top=10)
    template = faces.learn_face_template(data)[0]
    with tempfile.TemporaryDirectory() as folder:
        paths, sources = make_photos(data, args.photos, [int(s) for s in args.size.split(',')],
                                     folder)
        print('%d photos cut from %d sources; %d cores, load average %.1f at the start'
              % (len(paths), sources, os.cpu_count(), os.getloadavg()[0]))
        os.environ['VX_NUM_THREADS'] = '1'
        started = time.perf_counter()
        serial = batch.run_serial(batch.detect_one, paths, (template, settings))
        serial_seconds = time.perf_counter() - started
        want = batch.write_csv(None, paths, serial)
        table = [('serial loop', serial_seconds, True)]
        empty, rounds = None, []
        runs = [(int(w), batch.WORKER_ALLOCATOR, '') for w in args.workers.split(',')]
        if args.nanny_allocator:
            runs.insert(0, (1, {}, ", launcher's allocator settings"))
        for workers, allocator, named in runs:
            with batch.launcher_environment(allocator), \
                    LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                 dashboard_address=':0', env={'VX_NUM_THREADS': '1'}) as cluster, \
                    Client(cluster) as client:
                client.wait_for_workers(workers)
                client.run(lambda: __import__('vxfaces.detect'))
                if workers == 1 and not named:
                    client.gather(client.map(nothing, range(50), pure=False))
                    started = time.perf_counter()
                    client.gather(client.map(nothing, range(len(paths)), pure=False))
                    empty = (time.perf_counter() - started) / len(paths)
                    rounds = alternating_overhead(client, paths, template, settings)
                started = time.perf_counter()
                results = batch.run_on_cluster(client, batch.detect_one, paths,
                                               (template, settings))
                seconds = time.perf_counter() - started
            table.append(('%d worker%s%s' % (workers, 's' if workers > 1 else '', named), seconds,
                          batch.write_csv(None, paths, results) == want))
        print('\n| run | seconds | photos/s | speed-up | CSV as serial |\n|---|---|---|---|---|')
        for name, seconds, same in table:
            print('| %s | %.1f | %.2f | %.2f | %s |' % (name, seconds, len(paths) / seconds,
                                                      serial_seconds / seconds,
                                                      'yes' if same else 'NO'))
        one = [s for n, s, _ in table if n == '1 worker']
        if one:
            print('\noverhead per task, 1 worker against the serial loop: %.1f ms'
                  % (1000 * (one[0] - serial_seconds) / len(paths)))
        if empty is not None:
            print('round trip of an empty task on 1 worker: %.2f ms' % (1000 * empty))
        if rounds:
            print('overhead per task, serial and 1 worker alternating on %d photos at a time, '
                  '%d rounds: median %.1f ms (from %.1f to %.1f ms)'
                  % (ROUND_PHOTOS, len(rounds), 1000 * np.median(rounds), 1000 * min(rounds),
                     1000 * max(rounds)))
        print('load average at the end %.1f' % os.getloadavg()[0])
        return 0 if all(same for _, _, same in table) else 1


if __name__ == '__main__':
    sys.exit(main())
