// The pixel budget of outside pictures: told from the header, before anything is decoded.
#include "shell/ContentFrameUnit.h"
#include "shell/PictureBudgetUnit.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// A GIF of a few bytes whose screen and only frame declare w × h pixels.
QByteArray gifDeclaring(quint16 w, quint16 h) {
    QByteArray gif("GIF89a");
    gif.append(4, '\0');
    qToLittleEndian<quint16>(w, gif.data() + 6);
    qToLittleEndian<quint16>(h, gif.data() + 8);
    gif.append("\0\0\0", 3);
    QByteArray frame("\x2c\0\0\0\0\0\0\0\0\0", 10);
    qToLittleEndian<quint16>(w, frame.data() + 5);
    qToLittleEndian<quint16>(h, frame.data() + 7);
    return gif + frame + QByteArray("\x02\x02\x4c\x01\x00\x3b", 6);
}

// A 24-bit BMP header declaring w × h pixels, without the pixels.
QByteArray bmpDeclaring(qint32 w, qint32 h) {
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<quint32>(54, bmp.data() + 10);
    qToLittleEndian<quint32>(40, bmp.data() + 14);
    qToLittleEndian<qint32>(w, bmp.data() + 18);
    qToLittleEndian<qint32>(h, bmp.data() + 22);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(24, bmp.data() + 28);
    return bmp;
}

QByteArray png(int w, int h) {
    QImage picture(w, h, QImage::Format_Mono);
    picture.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

TEST(PictureBudget, SidesAndPixelsAreBounded) {
    const struct {
        QSize size;
        bool within;
    } cases[] = {
        {QSize(1, 1), true},
        {QSize(16384, 1953), true},  // 31,997,952 pixels
        {QSize(16385, 1), false},    // one side too long
        {QSize(1, 16385), false},
        {QSize(5656, 5657), true},   // 31,995,992 pixels
        {QSize(5657, 5657), false},  // 32,001,649 pixels
        {QSize(48716, 512), false},  // a GIF of 35 bytes once declared this
        {QSize(0, 10), false},
        {QSize(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictureSizeWithinBudget(c.size), c.within) << c.size.width() << " x " << c.size.height();
}

TEST(PictureBudget, PicturesBeyondItAreRefusedFromTheirHeader) {
    // Each of the refused ones is under Qt's own allocation limit, so only the budget stops it.
    EXPECT_EQ(readPictureBytesWithinBudget(png(16384, 2)).size(), QSize(16384, 2));
    EXPECT_TRUE(readPictureBytesWithinBudget(png(16385, 2)).isNull());
    EXPECT_EQ(readPictureBytesWithinBudget(gifDeclaring(300, 200)).size(), QSize(300, 200));
    EXPECT_TRUE(readPictureBytesWithinBudget(gifDeclaring(48716, 512)).isNull());
    EXPECT_TRUE(readPictureBytesWithinBudget(bmpDeclaring(6000, 6000)).isNull()) << "36 million pixels";
    EXPECT_TRUE(readPictureBytesWithinBudget(QByteArray("no picture")).isNull());
    EXPECT_TRUE(readPictureBytesWithinBudget(png(10, 10), "JPEG").isNull()) << "the format given is the format read";

    // A PNG is read only when its chunks lie within the file up to the end chunk: the decoder
    // would make room for whatever length a chunk declares.
    const QByteArray good = png(10, 10);
    ASSERT_EQ(good.right(8).left(4), "IEND");
    const QByteArray end = good.right(12);
    const QByteArray body = good.left(good.size() - 12);
    const struct {
        const char* what;
        QByteArray bytes;
        bool reads;
    } pngs[] = {
        {"whole", good, true},
        {"bytes after the end chunk", good + "trailing", true},
        {"a text chunk declaring 1.5 GB", body + QByteArray("\x5a\x00\x00\x00tEXtdate", 12) + end, false},
        {"without the end chunk", body, false},
        {"without the end chunk's checksum", good.left(good.size() - 4), false},
    };
    for (const auto& c : pngs) EXPECT_EQ(!readPictureBytesWithinBudget(c.bytes).isNull(), c.reads) << c.what;

    // The shell's readers of outside files keep to it as well.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.gif"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gifDeclaring(48716, 512));
    f.close();
    EXPECT_TRUE(readPictureFileWithinBudget(path).isNull());
    EXPECT_TRUE(loadPictureIntoBitmap(path).isNull());
}

} // namespace
} // namespace clavora::test
