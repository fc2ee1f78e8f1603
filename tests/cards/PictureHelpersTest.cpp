// Plan pictures from outside files: which are taken as they are, which are converted, which
// are refused.
#include "cards/PictureHelpersUnit.h"
#include "foundation/WideSLUnit.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Checks how a picture file becomes a JPEG path. loadPlanPictureAsJpeg has three outcomes here:
// the same path for a JPEG it takes, the path of a new JPEG under the instance temp folder, or an
// empty string for a refusal. Each test writes its input into its own temporary directory through
// write or writeBytes, passes the path on and judges the returned path, reading the new file back
// where one was made. SetUp places the instance temp base inside that same directory, so it has to
// run before any conversion.
class PlanPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setInstanceTempBase(dir.filePath(QStringLiteral("temp")));
    }
    // The instance folder goes first, while the base from SetUp still applies; only then is the
    // base reset for the next test. The dir member deletes what is left when the fixture is
    // destroyed.
    void TearDown() override {
        removeInstanceTempFolder();
        resetInstanceTemp();
    }
    // The black line fills row 40 from x = 10 to 109, so the conversion test can probe (60, 40)
    // and know that it hits the line.
    QImage sample() const {
        QImage p(120, 80, QImage::Format_ARGB32);
        p.fill(Qt::white);
        for (int x = 10; x < 110; ++x) p.setPixel(x, 40, qRgb(0, 0, 0));
        return p;
    }
    // The format is passed explicitly, so the content does not depend on the file's suffix. A
    // failed write is reported, but the path is still returned.
    QString write(const QString& name, const QByteArray& format) {
        const QString path = dir.filePath(name);
        QImageWriter w(path, format);
        EXPECT_TRUE(w.write(sample())) << name.toStdString() << " " << w.errorString().toStdString();
        return path;
    }
    // WriteOnly truncates, so a file of the same name is replaced. The QFile closes on return,
    // which flushes the bytes before the caller hands the path on.
    QString writeBytes(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(PlanPictures, AJfifJpegIsTakenAsItIs) {
    QImage big(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) big.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    const QString path = dir.filePath(QStringLiteral("plan.jpg"));
    ASSERT_TRUE(big.save(path, "jpeg", 90));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Precondition for the next check: if the writer's output did not count as a taken JPEG, a
    // converted path would be the right answer.
    ASSERT_TRUE(isTakenJpeg(f.readAll()));
    EXPECT_EQ(loadPlanPictureAsJpeg(path), path);
}

TEST_F(PlanPictures, OtherPicturesComeBackAsTemporaryJpegs) {
    struct Case {
        QString name;
        QByteArray format;
    };
    const Case cases[] = {
        {QStringLiteral("plan.png"), "png"},   {QStringLiteral("plan.bmp"), "bmp"},
        {QStringLiteral("plan.tif"), "tiff"},  {QStringLiteral("plan.tiff"), "tiff"},
        {QStringLiteral("nojfif.jpg"), "jpeg"}, // without the JFIF mark: converted
    };
    for (const Case& c : cases) {
        QString source = write(c.name, c.format);
        if (c.name == QStringLiteral("nojfif.jpg")) {
            QFile j(source);
            ASSERT_TRUE(j.open(QIODevice::ReadOnly));
            QByteArray bytes = j.readAll();
            j.close();
            // The mark sits at offset 6: two bytes start of image, two bytes segment marker, two
            // bytes segment length.
            ASSERT_EQ(bytes.mid(6, 4), "JFIF");
            // Four bytes replace four, so the segment length stays right and the picture can still
            // be decoded; only the mark is gone.
            bytes.replace(6, 4, "JFXX");
            source = writeBytes(c.name, bytes);
        }
        const QString jpeg = loadPlanPictureAsJpeg(source);
        ASSERT_FALSE(jpeg.isEmpty()) << c.name.toStdString();
        EXPECT_NE(jpeg, source);
        EXPECT_TRUE(jpeg.startsWith(getInstanceTempFolder(false))) << "removed at the end of the run";
        QFile f(jpeg);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xD8", 2)) << c.name.toStdString();
        const QImage back = readPictureBytes(bytes);
        EXPECT_EQ(back.size(), QSize(120, 80));
        // JPEG is lossy, so the pixel need not be exactly 0. Below 80 still tells the dark line
        // from the white ground at 255.
        EXPECT_LT(qGreen(back.pixel(60, 40)), 80) << "the line survives";
    }
}

TEST_F(PlanPictures, AGifIsReadWhenQtHasItsReader) {
    // Qt reads GIF but writes none: a 1 × 1 GIF by hand.
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000"
                                               "010001000002024401003b");
    EXPECT_FALSE(readPictureBytes(gif).isNull());
    EXPECT_FALSE(loadPlanPictureAsJpeg(writeBytes(QStringLiteral("dot.gif"), gif)).isEmpty());
}

TEST_F(PlanPictures, MetafilesBrokenAndOversizedPicturesAreRefused) {
    const QString png = write(QStringLiteral("plan.png"), "png");
    QFile f(png);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Used twice: whole under a .wmf name, so that the refusal can only come from the name, and
    // cut in half as a truncated PNG.
    const QByteArray pngBytes = f.readAll();
    // A BMP header that asks for 40000 × 40000 pixels: above Qt's allocation limit.
    QByteArray hugeBmp(54, '\0');
    hugeBmp[0] = 'B';
    hugeBmp[1] = 'M';
    // 54 is the 14-byte file header plus the 40-byte info header. With the 16 pixel bytes appended
    // below, the declared file size of 70 is the real one; only the dimensions are out of
    // proportion.
    qToLittleEndian<quint32>(54 + 16, hugeBmp.data() + 2);
    qToLittleEndian<quint32>(54, hugeBmp.data() + 10);
    qToLittleEndian<quint32>(40, hugeBmp.data() + 14);
    qToLittleEndian<qint32>(40000, hugeBmp.data() + 18);
    qToLittleEndian<qint32>(40000, hugeBmp.data() + 22);
    qToLittleEndian<quint16>(1, hugeBmp.data() + 26);
    qToLittleEndian<quint16>(24, hugeBmp.data() + 28);
    hugeBmp.append(16, '\0');
    struct Case {
        QString name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("plan.wmf"), pngBytes},                       // a metafile name is never read
        {QStringLiteral("plan.emf"), QByteArray("\x01\0\0\0 EMF", 8)},
        {QStringLiteral("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not really", 16)},
        {QStringLiteral("text.png"), QByteArray("just text")},
        {QStringLiteral("empty.bmp"), QByteArray()},
        {QStringLiteral("huge.bmp"), hugeBmp},
        // 35 bytes declaring 48,716 × 512 pixels: beyond the pixel budget, though within Qt's limit.
        {QStringLiteral("wide.gif"), QByteArray::fromHex("474946383961"
                                                         "4cbe0002000000"
                                                         "2c000000004cbe000200"
                                                         "0202440100"
                                                         "3b")},
        {QStringLiteral("cut.png"), pngBytes.left(pngBytes.size() / 2)},
    };
    // A refusal is an empty string, which compares equal to QString(). EXPECT lets the remaining
    // cases run after one fails.
    for (const Case& c : cases)
        EXPECT_EQ(loadPlanPictureAsJpeg(writeBytes(c.name, c.bytes)), QString()) << c.name.toStdString();
    // The same header without a file or a name: the reader itself gives a null image.
    EXPECT_TRUE(readPictureBytes(hugeBmp).isNull());
    EXPECT_EQ(loadPlanPictureAsJpeg(dir.filePath(QStringLiteral("missing.png"))), QString());
    EXPECT_TRUE(isMetafileName(QStringLiteral("A.WMF")));
    EXPECT_FALSE(isMetafileName(QStringLiteral("a.png")));
}

} // namespace
} // namespace clavora::test
