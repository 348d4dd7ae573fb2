#pragma once
// Reading .fif pictures for Qt's QImageReader, through the library's C API: the size
// and the image count come from the header alone; read() decodes the whole file into
// an RGB888 image, as the viewer shows it.
#include <QImageIOHandler>

class QIODevice;

namespace fif::qt {

class FifHandler : public QImageIOHandler {
 public:
  // Whether the device's next bytes are a .fif header the decoder reads: the magic and
  // the version bytes. Peeks; the device's position does not move.
  static bool CanRead(QIODevice* device);

  bool canRead() const override;
  bool read(QImage* image) override;
  int imageCount() const override;
  bool supportsOption(ImageOption option) const override;
  QVariant option(ImageOption option) const override;
};

}  // namespace fif::qt
