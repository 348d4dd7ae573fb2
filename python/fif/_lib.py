"""ctypes declarations of libfif's C API (include/fif/fif.h) and finding the library."""
import ctypes
import ctypes.util
import os
from pathlib import Path

c_size_t = ctypes.c_size_t
c_uint = ctypes.c_uint
c_int = ctypes.c_int
c_u32 = ctypes.c_uint32
c_u64 = ctypes.c_uint64
c_i32 = ctypes.c_int32
c_double = ctypes.c_double


class Fault(ctypes.Structure):
    _fields_ = [("size", c_size_t), ("status", c_int), ("what", ctypes.c_char * 256),
                ("bit", c_u64), ("min_bytes", c_u64)]


class Image(ctypes.Structure):
    _fields_ = [("size", c_size_t), ("width", c_u32), ("height", c_u32), ("stride", c_size_t),
                ("pixels", ctypes.POINTER(ctypes.c_uint8)), ("capacity", c_size_t),
                ("format", c_int), ("orientation", c_int)]


class Progress(ctypes.Structure):
    _fields_ = [("size", c_size_t), ("fraction", c_double), ("blocks_done", c_u64),
                ("blocks_total", c_u64), ("bits", c_u64), ("samples", c_u64),
                ("text", ctypes.c_char_p)]


ProgressFn = ctypes.CFUNCTYPE(c_int, ctypes.POINTER(Progress), ctypes.c_void_p)


class Info(ctypes.Structure):
    _fields_ = [("size", c_size_t), ("version", c_u32), ("width", c_u32), ("height", c_u32),
                ("range", c_u32), ("reserved", c_u32), ("domain_step", c_u32),
                ("stream_length", c_u64), ("file_size", c_u64), ("stream_present", c_u64),
                ("domain_cols", c_i32), ("domain_rows", c_i32), ("col_bits", c_u32),
                ("row_bits", c_u32), ("blocks", c_u64), ("bits_per_pixel", c_double)]


class DecodeOptions(ctypes.Structure):
    _fields_ = [("size", c_size_t), ("passes", c_uint), ("scale", c_uint), ("width", c_u32),
                ("height", c_u32), ("progress", ProgressFn), ("user", ctypes.c_void_p)]


class EncodeOptions(ctypes.Structure):
    _fields_ = [("size", c_size_t), ("range", c_uint), ("step", c_uint), ("tolerance", c_double),
                ("best", c_int), ("threads", c_uint), ("progress", ProgressFn),
                ("user", ctypes.c_void_p), ("reference", c_int)]


class RdOptions(ctypes.Structure):
    _fields_ = [("size", c_size_t), ("target", c_int), ("lambda_", c_double), ("bytes", c_u64),
                ("bpp", c_double), ("psnr", c_double), ("range", c_uint), ("step", c_uint),
                ("threads", c_uint), ("iterations", c_uint), ("candidates", c_uint),
                ("max_scale", c_uint), ("blend", c_double), ("polish", c_uint),
                ("progress", ProgressFn), ("user", ctypes.c_void_p)]


class RdResult(ctypes.Structure):
    _fields_ = [("size", c_size_t), ("range", c_uint), ("step", c_uint), ("lambda_", c_double),
                ("psnr", c_double), ("bits", c_u64), ("iteration", c_uint),
                ("coded_pixels", c_u64)]


def _candidates():
    given = os.environ.get("FIF_LIBRARY")
    if given:
        return [given]
    here = Path(__file__).resolve().parent
    found = [str(p) for p in (here.parent.parent / "build" / "libfif" / "libfif.so.1",)
             if p.exists()]
    found.append("libfif.so.1")
    system = ctypes.util.find_library("fif")
    if system:
        found.append(system)
    return found


def _load():
    problems = []
    for name in _candidates():
        try:
            return ctypes.CDLL(name)
        except OSError as e:
            problems.append(str(e))
    raise ImportError("libfif.so.1 not found (set FIF_LIBRARY to its path): " +
                      "; ".join(problems))


lib = _load()

_P = ctypes.POINTER
_signatures = {
    "fif_version": (c_int, []),
    "fif_version_string": (ctypes.c_char_p, []),
    "fif_status_string": (ctypes.c_char_p, [c_int]),
    "fif_fault_init": (None, [_P(Fault)]),
    "fif_free": (None, [ctypes.c_void_p]),
    "fif_image_init": (None, [_P(Image)]),
    "fif_decode_options_init": (None, [_P(DecodeOptions)]),
    "fif_encode_options_init": (None, [_P(EncodeOptions)]),
    "fif_rd_options_init": (None, [_P(RdOptions)]),
    "fif_rd_result_init": (None, [_P(RdResult)]),
    "fif_info_memory": (c_int, [ctypes.c_void_p, c_size_t, _P(Info), _P(Fault)]),
    "fif_info_file": (c_int, [ctypes.c_char_p, _P(Info), _P(Fault)]),
    "fif_decode_memory": (c_int, [ctypes.c_void_p, c_size_t, _P(DecodeOptions), _P(Image),
                                  _P(Fault)]),
    "fif_decode_file": (c_int, [ctypes.c_char_p, _P(DecodeOptions), _P(Image), _P(Fault)]),
    "fif_encode": (c_int, [_P(Image), _P(EncodeOptions), _P(ctypes.c_void_p), _P(c_size_t),
                           _P(Fault)]),
    "fif_encode_rd": (c_int, [_P(Image), _P(RdOptions), _P(ctypes.c_void_p), _P(c_size_t),
                              _P(RdResult), _P(Fault)]),
}
for _name, (_result, _args) in _signatures.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = _args
