#pragma once
// A list of files collected from several folders, each with its size, attributes and last
// write time. The setup builder collects what it packs with it; a list with its own item class
// (a descendant of TFileItem) keeps further data per file.
//
// Folders are full paths and always end with "/" (one is added where it is missing); all
// items of one folder share one folder text.
#include "foundation/ErrorUnit.h"
#include "shell/RefCountedUnit.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace clavora {

class TFileList_MultiFolders;

// File attributes in the form the stored data know them.
enum TFileAttr : int32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faNormal = 0x80,
};

// 100-nanosecond steps from 1601-01-01 UTC to 1970-01-01 UTC.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;

class TFileItem : public TReferenceCountedObject_rca {
public:
    // Kept for descendants; cleared whenever the file's data are read again.
    int64_t Value = 0;
    bool Flag = false;

    QString FileName; // without folder
    QString Folder;   // ends with "/"
    int64_t Size = 0;
    int32_t Attr = 0;
    // 100-nanosecond steps since 1601-01-01 UTC.
    int64_t LastWriteTime = 0;
    bool Exists = false;

    // Reads the file's data again (Exists false when no such file is there; a name that differs
    // only in letter case is found and taken as it is on disk); whether it was found.
    bool refresh(const QString& folder, const QString& name);
    // Sets the folder (sharing the list's text of an equal folder) and, when given, the name;
    // reads the file's data when asked.
    void setLocation(const QString& folder, const QString& name, const TFileList_MultiFolders* list,
                     bool refresh);
};

// Makes the list's items (a TFileItem or a descendant).
using TFileItemClass = std::function<TFileItem*()>;

struct TAddFileResult {
    TRcRef<TFileItem> item; // none on failure
    TResultRec result;      // rInvalidPath with the folder as detail for a folder that is not a full path
};

class TFileList_MultiFolders : public TListOfRCObjects {
public:
    // Longest folder addFolder reads, and the bound a folder and name together stay below.
    static constexpr int kMaxFolderLength = 256;
    static constexpr int kMaxPathLength = 260;

    explicit TFileList_MultiFolders(TFileItemClass itemClass = {});

    TFileItem* item(int32_t index) const { return static_cast<TFileItem*>(Items(index)); }

    // The item of that folder and name, or a new one (not read from disk). A folder that is not
    // a full path gives no item and the failure.
    TAddFileResult addFile(const QString& folder, const QString& name);
    // Adds the files of a full folder (at most kMaxFolderLength characters) matching the mask:
    // regular files above 0 bytes whose folder and name stay below kMaxPathLength characters,
    // read from disk. An item of that folder and name already in the list is reused when the
    // folder occurred before. The number of new items.
    int32_t addFolder(const QString& folder, const QString& mask);
    // addFolder for the folder and every subfolder below it (links are not followed).
    int32_t addFolderTree(const QString& folder, const QString& mask);
    // Exact comparison of folder and name.
    TFileItem* findItem(const QString& folder, const QString& name) const;
    // Deletes every item of that name and folder, letter case ignored; whether any was deleted.
    bool removeItems(const QString& folder, const QString& name);
    // Folder + name; '' when either is empty.
    static QString fullPathOf(const TFileItem& item);

    // The text of an item's folder equal to folder, else folder itself.
    QString sharedFolderText(const QString& folder) const;

private:
    // The folders and the items by folder and name, gathered once for a run over many files.
    struct FolderIndex;
    FolderIndex indexFolders() const;
    int32_t addFolderIndexed(const QString& folder, const QString& mask, FolderIndex& index);
    int32_t addFolderTreeIndexed(const QString& folder, const QString& mask, FolderIndex& index);
    TFileItem* newItem() const;

    TFileItemClass m_itemClass;
};

// The folder with one "/" at its end ('' stays '').
QString withTrailingDelimiter(const QString& folder);

} // namespace clavora
