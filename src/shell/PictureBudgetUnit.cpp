#include "shell/PictureBudgetUnit.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

namespace clavora {

namespace {

// Whether every chunk of the PNG on the device lies within it and the chunks end with IEND.
// The PNG decoder takes a chunk's declared length on trust: it makes (and clears) room for a
// text chunk of 1.5 GB that a file of 265 bytes declares, and on a file without its end it is
// given made-up bytes for the missing checksum. The device is left where it was.
bool pngChunksFit(QIODevice& device) {
    if (device.isSequential()) return false;
    const qint64 start = device.pos();
    const qint64 size = device.size();
    qint64 at = start + 8; // after the signature
    bool whole = false;
    while (at + 12 <= size && device.seek(at)) {
        char head[8];
        if (device.read(head, 8) != 8) break;
        const qint64 next = at + 12 + qFromBigEndian<quint32>(head); // length, type, data, checksum
        if (next > size) break;
        if (QByteArrayView(head + 4, 4) == "IEND") {
            whole = true;
            break;
        }
        at = next;
    }
    device.seek(start);
    return whole;
}

} // namespace

bool pictureSizeWithinBudget(const QSize& size) {
    if (!size.isValid() || size.isEmpty()) return false;
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) return false;
    return qint64(size.width()) * size.height() <= kMaxPicturePixels;
}

QImage readPictureWithinBudget(QImageReader& reader) {
    if (reader.format().toLower() == "png" && (!reader.device() || !pngChunksFit(*reader.device()))) return {};
    // The size comes from the header; nothing is decoded yet.
    if (!pictureSizeWithinBudget(reader.size())) return {};
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) return {};
    // A decoder that made more than its header declared is not trusted either.
    if (!pictureSizeWithinBudget(picture.size())) return {};
    return picture;
}

QImage readPictureFileWithinBudget(const QString& fileName) {
    if (fileName.isEmpty()) return {};
    QImageReader reader(fileName);
    return readPictureWithinBudget(reader);
}

QImage readPictureBytesWithinBudget(const QByteArray& bytes, const QByteArray& format) {
    if (bytes.isEmpty()) return {};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, format);
    return readPictureWithinBudget(reader);
}

} // namespace clavora
