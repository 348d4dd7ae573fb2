#pragma once
// Painting of the decoded picture: the bottom-up BGR rows of a DibImage are handed to
// Qt as they are, without a copy, and drawn at their own size with their top-left
// pixel on the device pixel nearest the painter's origin.
#include <QImage>
#include <QPainter>

#include "decoder/decoder.h"

namespace fif::vellisk {

// A read-only QImage over the image's buffer: row k of the QImage is plane row k, so
// the QImage is upside down (a bottom-up bitmap read top-down). Valid while `image`
// keeps its pixels.
QImage WrapRows(const DibImage& image);

// Draws `image` with one picture pixel per device pixel, whatever the painter's
// device pixel ratio, row 0 at the bottom. Fill bytes are never read.
void PaintImage(QPainter& painter, const DibImage& image);

}  // namespace fif::vellisk
