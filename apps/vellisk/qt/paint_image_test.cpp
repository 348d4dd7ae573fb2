#include "apps/vellisk/qt/paint_image.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <ostream>
#include <vector>

namespace fif::vellisk {

namespace {

// A bottom-up picture whose every pixel differs from its neighbours, with junk in the
// row fill so that a painter reading it would show.
struct OwnedPicture {
  std::vector<std::uint8_t> buffer;
  DibImage image;

  OwnedPicture(std::uint16_t width, std::uint16_t height) {
    image.width = width;
    image.height = height;
    image.rowFill = static_cast<std::uint8_t>(width % 4);
    buffer.assign(image.Stride() * height, 0xA5);
    for (unsigned row = 0; row < height; ++row) {
      for (unsigned col = 0; col < width; ++col) {
        std::uint8_t* p = buffer.data() + row * image.Stride() + 3 * col;
        p[0] = static_cast<std::uint8_t>(11 * col + 3 * row);  // blue
        p[1] = static_cast<std::uint8_t>(7 * row + 1);         // green
        p[2] = static_cast<std::uint8_t>(200 - 5 * col);       // red
      }
    }
    image.pixels = buffer.data();
  }

  // The colour plane row `row`, column `col` must have on screen.
  QRgb At(unsigned col, unsigned row) const {
    const std::uint8_t* p = buffer.data() + row * image.Stride() + 3 * col;
    return qRgb(p[2], p[1], p[0]);
  }
};

struct PaintCase {
  std::uint16_t width;
  std::uint16_t height;
  qreal ratio;    // device pixel ratio of the target
  qreal originX;  // logical origin of the painter
  qreal originY;
  int left;  // device pixel where the picture's top-left must land
  int top;
};

void PrintTo(const PaintCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << " at ratio " << c.ratio << ", origin " << c.originX << ","
      << c.originY;
}

class PaintImageTest : public ::testing::TestWithParam<PaintCase> {};

TEST_P(PaintImageTest, OnePicturePixelPerDevicePixelBottomRowLast) {
  const PaintCase c = GetParam();
  const OwnedPicture picture(c.width, c.height);
  QImage target(c.left + c.width + 9, c.top + c.height + 7, QImage::Format_RGB32);
  target.fill(Qt::white);
  target.setDevicePixelRatio(c.ratio);
  {
    QPainter painter(&target);
    painter.translate(c.originX, c.originY);
    PaintImage(painter, picture.image);
  }
  for (int y = 0; y < target.height(); ++y) {
    for (int x = 0; x < target.width(); ++x) {
      const bool inside = x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
      const QRgb expected = inside ? picture.At(static_cast<unsigned>(x - c.left),
                                                static_cast<unsigned>(c.top + c.height - 1 - y))
                                   : qRgb(255, 255, 255);
      ASSERT_EQ(QColor(target.pixel(x, y)).name(), QColor(expected).name())
          << "device pixel " << x << "," << y;
    }
  }
}

// Widths 4 to 7 cover every row fill; ratios 2, 1.25 and 1.5 stand for scaled displays,
// the last with an origin that falls between device pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaintImageTest,
    ::testing::Values(PaintCase{4, 3, 1, 0, 0, 0, 0}, PaintCase{5, 4, 1, 3, 2, 3, 2},
                      PaintCase{6, 5, 1, 0, 0, 0, 0}, PaintCase{7, 9, 1, 1, 5, 1, 5},
                      PaintCase{1, 1, 1, 0, 0, 0, 0}, PaintCase{33, 17, 2, 0, 0, 0, 0},
                      PaintCase{7, 6, 2, 3, 1, 6, 2}, PaintCase{5, 6, 1.25, 4, 4, 5, 5},
                      PaintCase{6, 8, 1.5, 1, 3, 2, 5}));

TEST(WrapRowsTest, SharesTheBufferAndStride) {
  const OwnedPicture picture(5, 3);
  const QImage rows = WrapRows(picture.image);
  ASSERT_FALSE(rows.isNull());
  EXPECT_EQ(rows.constBits(), picture.image.pixels);
  EXPECT_EQ(rows.bytesPerLine(), 16);
  EXPECT_EQ(rows.format(), QImage::Format_BGR888);
  EXPECT_EQ(rows.pixel(4, 2), picture.At(4, 2));
}

TEST(WrapRowsTest, EmptyPictureDrawsNothing) {
  DibImage empty;
  EXPECT_TRUE(WrapRows(empty).isNull());
  QImage target(4, 4, QImage::Format_RGB32);
  target.fill(Qt::white);
  QPainter painter(&target);
  PaintImage(painter, empty);
  painter.end();
  EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
}

}  // namespace

}  // namespace fif::vellisk
