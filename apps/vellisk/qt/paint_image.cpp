#include "apps/vellisk/qt/paint_image.h"

#include <QTransform>
#include <cmath>

namespace fif::vellisk {

QImage WrapRows(const DibImage& image) {
  if (image.pixels == nullptr || image.width == 0 || image.height == 0) return QImage();
  const std::uint8_t* bits = image.pixels;
  return QImage(bits, image.width, image.height, static_cast<qsizetype>(image.Stride()),
                QImage::Format_BGR888);
}

void PaintImage(QPainter& painter, const DibImage& image) {
  const QImage rows = WrapRows(image);
  if (rows.isNull()) return;

  // The painter maps logical points to device pixels through the world transform and
  // the device's scale (device pixel ratio, backing-store offset). Replace the world
  // transform so that the whole chain becomes "flip vertically, then shift by whole
  // device pixels": the picture is then neither scaled nor resampled, and a
  // fractional ratio cannot smear it across pixel boundaries.
  const QTransform world = painter.worldTransform();
  const QTransform toDevice = world.inverted() * painter.deviceTransform();
  const QPointF origin = painter.deviceTransform().map(QPointF(0, 0));
  const qreal left = std::round(origin.x());
  const qreal top = std::round(origin.y());
  const QTransform flipped(1, 0, 0, -1, left, top + image.height);

  painter.save();
  painter.setWorldTransform(flipped * toDevice.inverted());
  painter.drawImage(QPointF(0, 0), rows);
  painter.restore();
}

}  // namespace fif::vellisk
