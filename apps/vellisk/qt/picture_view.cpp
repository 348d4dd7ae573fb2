/*
 * Paints a borrowed picture over a white viewport. SetPicture only stores the pointer and
 * schedules a repaint; paintEvent reads through it later, so it must still be valid then.
 */
#include "apps/vellisk/qt/picture_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "apps/vellisk/qt/paint_image.h"

namespace fif::vellisk {

PictureView::PictureView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  horizontalScrollBar()->setRange(0, 0);
  verticalScrollBar()->setRange(0, 0);
  // Every pixel is painted here; Qt need not clear the area first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::SetPicture(const DibImage* picture) {
  picture_ = picture;
  viewport()->update();
}

void PictureView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  // Covers what the picture leaves bare, since Qt does not clear the viewport.
  painter.fillRect(event->rect(), Qt::white);
  if (picture_ != nullptr) PaintImage(painter, *picture_);
}

// Painting ignores the scroll bar values, so there is nothing to move.
void PictureView::scrollContentsBy(int, int) {}

}  // namespace fif::vellisk
