#pragma once
// The main window: the "&Файл" menu with its one command, the client area, and the
// current picture, which the window owns from the moment the decoder returns it until
// the next file replaces it or the window goes away. A file comes from the command,
// from Ctrl+O (the same command), from the command line or dropped on the window.
#include <QMainWindow>
#include <memory>

#include "decoder/decoder.h"

namespace fif::vellisk {

class PictureView;

class ViewerWindow : public QMainWindow {
 public:
  ViewerWindow();
  ~ViewerWindow() override;

  // Decodes the file at `path` with a fresh decoder and makes the result the current
  // picture; the old picture is released first. After a failure, which has been
  // reported, there is no picture. The decoding runs off the window's thread; the
  // call returns when the result is shown. Ignored while another file loads.
  void OpenFile(const QString& path);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OpenCommand();
  void SetPicture(DibImage* picture);

  PictureView* view_;
  OwnedImage picture_;
  bool loading_ = false;
  bool closeWhenLoaded_ = false;
};

}  // namespace fif::vellisk
