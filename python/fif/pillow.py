"""The FIF format for Pillow, registered on import:

    import fif.pillow
    Image.open("x.fif")                # decodes (10 passes)
    im.save("x.fif", bpp=1)            # the rate-distortion coder: size=, bpp=, psnr=, lam=
    im.save("x.fif", coder="standard", range=16, step=4, tolerance=0.001, best=True)
"""
import numpy as np
from PIL import Image, ImageFile

import fif

_MAGIC = b"zq"


def _accept(prefix):
    return prefix[:2] == _MAGIC


class FifImageFile(ImageFile.ImageFile):
    format = "FIF"
    format_description = "Fractal image file"

    def _open(self):
        header = self.fp.read(17)
        if not _accept(header):
            raise SyntaxError("not a fif file")
        try:
            head = fif.info(header)
        except fif.Error as e:
            raise SyntaxError(str(e)) from e
        if hasattr(self, "_mode"):
            self._mode = "RGB"
        else:
            self.mode = "RGB"
        self._size = (head["width"], head["height"])
        self.info["fif"] = head
        self.tile = [("fif", (0, 0) + self.size, 0, None)]


class FifDecoder(ImageFile.PyDecoder):
    _pulls_fd = True

    def decode(self, buffer):
        self.fd.seek(0)
        try:
            pixels = fif.decode(self.fd.read())
        except fif.Error as e:
            raise OSError(str(e)) from e
        self.set_as_raw(pixels.tobytes())
        return -1, 0


_RD_KEYS = ("size", "bpp", "psnr", "lam", "range", "step", "iterations", "candidates",
            "max_scale", "blend", "polish", "threads")
_STANDARD_KEYS = ("range", "step", "tolerance", "best", "threads")


def _save(im, fp, filename):
    options = im.encoderinfo
    pixels = np.asarray(im.convert("RGB"))
    if options.get("coder", "rd") == "standard":
        data = fif.encode(pixels, **{k: options[k] for k in _STANDARD_KEYS if k in options})
    else:
        data = fif.encode_rd(pixels, **{k: options[k] for k in _RD_KEYS if k in options})
    fp.write(data)


Image.register_open(FifImageFile.format, FifImageFile, _accept)
Image.register_decoder("fif", FifDecoder)
Image.register_save(FifImageFile.format, _save)
Image.register_extension(FifImageFile.format, ".fif")
