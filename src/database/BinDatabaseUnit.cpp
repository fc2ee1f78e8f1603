/*
 * Keeps a table of blob entries and one contiguous data area in memory, loads both from a locked
 * file and writes them back through a temporary file. Writes and deletes touch only memory and
 * raise the change flags; flush, also reached through close, brings them to disk. Space is managed
 * by the table alone: a freed entry keeps its range with ID 0 until allocate hands it out again,
 * and the table must stay in offset order, since parseFat refuses any other. Separate from the
 * store, a process-wide key pair drives the XOR scramble of photo bytes; callers apply it
 * themselves, as writeBlob and readBlob pass bytes unchanged.
 */
#include "database/BinDatabaseUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/SettingsStoreUnit.h"
#include "platform/GlobalResets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <limits>

namespace clavora {

namespace {

constexpr int32_t kMaxOffset = std::numeric_limits<int32_t>::max();

int32_t readInt32(const char* p) {
    uint32_t v = 0;
    // Goes from the highest byte down, so p[0] ends lowest whatever the machine's byte order: 01
    // 02 00 00 gives 513. The cast to uint8_t keeps bytes from 0x80 up from sign-extending into
    // the others.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
    return static_cast<int32_t>(v);
}
uint16_t readUInt16(const char* p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}
void appendUInt32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void appendUInt16(QByteArray& out, uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

// ---------------------------------------------------------------------------------------------
// Scramble keys

// Built-in key texts (letters A..P only).
constexpr char16_t kDefaultKeyA[] = u"KBPGCNAMHDLOJFEIBKGPNCMAHLDOFJEIPBKGCNMA";
constexpr char16_t kDefaultKeyB[] = u"GKNBCPDAHMJELF";

struct TScrambleKeys {
    QByteArray a;
    QByteArray b;
};

TScrambleKeys defaultKeys() {
    // Both results are dereferenced unchecked, so the built-in texts must keep exactly 40 and 14
    // letters within A..P.
    return {*blobKeyFromText(kDefaultKeyA, kBlobKeyALength), *blobKeyFromText(kDefaultKeyB, kBlobKeyBLength)};
}

TScrambleKeys& keys() {
    // Built on first use, so the keys are ready even when another static object asks for them
    // during program start.
    static TScrambleKeys k = defaultKeys();
    return k;
}

const platform::GlobalResetRegistrar g_reset("database.BinDatabaseUnit", resetBlobScrambleKeys);

} // namespace

std::optional<QByteArray> blobKeyFromText(QStringView text, int bytes) {
    // The exact length also guarantees that text[i + 1] exists in the loop below.
    if (bytes < 1 || text.size() != 2 * bytes) return std::nullopt;
    QByteArray out;
    out.reserve(bytes);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const char16_t lo = text[i].unicode();
        const char16_t hi = text[i + 1].unicode();
        if (lo < u'A' || lo > u'P' || hi < u'A' || hi > u'P') return std::nullopt;
        // The first letter of a pair is the low half: "BA" gives 0x01 and "AB" gives 0x10.
        out.append(static_cast<char>(((hi - u'A') << 4) | (lo - u'A')));
    }
    return out;
}

bool setBlobScrambleKeys(QStringView keyAText, QStringView keyBText) {
    const auto a = blobKeyFromText(keyAText, kBlobKeyALength);
    const auto b = blobKeyFromText(keyBText, kBlobKeyBLength);
    // Both texts are parsed before either key is replaced, so a bad second text cannot leave a
    // mixed pair.
    if (!a || !b) return false;
    keys() = {*a, *b};
    return true;
}

bool applyBlobScrambleSettings(const TSettingsStore& store) {
    QString a = store.value(QString::fromLatin1(kBlobScrambleKeyASetting)).trimmed();
    QString b = store.value(QString::fromLatin1(kBlobScrambleKeyBSetting)).trimmed();
    if (a.isEmpty()) a = QString::fromUtf16(kDefaultKeyA);
    if (b.isEmpty()) b = QString::fromUtf16(kDefaultKeyB);
    if (setBlobScrambleKeys(a, b)) return true;
    // Never one key of the data folder with the other built in.
    resetBlobScrambleKeys();
    return false;
}

void resetBlobScrambleKeys() {
    keys() = defaultKeys();
}

// XORs each byte with one byte of each key. Seed 23 starts key A at 23 % 20 = 3, going 3, 4, 5,
// and key B at 23 % 7 = 2, going 2, 1, 0, 6. As the lengths 20 and 7 share no factor, the pair of
// positions repeats only after 140 bytes. Unscrambling needs the same seed and the same keys.
void scrambleBlobBytes(char* bytes, qsizetype count, uint32_t seed) {
    if (!bytes || count <= 0) return;
    const QByteArray& a = keys().a;
    const QByteArray& b = keys().b;
    const uint32_t la = static_cast<uint32_t>(a.size());
    const uint32_t lb = static_cast<uint32_t>(b.size());
    uint32_t i = seed % la; // 0-based positions
    uint32_t j = seed % lb;
    for (qsizetype n = 0; n < count; ++n) {
        bytes[n] = static_cast<char>(bytes[n] ^ b[j] ^ a[i]);
        i = i + 1 == la ? 0 : i + 1;
        j = j == 0 ? lb - 1 : j - 1;
    }
}

QByteArray photoBytesFromBlob(QByteArray blob, uint32_t seed) {
    // The size test comes first so that the comparison of bytes 6 to 9 stays inside the blob.
    if (blob.size() >= 10 && std::memcmp(blob.constData() + 6, "JFIF", 4) == 0) return blob;
    // A JPEG of another flavour (Exif, none) stored as it is starts with its start-of-image
    // marker; scrambled bytes start so only by a chance of one in 16 million.
    if (blob.startsWith(QByteArrayView("\xFF\xD8\xFF", 3))) return blob;
    // The overload's data() call detaches the by-value array, so a caller's copy sharing the
    // buffer keeps its stored bytes.
    scrambleBlobBytes(blob, seed);
    return blob;
}

// ---------------------------------------------------------------------------------------------
// The store

TBinDatabase::~TBinDatabase() {
    close();
}

namespace {

// The two lengths of a header; rDataError for impossible ones.
TStandardResult parseHeader(const char* p, int32_t& fatLength, int32_t& dataLength) {
    fatLength = readInt32(p);
    dataLength = readInt32(p + 4);
    // A table length that is no multiple of 20 would leave a partial entry at its end, so it
    // counts as damage.
    return fatLength < 0 || dataLength < 0 || fatLength % kFatEntrySize != 0 ? rDataError : rOk;
}

// The table's entries; rDataError when one lies outside the data area, or before the end of the
// one above it (an overlap, or the table out of the data order): a write there would land on
// another blob.
TStandardResult parseFat(const char* p, int32_t fatLength, int32_t dataLength,
                         std::vector<TFatEntryRec>& fat) {
    const int entries = fatLength / kFatEntrySize;
    fat.clear();
    fat.reserve(static_cast<size_t>(entries));
    // End of the previous entry. After an entry at offset 0 with size 10, the next may start at 10
    // or later, so gaps pass, but 8 is refused. The sums are 64-bit because offset plus size can
    // exceed int32_t.
    qint64 end = 0;
    for (int n = 0; n < entries; ++n, p += kFatEntrySize) {
        TFatEntryRec e;
        e.ID = readInt32(p);
        e.UserWord = readUInt16(p + 4);
        e.UserValue = static_cast<uint32_t>(readInt32(p + 8));
        e.Offset = readInt32(p + 12);
        e.Size = readInt32(p + 16);
        if (e.Offset < 0 || e.Size < 0 || qint64(e.Offset) + e.Size > dataLength || e.Offset < end)
            return rDataError;
        end = qint64(e.Offset) + e.Size;
        // Entries are added as they pass, so after an error fat holds those before the bad one and
        // the caller must drop it.
        fat.push_back(e);
    }
    return rOk;
}

} // namespace

std::optional<TBinDatabase::TParsedImage> TBinDatabase::parseImage(const QByteArray& image,
                                                                   TStandardResult* problem) {
    const auto fail = [problem](TStandardResult code) -> std::optional<TParsedImage> {
        if (problem) *problem = code;
        return std::nullopt;
    };
    if (problem) *problem = rOk;
    TParsedImage parsed;
    // An empty image is a valid empty store, so it returns an empty result with rOk and not a
    // failure.
    if (image.isEmpty()) return parsed;
    if (image.size() <= kBinHeaderSize) return fail(rDataIncomplete);
    int32_t fatLength = 0, dataLength = 0;
    if (parseHeader(image.constData(), fatLength, dataLength) != rOk) return fail(rDataError);
    const qint64 fatEnd = qint64(kBinHeaderSize) + fatLength;
    // Only a shortfall is an error; bytes after the data area are ignored.
    if (fatEnd + dataLength > image.size()) return fail(rDataIncomplete);
    if (parseFat(image.constData() + kBinHeaderSize, fatLength, dataLength, parsed.fat) != rOk)
        return fail(rDataError);
    parsed.data = image.mid(fatEnd, dataLength);
    return parsed;
}

bool TBinDatabase::openFile(const QString& fileName) {
    close();
    m_lastResult = rOk;
    if (fileName.isEmpty()) {
        m_lastResult = rNoFilename;
        return false;
    }
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_lastResult = rCannotOpenFile;
        return false;
    }
    // Held in a local until everything has been read and checked, so an early return leaves m_file
    // untouched and the store closed.
    platform::OsFile file;
    if (!file.open(fileName, platform::FileAccess::ReadWrite, platform::FileShare::DenyWrite,
                   platform::FileCreate::OpenAlways)) {
        m_lastResult = rCannotOpenFile;
        return false;
    }
    const qint64 size = file.size();
    if (size < 0) {
        m_lastResult = rFileReadErr;
        return false;
    }
    if (size > kMaxImageBytes) {
        m_lastResult = rDataError;
        return false;
    }
    // Read in parts, the data area straight into its own buffer: a store of many photos is
    // large, and every extra copy of it costs.
    if (size > 0 && size <= kBinHeaderSize) {
        m_lastResult = rDataIncomplete;
        return false;
    }
    if (size > 0) {
        char header[kBinHeaderSize];
        int32_t fatLength = 0, dataLength = 0;
        if (!file.seek(0) || file.read(header, kBinHeaderSize) != kBinHeaderSize) {
            m_lastResult = rFileReadErr;
            return false;
        }
        if (parseHeader(header, fatLength, dataLength) != rOk) {
            m_lastResult = rDataError;
            return false;
        }
        if (qint64(kBinHeaderSize) + fatLength + dataLength > size) {
            m_lastResult = rDataIncomplete;
            return false;
        }
        QByteArray fatBytes(fatLength, Qt::Uninitialized);
        QByteArray data(dataLength, Qt::Uninitialized);
        if (file.read(fatBytes.data(), fatLength) != fatLength ||
            file.read(data.data(), dataLength) != dataLength) {
            m_lastResult = rFileReadErr;
            return false;
        }
        if (parseFat(fatBytes.constData(), fatLength, dataLength, m_fat) != rOk) {
            // parseFat may have stored entries before it met the bad one; a closed store must not
            // keep them.
            m_fat.clear();
            m_lastResult = rDataError;
            return false;
        }
        m_data = std::move(data);
    }
    // Every run of free entries becomes one, from the end of the table to its start.
    for (size_t n = m_fat.size(); n-- > 1;) {
        if (m_fat[n].ID == 0 && m_fat[n - 1].ID == 0) {
            m_fat[n - 1].Size += m_fat[n].Size;
            m_fat.erase(m_fat.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
    m_maxID = 0;
    for (const TFatEntryRec& e : m_fat) m_maxID = std::max(m_maxID, e.ID);
    m_file = std::move(file);
    m_fileName = fileName;
    // Set last, since isOpen depends on it and the writing, reading and deleting methods rely on
    // the file, table and data being in place.
    m_mode = 2;
    return true;
}

// Linear search for the first match. ID 0 would find a free run, so callers must rule out IDs
// below 1 first.
int TBinDatabase::indexOfID(int32_t id) const {
    for (size_t n = 0; n < m_fat.size(); ++n)
        if (m_fat[n].ID == id) return static_cast<int>(n);
    return -1;
}

// Finds room for e.Size bytes, sets e.Offset and enters e in the table. The first free run of
// exactly that size wins, else the last larger one is split, else the entry goes to the end. It
// returns false only from the append step, before anything has changed, which writeBlob relies on
// to undo its own change.
bool TBinDatabase::allocate(TFatEntryRec& e) {
    int exact = -1;
    int larger = -1;
    for (size_t n = 0; n < m_fat.size(); ++n) {
        const TFatEntryRec& f = m_fat[n];
        if (f.ID != 0) continue;
        if (f.Size == e.Size) {
            exact = static_cast<int>(n);
            break;
        }
        if (f.Size > e.Size) larger = static_cast<int>(n);
    }
    if (exact >= 0) {
        e.Offset = m_fat[static_cast<size_t>(exact)].Offset;
        m_fat[static_cast<size_t>(exact)] = e;
        return true;
    }
    if (larger >= 0) {
        const TFatEntryRec old = m_fat[static_cast<size_t>(larger)];
        e.Offset = old.Offset;
        m_fat[static_cast<size_t>(larger)] = e;
        TFatEntryRec rest;
        // A blob of 30 bytes put in a free run at offset 40 with size 100 leaves a free run at 70
        // with size 70. It is inserted directly behind the blob to keep the table in offset order.
        rest.Offset = e.Offset + e.Size;
        rest.Size = old.Size - e.Size;
        m_fat.insert(m_fat.begin() + larger + 1, rest);
        return true;
    }
    // Appending starts after the last entry even if that one is free but too small. The 64-bit sum
    // lets the limit be tested before narrowing to int32_t.
    const qint64 offset = m_fat.empty() ? 0 : qint64(m_fat.back().Offset) + m_fat.back().Size;
    if (offset >= kMaxOffset || offset + e.Size >= kMaxOffset) return false;
    e.Offset = static_cast<int32_t>(offset);
    m_fat.push_back(e);
    return true;
}

std::optional<int32_t> TBinDatabase::writeBlob(int32_t id, uint16_t userWord, uint32_t userValue,
                                               QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        deleteBlob(id);
        return id;
    }
    if (!isOpen() || bytes.size() >= kMaxOffset) return std::nullopt;
    TFatEntryRec e;
    e.ID = id;
    e.UserWord = userWord;
    e.UserValue = userValue;
    e.Size = static_cast<int32_t>(bytes.size());

    bool placed = false;
    const int existing = id >= 1 ? indexOfID(id) : -1;
    if (existing >= 0) {
        TFatEntryRec& old = m_fat[static_cast<size_t>(existing)];
        // Same size: the entry keeps its offset and the new bytes overwrite the old ones in place.
        if (old.Size == e.Size) {
            e.Offset = old.Offset;
            old = e;
            placed = true;
        } else {
            // Given up only when the new place is found: a refused write keeps the old blob.
            const TFatEntryRec keep = old;
            // Freed before the search so that a smaller blob can be placed in its own old range.
            // allocate may insert into the table, so the reference old must not be used after it
            // succeeds.
            old.ID = 0;
            if (!allocate(e)) {
                m_fat[static_cast<size_t>(existing)] = keep; // a refused append changed nothing
                return std::nullopt;
            }
            placed = true;
        }
    }
    if (!placed) {
        if (e.ID < 1) {
            // The highest ID is already taken, and adding 1 would overflow.
            if (m_maxID == kMaxOffset) return std::nullopt;
            m_maxID = std::max(m_maxID + 1, 1);
            e.ID = m_maxID;
        }
        if (!allocate(e)) return std::nullopt;
        // An ID chosen by the caller also raises the maximum, so later new IDs do not collide with
        // it: after ID 50 in an empty store the next new one is 51.
        m_maxID = std::max(m_maxID, e.ID);
    }
    const qint64 end = qint64(e.Offset) + e.Size;
    // The data area only grows here; a blob placed in a reused range lies within the present size
    // and needs no resize.
    if (end > m_data.size()) m_data.resize(end);
    std::memcpy(m_data.data() + e.Offset, bytes.data(), static_cast<size_t>(e.Size));
    m_fatChanged = true;
    m_dataChanged = true;
    return e.ID;
}

std::optional<QByteArray> TBinDatabase::readBlob(int32_t id) const {
    if (!isOpen() || id < 1) return std::nullopt;
    const int n = indexOfID(id);
    if (n < 0) return std::nullopt;
    const TFatEntryRec& e = m_fat[static_cast<size_t>(n)];
    if (e.Offset < 0 || e.Size < 0 || qint64(e.Offset) + e.Size > m_data.size()) return std::nullopt;
    if (e.Size == 0) return QByteArray();
    return m_data.mid(e.Offset, e.Size);
}

bool TBinDatabase::deleteBlob(int32_t id) {
    if (!isOpen()) return false;
    if (id < 1) return true;
    const int n = indexOfID(id);
    if (n < 0) return false;
    // Offset and Size stay, which is what lets allocate reuse the range. Neighbouring free entries
    // are not joined here but at the next openFile.
    m_fat[static_cast<size_t>(n)].ID = 0;
    m_fatChanged = true;
    return true;
}

QByteArray TBinDatabase::image() const {
    return headerAndFat() + m_data;
}

QByteArray TBinDatabase::headerAndFat() const {
    QByteArray out;
    const qint64 fatLength = qint64(m_fat.size()) * kFatEntrySize;
    out.reserve(kBinHeaderSize + fatLength);
    appendUInt32(out, static_cast<uint32_t>(fatLength));
    appendUInt32(out, static_cast<uint32_t>(m_data.size()));
    out.append(8, '\0');
    for (const TFatEntryRec& e : m_fat) {
        appendUInt32(out, static_cast<uint32_t>(e.ID));
        appendUInt16(out, e.UserWord);
        // Fills the two zero bytes that bring the entry to 20 bytes; parseFat skips them.
        appendUInt16(out, 0);
        appendUInt32(out, e.UserValue);
        appendUInt32(out, static_cast<uint32_t>(e.Offset));
        appendUInt32(out, static_cast<uint32_t>(e.Size));
    }
    return out;
}

bool TBinDatabase::flush() {
    if (!isOpen() || !isChanged()) return true;
    m_lastResult = rOk;
    // The process number keeps two processes from using the same temporary name.
    const QString temp = m_fileName + QStringLiteral(".~%1.tmp").arg(QCoreApplication::applicationPid());
    // The new file is locked before it takes the name, so no other store can open it between.
    platform::OsFile next;
    if (!next.open(temp, platform::FileAccess::ReadWrite, platform::FileShare::DenyWrite,
                   platform::FileCreate::CreateAlways)) {
        m_lastResult = rFileWriteErr;
        return false;
    }
    const QByteArray head = headerAndFat();
    TResultRec rec;
    // The order matters: table, data, flush, and only then the rename, so the file's name never
    // passes to contents that were not fully written. A failure at one step skips the rest, the
    // rename included.
    if (next.write(head.constData(), head.size()) != head.size() ||
        next.write(m_data.constData(), m_data.size()) != m_data.size() || !next.flush() ||
        !forcedRenameFile(temp, m_fileName, false, rec)) {
        m_lastResult = rFileWriteErr;
        // The rename happened when the temporary name is gone (only the folder sync failed):
        // the new file stands and this store holds it.
        if (!QFileInfo::exists(temp)) {
            m_file = std::move(next);
        } else {
            next.close();
            QFile::remove(temp);
        }
        // The change flags stay set, so a later flush writes everything again.
        return false;
    }
    // After the rename the old handle refers to a file that no longer has this name, so the store
    // must go on with the new one and its lock.
    m_file = std::move(next);
    m_fatChanged = false;
    m_dataChanged = false;
    return true;
}

// Leaves m_lastResult alone, so the reason for a failed flush can still be read after close.
void TBinDatabase::clear() {
    m_fat.clear();
    m_data.clear();
    m_fileName.clear();
    m_fatChanged = false;
    m_dataChanged = false;
    m_maxID = 0;
    m_mode = 0;
    m_file.close();
}

bool TBinDatabase::close() {
    const bool flushed = flush();
    clear();
    return flushed;
}

} // namespace clavora
