// Reading outside pictures and turning them into plan pictures.
#include "cards/PictureHelpersUnit.h"

#include "foundation/WideSLUnit.h"
#include "shell/PictureBudgetUnit.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>

namespace clavora {

namespace {
// Entries must be lower case, because the reader's format name is lowered before it is looked up
// here. A format that Qt could decode but that is not listed is refused.
const QList<QByteArray>& acceptedFormats() {
    static const QList<QByteArray> formats{"jpeg", "jpg", "png", "bmp", "gif", "tiff", "tif"};
    return formats;
}

QImage readFrom(QIODevice& device) {
    QImageReader reader(&device);
    // The content decides, not the file name: a PNG named "a.jpg" is read as a PNG.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    // Content that no reader recognises gives an empty format name, which is not in the list and
    // so ends here too.
    if (!acceptedFormats().contains(format)) return {};
    // Within the pixel budget, told from the header before anything is decoded.
    const QImage picture = readPictureWithinBudget(reader);
    if (picture.isNull()) return {};
    return picture.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

// The width sets the scale first; the height replaces it only if the picture is still too high.
// 400 × 300 into 200 × 100: the width gives 0.5, the height would be 150, so the result is 100 /
// 300 = 0.33.
double fitScale(int w, int h, int mw, int mh) {
    if (w < 1 || h < 1) return 1.0;
    const double s = w > mw ? static_cast<double>(mw) / w : 1.0;
    if (h * s < mh) return s;
    return static_cast<double>(mh) / h;
}

QImage resamplePercent(const QImage& picture, int percent) {
    if (picture.isNull()) return {};
    if (percent <= 0) percent = 1;
    if (percent > 1000) percent = 1000;
    // The product is taken in 64 bits before the division. The sides are clamped separately, so
    // tiny results can lose their proportions: 50 × 30 at 10 percent gives 5 × 4, not 5 × 3.
    const int w = std::max(4, static_cast<int>(static_cast<qint64>(picture.width()) * percent / 100));
    const int h = std::max(4, static_cast<int>(static_cast<qint64>(picture.height()) * percent / 100));
    return picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QImage readPictureBytes(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxPictureFileSize) return {};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    return readFrom(buffer);
}

QImage loadPicture(const QString& fileName) {
    if (fileName.isEmpty() || isMetafileName(fileName)) return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureFileSize) return {};
    return readFrom(file);
}

bool isMetafileName(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    return ext == QLatin1String("wmf") || ext == QLatin1String("emf");
}

bool isTakenJpeg(const QByteArray& bytes) {
    // This check must come first: it guarantees that the byte positions read below exist.
    if (bytes.size() < kMinTakenJpegSize || bytes.size() > kMaxTakenJpegSize) return false;
    // FF D8 starts a JPEG; the next four bytes are a segment's marker and length, so its
    // identifier begins at offset 6. A JPEG with "Exif" there is converted instead.
    return static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xD8 &&
           bytes.mid(6, 4) == "JFIF";
}

// The result may be the source's own path, so a caller must not delete it as if it were a
// temporary file.
QString loadPlanPictureAsJpeg(const QString& source) {
    if (source.isEmpty() || isMetafileName(source)) return {};
    const QString ext = QFileInfo(source).suffix().toLower();
    if (ext.startsWith(QLatin1String("jp"))) {
        QFile file(source);
        if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxTakenJpegSize) {
            const QByteArray bytes = file.readAll();
            // The trial decoding catches a damaged file behind a good header. Whatever fails here
            // falls through to the conversion, such as a PNG with a JPEG extension.
            if (isTakenJpeg(bytes) && !readPictureBytes(bytes).isNull()) return source;
        }
    }
    const QImage picture = loadPicture(source);
    if (picture.isNull()) return {};
    QString target;
    newInstanceTempFileName(target, QStringLiteral(".tmp"));
    if (target.isEmpty()) return {};
    // The format is named explicitly because the ".tmp" extension tells the writer nothing.
    QImageWriter writer(target, "jpeg");
    writer.setQuality(95);
    // JPEG has no alpha channel, so it is dropped before writing.
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32))) {
        QFile::remove(target);
        return {};
    }
    return target;
}

} // namespace clavora
