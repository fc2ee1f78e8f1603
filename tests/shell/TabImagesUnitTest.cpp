/*
 * Checks the drawn tab pictures: a distinct, square, sensibly filled image for each page, null
 * results just outside the index range, and a shared list that a reset empties. The first test
 * works on a local list; the second fills the shared one and empties it again, so no pictures stay
 * behind for later tests.
 */
#include "shell/TabImagesUnit.h"

#include "platform/GlobalResets.h"
#include "shell/UnitCV100Win.h"

#include <QSet>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// The pixels a picture covers (alpha above half).
int coveredPixels(const QImage& image) {
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) covered += qAlpha(image.pixel(x, y)) > 127 ? 1 : 0;
    return covered;
}

TEST(TabImages, OnePictureOfItsOwnPerPage) {
    const TImageList list = drawTabImages();
    ASSERT_EQ(list.count(), kPageCount);
    QSet<QByteArray> seen;
    for (int page = 0; page < kPageCount; ++page) {
        SCOPED_TRACE(page);
        const QImage image = list.image(page);
        EXPECT_EQ(image.size(), QSize(TImageList::kEdge, TImageList::kEdge));
        // A picture, not a blot: drawn, and leaving room around it.
        const int covered = coveredPixels(image);
        EXPECT_GT(covered, 60);
        EXPECT_LT(covered, TImageList::kEdge * TImageList::kEdge * 9 / 10);
        EXPECT_FALSE(list.icon(page).isNull());
        // One fixed format makes the raw bytes comparable: ARGB32 uses four bytes per pixel, so
        // rows carry no padding that could differ. QByteArray copies the bytes, which must outlive
        // this iteration's image.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        seen.insert(QByteArray(reinterpret_cast<const char*>(argb.constBits()), argb.sizeInBytes()));
    }
    EXPECT_EQ(seen.size(), kPageCount) << "two tabs share a picture";
    EXPECT_TRUE(list.image(kPageCount).isNull());
    EXPECT_TRUE(list.icon(-1).isNull());
}

TEST(TabImages, TheSharedListIsResetWithTheProgramsState) {
    gSharedImageList() = drawTabImages();
    ASSERT_EQ(gSharedImageList().count(), kPageCount);
    EXPECT_TRUE(platform::globalResetNames().contains(QStringLiteral("shell.TabImagesUnit")));
    resetSharedImageList();
    EXPECT_TRUE(gSharedImageList().isEmpty());
}

} // namespace
} // namespace clavora::test
