"""Read and write .fif pictures (the fractal image codec) through libfif.

    decode(bytes | path, passes=10, scale=1) -> numpy.ndarray (H, W, 3) uint8, RGB, top row first
    encode(array, range=16, step=4, tolerance=0.001, best=True, threads=0) -> bytes
    encode_rd(array, size=None, bpp=None, psnr=None, lam=None, ...) -> bytes
    info(bytes | path) -> dict

Failures of the library raise fif.Error. `import fif.pillow` adds the format to Pillow.
"""
import ctypes
import os

import numpy as np

from . import _lib
from ._lib import lib

__all__ = ["Error", "decode", "encode", "encode_rd", "info", "version"]

OK, CANCELLED = 0, 12
_NO_BIT = 2**64 - 1


class Error(Exception):
    """A refusal of the library: `status` (its number), `reason` (the status in words),
    `what` (the fault), `bit` (where in the stream, or None) and `min_bytes`."""

    def __init__(self, status, fault):
        self.status = status
        self.reason = lib.fif_status_string(status).decode()
        self.what = fault.what.decode(errors="replace")
        self.bit = None if fault.bit == _NO_BIT else fault.bit
        self.min_bytes = fault.min_bytes
        message = self.reason if not self.what else f"{self.reason}: {self.what}"
        if self.bit is not None:
            message += f" (at bit {self.bit})"
        super().__init__(message)


def version():
    """The loaded library's version, e.g. "1.0.0"."""
    return lib.fif_version_string().decode()


def _fault():
    fault = _lib.Fault()
    lib.fif_fault_init(ctypes.byref(fault))
    return fault


def _check(status, fault):
    if status != OK:
        raise Error(status, fault)


def _is_path(source):
    return isinstance(source, (str, os.PathLike))


def _progress_hook(progress):
    """A C callback around progress(fraction, text) -> true to cancel, or a null one."""
    if progress is None:
        return _lib.ProgressFn()

    def hook(report, _user):
        p = report.contents
        return 1 if progress(p.fraction, (p.text or b"").decode()) else 0

    return _lib.ProgressFn(hook)


def info(source):
    """The header of a .fif file (bytes-like or a path) and the values derived from it."""
    out = _lib.Info()
    out.size = ctypes.sizeof(out)
    fault = _fault()
    if _is_path(source):
        status = lib.fif_info_file(os.fsencode(source), ctypes.byref(out), ctypes.byref(fault))
    else:
        data = bytes(source)
        status = lib.fif_info_memory(data, len(data), ctypes.byref(out), ctypes.byref(fault))
    _check(status, fault)
    return {name: getattr(out, name) for name, _ in _lib.Info._fields_ if name != "size"}


def decode(source, passes=10, scale=1, width=0, height=0):
    """Decodes a .fif file (bytes-like or a path) into a (height, width, 3) uint8 array of
    RGB pixels, top row first: at `scale` times the coded size, or at `width` x `height`
    (either alone keeps the proportions) reached from the next whole scale."""
    options = _lib.DecodeOptions()
    lib.fif_decode_options_init(ctypes.byref(options))
    options.passes = passes
    options.scale = scale
    options.width = width
    options.height = height
    image = _lib.Image()
    lib.fif_image_init(ctypes.byref(image))
    fault = _fault()
    if _is_path(source):
        status = lib.fif_decode_file(os.fsencode(source), ctypes.byref(options),
                                     ctypes.byref(image), ctypes.byref(fault))
    else:
        data = bytes(source)
        status = lib.fif_decode_memory(data, len(data), ctypes.byref(options),
                                       ctypes.byref(image), ctypes.byref(fault))
    _check(status, fault)
    try:
        count = image.stride * image.height
        flat = np.ctypeslib.as_array(image.pixels, shape=(count,)) if count else np.zeros(0, np.uint8)
        rows = flat.reshape(image.height, image.stride) if count else flat.reshape(0, 0)
        return rows[:, : 3 * image.width].reshape(image.height, image.width, 3).copy()
    finally:
        lib.fif_free(ctypes.cast(image.pixels, ctypes.c_void_p))


def _picture(array):
    """A fif_image over an (H, W, 3) or (H, W) uint8 array, and the array it keeps alive."""
    a = np.asarray(array)
    if a.ndim == 2:
        a = np.repeat(a[:, :, None], 3, axis=2)
    if a.ndim != 3 or a.shape[2] != 3:
        raise ValueError("expected an array of shape (height, width, 3) or (height, width)")
    if a.dtype != np.uint8:
        raise ValueError("expected uint8 samples")
    a = np.ascontiguousarray(a)
    image = _lib.Image()
    lib.fif_image_init(ctypes.byref(image))
    image.height, image.width = a.shape[0], a.shape[1]
    image.stride = 3 * a.shape[1]
    image.pixels = a.ctypes.data_as(ctypes.POINTER(ctypes.c_uint8))
    return image, a


def _take_bytes(data, size):
    try:
        return ctypes.string_at(data, size.value)
    finally:
        lib.fif_free(data)


def encode(array, range=16, step=4, tolerance=0.001, best=True, threads=0, progress=None):
    """Codes RGB pixels (top row first) with the standard coder: the bytes Quarnel writes
    for a bitmap of the same picture with [range,step,tolerance,best], cropped as it crops.
    `progress(fraction, text)` is called after every block; a true answer cancels."""
    image, keep = _picture(array)
    options = _lib.EncodeOptions()
    lib.fif_encode_options_init(ctypes.byref(options))
    options.range, options.step, options.tolerance = range, step, tolerance
    options.best, options.threads = 1 if best else 0, threads
    options.progress = hook = _progress_hook(progress)
    data, size, fault = ctypes.c_void_p(), ctypes.c_size_t(), _fault()
    status = lib.fif_encode(ctypes.byref(image), ctypes.byref(options), ctypes.byref(data),
                            ctypes.byref(size), ctypes.byref(fault))
    del keep, hook
    _check(status, fault)
    return _take_bytes(data, size)


_TARGETS = {"lam": 0, "size": 1, "bpp": 2, "psnr": 3}


def encode_rd(array, size=None, bpp=None, psnr=None, lam=None, range=0, step=0, iterations=20,
              candidates=32, max_scale=64, blend=0.3, polish=8, threads=0, progress=None):
    """Codes RGB pixels (top row first) with the rate-distortion coder for one target:
    `size` (bytes at most), `bpp`, `psnr` (dB at least) or `lam` (lambda; 100 when no target
    is given). The other options are those of `fiftool encode --rd`."""
    given = {k: v for k, v in {"size": size, "bpp": bpp, "psnr": psnr, "lam": lam}.items()
             if v is not None}
    if len(given) > 1:
        raise ValueError("give one of size, bpp, psnr, lam")
    image, keep = _picture(array)
    options = _lib.RdOptions()
    lib.fif_rd_options_init(ctypes.byref(options))
    if given:
        (name, value), = given.items()
        options.target = _TARGETS[name]
        field = {"lam": "lambda_", "size": "bytes"}.get(name, name)
        setattr(options, field, int(value) if name == "size" else float(value))
    options.range, options.step, options.threads = range, step, threads
    options.iterations, options.candidates, options.max_scale = iterations, candidates, max_scale
    options.blend, options.polish = blend, polish
    options.progress = hook = _progress_hook(progress)
    data, out_size, fault = ctypes.c_void_p(), ctypes.c_size_t(), _fault()
    status = lib.fif_encode_rd(ctypes.byref(image), ctypes.byref(options), ctypes.byref(data),
                               ctypes.byref(out_size), None, ctypes.byref(fault))
    del keep, hook
    _check(status, fault)
    return _take_bytes(data, out_size)
