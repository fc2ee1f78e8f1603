/*
 * Holds the image filters to exact pixel values, since their integer arithmetic truncates and a
 * change in rounding would show. Small images are filled, passed to a filter that changes them in
 * place, and read back; the gradient label is tested inside a real parent widget.
 */
#include "shell/BitmapFiltersUnit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

using namespace clavora;

namespace {
QColor pixel(const QImage& img, int x, int y) {
    return img.pixelColor(x, y);
}
} // namespace

TEST(BitmapFiltersTest, GradientStepsInFixedPoint) {
    struct Case {
        int rows;
        QColor top, bottom;
        int row;
        QColor expected;
    };
    // The step is the colour difference divided by the row count, not by the count less one, so
    // the bottom colour is not reached: 0 to 255 over 4 rows gives 3 * 255 / 4 = 191 in row 3.
    const QList<Case> cases = {
        {1, kGradientTop, kGradientBottom, 0, kGradientTop}, // one row: the top colour alone
        {100, kGradientTop, kGradientBottom, 0, kGradientTop},
        // red 252 -> 226 over 100 rows: step (-26 * 65536) / 100 = -17039 (truncated); row 99:
        // (252 * 65536 - 99 * 17039) >> 16 = 226 (stops short of nothing here, it rounds down).
        {100, kGradientTop, kGradientBottom, 99,
         QColor((252 * 65536 - 99 * 17039) >> 16, (249 * 65536 - 99 * ((31 * 65536) / 100)) >> 16,
                (232 * 65536 + 99 * ((-46 * 65536) / 100)) >> 16)},
        {4, QColor(0, 0, 0), QColor(255, 255, 255), 3, QColor(191, 191, 191)}, // one step short of white
        {2, QColor(10, 20, 30), QColor(10, 20, 30), 1, QColor(10, 20, 30)},
    };
    for (const Case& c : cases) {
        QImage img(3, c.rows, QImage::Format_ARGB32);
        fillVerticalGradient(img, c.top, c.bottom);
        // The ARGB32 image passed in comes back as a 24 bit one.
        EXPECT_EQ(img.format(), QImage::Format_RGB888);
        EXPECT_EQ(pixel(img, 2, c.row), c.expected) << c.rows << " rows, row " << c.row;
    }
    QImage empty;
    fillVerticalGradient(empty, Qt::black, Qt::white);
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(colorToBgr(QColor(1, 2, 3)), (std::array<uint8_t, 3>{3, 2, 1}));
}

TEST(BitmapFiltersTest, PaleAndHalve) {
    QImage img(2, 1, QImage::Format_RGB888);
    img.setPixelColor(0, 0, Qt::black);
    img.setPixelColor(1, 0, Qt::white);
    paleBitmap(img);
    // The range 0 to 255 shrinks to 32 to 223, 32 levels off each end.
    EXPECT_EQ(pixel(img, 0, 0), QColor(32, 32, 32));
    EXPECT_EQ(pixel(img, 1, 0), QColor(223, 223, 223));

    QImage four(4, 4, QImage::Format_RGB888);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) four.setPixelColor(x, y, QColor(x * 10 + y, 0, y == 3 ? 3 : 0));
    halveBitmap(four);
    ASSERT_EQ(four.size(), QSize(2, 2));
    // Block (0..1, 0..1): red 0, 1, 10, 11 -> (22 + 1) / 4 = 5; blue 0,0,0,0 -> 0.
    EXPECT_EQ(pixel(four, 0, 0), QColor(5, 0, 0));
    // Block (2..3, 2..3): red 22, 23, 32, 33 -> 110 + 1 = 111 / 4 = 27; blue 0,0,3,3 -> 7/4 = 1.
    EXPECT_EQ(pixel(four, 1, 1), QColor(27, 0, 1));

    // Columns 2 and 3 hold 100 and 200 in the top row; averaging both would give 75, taking column
    // 2 twice gives 50.
    QImage five(5, 4, QImage::Format_RGB888);
    five.fill(Qt::black);
    five.setPixelColor(2, 0, QColor(100, 0, 0));
    five.setPixelColor(3, 0, QColor(200, 0, 0));
    halveBitmap(five);
    ASSERT_EQ(five.size(), QSize(2, 2));
    EXPECT_EQ(pixel(five, 1, 0), QColor((100 + 100 + 1) / 4, 0, 0))
        << "an odd width takes the left column twice";

    // Each of these sizes has a side shorter than 4, and the image keeps its size.
    for (QSize s : {QSize(3, 3), QSize(1, 8), QSize(8, 2)}) {
        QImage small(s, QImage::Format_RGB888);
        small.fill(Qt::red);
        halveBitmap(small);
        EXPECT_EQ(small.size(), s);
    }
}

TEST(BitmapFiltersTest, GradientImageFillsItsParentBehindTheOthers) {
    QWidget parent;
    parent.resize(200, 80);
    auto* other = new QLabel(QStringLiteral("x"), &parent);
    QLabel* gradient = createGradientImage(&parent, 80);
    ASSERT_NE(gradient, nullptr);
    // Qt stacks sibling widgets in the order of the child list, so index 0 is at the back,
    // although the other label was created earlier.
    EXPECT_EQ(parent.children().indexOf(gradient), 0) << "behind the other controls";
    EXPECT_EQ(gradient->geometry(), parent.rect());
    parent.show();
    parent.resize(300, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(gradient->geometry(), QRect(0, 0, 300, 120));
    EXPECT_EQ(gradient->pixmap().toImage().pixelColor(0, 0), kGradientTop);
    (void)other;
}
