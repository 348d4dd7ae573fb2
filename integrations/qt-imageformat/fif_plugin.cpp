// The Qt image-format plugin: format key "fif", MIME type image/x-fif. Every Qt program
// that reads pictures through QImageReader (QImage, QPixmap, image viewers) reads .fif
// files with it once it is in Qt's imageformats plugin folder.
#include <QImageIOPlugin>

#include "integrations/qt-imageformat/fif_handler.h"

namespace fif::qt {

class FifPlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "fif.json")

 public:
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
    if (format == "fif") return CanRead;
    if (!format.isEmpty() || device == nullptr || !device->isReadable()) return {};
    return FifHandler::CanRead(device) ? CanRead : Capabilities();
  }

  QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
    auto* handler = new FifHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("fif") : format);
    return handler;
  }
};

}  // namespace fif::qt

#include "fif_plugin.moc"
