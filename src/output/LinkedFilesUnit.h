#pragma once
// The files linked to a record (contracts, scans, photos of damage): the documents stay on
// disk, the database keeps a catalogue of them in five classes, linked both ways:
//
//   50 group   "d" its text (a date or a heading)            <-> the owning record
//   51 entry   "n" its name, "holg" a key to find it again   <-> its group, its file link
//   52 folder  "path" ("*DataPath*..." inside the data folder) <-> its files
//   53 file    "fnp" plain name, "fdt" time, "fsz" size, "origFn" path before copying
//   54 link    one use of a file by one entry                 <-> its file, its entry
//
// A stored file name is a plain name: no separator, not "." or "..", so that a name from the
// database never leads out of its folder. A file is opened only through the desktop's opener
// on the user's request, after a confirmation for program files. A file is deleted from disk
// only after the user saw its full path and agreed, never through a symbolic link, and only
// inside the folder its record names.
#include "database/MiniDBUnit.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace clavora {

class TTable;

constexpr int kFileGroupClass = 50;
constexpr int kFileEntryClass = 51;
constexpr int kFileFolderClass = 52;
constexpr int kFileClass = 53;
constexpr int kFileLinkClass = 54;

struct TLinkedFileDesc {
    QString folder;   // absolute, without trailing '/'
    QString fileName; // plain
    qint64 size = 0;
    QDateTime time; // local
};

// A plain name: not empty, no '/' or '\', no NUL, not "." or "..".
bool isPlainFileName(const QString& name);
// The description of an existing regular file; nullopt when it is none or its name is not plain.
std::optional<TLinkedFileDesc> describeFile(const QString& path);

// ----- the catalogue (paths and names compared without regard to case) -----
int64_t findFolderItem(TMiniDB& db, const QString& path);
int64_t findOrCreateFolderItem(TMiniDB& db, const QString& path);
bool isFolderInDataPath(TMiniDB& db, int64_t folderItem);
int64_t findFileItem(TMiniDB& db, const TLinkedFileDesc& desc);
int64_t findOrCreateFileItem(TMiniDB& db, const TLinkedFileDesc& desc);
int64_t getFileFolderItem(TMiniDB& db, int64_t fileItem);
int64_t getFileOfLink(TMiniDB& db, int64_t linkItem);
// The folder (expanded) and plain name of a file record; '' when either is missing or the
// stored name is not plain.
QString getFilePath(TMiniDB& db, int64_t fileItem);
QString getLinkedFilePath(TMiniDB& db, int64_t record);
void moveFileItem(TMiniDB& db, int64_t fileItem, const QString& newFolder, const QString& newName);
int64_t newFileLink(TMiniDB& db, int64_t fileItem);
int64_t findGroup(TMiniDB& db, int64_t record, const QString& text);
int64_t newGroup(TMiniDB& db, int64_t record, const QString& text);
int64_t newEntry(TMiniDB& db, int64_t group, const QString& name, const QString& holg);
int64_t findEntryByHolg(TMiniDB& db, int64_t record, const QString& holg);
int64_t addEntry(TMiniDB& db, int64_t record, const QString& groupText, const QString& name);
int64_t addEntryWithHolg(TMiniDB& db, int64_t record, const QString& groupText, const QString& holg, const QString& name);

// Attaches a file under the database's access lock and the record's reservation, saved at
// once; the new file link, or 0 when refused (shown) or the file is not usable.
int64_t addLinkedFile(TMiniDB& db, int64_t record, const TLinkedFileDesc& desc, const QString& groupText,
                      const QString& entryName, bool replaceLink);
int64_t addLinkedFileWithHolg(TMiniDB& db, int64_t record, const TLinkedFileDesc& desc, const QString& groupText,
                              const QString& holg, const QString& entryName);

// The folder as shown: "intern Clavora <rest>" inside the data folder's documents, else as stored.
QString folderDisplayText(const QString& storedPath);
// A name in targetFolder that neither exists there nor (when it differs from the file's own
// name) in oldFolder: the own name, else "<base> [<n>]<.ext>" with n = 100 + random(0..99),
// growing by 100 per try. '' when none was found.
QString freeTargetName(const QString& targetFolder, const QString& oldFolder, const QString& fileName,
                       const std::function<int()>& random0to99 = {});
// Copies through a temporary file in the target's folder and puts it in place only when the
// target does not exist; false (and nothing at the target) otherwise.
bool copyFileNoReplace(const QString& from, const QString& to, QString* error = nullptr);
// Deletes folder/fileName when it is a regular file (not a link) directly in the folder.
bool deleteFileInFolder(const QString& folder, const QString& fileName);

// ----- the window's logic -----
struct TLinkedFileRow {
    int64_t link = 0;
    int64_t entry = 0;
    int64_t file = 0;
    QString date;
    QString name;
    QString fileName;
    QString folderText;
    QString fullPath;
    bool inDataPath = false;
};

struct TLinkedFilesMenuState {
    bool openFolder = false;
    bool copyToDataFolder = false;
    bool deleteEntry = false;
};

// What the window does, without widgets: messages go through the presenter, files through the
// desktop's opener (set by the shell; tests record).
class TLinkedFilesModel {
public:
    using TOpener = std::function<bool(const QString& path, bool folder)>;

    TLinkedFilesModel(TMiniDB& db, int64_t record);

    void refresh();
    // Grid rows: row 0 is the header; rows 1.. are rows()[r - 1].
    const std::vector<TLinkedFileRow>& rows() const { return m_rows; }
    const TLinkedFileRow* rowAt(int gridRow) const;
    // The table the grid shows (header "Datum", name, file, "Pfad").
    void fillTable(TTable& table) const;
    // The grid row of the entry with that holg; -1 when none.
    int rowOfHolg(const QString& holg) const;

    TLinkedFilesMenuState menuState(int gridRow) const;
    // Double click: opens an existing file (program files only after a Yes), else says it is missing.
    bool openFile(int gridRow);
    bool openFolder(int gridRow);
    // Both change the record's files: they need the editing right of its class (for a key, of
    // one of its cabinets). Copying is refused in a sandbox and in time travel (the original may
    // be deleted at its real place); deleting an entry in a sandbox never deletes the file.
    bool copyToDataFolder(int gridRow);
    bool deleteEntry(int gridRow);
    // Whether the logged-in user may change the record's files (true: refused, shown unless silent).
    bool editDenied(bool silent) const;

    void setOpener(TOpener opener) { m_opener = std::move(opener); }
    void setRandom(std::function<int()> random) { m_random = std::move(random); }
    // Whether the database may be written (true: allowed; a refusal is shown by the check); by
    // default the sandbox and time travel refuse.
    void setWritableCheck(std::function<bool()> check) { m_writable = std::move(check); }

private:
    bool open(const QString& path, bool folder);
    void showInUse(const QString& path);

    TMiniDB& m_db;
    int64_t m_record;
    std::vector<TLinkedFileRow> m_rows;
    TOpener m_opener;
    std::function<int()> m_random;
    std::function<bool()> m_writable;
};

} // namespace clavora
