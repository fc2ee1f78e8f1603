/*
 * Checks how JPEG encoding lowers its quality to meet a byte limit, which picture files the loader
 * refuses, and how a switcher shows one widget at a time in a set area. The quality test passes in
 * an encoder of known sizes, while the file test writes altered copies of one good picture into a
 * temporary directory.
 */
#include "shell/ContentFrameUnit.h"
#include "shell/FrameSwitchUnit.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

QImage noisyImage(int w, int h) {
    QImage img(w, h, QImage::Format_RGB888);
    // A fixed start value gives the same noise on each run, and noise compresses badly, so even 64
    // by 64 pixels make a JPEG of more than 600 bytes.
    quint32 s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            img.setPixel(x, y, qRgb(s >> 24, (s >> 16) & 0xFF, (s >> 8) & 0xFF));
        }
    return img;
}

TEST(JpegLimit, QualityStepsDownByFiveToTwenty) {
    const QImage img(4, 4, QImage::Format_RGB888);
    QList<int> tried;
    // The fake encoder loses 100 bytes per point of quality: 10000 at 95 become 9500 at 90, within
    // the limit of 9700. bytesAt95 is captured by value because the returned function outlives
    // this call.
    auto sized = [&](int bytesAt95) {
        return [&tried, bytesAt95](const QImage&, int q) {
            tried << q;
            return QByteArray(bytesAt95 - (95 - q) * 100, 'x');
        };
    };
    const struct {
        int64_t maxBytes;
        int bytesAt95;
        QList<int> expected;
    } cases[] = {
        {0, 100000, {95}},                // no limit: encoded once
        {100000, 50000, {95}},            // small enough at once
        {9700, 10000, {95, 90}},          // 9500 bytes at 90 fit
        {1, 100000, {95, 90, 85, 80, 75, 70, 65, 60, 55, 50, 45, 40, 35, 30, 25, 20}},
    };
    for (const auto& c : cases) {
        tried.clear();
        const QByteArray out = encodeJpegLimited(img, c.maxBytes, sized(c.bytesAt95));
        EXPECT_EQ(tried, c.expected) << c.maxBytes;
        // A limit that cannot be met still yields the last attempt, 100000 - 75 * 100 = 92500
        // bytes at quality 20.
        EXPECT_EQ(out.size(), c.bytesAt95 - (95 - tried.last()) * 100);
    }
}

TEST(JpegFiles, SizeAndMarkAreChecked) {
    QTemporaryDir dir;
    const QByteArray good = encodeJpegLimited(noisyImage(64, 64), 0);
    ASSERT_TRUE(hasJfifMark(good));
    ASSERT_GT(good.size(), 600);
    auto write = [&](const char* name, const QByteArray& bytes) {
        const QString p = dir.filePath(QString::fromLatin1(name));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return p;
    };
    EXPECT_FALSE(loadJpegFile(write("good.jpg", good)).isNull());
    EXPECT_EQ(loadJpegFile(write("good.jpg", good)).size(), QSize(64, 64));
    QByteArray small = good.left(599);
    EXPECT_TRUE(loadJpegFile(write("small.jpg", small)).isNull());
    QByteArray exif = good;
    // Bytes 6 to 9 hold the JFIF mark; as nothing else changes, the refusal must come from the
    // mark.
    exif.replace(6, 4, "Exif");
    EXPECT_TRUE(loadJpegFile(write("exif.jpg", exif)).isNull());
    {
        QFile big(dir.filePath(QStringLiteral("big.jpg")));
        big.open(QIODevice::WriteOnly);
        big.write(good.left(16));
        // One byte over 32 MiB, with the mark still in the first 16 bytes. The block ends here so
        // that the file is closed before it is loaded.
        big.resize(32 * 1024 * 1024 + 1); // sparse
    }
    EXPECT_TRUE(loadJpegFile(dir.filePath(QStringLiteral("big.jpg"))).isNull());
    EXPECT_TRUE(loadJpegFile(dir.filePath(QStringLiteral("missing.jpg"))).isNull());
    EXPECT_TRUE(loadJpegFromText(exif).isNull());

    const QString saved = dir.filePath(QStringLiteral("saved.jpg"));
    ASSERT_TRUE(saveJpegLimited(noisyImage(128, 128), 8000, saved));
    EXPECT_LE(QFileInfo(saved).size(), 8000 * 4); // the lowest quality even when still larger
    const QImage back = loadPictureIntoBitmap(saved);
    EXPECT_EQ(back.format(), QImage::Format_RGB888);
    EXPECT_TRUE(loadPictureIntoBitmap(dir.filePath(QStringLiteral("missing.png"))).isNull());
}

TEST(FrameSwitcher, SwitchingToTheCurrentFrameReappliesWithoutHiding) {
    QWidget parent;
    parent.resize(400, 300);
    // isVisible() is true only under a shown parent, so the checks below depend on this.
    parent.show();
    QWidget a, b;
    TFrameSwitcher s;
    s.setParentControl(&parent);
    s.setArea(5, 10, 200, 100);
    s.switchTo(&a);
    EXPECT_EQ(a.parentWidget(), &parent);
    EXPECT_EQ(a.geometry(), QRect(5, 10, 200, 100));
    EXPECT_TRUE(a.isVisible());
    // Spoils the geometry, so that switching to the same frame has something to restore.
    a.setGeometry(0, 0, 1, 1);
    s.switchTo(&a);
    EXPECT_EQ(a.geometry(), QRect(5, 10, 200, 100));
    EXPECT_TRUE(a.isVisible());
    s.switchTo(&b);
    EXPECT_FALSE(a.isVisible());
    EXPECT_TRUE(b.isVisible());
    s.setVisible(false);
    EXPECT_FALSE(b.isVisible());
    b.setParent(nullptr);
    a.setParent(nullptr);
}

} // namespace
} // namespace clavora::test
