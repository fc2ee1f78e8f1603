#pragma once
// A small blob store: byte strings kept under positive 32-bit IDs in one file, with a table of
// fixed 20-byte entries in front of the data area. The persons card keeps its photos in one
// ("Images/Persons.bdb" in the data folder; blob ID = person ID).
//
// The file (little-endian):
//   0  int32 FatLength   length of the table in bytes, a multiple of 20
//   4  int32 DataLength  length of the data area
//   8  8 zero bytes
//   16 the table: FatLength / 20 entries
//   16 + FatLength: the data area
// An entry: int32 ID (0: a free run of the data area), uint16 UserWord, 2 zero bytes, uint32
// UserValue, int32 Offset (into the data area), int32 Size. The entries follow the data area:
// each blob begins where the one before it ends. An empty file is an empty store.
//
// The whole file is held in memory while the store is open and written back as a whole by
// flush: into a temporary file beside it that replaces the file in one rename, so that a failed
// write leaves the old file. The store holds an exclusive lock (an open-file-description lock)
// on its file from opening to closing, and on the new file before it takes the file's name: a
// second store (another workstation or instance) cannot open the file meanwhile.
//
// A file whose table points outside the data area, or whose entries overlap or are out of the
// order of the data area, is damaged: it is not opened and never written over.
#include "foundation/ErrorUnit.h"
#include "platform/OsFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace clavora {

class TSettingsStore;

struct TSingleFileHeaderRec {
    int32_t FatLength = 0;
    int32_t DataLength = 0;
    // 8 reserved zero bytes follow on disk.
};
constexpr int kBinHeaderSize = 16;

struct TFatEntryRec {
    int32_t ID = 0; // 0: free
    uint16_t UserWord = 0;
    uint32_t UserValue = 0;
    int32_t Offset = 0;
    int32_t Size = 0;

    bool operator==(const TFatEntryRec&) const = default;
};
constexpr int kFatEntrySize = 20;

class TBinDatabase {
public:
    // Files above this size are not read (refused as damaged).
    static constexpr qint64 kMaxImageBytes = qint64(1) << 31;

    TBinDatabase() = default;
    // close (a flush that fails there loses the changes: call flush first to know).
    ~TBinDatabase();
    TBinDatabase(const TBinDatabase&) = delete;
    TBinDatabase& operator=(const TBinDatabase&) = delete;

    // Closes the store first; opens the file for reading and writing under the exclusive lock,
    // creating it (and its folder) when missing, and reads it whole. False for an empty name,
    // a file that cannot be opened, created or locked, a read error, a file of 1 to 16 bytes, a
    // data area shorter than its header says, or a damaged table (lastResult() says which); the
    // store stays closed then. Adjacent free entries are merged in memory.
    bool openFile(const QString& fileName);
    // Stores the blob under id, or under a new ID when id is below 1. Empty bytes delete the ID
    // instead. The ID used, or none for a closed store or when the data area would outgrow the
    // 32-bit offsets.
    std::optional<int32_t> writeBlob(int32_t id, uint16_t userWord, uint32_t userValue, QByteArrayView bytes);
    // The blob's bytes (empty for a blob of size 0); none for a closed store, an ID below 1 or
    // an ID without entry.
    std::optional<QByteArray> readBlob(int32_t id) const;
    // Marks the ID's entry free (the bytes stay until reused). True for an ID below 1 (nothing
    // done); false for a closed store or an ID without entry.
    bool deleteBlob(int32_t id);
    // Writes the whole image when anything changed; true when nothing was to be written or it
    // was written. On failure the file stays as it was and the changes stay pending.
    [[nodiscard]] bool flush();
    // flush, then forgets everything and gives the file back. False when that flush failed (the
    // changes are lost).
    bool close();

    bool isOpen() const { return m_mode == 2; }
    // 0 while closed, 2 while a store file is open.
    int mode() const { return m_mode; }
    const QString& fileName() const { return m_fileName; }
    int32_t maxID() const { return m_maxID; }
    bool isChanged() const { return m_fatChanged || m_dataChanged; }
    // The result of the last open or flush: rOk, rNoFilename, rCannotOpenFile (also a lock held
    // elsewhere), rFileReadErr, rDataIncomplete (data area or header short), rDataError (a
    // damaged table), rFileWriteErr.
    TStandardResult lastResult() const { return m_lastResult; }

    // The table as it stands (merged runs included) and the data area.
    const std::vector<TFatEntryRec>& fat() const { return m_fat; }
    const QByteArray& data() const { return m_data; }

    // The whole file image of the current state.
    QByteArray image() const;
    // Parses a file image: the table and data area, or none with the reason (see lastResult).
    // Free runs are not merged here.
    struct TParsedImage {
        std::vector<TFatEntryRec> fat;
        QByteArray data;
    };
    static std::optional<TParsedImage> parseImage(const QByteArray& image,
                                                  TStandardResult* problem = nullptr);

private:
    QByteArray headerAndFat() const;
    int indexOfID(int32_t id) const;
    void clear();
    bool allocate(TFatEntryRec& entry);

    platform::OsFile m_file;
    QString m_fileName;
    int m_mode = 0;
    std::vector<TFatEntryRec> m_fat;
    QByteArray m_data;
    bool m_fatChanged = false;
    bool m_dataChanged = false;
    int32_t m_maxID = 0;
    TStandardResult m_lastResult = rOk;
};

// ---------------------------------------------------------------------------------------------
// The scramble of stored blobs

// The two keys are texts of letters "A".."P", two letters a byte (the second letter's distance
// from "A" the upper four bits): key A 40 letters (20 bytes), key B 14 letters (7 bytes). They
// obfuscate, they keep no secret: settings of the data folder's ini with built-in defaults.
inline constexpr int kBlobKeyALength = 20;
inline constexpr int kBlobKeyBLength = 7;
inline constexpr char kBlobScrambleKeyASetting[] = "PhotoScrambleKeyA";
inline constexpr char kBlobScrambleKeyBSetting[] = "PhotoScrambleKeyB";

// The bytes of a key text; none unless it has the key's length in letters "A".."P".
std::optional<QByteArray> blobKeyFromText(QStringView text, int bytes);
// Takes both key texts; false (nothing changed) when either is malformed.
bool setBlobScrambleKeys(QStringView keyAText, QStringView keyBText);
// Both keys from the store (a missing or empty value takes its built-in default); false, with
// both at their defaults, when a value is malformed.
bool applyBlobScrambleSettings(const TSettingsStore& store);
// Back to the built-in keys.
void resetBlobScrambleKeys();

// Scrambles or unscrambles the bytes in place (its own inverse): byte XOR key B XOR key A, key A
// walked forwards and key B backwards from points chosen by the seed.
void scrambleBlobBytes(char* bytes, qsizetype count, uint32_t seed);
inline void scrambleBlobBytes(QByteArray& bytes, uint32_t seed) {
    scrambleBlobBytes(bytes.data(), bytes.size(), seed);
}

// A stored photo as a JPEG: unscrambled with the seed unless bytes 6..9 read "JFIF" or the
// bytes start with a JPEG's start marker (a plain JPEG of any flavour is accepted as it is).
QByteArray photoBytesFromBlob(QByteArray blob, uint32_t seed);

} // namespace clavora
