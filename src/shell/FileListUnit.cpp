/*
 * Collects files from several folders into one list and reads their size, attributes and write
 * time from disk. Single files are entered by name without a look at the disk, while folders and
 * whole trees are listed and their data read at once. Folder runs first gather the list into an
 * index of folders and names, which is passed down the tree and extended as items are added, so
 * that files already listed are refreshed instead of doubled. Stored folders are compared as text,
 * so they need their closing "/" for lookups and for joining with a name.
 */
#include "shell/FileListUnit.h"

#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "platform/Presenter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace clavora {

namespace {

// A regular file (a link is taken as the entry it is, not as what it points to).
bool isPlainFile(const QFileInfo& info) {
    // isFile() alone would follow a link and accept its target, hence the separate link test.
    return info.exists() && !info.isSymLink() && info.isFile();
}

// faNormal stands only by itself: a read-only file whose name starts with a dot gives 0x01 | 0x02
// = 0x03, a file with neither trait gives 0x80.
int32_t attributesOf(const QFileInfo& info) {
    int32_t attr = 0;
    if (!info.isWritable()) attr |= faReadOnly;
    if (info.fileName().startsWith(QLatin1Char('.'))) attr |= faHidden;
    return attr == 0 ? faNormal : attr;
}

int64_t fileTimeOf(const QFileInfo& info) {
    const QDateTime t = info.lastModified();
    // A millisecond has 10000 steps of 100 ns. One second after the start of 1970 is 1000 ms, so
    // 10000000 is added to the epoch, giving 116444736010000000. An unknown time becomes 0.
    return t.isValid() ? t.toMSecsSinceEpoch() * 10000 + kFileTimeUnixEpoch : 0;
}

// The entry of the folder named name, letter case ignored when no exact one is there.
QFileInfo findOnDisk(const QString& folder, const QString& name) {
    QFileInfo exact(folder + name);
    // exists() is false for a link whose target is gone. The link test still returns that entry,
    // so no other file differing in letter case is taken in its place.
    if (exact.exists() || exact.isSymLink()) return exact;
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries)
        if (e.fileName().compare(name, Qt::CaseInsensitive) == 0) return e;
    return {};
}

} // namespace

QString withTrailingDelimiter(const QString& folder) {
    // An empty folder stays empty; a delimiter added to it would name the root.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder;
    return folder + QLatin1Char('/');
}

// ---------------------------------------------------------------------------------------------
// TFileItem

bool TFileItem::refresh(const QString& folder, const QString& name) {
    // Cleared first, so every early return leaves the item marked as missing while its other
    // fields keep their former values.
    Exists = false;
    if (folder.isEmpty() || name.isEmpty()) return false;
    const QFileInfo info = findOnDisk(folder, name);
    if (!isPlainFile(info)) return false;
    FileName = info.fileName();
    Folder = folder;
    Size = info.size();
    Attr = attributesOf(info);
    LastWriteTime = fileTimeOf(info);
    Value = 0;
    Flag = false;
    Exists = true;
    return true;
}

void TFileItem::setLocation(const QString& folder, const QString& name, const TFileList_MultiFolders* list,
                            bool doRefresh) {
    const QString f = withTrailingDelimiter(folder);
    Folder = list ? list->sharedFolderText(f) : f;
    // An empty name keeps the present one. The outcome of the optional read is left in Exists.
    if (!name.isEmpty()) FileName = name;
    if (doRefresh) (void)refresh(Folder, FileName);
}

// ---------------------------------------------------------------------------------------------
// TFileList_MultiFolders

TFileList_MultiFolders::TFileList_MultiFolders(TFileItemClass itemClass)
    : m_itemClass(std::move(itemClass)) {}

// Falls back to a plain TFileItem when there is no item class or it yields null. The caller owns
// the result until Add accepts it.
TFileItem* TFileList_MultiFolders::newItem() const {
    TFileItem* made = m_itemClass ? m_itemClass() : nullptr;
    return made ? made : new TFileItem;
}

QString TFileList_MultiFolders::sharedFolderText(const QString& folder) const {
    // Returning the item's own QString lets equal folders share one buffer, as copies of a QString
    // do.
    for (int32_t i = 0; i < Count(); ++i)
        if (item(i)->Folder == folder) return item(i)->Folder;
    return folder;
}

// Holds plain pointers to the list's items, so it may be used only as long as no item is removed.
// The folder runs only add.
struct TFileList_MultiFolders::FolderIndex {
    QHash<QString, QString> folders;                  // folder -> the text its items share
    QHash<QString, QHash<QString, TFileItem*>> items; // folder -> name -> its first item
};

TFileList_MultiFolders::FolderIndex TFileList_MultiFolders::indexFolders() const {
    FolderIndex index;
    for (int32_t i = 0; i < Count(); ++i) {
        TFileItem* it = item(i);
        if (!index.folders.contains(it->Folder)) index.folders.insert(it->Folder, it->Folder);
        QHash<QString, TFileItem*>& names = index.items[it->Folder];
        if (!names.contains(it->FileName)) names.insert(it->FileName, it); // the first stands
    }
    return index;
}

TAddFileResult TFileList_MultiFolders::addFile(const QString& folder, const QString& name) {
    TAddFileResult out;
    if (!IsFullPath(folder)) {
        out.result.Code = rInvalidPath;
        out.result.FunctionName = QStringLiteral("addFile()");
        out.result.Detail = folder;
        // The code's text and the folder on its own line, in the plain message box.
        platform::presenter().plainMessage(ResultTextWithDetail(rInvalidPath, folder));
        // Tells the caller that the user has already seen this failure.
        out.result.Shown = true;
        return out;
    }
    const QString f = withTrailingDelimiter(folder);
    // An item already listed is returned as it is; its data are not read again.
    if (TFileItem* found = findItem(f, name)) {
        out.item = found;
        return out;
    }
    TFileItem* made = newItem();
    made->Folder = sharedFolderText(f);
    made->FileName = name;
    if (Add(made) < 0) {
        delete made; // never referenced
        out.result.Code = rOutOfMemoryErr;
        return out;
    }
    out.item = made;
    return out;
}

int32_t TFileList_MultiFolders::addFolder(const QString& folder, const QString& mask) {
    FolderIndex index = indexFolders();
    return addFolderIndexed(folder, mask, index);
}

int32_t TFileList_MultiFolders::addFolderIndexed(const QString& folder, const QString& mask, FolderIndex& index) {
    if (!IsFullPath(folder)) return 0;
    const QString f = withTrailingDelimiter(folder);
    // The length counts the closing "/": 255 characters plus an added "/" still pass, 256 plus an
    // added one do not.
    if (f.size() > kMaxFolderLength) return 0;
    // Must be asked before the folder is entered in the index below. For a folder new to the list
    // the lookup by name is skipped, as a listing gives each name once.
    const bool seenBefore = index.folders.contains(f);
    const QString shared = index.folders.value(f, f);
    if (!seenBefore) index.folders.insert(f, f);
    QHash<QString, TFileItem*>& names = index.items[f];
    QDir dir(f);
    dir.setNameFilters({mask.isEmpty() ? QStringLiteral("*") : mask});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    dir.setSorting(QDir::Name);
    int32_t added = 0;
    for (const QFileInfo& info : dir.entryInfoList()) {
        if (!isPlainFile(info) || info.size() <= 0) continue;
        const QString name = info.fileName();
        // A folder of 250 characters with a name of 9 makes 259 and is taken; with a name of 10 it
        // reaches 260 and is passed over.
        if (f.size() + name.size() >= kMaxPathLength) continue;
        TFileItem* target = seenBefore ? names.value(name, nullptr) : nullptr;
        if (!target) {
            target = newItem();
            target->Folder = shared;
            // A refused item is deleted here and the run of this folder ends; the items added so
            // far stay and are counted.
            if (Add(target) < 0) {
                delete target;
                break;
            }
            // Entered in the index so that a later visit to this folder with the same index finds
            // the item.
            if (!names.contains(name)) names.insert(name, target);
            ++added;
        }
        // New and reused items alike get the data from disk, so Value and Flag of a reused item
        // are lost.
        target->FileName = name;
        target->Size = info.size();
        target->Attr = attributesOf(info);
        target->LastWriteTime = fileTimeOf(info);
        target->Value = 0;
        target->Flag = false;
        target->Exists = true;
    }
    return added;
}

int32_t TFileList_MultiFolders::addFolderTree(const QString& folder, const QString& mask) {
    // One index for the whole tree: each folder and file is looked up, not searched for.
    FolderIndex index = indexFolders();
    return addFolderTreeIndexed(folder, mask, index);
}

int32_t TFileList_MultiFolders::addFolderTreeIndexed(const QString& folder, const QString& mask,
                                                     FolderIndex& index) {
    // The folder's own files come before those of its subfolders. The mask picks files only; every
    // subfolder that is not a link is entered whatever its name.
    int32_t added = addFolderIndexed(folder, mask, index);
    if (!IsFullPath(folder)) return added;
    const QString f = withTrailingDelimiter(folder);
    const QDir dir(f);
    // Links to folders are left out: the tree never leaves the folder through one.
    for (const QString& sub : dir.entryList(
             QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
        added += addFolderTreeIndexed(f + sub + QLatin1Char('/'), mask, index);
    return added;
}

TFileItem* TFileList_MultiFolders::findItem(const QString& folder, const QString& name) const {
    // Unlike removeItems, this adds no "/" and heeds letter case, so the folder must be given as
    // it is stored.
    for (int32_t i = 0; i < Count(); ++i) {
        TFileItem* it = item(i);
        if (it->Folder == folder && it->FileName == name) return it;
    }
    return nullptr;
}

bool TFileList_MultiFolders::removeItems(const QString& folder, const QString& name) {
    const QString f = withTrailingDelimiter(folder);
    bool removed = false;
    // Runs from the end because a deletion moves the later items down. Going forward with matches
    // at 2 and 3, deleting 2 would move the other match to 2 and the loop would step past it.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        const TFileItem* it = item(i);
        if (it->FileName.compare(name, Qt::CaseInsensitive) != 0) continue;
        if (it->Folder.compare(f, Qt::CaseInsensitive) != 0) continue;
        Delete(i);
        removed = true;
    }
    return removed;
}

QString TFileList_MultiFolders::fullPathOf(const TFileItem& item) {
    if (item.Folder.isEmpty() || item.FileName.isEmpty()) return {};
    return item.Folder + item.FileName;
}

} // namespace clavora
