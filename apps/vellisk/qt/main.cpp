// Vellisk, the viewer: one window that opens a compressed picture file from its menu,
// its command line or a drop, and paints the decoded picture at the top-left corner of
// its client area.
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include "apps/vellisk/qt/message_box.h"
#include "apps/vellisk/qt/translations.h"
#include "apps/vellisk/qt/viewer_window.h"
#include "platform/message.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  fif::platform::SetMessageHandler(fif::vellisk::ShowMessageBox);
  fif::vellisk::LoadQtTranslations();

  fif::vellisk::ViewerWindow window;
  window.winId();
  if (window.windowHandle() == nullptr || window.windowHandle()->handle() == nullptr) {
    fif::platform::ShowMessage("Ошибка", "Не удалось создать окно.");
    return 0;
  }
  window.showMaximized();
  // `Vellisk FILE`: the file opens as if chosen in the dialog, once the window is up.
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 1) {
    const QString path = arguments.at(1);
    QTimer::singleShot(0, &window, [&window, path] { window.OpenFile(path); });
  }
  return QApplication::exec();
}
