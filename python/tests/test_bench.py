"""The benchmark's figures in Python against the host's, on a small fixture."""
import io
import os
import subprocess

import numpy as np
import pytest
from PIL import Image

from vxfaces import bench as faces_bench

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
OCTAVE = os.environ.get('VX_OCTAVE_CLI')

# Two photos, three faces of the first half and one of the second. Detections
# of a.png: a false one above both faces; a 45-pixel box on the first face
# (a hit on the frame placed on the 30-pixel hand-drawn box, a miss on the
# hand-drawn box itself); the second face twice (the second time false).
# b.png's frame (61 pixels) is taller than the photo's shorter side (60).
LIST = """# half photo package path crop top bottom left right how
1 a.png pkg x/a.png - 10 40 10 40 first face
1 a.png pkg x/a.png - 10 40 60 90 second face
1 b.png pkg x/b.png 0 60 0 80 0 50 0 50 cropped photo
2 a.png pkg x/a.png - 60 90 60 90 a face of the other half
"""
DETECTIONS = {
    'a.png': ([[50, 80, 50, 80], [3, 48, 3, 48], [10, 40, 60, 90], [10, 40, 60, 90]],
              [9.0, 8.0, 7.0, 6.0], 2.0),
    'b.png': ([[0, 50, 0, 50]], [5.0], 4.0),
}


@pytest.mark.skipif(not OCTAVE, reason='needs Octave')
def test_figures_match_the_host_evaluation(tmp_path):
    Image.fromarray(np.zeros((100, 100), np.uint8)).save(tmp_path / 'a.png')
    Image.fromarray(np.zeros((60, 80), np.uint8)).save(tmp_path / 'b.png')
    (tmp_path / 'list.txt').write_text(LIST)
    with open(tmp_path / 'out.txt', 'w') as f:
        for name, (boxes, scores, seconds) in DETECTIONS.items():
            f.write('# /somewhere/%s: %d detections in %.2f s\n' % (name, len(scores), seconds))
            for box, score in zip(boxes, scores):
                f.write('%d %d %d %d %.3f\n' % (*box, score))
    # The paths reach Octave as data, in the environment.
    code = ("addpath(getenv('VX_ARG_FACES')); evaluate_benchmark(getenv('VX_ARG_LIST'), "
            "getenv('VX_ARG_OUTPUT'), getenv('VX_ARG_FOLDER'), [1 2]);")
    env = dict(os.environ, VX_ARG_FACES=os.path.join(ROOT, 'apps', 'faces', 'host'),
               VX_ARG_LIST=str(tmp_path / 'list.txt'), VX_ARG_OUTPUT=str(tmp_path / 'out.txt'),
               VX_ARG_FOLDER=str(tmp_path))
    done = subprocess.run([OCTAVE, '--no-gui', '--norc', '--quiet', '--no-window-system',
                           '--eval', code], env=env, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr

    listed = faces_bench.read_list(str(tmp_path / 'list.txt'))
    names = list(DETECTIONS)
    results = [('ok', np.array(b, np.float64), np.array(s), t) for b, s, t in DETECTIONS.values()]
    printed = io.StringIO()
    summary = faces_bench.figures(listed, names, results, str(tmp_path), (1, 2), printed)
    assert printed.getvalue() == done.stdout
    # Both faces of a.png at rank 2 (one false detection above them); b.png's
    # face out of the search's range; the second half's face never hit.
    assert 'a.png                    ranks 2 2   (4 detections, 2.0 s)' in done.stdout
    assert (summary[1]['rank1'], summary[1]['top5'], summary[1]['in_range']) == (0, 2, 2)
    assert summary[2]['top5'] == 0
