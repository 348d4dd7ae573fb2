#include "apps/vellisk/qt/viewer_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include "apps/vellisk/qt/choose_file.h"
#include "apps/vellisk/qt/load_off_thread.h"
#include "apps/vellisk/qt/picture_view.h"

namespace fif::vellisk {

namespace {

// The one local file a drag carries, or an empty string.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return QString();
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return QString();
  return urls.front().toLocalFile();
}

}  // namespace

ViewerWindow::ViewerWindow() : view_(new PictureView(this)) {
  setWindowTitle(QStringLiteral("Фрактальное сжатие графики."));
  setCentralWidget(view_);
  QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
  QAction* open = file->addAction(QStringLiteral("&Открыть"));
  connect(open, &QAction::triggered, this, [this] { OpenCommand(); });
  // A shortcut of the window rather than of the menu item, which would show it beside
  // the item's text.
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
  connect(shortcut, &QShortcut::activated, this, [this] { OpenCommand(); });
  setAcceptDrops(true);
}

ViewerWindow::~ViewerWindow() {
  SetPicture(nullptr);
}

void ViewerWindow::OpenCommand() {
  if (loading_) return;
  QString path;
  if (!ChooseFile(this, QStringLiteral("Открыть графический файл."), QString(),
                  QStringLiteral("Файл FIF (*.fif)"), &path)) {
    return;
  }
  OpenFile(path);
}

void ViewerWindow::OpenFile(const QString& path) {
  if (loading_) return;
  loading_ = true;
  SetPicture(nullptr);
  DibImage* image = nullptr;
  const DecodeStatus status = LoadOffThread(QFile::encodeName(path), &image);
  if (status != DecodeStatus::Ok) ReportLoadFailure(status);
  SetPicture(image);
  loading_ = false;
  if (closeWhenLoaded_) close();
}

void ViewerWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!loading_ && !DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void ViewerWindow::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (loading_ || path.isEmpty()) return;
  event->acceptProposedAction();
  // Loaded once the drop has been answered: the program it came from waits for that.
  QTimer::singleShot(0, this, [this, path] { OpenFile(path); });
}

void ViewerWindow::closeEvent(QCloseEvent* event) {
  // The decoding cannot be stopped half-way; the window closes once it has ended.
  if (loading_) {
    closeWhenLoaded_ = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void ViewerWindow::SetPicture(DibImage* picture) {
  // The view drops its pointer before the old picture is released.
  view_->SetPicture(picture);
  picture_.reset(picture);
}

}  // namespace fif::vellisk
