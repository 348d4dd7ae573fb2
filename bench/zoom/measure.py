#!/usr/bin/env python3
"""PSNR and SSIM of pictures against a reference, for the zoom benchmark.

    measure.py REFERENCE PICTURE...   prints "PSNR SSIM" for each picture, one a line

PSNR pools red, green and blue with peak 255, as `fiftool compare` does. SSIM is the
usual one (11 x 11 Gaussian window of sigma 1.5, K1 0.01, K2 0.03, L 255, valid part of
the window only) on BT.601 luma, which is where sharpness shows.
"""
import sys

import numpy as np
from PIL import Image


def load(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.float64)


def psnr(a, b):
    mse = np.mean((a - b) ** 2)
    return float("inf") if mse == 0 else 10.0 * np.log10(255.0 ** 2 / mse)


def gaussian_filter(x, sigma=1.5, radius=5):
    t = np.arange(-radius, radius + 1, dtype=np.float64)
    k = np.exp(-(t * t) / (2 * sigma * sigma))
    k /= k.sum()
    rows = np.apply_along_axis(lambda r: np.convolve(r, k, mode="valid"), 1, x)
    return np.apply_along_axis(lambda c: np.convolve(c, k, mode="valid"), 0, rows)


def ssim(a, b):
    luma = np.array([0.299, 0.587, 0.114])
    x, y = a @ luma, b @ luma
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    mx, my = gaussian_filter(x), gaussian_filter(y)
    sxx = gaussian_filter(x * x) - mx * mx
    syy = gaussian_filter(y * y) - my * my
    sxy = gaussian_filter(x * y) - mx * my
    m = ((2 * mx * my + c1) * (2 * sxy + c2)) / ((mx * mx + my * my + c1) * (sxx + syy + c2))
    return float(m.mean())


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    reference = load(sys.argv[1])
    for path in sys.argv[2:]:
        picture = load(path)
        if picture.shape != reference.shape:
            sys.exit(f"{path}: {picture.shape[1]}x{picture.shape[0]}, not the reference's size")
        print(f"{psnr(reference, picture):.2f} {ssim(reference, picture):.4f}")


if __name__ == "__main__":
    main()
