/*
 * Stores named data blocks behind the image of a program file and reads them back. A block is a
 * marker built from its name and the marker key, a 4-byte little-endian length and the payload,
 * compressed or plain. Writers collect blocks in a memory buffer, which is then appended to the
 * file. The reader cuts the area from the beginning marker onward out of the file, keeps it in
 * memory and searches it by name. Both sides use the same global marker key, so blocks written
 * under one key are not found under another.
 */
#include "foundation/SelfLoadSectionsUnit.h"

#include "foundation/CacheUnit.h"
#include "foundation/CommandStrUnit.h"
#include "foundation/DebugUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ZCompressUnit.h"
#include "platform/GlobalResets.h"
#include "platform/SystemInfo.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <memory>

namespace clavora {

namespace {

// Read at each marker build, so a change takes effect at once for lookups in an area that is
// already loaded; that area is not located anew.
TSectionMarkerKey gMarkerKey;
int64_t gSearchStart = kDefaultSectionSearchStart;
std::unique_ptr<TFileSections> gInstance;

// Files of 2 GiB or more cannot be read back whole.
constexpr int64_t kMaxProgramFileSize = int64_t(0x7FFFFFFF);

// Going through uint8_t keeps bytes of 0x80 and above from being sign-extended where char is
// signed. Reading byte by byte also works at unaligned offsets.
uint16_t le16(const char* p) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return uint16_t(b[0] | b[1] << 8);
}

uint32_t le32(const char* p) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint64_t le64(const char* p) {
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

// Counterpart of le32 for the length field: 300 (0x12C) becomes 2C 01 00 00.
QByteArray le32Bytes(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
    return QByteArray(b, 4);
}

// A table of count entries of entrySize bytes at offset lies within size bytes; its end.
bool tableEnd(uint64_t offset, uint64_t count, uint64_t entrySize, uint64_t size, uint64_t& end) {
    // An empty table occupies nothing, so its offset is not checked and an end of 0 leaves the
    // caller's maximum unchanged.
    if (count == 0) {
        end = 0;
        return true;
    }
    // Dividing the remaining space avoids the overflow that offset + count * entrySize could hit
    // with huge counts. With size 1000, offset 900 and 64-byte entries, 100 / 64 = 1, so a count
    // of 2 is refused.
    if (offset > size || entrySize == 0 || count > (size - offset) / entrySize) return false;
    end = offset + count * entrySize;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Marker

TSectionMarkerKey sectionMarkerKey() {
    return gMarkerKey;
}
void setSectionMarkerKey(TSectionMarkerKey key) {
    gMarkerKey = key;
}
void resetSectionMarkerKey() {
    gMarkerKey = TSectionMarkerKey{};
}

// Four upper-case hex digits, delimiter first: delimiter 0x0A with key 0xC3 gives "0AC3", the form
// applySectionMarkerKeySetting() parses.
QString sectionMarkerKeySetting() {
    return QStringLiteral("%1%2")
        .arg(gMarkerKey.Delimiter, 2, 16, QLatin1Char('0'))
        .arg(gMarkerKey.Key, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// An empty or blank value restores the built-in key and counts as success. A refused value leaves
// the current key in place.
bool applySectionMarkerKeySetting(const QString& value) {
    const QString v = value.trimmed();
    if (v.isEmpty()) {
        resetSectionMarkerKey();
        return true;
    }
    if (v.size() != 4) return false;
    // toUInt alone would accept more than plain digits, for instance a leading plus sign, so each
    // character is checked first.
    for (QChar c : v) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f'))) return false;
    }
    bool ok = false;
    const uint value16 = v.toUInt(&ok, 16);
    if (!ok) return false;
    const TSectionMarkerKey key{uint8_t(value16 >> 8), uint8_t(value16 & 0xFF)};
    // The one name character that would be encoded as the delimiter itself and so end the marker
    // early. If it is printable ASCII the pair is refused: A1 with C0 gives 0x61, the letter a.
    // The pair 0A with C3 gives 0xC9 and is accepted.
    const uint8_t inName = key.Delimiter ^ key.Key;
    if (inName >= 0x20 && inName <= 0x7E) return false;
    gMarkerKey = key;
    return true;
}

// Delimiter, each name byte XORed with the key, delimiter. With delimiter 01 and key 80 the name
// "A" becomes 01 C1 01. The closing delimiter keeps a name from matching the start of a longer
// one.
QByteArray sectionMarker(const QByteArray& name) {
    QByteArray m;
    m.reserve(name.size() + 2);
    m.append(char(gMarkerKey.Delimiter));
    for (char c : name) m.append(char(uint8_t(c) ^ gMarkerKey.Key));
    m.append(char(gMarkerKey.Delimiter));
    return m;
}

// ---------------------------------------------------------------------------------------------
// Search start

int64_t sectionSearchStart() {
    return gSearchStart;
}
void setSectionSearchStart(int64_t offset) {
    gSearchStart = std::max<int64_t>(0, offset);
}
void resetSectionSearchStart() {
    gSearchStart = kDefaultSectionSearchStart;
}

// Finds the end of a 64-bit little-endian ELF image as the furthest end of its header, its two
// tables and the file ranges they describe. Returns -1 for another format or when a range leaves
// the file, so every read below must be bounds-checked first.
int64_t ProgramImageEnd(const QByteArray& file) {
    constexpr int kEhSize = 64, kPhSize = 56, kShSize = 64;
    constexpr uint32_t kShtNoBits = 8;
    constexpr uint16_t kPnXNum = 0xFFFF;
    const uint64_t size = static_cast<uint64_t>(file.size());
    const char* d = file.constData();
    if (size < kEhSize || d[0] != 0x7F || d[1] != 'E' || d[2] != 'L' || d[3] != 'F' ||
        d[4] != 2 /* 64-bit */ || d[5] != 1 /* little-endian */)
        return -1;
    const uint64_t phoff = le64(d + 32), shoff = le64(d + 40);
    const uint16_t ehsize = le16(d + 52), phentsize = le16(d + 54), shentsize = le16(d + 58);
    uint64_t phnum = le16(d + 56), shnum = le16(d + 60);
    if (ehsize < kEhSize || ehsize > size) return -1;
    uint64_t end = ehsize;

    // Section 0 carries the real counts when they do not fit into the header.
    if ((shnum == 0 || phnum == kPnXNum) && shoff != 0) {
        // Section header 0 must lie wholly inside the file before its fields are read. The
        // subtraction comes after the shoff test, so it cannot wrap.
        if (shentsize < kShSize || shoff > size || size - shoff < kShSize) return -1;
        // Only a count that the header could not hold is replaced: the section count comes from
        // section 0's size field, the program header count from its info field.
        if (shnum == 0) shnum = le64(d + shoff + 32);
        if (phnum == kPnXNum) phnum = le32(d + shoff + 44);
    }
    uint64_t tEnd = 0;
    if (phnum != 0 && phentsize < kPhSize) return -1;
    if (!tableEnd(phoff, phnum, phentsize, size, tEnd)) return -1;
    end = std::max(end, tEnd);
    if (shnum != 0 && shentsize < kShSize) return -1;
    if (!tableEnd(shoff, shnum, shentsize, size, tEnd)) return -1;
    end = std::max(end, tEnd);

    for (uint64_t i = 0; i < phnum; ++i) {
        // tableEnd() has already proved that all entries fit into the file, so this offset can
        // neither overflow nor leave the buffer.
        const char* ph = d + phoff + i * phentsize;
        const uint64_t off = le64(ph + 8), fileSize = le64(ph + 32);
        if (off > size || fileSize > size - off) return -1;
        end = std::max(end, off + fileSize);
    }
    for (uint64_t i = 0; i < shnum; ++i) {
        const char* sh = d + shoff + i * shentsize;
        // Such a section, typically .bss, may state a size far beyond the file. Counting it would
        // make a good image look broken or move the end too far.
        if (le32(sh + 4) == kShtNoBits) continue; // occupies no file space
        const uint64_t off = le64(sh + 24), secSize = le64(sh + 32);
        if (off > size || secSize > size - off) return -1;
        end = std::max(end, off + secSize);
    }
    return static_cast<int64_t>(end);
}

// The search starts at the image end or the configured start, whichever is lower; without a
// recognised image the configured start stands alone. With a start of 1000, an image ending at 600
// gives 600 and one ending at 5000 gives 1000.
int64_t sectionAreaSearchOffset(const QByteArray& file) {
    const int64_t imageEnd = ProgramImageEnd(file);
    return imageEnd >= 0 ? std::min(imageEnd, gSearchStart) : gSearchStart;
}

// ---------------------------------------------------------------------------------------------
// Reading

QString sectionFaultText(TSectionFault fault) {
    switch (fault) {
    case sfNone:
        return QString();
    case sfNoArea:
        return QStringLiteral("The program file has no section area");
    case sfNotFound:
        return QStringLiteral("Section not found");
    case sfTruncated:
        return QStringLiteral("Section truncated");
    case sfInvalidLength:
        return QStringLiteral("Invalid section length");
    case sfDecompressFailed:
        return QStringLiteral("Section data cannot be decompressed");
    }
    return QString();
}

bool readFileSection(const QByteArray& area, const QByteArray& name, bool decompress, QByteArray& data,
                     TSectionFault* fault) {
    // Every failure goes through the helper below, so data is empty whenever the result is false.
    // Success can also leave it empty, for a section of length 0.
    data.clear();
    auto fail = [&](TSectionFault f) {
        data.clear();
        if (fault) *fault = f;
        return false;
    };
    if (fault) *fault = sfNone;
    if (name.isEmpty()) return fail(sfNotFound);
    const QByteArray marker = sectionMarker(name);
    // The first match wins, so of two sections with the same name the earlier one is read.
    const qsizetype at = area.indexOf(marker);
    if (at < 0) return fail(sfNotFound);
    // For a 5-character name the marker takes 7 bytes, so the length stands at at + 7 and the
    // payload starts at at + 11.
    qsizetype p = at + marker.size();
    if (area.size() - p < 4) return fail(sfTruncated);
    const auto length = static_cast<int32_t>(le32(area.constData() + p));
    p += 4;
    // Must come before decompression: the writer stores empty data uncompressed with length 0, and
    // there is no stream to unpack.
    if (length == 0) return true;
    if (length < 0) return fail(sfInvalidLength);
    // Compared with the bytes that remain rather than by adding to p; mid() would otherwise
    // silently return a shortened payload.
    if (length > area.size() - p) return fail(sfTruncated);
    if (!decompress) {
        data = area.mid(p, length);
        return true;
    }
    // Empty output counts as a failure because truly empty data has length 0 and has returned
    // above.
    if (!Decompress(data, area.mid(p, length)) || data.isEmpty()) return fail(sfDecompressFailed);
    return true;
}

TFileSections::TFileSections(const QString& fileName) : m_fileName(fileName) {}

TFileSections& TFileSections::getInstance() {
    if (!gInstance) gInstance = std::make_unique<TFileSections>(platform::exePath());
    return *gInstance;
}

// Destroys the previous object, so references from an earlier getInstance() must not be used
// afterwards. The new one reads the file only when first asked.
void TFileSections::resetInstance(const QString& fileName) {
    gInstance = std::make_unique<TFileSections>(fileName.isEmpty() ? platform::exePath() : fileName);
}

qsizetype TFileSections::findBeginning(const QByteArray& file) {
    return file.indexOf(sectionMarker(kBeginningSectionName), sectionAreaSearchOffset(file));
}

// Reads the whole file afresh on each call and records the outcome in m_state. The state is set to
// failed in advance, and an empty file counts as a failed read.
QByteArray TFileSections::readProgramFile() {
    const int before = m_state;
    m_state = stLoadFailed;
    QByteArray file;
    ReadFileToString(file, m_fileName);
    if (file.isEmpty()) {
        // A read that fails after a good one keeps the area that was read.
        if (before == stLoaded) m_state = stLoaded;
        return QByteArray();
    }
    m_state = stLoaded;
    return file;
}

// Loads the area once; later calls return at once with the initialised record. A file without a
// beginning marker still counts as loaded, with an empty area and no error code.
void TFileSections::loadSelf(TResultRec& rec) {
    InitResultRec(rec);
    rec.FunctionName = QStringLiteral("TFileSections.loadSelf()");
    if (m_state == stLoaded) return;
    if (m_fileName.isEmpty()) {
        rec.Code = rNoFilename;
        return;
    }
    // A failed load is not repeated: the disk is not touched again.
    if (m_state != stLoadFailed) {
        const QByteArray file = readProgramFile();
        if (m_state == stLoaded) {
            const qsizetype at = findBeginning(file);
            m_area = at >= 0 ? file.mid(at, kMaxSectionAreaSize) : QByteArray();
            return;
        }
    }
    rec.Code = rFileReadErr;
    SetResultRecFileName(rec, m_fileName);
}

// True only when there is an area to search; a file that loaded without one gives false.
bool TFileSections::ensureLoaded() {
    if (m_state == stLoaded) return !m_area.isEmpty();
    if (m_state == stLoadFailed) return false;
    TResultRec rec;
    loadSelf(rec);
    return rec.Code <= rOk && !m_area.isEmpty();
}

bool TFileSections::hasSection(const QByteArray& name) {
    if (name.isEmpty() || !ensureLoaded()) return false;
    return m_area.contains(sectionMarker(name));
}

bool TFileSections::readSection(const QByteArray& name, bool decompress, QByteArray& data,
                                TSectionFault* fault) {
    data.clear();
    if (!ensureLoaded()) {
        if (fault) *fault = sfNoArea;
        return false;
    }
    return readFileSection(m_area, name, decompress, data, fault);
}

// Gives the program without its section area, read anew even after an earlier failure. Without a
// beginning marker body is the whole file and the area is emptied; on a failed read body is empty
// and the area stays as it was.
void TFileSections::readOwnFileAndSplit(QByteArray& body) {
    body.clear();
    if (m_fileName.isEmpty()) return;
    body = readProgramFile();
    if (body.isEmpty()) return;
    const qsizetype at = findBeginning(body);
    if (at < 0) {
        m_area.clear();
        return;
    }
    // An area that is already held is kept, even if the file on disk has changed since it was
    // read.
    if (m_area.isEmpty()) m_area = body.mid(at, kMaxSectionAreaSize);
    body.truncate(at);
}

// The specific fault goes into rec.Detail only; rec.Code is rNoData for each of them.
void extractSection(TResultRec& rec, const QByteArray& name, bool decompress, QByteArray& data) {
    data.clear();
    InitResultRec(rec);
    rec.FunctionName = QStringLiteral("extractSection()");
    TSectionFault fault = sfNone;
    if (TFileSections::getInstance().readSection(name, decompress, data, &fault)) return;
    rec.Code = rNoData;
    rec.Detail = sectionFaultText(fault);
    SetResultRecFileName(rec, QString::fromLatin1(name));
}

// ---------------------------------------------------------------------------------------------
// File-list sections

namespace {

QString normalisedEntryName(const QString& name) {
    QString n = name;
    n.replace(u'\\', u'/');
    return n;
}

} // namespace

// Walks the records as pairs of a name followed by its content. False means empty arguments or a
// broken pairing; true with empty content can also mean that no entry matched. The first match
// ends the walk, so records behind it are not checked.
bool findSectionFileEntry(const QByteArray& sectionData, const QString& name, QByteArray& content) {
    content.clear();
    if (sectionData.isEmpty() || name.isEmpty()) return false;
    const QString wanted = normalisedEntryName(name);
    TCommandStr str;
    str.loadFrom(sectionData);
    TCommandRec rec;
    bool namePending = false;
    QString pending;
    while (str.readNext(rec) == crRecordRead) {
        if (rec.Command == kFileListNameCommand) {
            if (namePending) return false;
            pending = normalisedEntryName(QString::fromUtf8(commandRecDataToString(rec)));
            namePending = true;
        } else if (rec.Command == kFileListContentCommand) {
            if (!namePending) return false;
            if (pending.compare(wanted, Qt::CaseInsensitive) == 0) {
                content = commandRecDataToString(rec);
                return true;
            }
            namePending = false;
        } else {
            // Any other command drops the waiting name, so a content record after it no longer has
            // an owner and ends the walk with false.
            namePending = false;
        }
    }
    return true;
}

QByteArray loadEmbeddedSystemFile(const QByteArray& sectionName, const QString& path) {
    QString entry = normalisedEntryName(path);
    const qsizetype at = entry.indexOf(QStringLiteral("/System/"));
    // Keeps the path from the first "System/" on: "C:\App\System\a.txt" becomes "System/a.txt".
    // This search is case-sensitive, while the entry comparison afterwards is not.
    if (at >= 0) entry = entry.mid(at + 1);
    TResultRec rec;
    QByteArray data;
    extractSection(rec, sectionName, true, data);
    QByteArray content;
    if (!rec.ok() || !findSectionFileEntry(data, entry, content)) return QByteArray();
    return content;
}

// ---------------------------------------------------------------------------------------------
// Writing

bool appendFileSection(const QByteArray& name, const QByteArray& data, bool compress, TGrowingMem* buffer) {
    if (name.isEmpty() || !buffer) return false;
    QByteArray packed;
    const QByteArray* payload = &data;
    // Empty data skips the compressor and is stored with length 0, which the reader takes as an
    // empty section.
    if (compress && !data.isEmpty()) {
        if (!Compress(packed, data)) {
            DebugMessage(QStringLiteral("Err #83\rSection: ") + QString::fromLatin1(name));
            return false;
        }
        // The reader knows no size: it reaches kDecompressReach times the stored length. A
        // stream that expands further gets zero bytes behind its end, which zlib ignores.
        const int64_t minStored = (data.size() + kDecompressReach - 1) / kDecompressReach;
        if (packed.size() < minStored) packed.append(QByteArray(minStored - packed.size(), '\0'));
        payload = &packed;
    }
    // A section longer than the area could never be read back.
    if (payload->size() > kMaxSectionAreaSize) return false;
    return buffer->appendThree(sectionMarker(name), le32Bytes(static_cast<int32_t>(payload->size())),
                               *payload);
}

bool appendFileSectionFromFile(const QByteArray& name, const QString& fileName, bool compress,
                               TGrowingMem* buffer) {
    QByteArray data;
    if (ReadFileToStringMax(fileName, data, 0) != rOk) {
        DebugMessage(QStringLiteral("Warning: Empty file or read error\r") + fileName);
        return false;
    }
    return appendFileSection(name, data, compress, buffer);
}

// Must be the first section in the buffer, because the reader's area starts at this marker and
// anything before it is left out.
bool appendBeginningSection(TGrowingMem* buffer) {
    return appendFileSection(kBeginningSectionName, QByteArray(), false, buffer);
}

// Adds to the end without removing an area already there. Since lookup takes the first match, an
// older section of the same name and key would hide the new one; readOwnFileAndSplit() gives the
// body without the old area.
TStandardResult appendSectionsToFile(const QString& fileName, const TGrowingMem& sections) {
    if (fileName.isEmpty()) return rNoFilename;
    if (!IsValidFilePath(fileName)) return rInvalidFilename;
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile()) return rFileNotFound;
    const int64_t oldSize = info.size();
    const int64_t count = sections.usedLength();
    if (count > kMaxSectionAreaSize || oldSize + count > kMaxProgramFileSize) return rInvalidLength;
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return rCannotOpenFile;
    // Checked after opening, so an empty buffer still reports a file that cannot be opened for
    // writing.
    if (count == 0) return rOk;
    // QFile buffers writes, so a full disk may show up only in flush(). Either failure cuts the
    // file back to its former size, leaving no half-written section behind.
    if (f.write(sections.dataPtr(), count) != count || !f.flush()) {
        f.resize(oldSize);
        return rFileWriteErr;
    }
    return rOk;
}

namespace {
// The built-in marker key and search start, the program file read anew.
const platform::GlobalResetRegistrar g_reset("foundation.SelfLoadSectionsUnit", [] {
    resetSectionMarkerKey();
    resetSectionSearchStart();
    TFileSections::resetInstance();
});
} // namespace

} // namespace clavora
