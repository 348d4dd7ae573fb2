// Vellisk, the viewer: one window that opens a compressed picture file from its menu
// and paints the decoded picture at the top-left corner of its client area.
#include <QApplication>
#include <QWindow>

#include "platform/message.h"
#include "apps/vellisk/qt/message_box.h"
#include "apps/vellisk/qt/viewer_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::SetMessageHandler(ShowMessageBox);

  ViewerWindow window;
  window.winId();
  if (window.windowHandle() == nullptr || window.windowHandle()->handle() == nullptr) {
    platform::ShowMessage("Ошибка", "Не удалось создать окно.");
    return 0;
  }
  window.showMaximized();
  return QApplication::exec();
}
