#include "integrations/qt-imageformat/fif_handler.h"

#include <fif/fif.h>

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QVariant>

namespace fif::qt {
namespace {

constexpr qint64 kHeaderBytes = 17;

// The header of the file at the device's position, without moving it.
bool PeekInfo(QIODevice* device, fif_info* info) {
  if (device == nullptr) return false;
  const QByteArray head = device->peek(kHeaderBytes);
  info->size = sizeof(fif_info);
  return fif_info_memory(head.constData(), static_cast<size_t>(head.size()), info, nullptr) ==
         FIF_OK;
}

}  // namespace

bool FifHandler::CanRead(QIODevice* device) {
  if (device == nullptr) return false;
  const QByteArray head = device->peek(4);
  if (head.size() < 4 || head[0] != 'z' || head[1] != 'q') return false;
  // The version bytes the decoder reads: the first, as a signed byte, at most 1; the
  // second at most 0.
  return static_cast<signed char>(head[2]) <= 1 && static_cast<signed char>(head[3]) <= 0;
}

bool FifHandler::canRead() const {
  if (!CanRead(device())) return false;
  setFormat("fif");
  return true;
}

bool FifHandler::read(QImage* image) {
  fif_info info;
  if (!PeekInfo(device(), &info) || info.width == 0 || info.height == 0) return false;
  // The header and the stream it announces, and nothing after it: readers ignore it.
  const qint64 want = kHeaderBytes + static_cast<qint64>(info.stream_length);
  const QByteArray bytes = device()->read(want);
  if (bytes.size() < kHeaderBytes) return false;

  QImage decoded(static_cast<int>(info.width), static_cast<int>(info.height),
                 QImage::Format_RGB888);
  if (decoded.isNull()) return false;
  fif_image out;
  fif_image_init(&out);
  out.pixels = decoded.bits();
  out.stride = static_cast<size_t>(decoded.bytesPerLine());
  out.capacity = static_cast<size_t>(decoded.sizeInBytes());
  if (fif_decode_memory(bytes.constData(), static_cast<size_t>(bytes.size()), nullptr, &out,
                        nullptr) != FIF_OK) {
    return false;
  }
  *image = decoded;
  return true;
}

int FifHandler::imageCount() const {
  fif_info info;
  return PeekInfo(device(), &info) ? 1 : 0;
}

bool FifHandler::supportsOption(ImageOption option) const {
  return option == Size || option == ImageFormat;
}

QVariant FifHandler::option(ImageOption option) const {
  if (option == ImageFormat) return QImage::Format_RGB888;
  if (option != Size) return QVariant();
  fif_info info;
  if (!PeekInfo(device(), &info)) return QVariant();
  return QSize(static_cast<int>(info.width), static_cast<int>(info.height));
}

}  // namespace fif::qt
