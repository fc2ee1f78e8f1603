#pragma once
// The pixel budget of pictures read from outside files (plan pictures, pictures of receipt
// templates, photos). A picture file is small but may declare a huge picture: a few bytes of
// GIF can ask for 25 million pixels. A picture is therefore decoded only when its header
// declares a size within the budget; one that declares none or more is refused before any
// pixel is decoded. Qt's own allocation limit stays in force behind it.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

namespace clavora {

// At most 16,384 pixels a side and 32 million pixels in all: an A2 plan scanned at 250 dpi
// (about 4,100 × 5,800) fits; 32 million pixels are 128 MiB at 32 bits.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr qint64 kMaxPicturePixels = 32'000'000;

// Whether a picture of this size may be decoded (an empty or invalid size may not).
bool pictureSizeWithinBudget(const QSize& size);

// Reads the reader's picture when its header declares a size within the budget; a null
// picture when it declares none or more, or when the picture does not read. A PNG is read
// only when each of its chunks lies within the file, up to the end chunk.
QImage readPictureWithinBudget(QImageReader& reader);
// The same for a file, and for bytes (format empty: decided from the content).
QImage readPictureFileWithinBudget(const QString& fileName);
QImage readPictureBytesWithinBudget(const QByteArray& bytes, const QByteArray& format = QByteArray());

} // namespace clavora
