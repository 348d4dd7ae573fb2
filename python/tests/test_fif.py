"""The Python package over the built library: numpy and Pillow round trips, the
decoder's pixels for every conformance file, Quarnel's bytes, and fif.Error.

Environment: FIF_LIBRARY (the library), FIF_TESTDATA (testdata/), FIFTOOL and QUARNEL
(the programs)."""
import io
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

import numpy as np
from PIL import Image

import fif
import fif.pillow  # noqa: F401  (registers the format)

TESTDATA = Path(os.environ.get("FIF_TESTDATA", Path(__file__).parents[2] / "testdata"))
CASES = sorted((TESTDATA / "conformance").glob("case*.fif"))


def psnr(a, b):
    error = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 999.0 if error == 0 else 10 * np.log10(255.0**2 / error)


class Decoding(unittest.TestCase):
    def test_every_conformance_file_as_fiftool_decodes_it(self):
        self.assertEqual(len(CASES), 15)
        with tempfile.TemporaryDirectory() as tmp:
            for case in CASES:
                expected = Path(tmp) / (case.stem + ".bmp")
                subprocess.run([os.environ["FIFTOOL"], "decode", str(case), str(expected)],
                               check=True, stdout=subprocess.DEVNULL)
                want = np.asarray(Image.open(expected).convert("RGB"))
                got = fif.decode(case)
                self.assertEqual(got.dtype, np.uint8)
                np.testing.assert_array_equal(got, want, err_msg=case.name)
                np.testing.assert_array_equal(fif.decode(case.read_bytes()), want)
                with Image.open(case) as im:
                    self.assertEqual(im.format, "FIF")
                    np.testing.assert_array_equal(np.asarray(im), want, err_msg=case.name)

    def test_chosen_size_as_fiftool_decodes_it(self):
        case = TESTDATA / "conformance" / "case01.fif"
        with tempfile.TemporaryDirectory() as tmp:
            expected = Path(tmp) / "sized.bmp"
            subprocess.run([os.environ["FIFTOOL"], "decode", str(case), str(expected),
                            "--width", "100"], check=True, stdout=subprocess.DEVNULL)
            want = np.asarray(Image.open(expected).convert("RGB"))
        got = fif.decode(case, width=100)
        self.assertEqual(got.shape, (75, 100, 3))
        np.testing.assert_array_equal(got, want)

    def test_info(self):
        head = fif.info(TESTDATA / "conformance" / "case01.fif")
        self.assertEqual((head["width"], head["height"], head["range"], head["domain_step"]),
                         (64, 48, 16, 4))
        self.assertEqual(head["file_size"], 3323)

    def test_errors_raise_fif_error(self):
        with self.assertRaises(fif.Error) as caught:
            fif.decode(b"BM not a fif file")
        self.assertIn("not a fif file", str(caught.exception))
        self.assertEqual(caught.exception.status, 3)
        damaged = bytearray((TESTDATA / "conformance" / "case01.fif").read_bytes())
        damaged[8] = 3  # range 3
        with self.assertRaises(fif.Error) as caught:
            fif.decode(bytes(damaged))
        self.assertIn("limits", caught.exception.what)
        with self.assertRaises(fif.Error):
            fif.decode("/nonexistent/x.fif")
        with self.assertRaises(fif.Error):
            fif.encode(np.zeros((8, 8, 3), np.uint8), range=3)
        with self.assertRaises(fif.Error) as caught:
            fif.encode_rd(np.zeros((64, 64, 3), np.uint8), size=20)
        self.assertGreater(caught.exception.min_bytes, 20)


class Encoding(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.photo = np.asarray(Image.open(TESTDATA / "astronaut256.bmp").convert("RGB"))

    def test_quarnels_bytes_with_its_crop(self):
        # 250 x 201: the crop at R 16 leaves out the top rows and the right columns.
        picture = np.ascontiguousarray(self.photo[:201, :250])
        with tempfile.TemporaryDirectory() as tmp:
            bmp, out = Path(tmp) / "in.bmp", Path(tmp) / "out.fif"
            Image.fromarray(picture).save(bmp)
            subprocess.run([os.environ["QUARNEL"], str(bmp), str(out), "[16,4,0.001,1]"],
                           check=True, stdout=subprocess.DEVNULL)
            self.assertEqual(fif.encode(picture), out.read_bytes())
        decoded = fif.decode(fif.encode(picture))
        self.assertEqual(decoded.shape, (192, 240, 3))
        self.assertGreater(psnr(decoded, picture[201 - 192:, :240]), 25)

    def test_rd_round_trip_within_budget(self):
        data = fif.encode_rd(self.photo, size=3000, iterations=3, polish=1)
        self.assertLessEqual(len(data), 3000)
        self.assertGreater(psnr(fif.decode(data), self.photo), 20)
        with self.assertRaises(ValueError):
            fif.encode_rd(self.photo, size=3000, bpp=1)

    def test_cancel(self):
        with self.assertRaises(fif.Error) as caught:
            fif.encode(self.photo, progress=lambda fraction, text: fraction > 0.2)
        self.assertEqual(caught.exception.status, fif.CANCELLED)

    def test_pillow_round_trip(self):
        im = Image.fromarray(self.photo)
        buffer = io.BytesIO()
        im.save(buffer, format="FIF", bpp=1, iterations=3, polish=1)
        self.assertLessEqual(len(buffer.getvalue()), 256 * 256 // 8)
        with tempfile.TemporaryDirectory() as tmp:
            path = Path(tmp) / "x.fif"
            im.save(path, bpp=1, iterations=3, polish=1)
            with Image.open(path) as back:
                self.assertEqual(back.size, (256, 256))
                self.assertGreater(psnr(np.asarray(back), self.photo), 24)
            standard = Path(tmp) / "s.fif"
            im.save(standard, coder="standard")
            self.assertEqual(standard.read_bytes(), fif.encode(self.photo))


if __name__ == "__main__":
    unittest.main()
