#pragma once
// The main window: the "&Файл" menu with its one command, the client area, and the
// current picture, which the window owns from the moment the decoder returns it until
// the next file replaces it or the window goes away.
#include <QMainWindow>
#include <memory>

#include "decoder/decoder.h"

class PictureView;

class ViewerWindow : public QMainWindow {
 public:
  ViewerWindow();
  ~ViewerWindow() override;

  // Decodes the file at `path` with a fresh decoder and makes the result the current
  // picture; the old picture is released first. After a failure, which the decoder
  // has reported, there is no picture.
  void OpenFile(const QString& path);

 private:
  struct ImageRelease {
    void operator()(DibImage* image) const { ReleaseImage(image); }
  };

  void OpenCommand();
  void SetPicture(DibImage* picture);

  PictureView* view_;
  std::unique_ptr<DibImage, ImageRelease> picture_;
};
