#pragma once
// Named data sections appended behind the program file's executable image (version text,
// program files for installation, system files, language packages, the HTML-to-PDF library).
//
// Section area, behind the image:
//   the beginning section "Section:BeginningMark" (length 0), then section 1..n.
// One section:
//   marker  name length + 2 bytes: delimiter byte, each name byte XOR the key byte, delimiter
//   length  4 bytes, signed 32-bit little-endian: number of data bytes that follow
//   data    the bytes, or their zlib stream (level 9); writer and reader agree on that by name
// The first section of a name in the area wins.
#include "foundation/ErrorUnit.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace clavora {

class TGrowingMem;

inline const QByteArray kBeginningSectionName = QByteArrayLiteral("Section:BeginningMark");
inline const QByteArray kSectionPgmVersion = QByteArrayLiteral("PgmVersion");     // uncompressed
inline const QByteArray kSectionPgmFiles = QByteArrayLiteral("PgmFiles");         // compressed
inline const QByteArray kSectionMiscSysFiles = QByteArrayLiteral("MiscSysFiles"); // compressed
inline const QByteArray kSectionLngFilesDE = QByteArrayLiteral("LngFiles:DE");    // compressed
inline const QByteArray kSectionLngFilesEN = QByteArrayLiteral("LngFiles:EN");    // compressed

// The area never holds more bytes than this; a longer rest of the file is cut.
constexpr int64_t kMaxSectionAreaSize = 0x3FFFFFFF;

// ---------------------------------------------------------------------------------------------
// Marker bytes. They only obfuscate. They belong to the program file, not to a data folder:
// the program must always find its own sections, so the pair is built in and no data-folder
// setting changes it. Reader and setup builder must use the same pair.

constexpr uint8_t kDefaultSectionDelimiter = 0xB7;
constexpr uint8_t kDefaultSectionKey = 0x6D;

struct TSectionMarkerKey {
    uint8_t Delimiter = kDefaultSectionDelimiter;
    uint8_t Key = kDefaultSectionKey;
};

TSectionMarkerKey sectionMarkerKey();
void setSectionMarkerKey(TSectionMarkerKey key);
void resetSectionMarkerKey();
// The pair as text: four hex digits, delimiter then key ("B76D").
QString sectionMarkerKeySetting();
// Applies such a text (a setup builder's choice); an empty text restores the defaults. False (nothing changed) for
// anything but four hex digits, and for a pair whose delimiter XOR key is a printable ASCII
// character: a name holding that character would carry the delimiter inside its marker, so
// the marker of "LngFiles" would be found inside that of "LngFiles:DE".
bool applySectionMarkerKeySetting(const QString& value);

// The marker of a name with the current key.
QByteArray sectionMarker(const QByteArray& name);

// ---------------------------------------------------------------------------------------------
// Where the beginning marker is searched

constexpr int64_t kDefaultSectionSearchStart = 307200;
// The main program's search start, set before any section is read.
constexpr int64_t kProgramSectionSearchStart = 11943936;

int64_t sectionSearchStart();
void setSectionSearchStart(int64_t offset);
void resetSectionSearchStart();

// End of the executable image of an ELF64 little-endian file: the largest end of the ELF
// header, the program and section header tables and the file data of every segment and
// section. -1 when the bytes are no such file or its tables do not lie within it.
int64_t ProgramImageEnd(const QByteArray& file);
// The offset from which the beginning marker is searched in file: the end of its image, but
// never later than the search start; the search start for a file without a readable image.
int64_t sectionAreaSearchOffset(const QByteArray& file);

// ---------------------------------------------------------------------------------------------
// Reading

// Why a section could not be read.
enum TSectionFault : int {
    sfNone = 0,
    sfNoArea,           // the program file has no section area or cannot be read
    sfNotFound,         // no marker of the name (or an empty name)
    sfTruncated,        // the length field or the data go beyond the area
    sfInvalidLength,    // negative length
    sfDecompressFailed, // not a zlib stream, or it expands to nothing
};

// Text of a fault for the result record's detail ('' for sfNone).
QString sectionFaultText(TSectionFault fault);

// Reads the first section of name from area: data := its bytes (decompressed when asked).
// A length of 0 gives true and empty data. On false data is empty and fault (when given)
// tells why.
bool readFileSection(const QByteArray& area, const QByteArray& name, bool decompress, QByteArray& data,
                     TSectionFault* fault = nullptr);

// The section area of one program file, read at most once.
class TFileSections {
public:
    enum TState : int { stNotLoaded = 0, stLoaded = 1, stLoadFailed = 2 }; // 2: also "loading"

    explicit TFileSections(const QString& fileName);

    // The instance of the process, made on first use for the running program file.
    static TFileSections& getInstance();
    // Replaces the instance by a fresh one for fileName ('' : the running program file).
    static void resetInstance(const QString& fileName = QString());

    // Loads the area once: rec gets FunctionName "TFileSections.loadSelf()"; nothing when
    // loaded; rNoFilename for an empty file name; rFileReadErr (with the file name) when the
    // file cannot be read, and then for every later call without touching the disk again.
    // Otherwise the area is the file from the beginning marker on (searched from
    // sectionAreaSearchOffset), empty without marker.
    void loadSelf(TResultRec& rec);
    // Loaded with a non-empty area (loading on the first call).
    bool ensureLoaded();
    // The marker of name occurs in the area; false for an empty name.
    bool hasSection(const QByteArray& name);
    // readFileSection on the area (loaded on demand).
    bool readSection(const QByteArray& name, bool decompress, QByteArray& data,
                     TSectionFault* fault = nullptr);
    // Reads the whole program file into body and cuts it before the beginning marker (the
    // bare program for the setup builder); fills the area when it was empty, empties it when
    // there is no marker. body is '' for an empty file name or a failed read.
    void readOwnFileAndSplit(QByteArray& body);

    const QString& FileName() const { return m_fileName; }
    int State() const { return m_state; }
    const QByteArray& Area() const { return m_area; }

private:
    // Reads the file; sets the state as loading does. Empty on failure.
    QByteArray readProgramFile();
    // Position of the beginning marker in file, -1 when none.
    static qsizetype findBeginning(const QByteArray& file);

    QString m_fileName;
    int m_state = stNotLoaded;
    QByteArray m_area;
};

// data := the section of the running program file (through TFileSections::getInstance).
// rec gets FunctionName "extractSection()" and stays rOk when the section was read; else
// rNoData with the section name as FileName and the reason as Detail.
void extractSection(TResultRec& rec, const QByteArray& name, bool decompress, QByteArray& data);

// ---------------------------------------------------------------------------------------------
// File-list sections ("PgmFiles", "MiscSysFiles", "LngFiles:DE", "LngFiles:EN"): a command
// string of records, for each file one with command 3 holding its path relative to the
// program folder (UTF-8, "System\Languages\Clavora.lng"), then one with command 4 holding
// its bytes. Records of other commands are ignored.

constexpr uint8_t kFileListNameCommand = 3;
constexpr uint8_t kFileListContentCommand = 4;

// content := the bytes of the entry name (compared without regard to case, '\' and '/'
// alike). True with empty content when the entry is not there (or is empty); false for no
// data or name and for a malformed list (a name without content or content without name).
bool findSectionFileEntry(const QByteArray& sectionData, const QString& name, QByteArray& content);
// A system file carried in a file-list section of the running program file: the entry is the
// path from "System" on when the path holds a "System" folder, else the path itself. '' when
// the section or the entry is missing.
QByteArray loadEmbeddedSystemFile(const QByteArray& sectionName, const QString& path);

// ---------------------------------------------------------------------------------------------
// Writing (the setup builder): beginning section and sections into a buffer, then the buffer
// behind a copy of the bare program.

// Appends marker, length and data (compressed first when compress is set and data is not
// empty; a stream that expands more than Decompress reaches is padded with zero bytes behind
// its end so that it reads back). False for an empty name, no buffer, data too long for a section, or a
// failed compression (debug message "Err #83", CR, "Section: " + name) or growth; nothing is appended then.
bool appendFileSection(const QByteArray& name, const QByteArray& data, bool compress, TGrowingMem* buffer);
// appendFileSection with the file's bytes; a read that does not give rOk shows the debug
// message "Warning: Empty file or read error", CR, the file name, and gives false.
bool appendFileSectionFromFile(const QByteArray& name, const QString& fileName, bool compress,
                               TGrowingMem* buffer);
// The beginning section: the marker of kBeginningSectionName with length 0.
bool appendBeginningSection(TGrowingMem* buffer);
// Appends the buffer's bytes to the end of an existing file: rNoFilename, rInvalidFilename,
// rFileNotFound, rCannotOpenFile, rInvalidLength (the sections or the grown file would be
// too long to be read back), rFileWriteErr (the file is cut back to its old length), rOk.
TStandardResult appendSectionsToFile(const QString& fileName, const TGrowingMem& sections);

} // namespace clavora
