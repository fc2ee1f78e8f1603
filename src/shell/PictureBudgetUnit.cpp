#include "shell/PictureBudgetUnit.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>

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

// The canvas a GIF decoder makes for the first frame: the logical screen, grown where the frame
// reaches beyond it. The reader's own size of a GIF is not that canvas (it may tell the frame's
// height while the canvas is 23,000 rows high), so the header is read here. An invalid size
// when the header ends before the first frame. The device is left where it was.
QSize gifCanvasSize(QIODevice& device) {
    if (device.isSequential()) return {};
    const qint64 start = device.pos();
    QSize canvas;
    auto byteAt = [&](qint64 at) -> int {
        char c = 0;
        return device.seek(at) && device.read(&c, 1) == 1 ? static_cast<uchar>(c) : -1;
    };
    auto wordAt = [&](qint64 at) -> int {
        const int lo = byteAt(at);
        const int hi = byteAt(at + 1);
        return lo < 0 || hi < 0 ? -1 : lo | hi << 8;
    };
    const int screenWidth = wordAt(start + 6);
    const int screenHeight = wordAt(start + 8);
    const int flags = byteAt(start + 10);
    qint64 at = start + 13 + (flags >= 0 && (flags & 0x80) ? 3 << ((flags & 7) + 1) : 0);
    while (flags >= 0) {
        const int block = byteAt(at);
        if (block == 0x2C) { // the first frame: left, top, width, height
            const int left = wordAt(at + 1);
            const int top = wordAt(at + 3);
            const int width = wordAt(at + 5);
            const int height = wordAt(at + 7);
            if (left < 0 || top < 0 || width < 0 || height < 0) break;
            canvas = QSize(std::max(screenWidth, left + width), std::max(screenHeight, top + height));
            break;
        }
        if (block != 0x21 || byteAt(at + 1) < 0) break; // an extension: label, then sub-blocks
        at += 2;
        int length = 0;
        while ((length = byteAt(at)) > 0) at += 1 + length;
        if (length < 0) break;
        ++at;
    }
    device.seek(start);
    return canvas;
}

} // namespace

bool pictureSizeWithinBudget(const QSize& size) {
    if (!size.isValid() || size.isEmpty()) return false;
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) return false;
    return qint64(size.width()) * size.height() <= kMaxPicturePixels;
}

QImage readPictureWithinBudget(QImageReader& reader) {
    const QByteArray format = reader.format().toLower();
    if (format == "png" && (!reader.device() || !pngChunksFit(*reader.device()))) return {};
    if (format == "gif" && (!reader.device() || !pictureSizeWithinBudget(gifCanvasSize(*reader.device())))) return {};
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
