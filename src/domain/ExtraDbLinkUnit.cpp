/*
 * Reads and writes the link text kept in a record's "otherDB" field, and turns such a text into a
 * second run of the program on the database it names. Storing and jumping are separate paths:
 * setOtherDB stores the text without asking whether it leads anywhere, and the check comes in
 * resolveOtherDB at the time of the jump. jumpToOtherDB sends the text through resolveOtherDB,
 * which yields a kind and a canonical path, and otherDBArguments turns these into start options
 * together with the login token file.
 */
#include "domain/ExtraDbLinkUnit.h"

#include "database/AccessRefusalUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TimeBackUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace clavora {

namespace {

constexpr QByteArrayView kOtherDBField = "otherDB";

// A canonical folder path with one trailing '/'; '' when it does not exist.
QString canonicalFolder(const QString& folder) {
    if (folder.isEmpty()) return {};
    const QString c = QFileInfo(folder).canonicalFilePath();
    // The trailing '/' is what makes the startsWith tests in resolveOtherDB exact: without it
    // "/data/db2" would pass as lying inside "/data/db".
    return c.isEmpty() ? QString() : FolderWithTrailingBackslash(c);
}

} // namespace

QString getOtherDB(int64_t itemID) {
    if (itemID < 1) return {};
    return mainDB().getItemFieldW(itemID, kOtherDBField);
}

TOtherDBWrite setOtherDB(int64_t itemID, const QString& text) {
    TMiniDB& db = mainDB();
    // Compared before anything else, so that an unchanged text costs neither a question of rights
    // nor the lock.
    if (itemID == 0 || text == getOtherDB(itemID)) return TOtherDBWrite::Unchanged;
    if (userAuth().isDeniedFor(editRightOfClass(db.getItemClass(itemID)), itemID, false))
        return TOtherDBWrite::Denied;
    // Both access and edit must live until the function returns. As locals they are destroyed in
    // reverse order, the reservation before the ticket.
    const TAccessTicket access = db.lockAccess();
    if (!access) {
        tellUntoldAccessRefusal();
        return TOtherDBWrite::Blocked;
    }
    TItemEditReservation edit = db.reserveForEdit(itemID, true);
    if (!edit) return TOtherDBWrite::Reserved;
    // The first comparison used the data as it was before the lock was held. After the reload
    // another workstation may have stored the same text, so it is compared once more and an equal
    // one is not saved again.
    db.reloadDB();
    if (text == getOtherDB(itemID)) return TOtherDBWrite::Unchanged;
    // An empty text deletes the field instead of storing an empty value. If this step fails, the
    // save below is not attempted.
    const bool set = text.isEmpty() ? db.deleteItemField(itemID, kOtherDBField)
                                    : db.setItemFieldW(itemID, kOtherDBField, text);
    if (!set || !db.flushCacheAndSaveDB()) return TOtherDBWrite::Failed;
    return TOtherDBWrite::Written;
}

QString trimmedLinkText(const QString& text) {
    // The range [begin, end) shrinks from both sides: for " ab" plus a tab it goes from 0..4 to
    // 1..3, which gives "ab". In a text of blanks alone begin reaches end, the second loop does
    // not run and the result is empty. Blanks between other characters stay.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32) ++begin;
    while (end > begin && text[end - 1].unicode() <= 32) --end;
    return text.mid(begin, end - begin);
}

bool canJumpTo(const QString& text) {
    return trimmedLinkText(text).size() >= 3;
}

TOtherDBTarget resolveOtherDB(const QString& text, const QString& dataFolder) {
    TOtherDBTarget target;
    const QString typed = StoredPathToLocal(trimmedLinkText(text));
    // A blank text is no target, but it is not refused either: the kind stays None and refused
    // stays false.
    if (typed.isEmpty()) return target;
    QString path = typed;
    // Stays empty for an absolute path, which switches off both tests for staying inside the data
    // folder.
    QString inside; // the folder a relative path must stay in
    if (!IsFullPath(typed)) {
        inside = canonicalFolder(dataFolder);
        if (inside.isEmpty()) {
            target.refused = true;
            return target;
        }
        // With inside "/srv/db/" and typed "../x" the cleaned path is "/srv/x", which does not
        // start with "/srv/db/" and is refused. The '/' is added to the cleaned path before the
        // comparison so that "." still passes as the data folder itself.
        path = inside + typed;
        // Lexically first: "..", then through links below.
        if (!FolderWithTrailingBackslash(QDir::cleanPath(path)).startsWith(inside)) {
            target.refused = true;
            return target;
        }
    }
    const QString canonical = QFileInfo(QDir::cleanPath(path)).canonicalFilePath();
    if (canonical.isEmpty()) return target; // missing
    // The lexical test cannot see where a symbolic link leads. A link within the data folder that
    // points elsewhere shows its real place only in the canonical path, so the same test is made
    // again on that.
    if (!inside.isEmpty() && !FolderWithTrailingBackslash(canonical).startsWith(inside)) {
        target.refused = true;
        return target;
    }
    struct stat st {};
    // A path that vanished since it was resolved, or that cannot be queried, ends as kind None
    // without being refused.
    if (::stat(QFile::encodeName(canonical).constData(), &st) != 0) return target;
    if (S_ISREG(st.st_mode)) {
        target.kind = TOtherDBKind::DataFile;
        target.path = canonical;
    } else if (S_ISDIR(st.st_mode)) {
        target.kind = TOtherDBKind::DataFolder;
        target.path = FolderWithTrailingBackslash(canonical);
    } else {
        target.refused = true; // a device, pipe or socket
    }
    return target;
}

QStringList otherDBArguments(const TOtherDBTarget& target, const QString& tokenFile) {
    // A target of kind None adds no path option; jumpToOtherDB returns before it gets here with
    // one. The file "/srv/a.db" without a token gives "window=small", "datafile=/srv/a.db",
    // "multistart".
    QStringList args{QStringLiteral("window=small")};
    if (target.kind == TOtherDBKind::DataFile)
        args << QStringLiteral("datafile=") + target.path;
    else if (target.kind == TOtherDBKind::DataFolder)
        args << QStringLiteral("datapath=") + target.path;
    if (!tokenFile.isEmpty()) args << QStringLiteral("autoLogin=") + tokenFile;
    args << QStringLiteral("multistart");
    return args;
}

TOtherDBJump jumpToOtherDB(const QString& text) {
    const TOtherDBTarget target = resolveOtherDB(text, mainDB().folder());
    // A refused target keeps kind None, so missing and refused paths end here with the same
    // message.
    if (target.kind == TOtherDBKind::None) {
        MsgError(GetLngTextCr(7));
        return TOtherDBJump::NotFound;
    }
    // Stays empty when nobody is logged in or the token cannot be written. The jump goes on all
    // the same, just without the "autoLogin=" option.
    QString tokenFile;
    const int64_t user = currentUserID();
    // The token names the user by his GUID with a proof from his password hash: the other
    // database knows him only by those.
    if (user > 0 && !writeAutoLoginToken(user, tokenFile, &mainDB())) tokenFile.clear();
    if (!RestartProgram(PgmSet(), otherDBArguments(target, tokenFile), true)) {
        // No second instance came up to use the token, so its file must not stay behind.
        if (!tokenFile.isEmpty()) QFile::remove(tokenFile);
        return TOtherDBJump::StartFailed;
    }
    return TOtherDBJump::Started;
}

QString otherDBRecordCaption(int64_t itemID) {
    return GetLngText(8) + QStringLiteral(": ") + QString::fromUtf8(mainDB().getCachedName(itemID));
}

} // namespace clavora
