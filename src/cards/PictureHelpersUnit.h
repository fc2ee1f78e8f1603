#pragma once
// Pictures from outside: reading a chosen picture file through Qt's image readers (JPEG, PNG,
// BMP, GIF, TIFF) with bounded size, turning it into the JPEG plan picture, and the small
// helpers of sizing and resampling. Metafiles (WMF, EMF) are not read: such a file gives the
// could-not-open result like any unreadable picture. A picture beyond the pixel budget of
// outside pictures (shell/PictureBudgetUnit.h) is refused from its header, before decoding,
// so every picture that reads can also be stored as a JPEG plan picture.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace clavora {

// A picture file larger than this is not read.
inline constexpr qint64 kMaxPictureFileSize = qint64(256) * 1024 * 1024;
// A JPEG taken unconverted as a plan picture has 600 bytes to 32 MiB and the JFIF mark.
inline constexpr qint64 kMinTakenJpegSize = 600;
inline constexpr qint64 kMaxTakenJpegSize = qint64(32) * 1024 * 1024;

// The scale that fits w × h into mw × mh without growing it (1.0 for an empty picture).
double fitScale(int w, int h, int mw, int mh);
// A copy resampled to p percent (0 counts as 1, above 1000 as 1000; each side at least 4);
// a null picture for a null picture.
QImage resamplePercent(const QImage& picture, int percent);

// Decodes picture bytes in one of the accepted formats into Format_ARGB32; a null picture for
// anything else (metafiles, broken or oversized data).
QImage readPictureBytes(const QByteArray& bytes);
// The same for a file (bounded in size); a null picture when it cannot be read.
QImage loadPicture(const QString& fileName);
// Whether the file's extension is that of a metafile (".wmf", ".emf").
bool isMetafileName(const QString& fileName);
// Whether the bytes are a JFIF JPEG that is taken unconverted (size and mark).
bool isTakenJpeg(const QByteArray& bytes);

// The chosen picture as a JPEG file: a JFIF JPEG of 600 bytes to 32 MiB that reads is the
// source itself; any other readable picture is written as a JPEG of quality 95 to a new
// temporary file of this run (removed at its end); '' when the picture cannot be read.
QString loadPlanPictureAsJpeg(const QString& source);

} // namespace clavora
