#pragma once
// The photos of persons: one JPEG per person in the client's photo store "Images/Persons.bdb"
// (TBinDatabase), under the person's ID (kind 0, flags 0), its bytes scrambled with the ID.
// A stored plain JPEG of older data ("JFIF" at bytes 7 to 10) is read as it is. A person ID
// beyond the store's positive 32-bit keys is refused, never cut to another person's key.
//
// A new photo is fitted into 600 x 500 pixels (never enlarged), put on white and encoded as
// JPEG at quality 95; while the result is larger than width x height x 0.4 + 1000 bytes the
// quality drops by 5, down to 20.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace clavora {

class TBinDatabase;

inline constexpr QSize kPhotoBox{600, 500};

// The percentage (1..1000) of the largest scale not above 1 that fits the picture into the box
// (width first, then height), and the size at that percentage (each side at least 4 pixels).
int photoFitPercent(QSize picture, QSize box);
QSize photoFitSize(QSize picture, QSize box);
// The picture resampled to its fitted size on a white background (24-bit).
QImage fitPhoto(const QImage& picture, QSize box = kPhotoBox);
// The JPEG of the picture by the quality loop; quality (when given) the quality used.
QByteArray encodePhotoJpeg(const QImage& picture, int* quality = nullptr);
// The byte limit of a picture's JPEG: width x height x 0.4 + 1000.
qint64 photoByteLimit(QSize size);

// Whether a record ID can key a photo (1 .. 2^31 - 1).
bool photoKeyFits(int64_t person);

// The store of one data folder; opened on first need.
class TPersonPhotoStore {
public:
    TPersonPhotoStore();
    ~TPersonPhotoStore();
    TPersonPhotoStore(const TPersonPhotoStore&) = delete;
    TPersonPhotoStore& operator=(const TPersonPhotoStore&) = delete;

    // The store file of the folder: folder + "/Images/Persons.bdb".
    static QString storeFileOf(const QString& dataFolder);
    // Opens the folder's store (made when create; without it a missing file fails).
    bool open(const QString& dataFolder, bool create);
    bool isOpen() const;
    void close();
    const QString& fileName() const { return m_fileName; }

    // The person's photo decoded; none without a readable JPEG.
    std::optional<QImage> load(int64_t person) const;
    // The stored JPEG bytes (unscrambled); none without one.
    std::optional<QByteArray> jpegOf(int64_t person) const;
    // Stores the JPEG (scrambled) and writes the store back; false for an ID that does not fit,
    // empty bytes, a closed store or a failed write (the file stays as it was).
    bool store(int64_t person, const QByteArray& jpeg);
    // Fits, encodes and stores the picture.
    bool storePicture(int64_t person, const QImage& picture);
    // Removes the photo and writes the store back; true when there was none.
    bool remove(int64_t person);

private:
    // Puts a blob back as it was before a write that could not be saved.
    void undo(int32_t id, const std::optional<QByteArray>& before);

    std::unique_ptr<TBinDatabase> m_db;
    QString m_fileName;
};

// The store of the open client's data folder, opened for one use: the store locks its file
// while open, so that it is never held while other workstations wait. nullptr when it cannot
// be opened (with create it is made when missing).
std::unique_ptr<TPersonPhotoStore> openPhotoStore(bool create);

} // namespace clavora
