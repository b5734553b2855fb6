"""The face roads in Python against the plain forms of their arithmetic, and against Octave."""
import contextlib
import io
import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

import vxfaces as faces
from vxfaces.maps import (c_exp, column_sum, host_round, inhibition_maps, oriented_filters,
                          resize_image, symbol_maps, tilted_tables)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'apps', 'faces', 'python'))
OCTAVE = os.environ.get('VX_OCTAVE_CLI')
DATA = os.environ.get('VX_DATA_DIR')
PICTURES = ('template.png', 'training_instances.png', 'detection.png', 'instance.png')


def run_octave(script, cwd, **paths):
    """Runs Octave code with the modules and examples on the path; returns its stdout.

    Each of `paths` reaches the code as data, getenv('VX_ARG_<NAME>'), never
    pasted into it."""
    modules = os.path.join(os.environ.get('VX_OCTAVE_ROOT', os.path.join(ROOT, 'build', 'octave')),
                           'edition64')
    env = dict(os.environ, VX_ARG_MODULES=modules, VX_ARG_FACES=os.path.join(ROOT, 'apps', 'faces', 'host'),
               **{'VX_ARG_' + name.upper(): str(path) for name, path in paths.items()})
    code = "addpath(getenv('VX_ARG_MODULES')); addpath(getenv('VX_ARG_FACES')); " + script
    done = subprocess.run([OCTAVE, '--no-gui', '--norc', '--quiet', '--no-window-system',
                           '--eval', code], cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=240)
    assert done.returncode == 0, done.stderr
    return done.stdout


def convolve_loop(image, kernel):
    """2-D convolution, 'valid' part, kernel column outer and row inner, from 0."""
    kr, kc = kernel.shape
    out_r, out_c = image.shape[0] - kr + 1, image.shape[1] - kc + 1
    out = np.zeros((out_r, out_c))
    for j in range(kc):
        for i in range(kr):
            r0, c0 = kr - 1 - i, kc - 1 - j
            out += kernel[i, j] * image[r0:r0 + out_r, c0:c0 + out_c]
    return out


def test_energy_maps_match_the_plain_loop(rng):
    """vx_EnergyMaps from Python: each map is the edge-extended image's plain convolution."""
    bank = oriented_filters(16, 2, 3, 1.2)
    for shape in ((40, 33), (1, 9), (12, 57)):
        image = rng.random(shape) * 10
        padded = np.pad(image, 2, mode='edge')
        got = faces.sum1_maps(image, bank)
        assert len(got) == 16
        for m, even, odd in zip(got, bank.even, bank.odd):
            want = (convolve_loop(padded, even) ** 2 + convolve_loop(padded, odd) ** 2).astype(np.float32)
            assert m.dtype == np.float32 and np.array_equal(m, want), shape


def test_maps_alone_are_the_bits_of_the_full_calls(rng):
    """The detect road's shortcuts: saturated maps without the histogram, MAX1 maps without the traces."""
    bank = oriented_filters(4, 2, 3, 1.2)
    p = faces.Settings(num_orient=4, saturation=1.5)
    for shape, subsample in (((5, 5), 1), ((9, 31), 2), ((40, 23), 1)):
        images = [rng.random(shape), 3 * rng.random(shape)]
        counted, _ = faces.response_maps(images, bank, p)
        alone, none = faces.response_maps(images, bank, p, histogram=False)
        assert none is None
        for got, want in zip(sum(alone, []), sum(counted, [])):
            assert np.array_equal(got.view(np.uint32), want.view(np.uint32)), shape
        assert max(float(m.max()) for m in sum(alone, [])) <= p.saturation
        q = faces.Settings(num_orient=4, saturation=1.5, subsample=subsample)
        max1 = faces.max1_maps(alone, q)
        pooled = faces.pool_maps(alone, q)[0]
        assert [len(one) for one in max1] == [4, 4]
        for got, want in zip(sum(max1, []), sum(pooled, [])):
            assert np.array_equal(np.asarray(got).view(np.uint32), np.asarray(want).view(np.uint32)), shape


@pytest.mark.parametrize('factor', [0.049, 0.3417, 0.75, 1.0, 1.6])
def test_resizing_matches_full_blur_then_interpolation(rng, factor):
    """vx_BlurResize from Python: blurring only the pixels read gives what blurring everything gives."""
    image = rng.random((61, 47))
    got = faces.resize_image(image, factor)
    blurred = image
    if factor < 1:
        sigma = (1 / factor - 1) / 2
        reach = int(np.ceil(3 * sigma))
        g = c_exp(-np.arange(-reach, reach + 1, dtype=np.float64) ** 2 / (2 * sigma ** 2))
        g = g / column_sum(g)
        blurred = convolve_loop(np.pad(image, reach, mode='edge'), np.outer(g, g))
    h, w = blurred.shape
    rows = np.clip((np.arange(1, int(host_round(factor * h)) + 1) - 0.5) / factor + 0.5, 1, h)
    cols = np.clip((np.arange(1, int(host_round(factor * w)) + 1) - 0.5) / factor + 0.5, 1, w)
    ri = np.clip(np.floor(rows).astype(int), 1, h - 1) - 1
    ci = np.clip(np.floor(cols).astype(int), 1, w - 1) - 1
    y, x = (rows - ri - 1)[:, None], (cols - ci - 1)[None, :]
    a = blurred[np.ix_(ri, ci)]
    b = blurred[np.ix_(ri, ci + 1)] - a
    c = blurred[np.ix_(ri + 1, ci)] - a
    d = blurred[np.ix_(ri + 1, ci + 1)] - a - b - c
    assert np.array_equal(got, a + b * x + c * y + d * x * y)


def test_template_file_round_trip(tmp_path):
    record = {'selectedRow': np.array([[-3], [4]], np.float32),
              'selectedCol': np.array([[2], [0]], np.float32),
              'selectedOri': np.array([[15], [1]], np.float32),
              'selectedScale': np.zeros((2, 1), np.float32),
              'selectedLambda': np.array([[1.25], [0.1]], np.float32),
              'selectedLogZ': np.array([[0.75], [0.05]], np.float32)}
    settings = faces.Settings(num_element=2, rotations=(0,), size_range=(0.2, 0.5))
    frame = faces.Frame(height=21, width=17, anchor_row=11, anchor_col=9)
    faces.save_template(str(tmp_path / 't.npz'), faces.make_template(record, frame, settings, 2))
    back = faces.load_template(str(tmp_path / 't.npz'))
    assert back.settings == settings and back.frame == frame and back.count == 2
    for name, value in record.items():
        assert back.record[name].dtype == np.float32 and np.array_equal(back.record[name], value)
    with pytest.raises(ValueError, match='ends in .npz or .mat'):
        faces.load_template(str(tmp_path / 't.txt'))


@pytest.mark.skipif(not OCTAVE, reason='needs Octave')
def test_road_arithmetic_matches_octave(tmp_path, rng):
    """Filters, blurred resizing, tables and element maps carry the host's bits.

    These go through exp, sin, cos, pow, log and complex magnitudes, whose
    bits must be the C library's whatever loops NumPy picks on the CPU.
    """
    image = rng.random((47, 61))
    histogram = rng.random((60, 1)) * (rng.random((60, 1)) < 0.8)
    histogram /= column_sum(histogram) * 0.05
    np.save(tmp_path / 'image.npy', image)
    np.save(tmp_path / 'histogram.npy', histogram)
    banks = [(16, 2, 3.0, 1.2), (6, 7, 5.5, 2.7)]
    factors = [0.0713, 0.3417, 0.75, 1.6]
    want = {}
    for i, settings in enumerate(banks):
        bank = oriented_filters(*settings)
        want['even%d' % i], want['odd%d' % i] = bank.even, bank.odd
    for i, factor in enumerate(factors):
        want['resized%d' % i] = [resize_image(image, factor)]
    want['tables'] = list(tilted_tables(histogram, 0.05, faces.Settings().lambdas))
    want['symbols'] = symbol_maps(16, 2)
    want['inhibition'] = inhibition_maps(oriented_filters(*banks[0]), 2, 0.3)
    run_octave("""
        banks = %s; factors = %s; image = read_npy('image.npy');
        out = struct();
        for i = 1:size(banks, 1)
          bank = oriented_filters(banks(i, 1), banks(i, 2), banks(i, 3), banks(i, 4));
          out.(sprintf('even%%d', i - 1)) = bank.even;
          out.(sprintf('odd%%d', i - 1)) = bank.odd;
        end
        for i = 1:numel(factors)
          out.(sprintf('resized%%d', i - 1)) = {resize_image(image, factors(i))};
        end
        [l, m, z] = tilted_tables(read_npy('histogram.npy'), 0.05, linspace(-10, 10, 201));
        out.tables = {l, m, z};
        out.symbols = symbol_maps(16, 2);
        out.inhibition = inhibition_maps(oriented_filters(16, 2, 3, 1.2), 2, 0.3);
        names = fieldnames(out);
        for i = 1:numel(names)
          f = fopen([names{i} '.bin'], 'w');
          cellfun(@(a) fwrite(f, a, 'double'), out.(names{i})(:));
          fclose(f);
        end
        """ % (host_matrix(banks), host_matrix([factors])), tmp_path)
    for name, arrays in want.items():
        mine = np.concatenate([np.asarray(a, np.float64).ravel(order='F') for a in arrays])
        host = np.fromfile(tmp_path / (name + '.bin'))
        assert mine.shape == host.shape and np.array_equal(mine.view(np.int64),
                                                            host.view(np.int64)), name


def host_matrix(rows):
    """A host matrix literal of a list of rows, every double exact."""
    return '[%s]' % '; '.join(' '.join('%.17g' % v for v in row) for row in rows)


SETTINGS_FORMS = """# every form of value the settings file takes
[forms]
count = 16          # a whole number
width = 3.0
tiny = 1e-3
part = 1/7
pair = [1/7 1/3]
mixed = [0.9 1 1.1]
steps = [-1 0 1]
grid = linspace(-10, 10, 201)
[other]
count = 4
"""


@pytest.mark.skipif(not OCTAVE, reason='needs Octave')
def test_both_roads_read_the_settings_file_alike(tmp_path):
    """The application's sections and every form of value read to the same names and
    doubles in the host (read_settings.m) and here; a value that is no number is refused by both."""
    from vxfaces.settings import SETTINGS_FILE, read_settings
    forms = tmp_path / 'forms.txt'
    forms.write_text(SETTINGS_FORMS)
    bad = tmp_path / 'bad.txt'
    bad.write_text('[forms]\nok = 1\nodd = 1/2/3\n')
    cases = [(SETTINGS_FILE, 'demo'), (SETTINGS_FILE, 'frame'), (SETTINGS_FILE, 'detect'),
             (str(forms), 'forms'), (str(forms), 'other')]
    for i, (path, section) in enumerate(cases):
        run_octave("""
            s = read_settings(getenv('VX_ARG_SECTION'), getenv('VX_ARG_FILE'));
            names = fieldnames(s);
            f = fopen('names.txt', 'w'); fprintf(f, '%s\\n', names{:}); fclose(f);
            f = fopen('values.bin', 'w'); cellfun(@(n) fwrite(f, s.(n), 'double'), names); fclose(f);
            """, tmp_path, file=path, section=section)
        mine = read_settings(section, path)
        assert [name for name, _ in mine] == (tmp_path / 'names.txt').read_text().split(), section
        values = np.concatenate([np.atleast_1d(np.asarray(v, np.float64)) for _, v in mine])
        host = np.fromfile(tmp_path / 'values.bin')
        assert values.shape == host.shape and np.array_equal(values.view(np.int64),
                                                              host.view(np.int64)), section
    forms_read = dict(read_settings('forms', str(forms)))
    assert type(forms_read['count']) is int and forms_read['steps'] == (-1, 0, 1)
    assert forms_read['mixed'] == (0.9, 1.0, 1.1) and type(forms_read['mixed'][1]) is float
    said = run_octave("""
        try
          read_settings('forms', getenv('VX_ARG_FILE'));
        catch failure
          disp(failure.message);
        end
        """, tmp_path, file=bad)
    assert "line 3: '1/2/3' is not a number" in said, said
    with pytest.raises(ValueError, match="line 3: '1/2/3' is not a number"):
        read_settings('forms', str(bad))


@pytest.mark.skipif(not OCTAVE or not DATA, reason='needs Octave and the face images')
def test_face_demo_matches_octave(tmp_path):
    """Same printed figures and the same four pictures, bit for bit, from both hosts."""
    import face_demo
    oct_folder, py_folder = tmp_path / 'octave', tmp_path / 'python'
    oct_lines = run_octave("face_demo(getenv('VX_ARG_FOLDER'));", tmp_path,
                           folder=oct_folder).splitlines()
    with contextlib.redirect_stdout(io.StringIO()) as printed:
        face_demo.main([str(py_folder)])
    py_lines = printed.getvalue().replace(str(py_folder), str(oct_folder)).splitlines()
    assert py_lines == oct_lines
    for name in PICTURES:
        want = np.asarray(Image.open(oct_folder / name))
        got = np.asarray(Image.open(py_folder / name))
        assert got.shape == want.shape and np.array_equal(got.astype(int), want.astype(int)), name


def test_read_photo_refuses_a_huge_photo_before_decoding(tmp_path):
    path = str(tmp_path / 'huge.png')
    Image.new('L', (5001, 5001)).save(path)
    with pytest.raises(OSError, match='25.0 million pixels; at most 25 million'):
        faces.read_photo(path)


@pytest.mark.skipif(not OCTAVE, reason='needs Octave')
def test_exif_orientation_read_upright_in_both_hosts(tmp_path):
    """Every EXIF orientation (TIFF, which both read bit for bit) comes back upright in both hosts;
    a JPEG's tag is applied as the imaging library's own transpose applies it."""
    from PIL import Image, ImageOps
    rng = np.random.default_rng(5)
    upright = rng.integers(0, 256, (5, 7, 3), dtype=np.uint8)
    shown = Image.fromarray(upright)
    # What a camera stores for each tag: the inverse of the turn that shows it upright.
    stored = {1: shown, 2: shown.transpose(Image.Transpose.FLIP_LEFT_RIGHT),
              3: shown.transpose(Image.Transpose.ROTATE_180),
              4: shown.transpose(Image.Transpose.FLIP_TOP_BOTTOM),
              5: shown.transpose(Image.Transpose.TRANSPOSE),
              6: shown.transpose(Image.Transpose.ROTATE_90),
              7: shown.transpose(Image.Transpose.TRANSVERSE),
              8: shown.transpose(Image.Transpose.ROTATE_270)}
    names = []
    for tag, picture in stored.items():
        exif = Image.Exif()
        exif[0x0112] = tag
        names.append(str(tmp_path / ('tag%d.tif' % tag)))
        picture.save(names[-1], exif=exif.tobytes())
        picture.save(names[-1][:-4] + '.jpg', exif=exif.tobytes(), quality=95)
        rgb = faces.read_photo(names[-1])[0]
        assert np.array_equal(np.round(rgb * 255), upright), tag
        jpeg = faces.read_photo(names[-1][:-4] + '.jpg')[0]
        with Image.open(names[-1][:-4] + '.jpg') as decoded:
            turned = np.asarray(ImageOps.exif_transpose(decoded).convert('RGB'), np.float64) / 255
        assert np.array_equal(jpeg, turned), tag
    out = run_octave("""
        names = strsplit(getenv('VX_ARG_NAMES'), "\\n");
        for i = 1:numel(names)
          rgb = read_photo(names{i});
          printf('%d ', round(rgb * 255)); printf('\\n');
        end
        """, tmp_path, names='\n'.join(names)).splitlines()
    want = ' '.join('%d' % v for v in upright.transpose(2, 1, 0).ravel()) + ' '
    assert out == [want] * 8


@pytest.mark.skipif(not DATA, reason='needs the face images')
def test_verification_rescores_the_search_without_it():
    """Each detection falls by verify_weight times its verifier score's shortfall below verify_floor.

    The same anchors, resolutions and copies as the search without the
    stage, none higher; a template the weights were not learned for is
    refused unless the stage is off (detect_faces_test.m checks the host road).
    """
    from vxfaces.detect import DetectSettings, detect_faces
    template = faces.learn_face_template(DATA)[0]
    grey = faces.read_photo(os.path.join(DATA, 'astronaut.png'))[1]
    d = DetectSettings()
    on = detect_faces(grey, template, DetectSettings(top=0, threshold=-np.inf))
    off = detect_faces(grey, template, DetectSettings(top=0, threshold=-np.inf, verify_weight=0))
    assert np.isnan(off['verifier_scores']).all() and np.isfinite(on['verifier_scores']).all()
    key = lambda found: [(*a, r, c) for a, r, c in zip(found['anchor'], found['resolution'], found['copy'])]
    where = {k: i for i, k in enumerate(key(off))}
    at = [where[k] for k in key(on)]
    assert len(at) == len(where)
    shortfall = np.minimum(on['verifier_scores'] - d.verify_floor, 0)
    assert np.array_equal(on['scores'], off['scores'][at] + d.verify_weight * shortfall)
    assert (shortfall < 0).any() and (shortfall == 0).any()
    other = faces.Template(template)
    other['record'] = dict(template.record)
    other['record']['selectedLambda'] = 2 * template.record['selectedLambda']
    with pytest.raises(ValueError, match='learned for another template'):
        detect_faces(grey, other, DetectSettings())
    assert detect_faces(grey, other, DetectSettings(threshold=0, verify_weight=0))['scores'].size


@pytest.mark.skipif(not OCTAVE or not DATA, reason='needs Octave and the face images')
def test_templates_cross_hosts_and_detections_agree(tmp_path):
    """A template saved by either host loads in the other; both detect the same boxes with it.

    Three searches: the photo; a tiling of one patch, where scores come
    close to ties; and the photo stored sideways with an EXIF tag, searched
    as a big photo (from a larger face than the frame's).
    """
    from PIL import Image
    p, frame = faces.Settings(), faces.Frame()
    template = faces.learn_face_template(DATA)[0]
    record = template.record
    npz = str(tmp_path / 'python.npz')
    faces.save_template(npz, template)
    photo = os.path.join(DATA, 'astronaut.png')
    sideways = str(tmp_path / 'sideways.tif')
    exif = Image.Exif()
    exif[0x0112] = 8   # shown after a quarter turn anticlockwise
    Image.open(photo).transpose(Image.Transpose.ROTATE_270).save(sideways, exif=exif.tobytes())
    out = run_octave("""
        mat = getenv('VX_ARG_MAT');
        learn_face_template(mat);
        mine = load(mat); mine = mine.template; theirs = read_template(getenv('VX_ARG_NPZ'));
        names = fieldnames(mine.record); same = theirs.count == mine.count;
        for i = 1:numel(names)
          same = same && isequal(class(theirs.record.(names{i})), 'single') ...
                      && isequal(theirs.record.(names{i}), mine.record.(names{i}));
        end
        same = same && isequal(theirs.frame, mine.frame);
        names = fieldnames(mine.settings);
        for i = 1:numel(names)
          same = same && isequal(theirs.settings.(names{i})(:), double(mine.settings.(names{i})(:)));
        end
        printf('same %d\\n', same);
        [rgb, grey] = read_photo(getenv('VX_ARG_PHOTO'));
        [rgb, turned] = read_photo(getenv('VX_ARG_SIDEWAYS'));
        printf('upright %d\\n', isequal(turned, grey));
        searches = {grey, struct('top', 5, 'threshold', 0); ...
                    repmat(grey(101:164, 201:264), 4, 4), struct('top', 8, 'threshold', -Inf); ...
                    turned, struct('top', 5, 'threshold', 0, 'maxPixels', 1e5)};
        for s = 1:3
          found = detect_faces(searches{s, 1}, theirs, searches{s, 2});
          printf('%.17g ', found.sizes, found.factors); printf('\\n');
          printf('%.17g %.17g %.17g %.17g %.17g\\n', [found.boxes, found.scores]');
          printf('end\\n');
        end
        """, tmp_path, mat=tmp_path / 'octave.mat', npz=npz, photo=photo,
        sideways=sideways).splitlines()
    assert out[:2] == ['same 1', 'upright 1']
    octave_template = faces.load_template(str(tmp_path / 'octave.mat'))
    assert octave_template.settings == p and octave_template.frame == frame
    for name, value in record.items():
        assert np.array_equal(octave_template.record[name], value), name

    from vxfaces.detect import DetectSettings, detect_faces
    grey = faces.read_photo(photo)[1]
    turned = faces.read_photo(sideways)[1]
    assert np.array_equal(turned, grey)
    searches = [(grey, DetectSettings(top=5, threshold=0)),
                (np.tile(grey[100:164, 200:264], (4, 4)), DetectSettings(top=8, threshold=-np.inf)),
                (turned, DetectSettings(top=5, threshold=0, max_pixels=1e5))]
    octave_runs = '\n'.join(out[2:]).split('\nend')
    for (image, settings), octave_run in zip(searches, octave_runs):
        found = detect_faces(image, octave_template, settings)
        lines = octave_run.strip('\n').split('\n')
        assert ''.join('%.17g ' % v for v in (*found['sizes'], *found['factors'])) == lines[0]
        got = ['%.17g %.17g %.17g %.17g %.17g' % (*box, score)
               for box, score in zip(found['boxes'], found['scores'])]
        assert got == lines[1:], settings
    assert detect_faces(searches[2][0], octave_template, searches[2][1])['sizes'][-1] > 40
    # The search that stops at the threshold gives the full search's
    # detections that reach it, bit for bit.
    full = detect_faces(grey, octave_template, DetectSettings(top=0, threshold=-np.inf))
    for threshold in (0.0, float(full['scores'].max()), float(full['scores'].max()) + 1):
        fast = detect_faces(grey, octave_template, DetectSettings(top=0, threshold=threshold))
        kept = full['scores'] >= threshold
        assert not kept.all()
        for name in ('boxes', 'scores', 'template_scores', 'verifier_scores', 'resolution', 'copy',
                     'factor', 'rotation', 'stretch'):
            want = np.asarray(full[name], np.float64)[kept]
            got = np.asarray(fast[name], np.float64)
            assert got.shape == want.shape and np.array_equal(got.view(np.uint64), want.view(np.uint64)), name
