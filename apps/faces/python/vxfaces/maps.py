"""The face roads' own arithmetic, outside the modules: filters, resizing, tables, images.

Each function does what the host script of the same name under apps/faces/host
does, in the same order of operations where the host's order is known
(column order sums, the host's vector norm), so that the single maps handed
to the modules match the host's. Filtering and resizing are modules
(vx_EnergyMaps, vx_BlurResize) that both hosts call.

Exponentials, sines, cosines, powers and logarithms go through the C
library, as the host's do: NumPy's own loops for them are picked by the
CPU (its AVX-512 ones round differently from the C library), while
Python's math module calls the C library itself.  The arrays that need them
are small (filters, tables), so element by element is cheap.
Squares of arrays are products (NumPy's x ** 2 is x * x, as the host's
x .^ 2 is); squares of scalars are the C library's pow, in both hosts.
"""
import math
from types import SimpleNamespace

import numpy as np

from vx import call


def c_exp(values):
    """exp of each element, as the C library (the host's) computes it."""
    return _elementwise(_exp, values)


def c_power(base, exponent):
    """base ** exponent elementwise (broadcast, positive bases), by the C library's pow."""
    return _elementwise(_pow, base, exponent)


def c_log(value):
    """The natural logarithm of a scalar by the C library, -inf at 0 as the host gives."""
    return math.log(value) if value > 0 else (-math.inf if value == 0 else math.nan)


def complex_abs(values):
    """Magnitudes of complex values by the C library's hypot, as the host forms them.

    NumPy's own complex absolute has AVX-512 loops of its own; its hypot
    calls the C library on every CPU.
    """
    values = np.asarray(values)
    return np.hypot(values.real, values.imag)


def _exp(v):
    try:
        return math.exp(v)
    except OverflowError:
        return math.inf


def _pow(base, exponent):
    try:
        return math.pow(base, exponent)
    except OverflowError:
        return math.inf


def _elementwise(function, *arrays):
    arrays = np.broadcast_arrays(*(np.asarray(a, np.float64) for a in arrays))
    values = [function(*v) for v in zip(*(a.ravel().tolist() for a in arrays))]
    return np.array(values, np.float64).reshape(arrays[0].shape)


def column_sum(values):
    """Sum in column order, one element after another, as the host sums a vector."""
    total = 0.0
    for v in np.asarray(values, np.float64).ravel(order='F'):
        total += v
    return total


def vector_norm(values):
    """2-norm of a vector with a running scale, as the host computes it."""
    scale, total = 0.0, 1.0
    for v in np.abs(np.asarray(values, np.float64).ravel(order='F')):
        if v > scale:
            total = total * (scale / v) ** 2 + 1.0
            scale = v
        elif v != 0:
            total += (v / scale) ** 2
    return scale * np.sqrt(total)


def oriented_filters(num_orient, half_width, wavelength, sigma):
    """Even and odd Gabor filters at num_orient orientations, zero-mean even, unit energy.

    Orientation o has the angle t = o*pi/num_orient and runs along
    (row, col) = (cos t, sin t).  Returns a namespace with even, odd (lists
    of (2*half_width + 1) square float64 filters), num_orient, half_width.
    """
    row, col = np.mgrid[-half_width:half_width + 1, -half_width:half_width + 1].astype(np.float64)
    envelope = c_exp(-(row ** 2 + col ** 2) / (2 * sigma ** 2))
    envelope_mean = column_sum(envelope) / envelope.size
    even_bank, odd_bank = [], []
    for o in range(num_orient):
        t = o * math.pi / num_orient
        across = -row * math.sin(t) + col * math.cos(t)
        even = envelope * _elementwise(math.cos, 2 * math.pi * across / wavelength)
        even = even - column_sum(even) / even.size * envelope / envelope_mean
        odd = envelope * _elementwise(math.sin, 2 * math.pi * across / wavelength)
        even_bank.append(even / vector_norm(even))
        odd_bank.append(odd / vector_norm(odd))
    return SimpleNamespace(even=even_bank, odd=odd_bank, num_orient=num_orient,
                           half_width=half_width)


def sum1_maps(image, bank):
    """SUM1 maps of a grey image: even^2 + odd^2 per orientation, single, the image's size.

    vx_EnergyMaps filters the edge-extended image in the host's conv2 order,
    so the maps are the host's bits.
    """
    maps = call('vx_EnergyMaps', [np.asarray(image, np.float64)], list(bank.even), list(bank.odd))
    return list(maps)


def resize_image(image, factor):
    """A grey image resized by a factor, blurred first when shrunk (resize_image.m).

    The result has round(factor * size) pixels each way; pixel j (1-based)
    takes the linear interpolation at (j - 0.5)/factor + 0.5 of the input,
    after a Gaussian blur of width (1/factor - 1)/2 when shrinking: the
    module vx_BlurResize, which both hosts call, in one order of operations.
    The image must have at least 2 rows and 2 columns.
    """
    return call('vx_BlurResize', np.asarray(image, np.float64), float(factor))


def inhibition_maps(bank, half_size, threshold):
    """Which responses an element explains: a num_orient^2 list, cell a + num_orient*b.

    Entry (dr + 2h, dc + 2h) of cell (a, b) is 0 where orientation a's complex
    filter overlaps orientation b's, moved by (dr, dc), by more than threshold.
    """
    n = bank.num_orient
    reach = 2 * half_size
    side = 2 * bank.half_width + 1
    frame = side + 2 * reach
    filters = [e + 1j * o for e, o in zip(bank.even, bank.odd)]
    moved = {}
    for b in range(n):
        for dr in range(-reach, reach + 1):
            for dc in range(-reach, reach + 1):
                m = np.zeros((frame, frame), complex)
                m[reach + dr:reach + dr + side, reach + dc:reach + dc + side] = filters[b]
                moved[b, dr, dc] = m
    maps = [None] * (n * n)
    for a in range(n):
        centred = moved[a, 0, 0]
        energy_a = np.sum(complex_abs(centred) ** 2)
        for b in range(n):
            factor = np.ones((2 * reach + 1, 2 * reach + 1), np.float32)
            for dr in range(-reach, reach + 1):
                for dc in range(-reach, reach + 1):
                    m = moved[b, dr, dc]
                    overlap = complex_abs(np.sum(centred * np.conj(m))) / np.sqrt(
                        energy_a * np.sum(complex_abs(m) ** 2))
                    if overlap > threshold:
                        factor[dr + reach, dc + reach] = 0
            maps[a + n * b] = factor
    return maps


def symbol_maps(num_orient, half_size):
    """The drawn shape of each orientation's element: a bar fading to 0 one pixel across."""
    row, col = np.mgrid[-half_size:half_size + 1, -half_size:half_size + 1].astype(np.float64)
    maps = []
    for o in range(num_orient):
        t = o * math.pi / num_orient
        across = np.abs(-row * math.sin(t) + col * math.cos(t))
        maps.append(np.maximum(0, 1 - across).astype(np.float32))
    return maps


def tilted_tables(histogram, bin_width, lambdas):
    """lambda, mean and logZ tables (single columns) of the tilted background density."""
    q = np.asarray(histogram, np.float64).ravel(order='F')
    r = (np.arange(q.size) + 0.5) * bin_width
    lambdas = np.sort(np.asarray(lambdas, np.float64).ravel())
    log_z = np.zeros(lambdas.size)
    means = np.zeros(lambdas.size)
    for k, lam in enumerate(lambdas):
        e = lam * r
        top = e.max()
        weights = q * c_exp(e - top) * bin_width
        z = column_sum(weights)
        log_z[k] = c_log(z) + top
        means[k] = column_sum(r * weights) / z
    column = lambda v: v.astype(np.float32).reshape(-1, 1)
    return column(lambdas), column(means), column(log_z)


def host_round(x):
    """Rounding half away from zero, exactly, as the host rounds."""
    x = np.asarray(x, np.float64)
    magnitude = np.abs(x)
    whole = np.floor(magnitude)
    return np.copysign(whole + (magnitude - whole >= 0.5), x)


def host_linspace(first, last, count):
    """count values from first to last, built from both ends as the host builds them."""
    values = np.empty(count)
    delta = (last - first) / (count - 1) if count > 1 else 0.0
    half = count // 2
    steps = np.arange(count, dtype=np.float64)
    values[:half] = first + steps[:half] * delta
    values[half:] = last - steps[count - 1 - np.arange(half, count)] * delta
    if count % 2 == 1:
        values[half] = 0.0 if first == -last else (first + last) / 2
    values[0], values[-1] = first, last
    return values


def grey_of(rgb):
    """Grey values of an RGB array in [0, 1]."""
    return 0.2989 * rgb[:, :, 0] + 0.5870 * rgb[:, :, 1] + 0.1140 * rgb[:, :, 2]


MAX_PHOTO_PIXELS = 25e6   # read_photo refuses bigger photos before decoding them


def read_photo(path):
    """(rgb, grey) of a photo, float64 in [0, 1], as the host scripts read photos (read_photo.m).

    Grey photos come back as three equal channels and an alpha channel is
    dropped; integers are divided by their largest value.  A JPEG or TIFF
    photo stored turned or mirrored with an EXIF orientation tag comes back
    upright.
    Raises OSError (or another error of the image reader) when the file is
    not an image, and when the decoder warns (a truncated file, say), except
    about a colour profile, and before decoding a photo of more than 25
    million pixels.
    """
    import warnings
    from PIL import Image
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter('always')
        with Image.open(path) as picture:
            if picture.width * picture.height > MAX_PHOTO_PIXELS:
                raise OSError('read_photo: the photo has %.1f million pixels; at most 25 million '
                              'are read' % (picture.width * picture.height / 1e6))
            picture.load()
            # The imaging library turns TIFF photos by their tag itself; the host
            # reads no tag from PNG files, so neither does this.
            tag = picture.getexif().get(0x0112, 1) if picture.format in ('JPEG', 'MPO') else 1
            if picture.mode.startswith('I;16') or picture.mode == 'I':
                values = np.asarray(picture, np.float64) / 65535.0
            elif picture.mode in ('L', 'LA', '1'):
                values = np.asarray(picture.convert('L'), np.float64) / 255.0
            else:
                values = np.asarray(picture.convert('RGB'), np.float64) / 255.0
    for warning in said:
        if 'profile' not in str(warning.message).lower():
            raise OSError('%s: %s' % (path, warning.message))
    rgb = np.repeat(values[:, :, None], 3, axis=2) if values.ndim == 2 else values
    rgb = np.ascontiguousarray(upright(rgb, tag))
    return rgb, grey_of(rgb)


def upright(image, tag):
    """The image as its EXIF orientation tag (1 to 8) says it is to be shown."""
    if tag == 2:
        return image[:, ::-1]
    if tag == 3:
        return image[::-1, ::-1]
    if tag == 4:
        return image[::-1]
    if tag == 5:
        return image.transpose(1, 0, 2)
    if tag == 6:
        return image[::-1].transpose(1, 0, 2)
    if tag == 7:
        return image[::-1, ::-1].transpose(1, 0, 2)
    if tag == 8:
        return image[:, ::-1].transpose(1, 0, 2)
    return image


def roc_area(positive, negative):
    """The probability that a positive scores above a negative, ties counting one half."""
    pos = np.asarray(positive, np.float64).reshape(-1, 1)
    neg = np.asarray(negative, np.float64).reshape(1, -1)
    return (np.sum(pos > neg) + 0.5 * np.sum(pos == neg)) / (pos.size * neg.size)


def box_iou(a, b):
    """Intersection over union of two boxes [top, bottom, left, right].

    In single when either box is single, as the host computes mixed operands.
    """
    a, b = np.asarray(a), np.asarray(b)
    kind = np.float32 if np.float32 in (a.dtype, b.dtype) else np.float64
    a, b = a.astype(kind), b.astype(kind)
    zero = kind(0)
    height = max(zero, min(a[1], b[1]) - max(a[0], b[0]))
    width = max(zero, min(a[3], b[3]) - max(a[2], b[2]))
    common = height * width
    return common / ((a[1] - a[0]) * (a[3] - a[2]) + (b[1] - b[0]) * (b[3] - b[2]) - common)
