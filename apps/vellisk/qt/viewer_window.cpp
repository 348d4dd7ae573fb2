#include "apps/vellisk/qt/viewer_window.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>

#include "apps/vellisk/qt/choose_file.h"
#include "apps/vellisk/qt/picture_view.h"

ViewerWindow::ViewerWindow() : view_(new PictureView(this)) {
  setWindowTitle(QStringLiteral("Фрактальное сжатие графики."));
  setCentralWidget(view_);
  QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
  QAction* open = file->addAction(QStringLiteral("&Открыть"));
  connect(open, &QAction::triggered, this, [this] { OpenCommand(); });
}

ViewerWindow::~ViewerWindow() {
  SetPicture(nullptr);
}

void ViewerWindow::OpenCommand() {
  QString path;
  if (!ChooseFile(this, QStringLiteral("Открыть графический файл."), QString(),
                  QStringLiteral("Файл FIF (*.fif)"), &path)) {
    return;
  }
  OpenFile(path);
}

void ViewerWindow::OpenFile(const QString& path) {
  SetPicture(nullptr);
  FifDecoder decoder;
  decoder.bitPos = 0;
  const QByteArray name = QFile::encodeName(path);
  SetPicture(DecodeFile(decoder, name.constData()));
}

void ViewerWindow::SetPicture(DibImage* picture) {
  // The view drops its pointer before the old picture is released.
  view_->SetPicture(picture);
  picture_.reset(picture);
}
