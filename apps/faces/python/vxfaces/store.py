"""Face templates in files that both hosts read.

A template is what detection needs: the record (the scoring module's
struct of single columns), the training frame, the settings it was learned
with, and the element count.  The host scripts save it as the struct
'template' in a .mat file (learn_face_template.m); here it is saved as a
.npz archive with one array per field, named 'record.selectedRow',
'frame.height', 'settings.numOrient', 'count' and so on, which
apps/faces/host/read_template.m reads back in the host.  Either kind loads here.
"""
import os

import numpy as np

from .settings import FRAME_NAMES, HOST_NAMES, Frame, Settings, from_host, to_host

RECORD_FIELDS = ('selectedRow', 'selectedCol', 'selectedOri', 'selectedScale',
                 'selectedLambda', 'selectedLogZ')


class Template(dict):
    """record, frame (Frame), settings (Settings) and count of a learned template."""

    record = property(lambda self: self['record'])
    frame = property(lambda self: self['frame'])
    settings = property(lambda self: self['settings'])
    count = property(lambda self: self['count'])


def make_template(record, frame, settings, count):
    return Template(record=record, frame=frame, settings=settings, count=int(count))


def save_template(path, template):
    """Writes a template to a .npz archive (path must end in .npz)."""
    if not str(path).endswith('.npz'):
        raise ValueError('a template is saved as .npz, not %s' % path)
    arrays = {'count': np.array([[float(template.count)]])}
    for name in RECORD_FIELDS:
        arrays['record.' + name] = np.asarray(template.record[name], np.float32).reshape(-1, 1)
    for name, value in to_host(template.frame, FRAME_NAMES).items():
        arrays['frame.' + name] = value
    for name, value in to_host(template.settings, HOST_NAMES).items():
        arrays['settings.' + name] = value
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    np.savez(path, **arrays)


def load_template(path):
    """A template from a .npz archive (saved here) or a .mat file (saved by the host)."""
    path = str(path)
    if path.endswith('.npz'):
        with np.load(path, allow_pickle=False) as archive:
            parts = {'record': {}, 'frame': {}, 'settings': {}}
            for key in archive.files:
                group, _, name = key.partition('.')
                if group in parts:
                    parts[group][name] = archive[key]
            count = archive['count']
        record, frame, settings = parts['record'], parts['frame'], parts['settings']
    elif path.endswith('.mat'):
        import scipy.io
        struct = scipy.io.loadmat(path, squeeze_me=False, struct_as_record=True)['template']
        unpack = lambda s: {n: s[n][0, 0] for n in s.dtype.names}
        top = unpack(struct)
        record = unpack(top['record'])
        frame = {n: v for n, v in unpack(top['frame']).items()}
        settings = unpack(top['settings'])
        count = top['count']
    else:
        raise ValueError('a template file ends in .npz or .mat: %s' % path)
    missing = [n for n in RECORD_FIELDS if n not in record]
    if missing:
        raise ValueError('%s holds no template record field %s' % (path, missing[0]))
    record = {n: np.asarray(record[n], np.float32).reshape(-1, 1) for n in RECORD_FIELDS}
    return make_template(record, from_host(Frame, frame, FRAME_NAMES),
                         from_host(Settings, settings, HOST_NAMES),
                         int(np.asarray(count).ravel()[0]))
