#pragma once
// The client area: white, with both scroll bars always shown. The scroll bars have no
// range, so they never move and the picture stays at the top-left corner; a picture
// larger than the area is cut off at the right and bottom edges.
#include <QAbstractScrollArea>

#include "decoder/decoder.h"

namespace fif::vellisk {

class PictureView : public QAbstractScrollArea {
 public:
  explicit PictureView(QWidget* parent = nullptr);

  // The picture to paint, or nullptr for none. The view does not own it; the caller
  // keeps it alive until it sets another one.
  void SetPicture(const DibImage* picture);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  const DibImage* picture_ = nullptr;
};

}  // namespace fif::vellisk
