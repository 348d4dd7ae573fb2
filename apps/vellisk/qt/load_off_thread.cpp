#include "apps/vellisk/qt/load_off_thread.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMetaObject>
#include <thread>

namespace fif::vellisk {

DecodeStatus LoadOffThread(const QByteArray& path, DibImage** out) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QEventLoop loop;
  DecodeStatus status = DecodeStatus::Ok;
  DibImage* image = nullptr;
  std::thread worker([&] {
    FifDecoder decoder;
    decoder.bitPos = 0;
    status = LoadFile(decoder, path.constData(), &image);
    // Queued to the loop's own thread: quitting from here could come before exec.
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The loop also ends when the application is told to quit; the worker still owns
  // its decoding until it returns.
  worker.join();
  QApplication::restoreOverrideCursor();
  *out = image;
  return status;
}

}  // namespace fif::vellisk
