// The photos of persons.
#include "cards/PersonPhotoUnit.h"

#include "database/BinDatabaseUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "shell/PictureBudgetUnit.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace clavora {

// Width is fitted first, then the height at that scale. For a box of 600 x 500, a picture of 1200
// x 900 gets 0.5 by its width and its height of 450 fits, giving 50. One of 1000 x 2000 gets 0.6,
// its height of 1200 is still too large, and 500 / 2000 gives 25.
int photoFitPercent(QSize picture, QSize box) {
    if (picture.width() <= 0 || picture.height() <= 0) return 100;
    double scale = 1.0;
    if (picture.width() * scale > box.width()) scale = double(box.width()) / picture.width();
    if (picture.height() * scale > box.height()) scale = double(box.height()) / picture.height();
    // The tiny addition keeps a whole percentage from being cut down by rounding: 0.29 * 100 is
    // slightly below 29 in doubles and would become 28.
    return std::clamp(static_cast<int>(scale * 100.0 + 1e-9), 1, 1000);
}

// Works from the whole percentage, so the result can be a little smaller than the box: 1201 x 900
// in 600 x 500 gives 49 percent and 588 x 441. The minimum keeps thin pictures drawable: 3000 x 10
// at 20 percent would be 2 high and becomes 4.
QSize photoFitSize(QSize picture, QSize box) {
    const int percent = photoFitPercent(picture, box);
    return {std::max(picture.width() * percent / 100, 4), std::max(picture.height() * percent / 100, 4)};
}

QImage fitPhoto(const QImage& picture, QSize box) {
    if (picture.isNull()) return {};
    const QSize size = photoFitSize(picture.size(), box);
    QImage out(size, QImage::Format_RGB888);
    // A new QImage holds undefined pixels, and RGB888 has no alpha; the white shows wherever the
    // picture is transparent.
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), size), picture);
    return out;
}

qint64 photoByteLimit(QSize size) {
    // 600 x 500 gives 121000 bytes. The cast comes before the multiplication, so that large sides
    // do not overflow int.
    return static_cast<qint64>(size.width()) * size.height() * 4 / 10 + 1000;
}

// Tries 95, 90 and so on down to 20 and keeps the first result within the limit; at 20 the result
// is taken whatever its size. A failed encoding gives empty bytes, which store() refuses, and
// leaves the quality argument untouched.
QByteArray encodePhotoJpeg(const QImage& picture, int* quality) {
    if (picture.isNull()) return {};
    const qint64 limit = photoByteLimit(picture.size());
    QByteArray bytes;
    int q = 95;
    for (;; q -= 5) {
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "JPEG", q)) return {};
        if (bytes.size() <= limit || q <= 20) break;
    }
    if (quality) *quality = q;
    return bytes;
}

// The methods below cast the ID to 32 bits after this check has passed; without it, a larger ID
// would be cut to another key.
bool photoKeyFits(int64_t person) {
    return person > 0 && person <= std::numeric_limits<int32_t>::max();
}

// ---------------------------------------------------------------------------------------------
// The store

TPersonPhotoStore::TPersonPhotoStore() = default;
TPersonPhotoStore::~TPersonPhotoStore() {
    close();
}

QString TPersonPhotoStore::storeFileOf(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("Images/Persons.bdb"));
}

// m_db is set after openFile() succeeds. A failed call therefore leaves the object closed, even if
// another store was open before.
bool TPersonPhotoStore::open(const QString& dataFolder, bool create) {
    close();
    if (dataFolder.isEmpty()) return false;
    const QString file = storeFileOf(dataFolder);
    if (!create && !QFileInfo::exists(file)) return false;
    if (create && !QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    auto db = std::make_unique<TBinDatabase>();
    if (!db->openFile(file)) return false;
    m_db = std::move(db);
    m_fileName = file;
    return true;
}

bool TPersonPhotoStore::isOpen() const {
    return m_db && m_db->isOpen();
}

void TPersonPhotoStore::close() {
    if (m_db) (void)m_db->close();
    m_db.reset();
    m_fileName.clear();
}

std::optional<QByteArray> TPersonPhotoStore::jpegOf(int64_t person) const {
    if (!isOpen() || !photoKeyFits(person)) return std::nullopt;
    const std::optional<QByteArray> blob = m_db->readBlob(static_cast<int32_t>(person));
    // An empty blob counts as no photo, here as in undo().
    if (!blob || blob->isEmpty()) return std::nullopt;
    // Whether the bytes make a picture is the decoder's to say (load).
    return photoBytesFromBlob(*blob, static_cast<uint32_t>(person));
}

std::optional<QImage> TPersonPhotoStore::load(int64_t person) const {
    const std::optional<QByteArray> bytes = jpegOf(person);
    if (!bytes) return std::nullopt;
    const QImage image = readPictureBytesWithinBudget(*bytes, "JPEG");
    if (image.isNull()) return std::nullopt;
    return image.convertToFormat(QImage::Format_RGB888);
}

bool TPersonPhotoStore::store(int64_t person, const QByteArray& jpeg) {
    if (!isOpen() || !photoKeyFits(person) || jpeg.isEmpty()) return false;
    QByteArray bytes = jpeg;
    scrambleBlobBytes(bytes, static_cast<uint32_t>(person));
    const int32_t id = static_cast<int32_t>(person);
    // Read before the write, as undo() needs the earlier blob if flush() fails.
    const std::optional<QByteArray> before = m_db->readBlob(id);
    if (!m_db->writeBlob(id, 0, 0, bytes)) return false;
    if (m_db->flush()) return true;
    // Not written: the store in memory goes back too, so that no later write brings it in.
    undo(id, before);
    return false;
}

// The earlier blob is still in its stored form, so it goes back without being scrambled again.
// This changes the store in memory and does not flush.
void TPersonPhotoStore::undo(int32_t id, const std::optional<QByteArray>& before) {
    if (before && !before->isEmpty())
        (void)m_db->writeBlob(id, 0, 0, *before);
    else
        (void)m_db->deleteBlob(id);
}

// A null picture passes through as an empty image and then empty bytes, so store() returns false.
bool TPersonPhotoStore::storePicture(int64_t person, const QImage& picture) {
    return store(person, encodePhotoJpeg(fitPhoto(picture)));
}

bool TPersonPhotoStore::remove(int64_t person) {
    if (!isOpen() || !photoKeyFits(person)) return false;
    const int32_t id = static_cast<int32_t>(person);
    const std::optional<QByteArray> before = m_db->readBlob(id);
    // Nothing stored means nothing to write, so the file is not flushed.
    if (!before) return true;
    if (!m_db->deleteBlob(id)) return false;
    if (m_db->flush()) return true;
    undo(id, before);
    return false;
}

std::unique_ptr<TPersonPhotoStore> openPhotoStore(bool create) {
    auto store = std::make_unique<TPersonPhotoStore>();
    if (!store->open(mainDB().folder(), create)) return nullptr;
    return store;
}

} // namespace clavora
