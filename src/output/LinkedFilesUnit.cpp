/*
 * Keeps a catalogue of documents in the item database and carries out the actions of the window
 * that lists them. Attaching goes through attach(), which holds the write guard while it finds or
 * creates the file and folder items, makes a new link and hangs it under an entry in a group of
 * the record. TLinkedFilesModel::refresh() walks the same chain from the record down to build its
 * rows. The window actions address those rows by grid number, so refresh() has to run first and
 * again after a change. Disk helpers copy without overwriting and delete within one folder.
 */
#include "output/LinkedFilesUnit.h"
#include "shell/BasicsWinUnit.h"

#include "cards/CardWriteUnit.h"
#include "database/ItemListUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/TableUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace clavora {

namespace {

QString tr(const char* german) { return TranslateText(QString::fromUtf8(german), kLangGerman).Text; }
QString trEn(const char* english) { return TranslateText(QString::fromUtf8(english), kLangEnglish).Text; }
// The phrase as the language file has it, else the German source text.
QString phrase(const QString& looked, const char* fallback) { return looked.isEmpty() ? tr(fallback) : looked; }

// The loop stops at one character, so the root "/" does not shrink to an empty path, which other
// functions here take as "no folder". "/data/scans/" becomes "/data/scans".
QString stripTrailing(QString path) {
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\'))) path.chop(1);
    return path;
}

// Both the search for a folder and the creation of one go through this form, so the two spellings
// match when they are compared.
QString storedFolderPath(const QString& folder) { return ToDataPathPlaceholder(stripTrailing(folder)); }

// The reverse of storedFolderPath(). Backslashes become '/' because a stored path may use either
// separator, while getFilePath() joins with '/'.
QString expandFolder(const QString& stored) {
    QString p = HasDataPathPlaceholder(stored) ? ExpandDataPathPlaceholder(stored, PgmSet().DataPath) : stored;
    p.replace(u'\\', u'/');
    return stripTrailing(p);
}

bool sameText(const QString& a, const QString& b) { return a.toUpper() == b.toUpper(); }

// An item that was deleted but is still found gets back into use by dropping its "v" field, so its
// existing links are reused instead of a second item being made.
void undelete(TMiniDB& db, int64_t id) {
    if (!db.isItemActive(id)) db.deleteItemField(id, "v");
}

void link(TMiniDB& db, int64_t a, int64_t b) { db.linkItems(a, b, db.getItemClass(a), db.getItemClass(b)); }

// Copies the linked ids into a vector of its own, so callers can loop over them without keeping
// the TItemList.
std::vector<int64_t> links(TMiniDB& db, int64_t id, int kind) {
    TItemList list;
    db.getItemLinks(id, kind, list);
    std::vector<int64_t> out;
    for (int32_t i = 0; i < list.count(); ++i) out.push_back(list.get(i));
    return out;
}

// The shared path of both addLinkedFile functions, which differ in makeEntry: it receives the
// final group text and returns the entry to hang the link on. It runs inside the write guard, so
// looking up a group and creating it belong to the same write.
int64_t attach(TMiniDB& db, int64_t record, const TLinkedFileDesc& desc, const QString& groupText,
               const std::function<int64_t(const QString& group)>& makeEntry, bool replaceLink) {
    // Unusable input is refused before the guard is taken, so nothing is locked for it.
    if (record <= 0 || !isPlainFileName(desc.fileName) || desc.folder.isEmpty()) return 0;
    TCardWrite w(db);
    // The guard is tested before the record is reserved; when either is refused, no item has been
    // touched yet.
    if (!w || !w.reserve({record})) return 0;
    const int64_t file = findOrCreateFileItem(db, desc);
    if (file <= 0) return 0;
    // The file item is shared by its uses, but a fresh link is made per call. Attaching the same
    // file twice therefore gives one file item with two links, which is what deleteEntry() counts
    // on when it looks for other uses.
    const int64_t fileLink = newFileLink(db, file);
    // Without a heading the file's own date names the group: a file last modified on 5 March 2024
    // goes into group "2024-03-05", whatever day it is attached.
    const QString group = groupText.isEmpty() ? desc.time.date().toString(QStringLiteral("yyyy-MM-dd")) : groupText;
    const int64_t entry = makeEntry(group);
    if (entry <= 0 || fileLink <= 0) return 0;
    link(db, entry, fileLink);
    // With replaceLink the record also points straight at this link, in place of its former one.
    // getLinkedFilePath() reads that direct link; without the flag the file is reachable through
    // group and entry alone.
    if (replaceLink && !db.replaceSingleLink(record, fileLink, db.getItemClass(record), kFileLinkClass)) return 0;
    db.releaseCurrentItem();
    // The link id is handed out only after a successful commit, so a caller never gets the id of
    // an unsaved link.
    return w.commit() ? fileLink : 0;
}

} // namespace

// Names from the database are joined to a folder path, so a separator or ".." would lead out of
// that folder. The backslash is refused too, although it is an ordinary character in Unix names.
bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

// A relative path is refused because its meaning depends on the current directory, while the
// catalogue needs a lasting place. isFile() follows symbolic links, so a link to a regular file is
// described under the link's own name and folder.
std::optional<TLinkedFileDesc> describeFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile() || !isPlainFileName(info.fileName())) return std::nullopt;
    TLinkedFileDesc d;
    d.folder = stripTrailing(info.absolutePath());
    d.fileName = info.fileName();
    d.size = info.size();
    d.time = info.lastModified();
    return d;
}

// Goes through the folder items one by one and does not check whether they are active. A deleted
// folder can thus be returned, which findOrCreateFolderItem() relies on to revive it.
int64_t findFolderItem(TMiniDB& db, const QString& path) {
    const QString wanted = storedFolderPath(path);
    TItemList list;
    db.fillItemsOfClass(kFileFolderClass, list);
    for (int32_t i = 0; i < list.count(); ++i)
        if (sameText(db.getItemFieldW(list.get(i), "path"), wanted)) return list.get(i);
    return 0;
}

// Takes no write guard itself, like the other functions that create or move items; the caller must
// hold a TCardWrite, as attach() and copyToDataFolder() do.
int64_t findOrCreateFolderItem(TMiniDB& db, const QString& path) {
    if (path.isEmpty()) return 0;
    if (const int64_t found = findFolderItem(db, path)) {
        undelete(db, found);
        return found;
    }
    const int64_t id = db.newItem(kFileFolderClass);
    db.setItemFieldW(id, "path", storedFolderPath(path));
    return id;
}

bool isFolderInDataPath(TMiniDB& db, int64_t folderItem) {
    return folderItem > 0 && db.getItemFieldW(folderItem, "path").toUpper().startsWith(QLatin1String("*DATAPATH*"));
}

// Searches only the files linked to the matching folder, so equal names in different folders stay
// separate items. Size and time in desc play no part in the match.
int64_t findFileItem(TMiniDB& db, const TLinkedFileDesc& desc) {
    const int64_t folder = findFolderItem(db, desc.folder);
    if (folder <= 0) return 0;
    for (int64_t f : links(db, folder, kFileClass))
        if (sameText(db.getItemFieldW(f, "fnp"), desc.fileName)) return f;
    return 0;
}

int64_t findOrCreateFileItem(TMiniDB& db, const TLinkedFileDesc& desc) {
    if (desc.folder.isEmpty() || !isPlainFileName(desc.fileName)) return 0;
    // A found item keeps its stored "fdt" and "fsz"; the values in desc are written only for a new
    // item.
    if (const int64_t found = findFileItem(db, desc)) {
        undelete(db, found);
        return found;
    }
    const int64_t folder = findOrCreateFolderItem(db, desc.folder);
    const int64_t id = db.newItem(kFileClass);
    db.setItemFieldW(id, "fnp", desc.fileName);
    // The date stands in the first ten characters, which refresh() cuts out for display.
    if (desc.time.isValid()) db.setItemFieldW(id, "fdt", desc.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (desc.size > 0) db.setItemFieldW(id, "fsz", QString::number(desc.size));
    link(db, id, folder);
    return id;
}

int64_t getFileFolderItem(TMiniDB& db, int64_t fileItem) { return db.getFirstLinkedItem(fileItem, kFileFolderClass); }

int64_t getFileOfLink(TMiniDB& db, int64_t linkItem) { return db.getFirstLinkedItem(linkItem, kFileClass); }

QString getFilePath(TMiniDB& db, int64_t fileItem) {
    if (fileItem <= 0) return QString();
    const int64_t folder = getFileFolderItem(db, fileItem);
    const QString path = folder > 0 ? expandFolder(db.getItemFieldW(folder, "path")) : QString();
    const QString name = db.getItemFieldW(fileItem, "fnp");
    if (path.isEmpty() || !isPlainFileName(name)) return QString();
    return path + u'/' + name;
}

QString getLinkedFilePath(TMiniDB& db, int64_t record) {
    const int64_t fileLink = db.getFirstLinkedItem(record, kFileLinkClass);
    return fileLink > 0 ? getFilePath(db, getFileOfLink(db, fileLink)) : QString();
}

void moveFileItem(TMiniDB& db, int64_t fileItem, const QString& newFolder, const QString& newName) {
    if (!newFolder.isEmpty()) {
        const int64_t old = getFileFolderItem(db, fileItem);
        // The target is looked up before the old link is cut, so a move within the same folder is
        // noticed and leaves the links alone.
        const int64_t target = findOrCreateFolderItem(db, newFolder);
        if (target != old) {
            if (old > 0) db.unlinkItems(fileItem, old, kFileClass, kFileFolderClass);
            link(db, fileItem, target);
            // Checked after the unlinking, since the moved file's own link would otherwise still
            // count and keep an empty folder in the catalogue.
            if (old > 0 && !db.hasAnyLinks(old)) db.deleteItem(old);
        }
    }
    // An empty or unusable new name leaves the stored name as it is, so a caller can change the
    // folder alone.
    if (isPlainFileName(newName)) db.setItemFieldW(fileItem, "fnp", newName);
}

int64_t newFileLink(TMiniDB& db, int64_t fileItem) {
    if (fileItem <= 0) return 0;
    const int64_t id = db.newItem(kFileLinkClass);
    link(db, id, fileItem);
    return id;
}

// Unlike paths, group texts are compared exactly, case included, and deleted groups are passed
// over. addEntry() then makes a new group instead of reviving the old one.
int64_t findGroup(TMiniDB& db, int64_t record, const QString& text) {
    for (int64_t g : links(db, record, kFileGroupClass))
        if (db.isItemActive(g) && db.getItemFieldW(g, "d") == text) return g;
    return 0;
}

int64_t newGroup(TMiniDB& db, int64_t record, const QString& text) {
    const int64_t id = db.newItem(kFileGroupClass);
    db.setItemFieldW(id, "d", text);
    link(db, id, record);
    return id;
}

int64_t newEntry(TMiniDB& db, int64_t group, const QString& name, const QString& holg) {
    const int64_t id = db.newItem(kFileEntryClass);
    db.setItemFieldW(id, "n", name);
    if (!holg.isEmpty()) db.setItemFieldW(id, "holg", holg);
    link(db, id, group);
    return id;
}

// An empty key finds nothing; otherwise it would match entries that were stored without a "holg".
int64_t findEntryByHolg(TMiniDB& db, int64_t record, const QString& holg) {
    if (holg.isEmpty()) return 0;
    for (int64_t g : links(db, record, kFileGroupClass))
        for (int64_t e : links(db, g, kFileEntryClass))
            if (db.isItemActive(e) && db.getItemFieldW(e, "holg") == holg) return e;
    return 0;
}

int64_t addEntry(TMiniDB& db, int64_t record, const QString& groupText, const QString& name) {
    int64_t group = findGroup(db, record, groupText);
    if (group <= 0) group = newGroup(db, record, groupText);
    return newEntry(db, group, name, QString());
}

// The key is searched in all groups of the record first. When it is found, groupText and name are
// ignored: the entry stays in its group under its old name and gets one more link.
int64_t addEntryWithHolg(TMiniDB& db, int64_t record, const QString& groupText, const QString& holg, const QString& name) {
    if (const int64_t found = findEntryByHolg(db, record, holg)) return found;
    int64_t group = findGroup(db, record, groupText);
    if (group <= 0) group = newGroup(db, record, groupText);
    return newEntry(db, group, name, holg);
}

int64_t addLinkedFile(TMiniDB& db, int64_t record, const TLinkedFileDesc& desc, const QString& groupText,
                      const QString& entryName, bool replaceLink) {
    return attach(
        db, record, desc, groupText, [&](const QString& group) { return addEntry(db, record, group, entryName); }, replaceLink);
}

int64_t addLinkedFileWithHolg(TMiniDB& db, int64_t record, const TLinkedFileDesc& desc, const QString& groupText,
                              const QString& holg, const QString& entryName) {
    // An empty key could never be found again, so repeated calls would pile up entries instead of
    // sharing one.
    if (groupText.isEmpty() || holg.isEmpty()) return 0;
    return attach(
        db, record, desc, groupText,
        [&](const QString& group) { return addEntryWithHolg(db, record, group, holg, entryName); }, false);
}

QString folderDisplayText(const QString& storedPath) {
    static const QString kPrefix = QStringLiteral("*DATAPATH*");
    if (!storedPath.toUpper().startsWith(kPrefix)) return storedPath;
    QString rest = storedPath.mid(kPrefix.size());
    if (rest.startsWith(u'/') || rest.startsWith(u'\\')) rest.remove(0, 1);
    if (rest.toUpper().startsWith(QLatin1String("DOCUMENTS/")) || rest.toUpper().startsWith(QLatin1String("DOCUMENTS\\")))
        rest.remove(0, 10);
    while (rest.endsWith(u'\\') || rest.endsWith(u'/')) rest.chop(1);
    return QStringLiteral("intern Clavora ") + rest;
}

QString freeTargetName(const QString& targetFolder, const QString& oldFolder, const QString& fileName,
                       const std::function<int()>& random0to99) {
    if (!isPlainFileName(fileName)) return QString();
    const QDir target(targetFolder);
    if (!QFileInfo::exists(target.filePath(fileName))) return fileName;
    const QFileInfo info(fileName);
    // Only the last extension counts: "plan.tar.gz" splits into "plan.tar" and ".gz", and the
    // number goes between them.
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString base = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size());
    // With "scan.pdf" taken and a random value of 42 the first candidate is "scan [142].pdf", the
    // next "scan [242].pdf". Steps of 100 keep the last two digits; after 1000 tries the search
    // gives up with an empty name.
    int number = 100 + (random0to99 ? random0to99() : static_cast<int>(QRandomGenerator::global()->bounded(100)));
    for (int tries = 0; tries < 1000; ++tries, number += 100) {
        const QString candidate = QStringLiteral("%1 [%2]%3").arg(base).arg(number).arg(suffix);
        if (QFileInfo::exists(target.filePath(candidate))) continue;
        // A numbered name is also kept clear of the old folder, so that the copy does not share
        // its name with some other file there.
        if (!oldFolder.isEmpty() && QFileInfo::exists(QDir(oldFolder).filePath(candidate))) continue;
        return candidate;
    }
    return QString();
}

bool copyFileNoReplace(const QString& from, const QString& to, QString* error) {
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("The file cannot be read: %1").arg(from));
    // The temporary file sits in the target's own folder because a hard link cannot cross file
    // systems.
    QTemporaryFile temp(QFileInfo(to).absolutePath() + QStringLiteral("/.copy-XXXXXX"));
    if (!temp.open()) return fail(QStringLiteral("The folder cannot be written: %1").arg(QFileInfo(to).absolutePath()));
    while (!in.atEnd()) {
        // Reads at most 1 MiB (1 << 20 bytes) at a time, so large files are not held in memory
        // whole.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFile::NoError) return fail(QStringLiteral("The file cannot be read: %1").arg(from));
        if (temp.write(chunk) != chunk.size()) return fail(QStringLiteral("The file cannot be written: %1").arg(to));
    }
    // flush() hands Qt's buffer to the system and fsync() forces it to disk. Both come before the
    // link, so the final name does not appear until the content has been written.
    if (!temp.flush() || ::fsync(temp.handle()) != 0) return fail(QStringLiteral("The file cannot be written: %1").arg(to));
    // A hard link puts the copy in place only when the name is free, in one step.
    if (::link(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
        return fail(errno == EEXIST ? QStringLiteral("The file exists already: %1").arg(to)
                                    : QStringLiteral("The file cannot be written: %1").arg(to));
    return true; // the temporary name goes with temp
}

bool deleteFileInFolder(const QString& folder, const QString& fileName) {
    if (!isPlainFileName(fileName) || folder.isEmpty()) return false;
    const QString path = QDir(folder).filePath(fileName);
    struct stat st {};
    // lstat() looks at the name itself and not at what it points to, so a symbolic link fails the
    // regular-file test and is left alone.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The folder may itself be reached through symbolic links, so both sides are resolved before
    // they are compared. A folder that cannot be resolved gives an empty path and refuses the
    // deletion.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty() || QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath() != canonicalFolder)
        return false;
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

// ---------------------------------------------------------------------------------------------
// The window's logic

TLinkedFilesModel::TLinkedFilesModel(TMiniDB& db, int64_t record)
    : m_db(db), m_record(record), m_writable(outputNotInSandbox) {}

// Makes one row per active link, not per entry: an entry with two links fills two rows, one
// without links does not show. Clearing m_rows invalidates pointers from rowAt().
void TLinkedFilesModel::refresh() {
    m_rows.clear();
    for (int64_t g : links(m_db, m_record, kFileGroupClass)) {
        if (!m_db.isItemActive(g)) continue;
        for (int64_t e : links(m_db, g, kFileEntryClass)) {
            if (!m_db.isItemActive(e)) continue;
            for (int64_t l : links(m_db, e, kFileLinkClass)) {
                if (!m_db.isItemActive(l)) continue;
                TLinkedFileRow row;
                row.link = l;
                row.entry = e;
                row.file = getFileOfLink(m_db, l);
                row.date = IsoDateToDisplayDate(m_db.getItemFieldW(row.file, "fdt").left(10));
                row.name = m_db.getItemFieldW(e, "n");
                // An entry without a name shows the database's own name for the link item.
                if (row.name.isEmpty()) row.name = QString::fromUtf8(m_db.getItemName(l));
                row.fileName = m_db.getItemFieldW(row.file, "fnp");
                const int64_t folder = getFileFolderItem(m_db, row.file);
                row.folderText = folderDisplayText(m_db.getItemFieldW(folder, "path"));
                row.fullPath = getFilePath(m_db, row.file);
                row.inDataPath = isFolderInDataPath(m_db, folder);
                m_rows.push_back(row);
            }
        }
    }
}

// Grid row 1 is m_rows[0]; the header row 0, negative numbers and rows past the end give null. The
// pointer holds until the next refresh().
const TLinkedFileRow* TLinkedFilesModel::rowAt(int gridRow) const {
    if (gridRow < 1 || gridRow > static_cast<int>(m_rows.size())) return nullptr;
    return &m_rows[static_cast<size_t>(gridRow - 1)];
}

// Expects an empty table: the header must become row 0 and the records follow in m_rows order, or
// the grid rows no longer agree with rowAt().
void TLinkedFilesModel::fillTable(TTable& table) const {
    TTableRow* head = table.addRow();
    head->rowKind = rkHeader;
    head->setCellText(0, tr("Datum").toUtf8());
    head->setCellText(1, phrase(GetLngTextCr(199), "Bezeichnung").toUtf8());
    head->setCellText(2, phrase(GetLngTextCr(200), "Datei").toUtf8());
    head->setCellText(3, tr("Pfad").toUtf8());
    for (const TLinkedFileRow& r : m_rows) {
        TTableRow* row = table.addRow();
        row->setCellText(0, r.date.toUtf8());
        row->setCellText(1, r.name.toUtf8());
        row->setCellText(2, r.fileName.toUtf8());
        row->setCellText(3, r.folderText.toUtf8());
    }
}

// When several rows share the entry, the first one is returned.
int TLinkedFilesModel::rowOfHolg(const QString& holg) const {
    if (holg.isEmpty()) return -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_db.getItemFieldW(m_rows[i].entry, "holg") == holg) return static_cast<int>(i) + 1;
    return -1;
}

// The copy entry follows the editing right and the file's place but not m_writable, so
// copyToDataFolder() may still refuse after the click.
TLinkedFilesMenuState TLinkedFilesModel::menuState(int gridRow) const {
    TLinkedFilesMenuState s;
    const TLinkedFileRow* r = rowAt(gridRow);
    if (!r || r->file <= 0) return s;
    s.openFolder = true;
    // Asked only of a database that may be written: else the check would show its state text.
    const bool mayEdit = m_db.isLoaded() && m_db.loadState() == lsNormal && !editDenied(true);
    s.deleteEntry = mayEdit;
    s.copyToDataFolder = mayEdit && !r->inDataPath;
    return s;
}

bool TLinkedFilesModel::editDenied(bool silent) const {
    return userAuth().isDeniedFor(editRightOfClass(m_db.getItemClass(m_record)), m_record, silent);
}

// Without an opener nothing is opened and the result is false.
bool TLinkedFilesModel::open(const QString& path, bool folder) { return m_opener ? m_opener(path, folder) : false; }

bool TLinkedFilesModel::openFile(int gridRow) {
    const TLinkedFileRow* r = rowAt(gridRow);
    if (!r) return false;
    // The disk is asked at the click, since the file may have gone after refresh() built the row.
    if (r->fullPath.isEmpty() || !QFileInfo(r->fullPath).isFile()) {
        MsgFileNotFound(r->fullPath.isEmpty() ? r->fileName : r->fullPath);
        return false;
    }
    if (isProgramFile(r->fullPath) &&
        AskYesNo(phrase(GetLngTextCr(272), "Diese Datei ist ein Programm. Soll sie wirklich ge\u00F6ffnet werden?") + QLatin1Char('\r') +
                 r->fullPath) != platform::mrYes)
        return false;
    return open(r->fullPath, false);
}

// Tells the user how many links use the file and where it lies before showing it. For a missing
// file its folder is passed to the opener instead, after the message.
bool TLinkedFilesModel::openFolder(int gridRow) {
    const TLinkedFileRow* r = rowAt(gridRow);
    if (!r || r->fullPath.isEmpty()) return false;
    const QString folder = QFileInfo(r->fullPath).absolutePath();
    if (QFileInfo(r->fullPath).isFile()) {
        const int count = m_db.countLinksOfClass(r->file, kFileLinkClass);
        QString text = count <= 1 ? phrase(GetLngTextCr(192), "Diese Datei ist mit einem Eintrag verkn\u00FCpft.")
                                  : ReplacePlaceholders(phrase(GetLngTextCr(193), "Diese Datei ist mit %1 Eintr\u00E4gen verkn\u00FCpft."),
                                                        {QString::number(count)});
        text += QLatin1Char('\r');
        text += r->inDataPath ? phrase(GetLngTextCr(194), "Sie liegt im Datenordner.") : phrase(GetLngTextCr(195), "Sie liegt au\u00DFerhalb des Datenordners.");
        MsgInfo(text);
        // The file manager shows its folder with the file selected.
        return open(r->fullPath, true);
    }
    MsgFileNotFound(r->fullPath);
    return open(folder, true);
}

void TLinkedFilesModel::showInUse(const QString& path) {
    MsgInfo(phrase(GetLngTextCr(189), "Die Datei konnte nicht gel\u00F6scht werden:") + QLatin1Char('\r') + path + QLatin1Char('\r') +
            phrase(GetLngTextCr(190), "Sie ist vielleicht noch ge\u00F6ffnet.") + QLatin1Char('\r') +
            phrase(GetLngTextCr(191), "Schlie\u00DFen Sie sie und l\u00F6schen Sie sie dann selbst."));
}

// The order guards against loss: copy the file, save the new place in the catalogue, and only then
// offer to delete the original. A failure before the save leaves the original and its catalogue
// entry in use.
bool TLinkedFilesModel::copyToDataFolder(int gridRow) {
    const TLinkedFileRow* r = rowAt(gridRow);
    if (!r || r->file <= 0 || r->inDataPath) return false;
    if (m_writable && !m_writable()) return false;
    if (editDenied(false)) return false;
    // A copy of the row, because r points into m_rows, which refresh() clears, and the old path is
    // still needed after the catalogue has moved on.
    const TLinkedFileRow row = *r;
    if (!QFileInfo(row.fullPath).isFile()) {
        MsgFileNotFound(row.fullPath);
        return false;
    }
    const QString target = stripTrailing(yearDocumentsFolder(true, true));
    if (target.isEmpty() || !QFileInfo(target).isDir()) {
        MsgError(phrase(GetLngTextCr(169), "Der Ordner konnte nicht angelegt werden.") + QLatin1Char('\r') + yearDocumentsFolder(true, false));
        return false;
    }
    const QString oldFolder = QFileInfo(row.fullPath).absolutePath();
    const QString name = freeTargetName(target, oldFolder, row.fileName, m_random);
    QString error;
    if (name.isEmpty() || !copyFileNoReplace(row.fullPath, QDir(target).filePath(name), &error)) {
        MsgError(error.isEmpty() ? QDir(target).filePath(row.fileName) : error);
        return false;
    }
    {
        // The block ends the guard's lifetime before the question below, so it does not last while
        // the dialog waits for an answer.
        TCardWrite w(m_db);
        if (!w || !w.reserve({row.file})) {
            QFile::remove(QDir(target).filePath(name)); // the catalogue still names the old place
            return false;
        }
        moveFileItem(m_db, row.file, target, name);
        // row.fullPath still holds the path from before the move, so the origin of the copy stays
        // on record.
        m_db.setItemFieldW(row.file, "origFn", row.fullPath);
        m_db.releaseCurrentItem();
        if (!w.commit()) {
            // The copy is removed again, as the unsaved move would leave it on disk without a
            // catalogue entry.
            QFile::remove(QDir(target).filePath(name));
            return false;
        }
    }
    if (AskYesNoDefaultNo(phrase(GetLngTextCr(206), "Die Datei wurde in den Datenordner kopiert.") +
                          QLatin1Char('\r') +
                          phrase(GetLngTextCr(207), "Soll die Datei am alten Ort gel\u00F6scht werden?")) ==
        platform::mrYes) {
        if (!deleteFileInFolder(oldFolder, row.fileName)) showInUse(row.fullPath);
    }
    refresh();
    return true;
}

// Removes the link, then the file item if no other active link uses it, and last, if the user
// agrees, the file on disk. The entry item itself is left, but refresh() no longer lists it
// through this link.
bool TLinkedFilesModel::deleteEntry(int gridRow) {
    const TLinkedFileRow* r = rowAt(gridRow);
    if (!r || editDenied(false)) return false;
    const TLinkedFileRow row = *r;
    // Asked before anything is locked or written.
    const QString shown = row.fileName.isEmpty() ? row.fullPath : row.fileName;
    if (AskYesNoDefaultNo(tr("\"%1\" wirklich l\u00F6schen?").arg(shown)) != platform::mrYes) return false;
    if (!m_db.deleteItemWithLocks(row.link)) return false;
    if (row.file > 0) {
        bool otherUse = false;
        // The deleted link is skipped by its id as well as by its state, so it cannot count as
        // another use.
        for (int64_t l : links(m_db, row.file, kFileLinkClass))
            if (l != row.link && m_db.isItemActive(l)) otherUse = true;
        // A sandbox is thrown away later: the real file stays for the real database.
        if (!otherUse && m_db.deleteItemWithLocks(row.file) && !shellGlobals().sandboxMode &&
            !row.fullPath.isEmpty() && QFileInfo(row.fullPath).isFile()) {
            const QString folder = QFileInfo(row.fullPath).absolutePath();
            const QString text = phrase(GetLngTextCr(271), "Der Eintrag wurde gel\u00F6scht.") + QStringLiteral("\r\r") +
                                 phrase(GetLngTextCr(196), "Die Datei wird von keinem anderen Eintrag verwendet:") + QStringLiteral("\r\r") +
                                 row.fileName + QStringLiteral("\rin ") + folder + QStringLiteral("\r\r") +
                                 phrase(GetLngTextCr(197), "Soll die Datei auch vom Datentr\u00E4ger gel\u00F6scht werden?");
            // Only the answer 2, the delete choice, touches the disk; other results keep the file.
            if (AskWithTaskDialog(nullptr, text, trEn("Keep file"), trEn("Delete file from disk"), QString(), false) == 2 &&
                !deleteFileInFolder(folder, row.fileName))
                showInUse(row.fullPath);
        }
    }
    refresh();
    return true;
}

} // namespace clavora
