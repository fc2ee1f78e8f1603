#pragma once
// A record can point to another database (for instance a building whose keys are recorded in a
// separate client database): its field "otherDB" holds the path of a data file or of a data
// folder, as typed (absolute, or relative to the data folder). The jump opens that database in
// a second instance of the program, already logged in as the current user.
//
// The stored path is checked before it is used, like every path from stored data: '\' read as
// a delimiter, a relative path taken from the data folder and allowed to stay only inside it
// (also through symbolic links), then resolved to its canonical form, which must be an
// existing regular file or folder. The new instance gets an argument list with that canonical
// path and the file name of a single-use login token; never a password or a user record.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace clavora {

// The record's "otherDB".
QString getOtherDB(int64_t itemID);

enum class TOtherDBWrite {
    Unchanged, // the same text is stored already (or item 0): nothing written
    Written,
    Denied,   // the user may not edit that kind of record (the refusal was shown)
    Blocked,  // the database's access lock is held elsewhere (shown)
    Reserved, // the record is being edited at another workstation (shown)
    Failed    // the record cannot be selected or the save failed (shown)
};
// Stores the text as the record's link when it differs from the stored one, under the access
// lock with the record reserved for editing; an empty text removes the link.
TOtherDBWrite setOtherDB(int64_t itemID, const QString& text);

// The text of the path box trimmed of leading and trailing characters up to code 32.
QString trimmedLinkText(const QString& text);
// The jump button is enabled for at least 3 characters after trimming.
bool canJumpTo(const QString& text);

enum class TOtherDBKind { None, DataFile, DataFolder };
struct TOtherDBTarget {
    TOtherDBKind kind = TOtherDBKind::None;
    QString path;         // canonical; a folder ends with '/'
    bool refused = false; // the path exists but may not be used (see the top of this file)
};
// The checked target of a link text ('' data folder: relative paths are refused).
TOtherDBTarget resolveOtherDB(const QString& text, const QString& dataFolder);

// The start options of the second instance: "window=small", "datafile=" or "datapath=" with
// the path, "autoLogin=" with the token file (left out when ''), "multistart".
QStringList otherDBArguments(const TOtherDBTarget& target, const QString& tokenFile);

enum class TOtherDBJump {
    Started,
    NotFound,   // neither an existing file nor folder, or refused: language phrase 7 was shown
    StartFailed // the program could not be started (the token was removed)
};
// The jump button's work: checks the text against the main database's data folder, writes the
// login token of the logged-in user and starts the program again through the process launcher.
// Storing the link is the dialog's OK (setOtherDB).
TOtherDBJump jumpToOtherDB(const QString& text);

// The record line of the dialog: language phrase 8, ": " and the record's display name.
QString otherDBRecordCaption(int64_t itemID);

} // namespace clavora
