/*
 * Builds throw-away copies of the open database as extra clients, deletes such copies again, and
 * blanks an erased record's lines in the monthly time-travel files. Creation goes in the order
 * folder, marker, data, registration, so a failure on the way returns before any client is
 * registered. Removal goes the other way: the folder must be gone before the register entry is
 * dropped. Erasing walks the months backwards, rewrites one file at a time under the access lock
 * and lets messages run between files.
 */
#include "domain/UnitCV100Sandbox.h"

#include "database/AccessProtectUnit.h"
#include "database/HistoryUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TimeBackUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "platform/AppTermination.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace clavora {

namespace {

// The month walk in eraseItemFromTimeTravel stops after January of this year.
constexpr int kFirstTimeTravelYear = 2004;

// "/data/x//" becomes "/data/x"; a lone "/" stays, so the root never turns into an empty path.
QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path;
}

// The resolved folder when path is a sandbox this program made: not a link itself, directly
// in the clients root, holding the marker as a plain file; '' otherwise.
QString programMadeSandboxFolder(const QString& path) {
    // The slash has to go first: with it, the file system may look through a link to its target,
    // and the link test would miss it.
    const QFileInfo folder(withoutTrailingSlash(path));
    if (folder.isSymLink() || !folder.isDir()) return QString();
    const QString canonical = folder.canonicalFilePath();
    // Both paths are resolved, so a clients root that is itself reached through a link still
    // compares equal.
    const QString root = QFileInfo(withoutTrailingSlash(gClientsRoot())).canonicalFilePath();
    if (canonical.isEmpty() || root.isEmpty() || canonical == root) return QString();
    // Only a direct child passes: under the root "/c", "/c/Sandbox 1" is accepted, while
    // "/c/A/Sandbox" has the parent "/c/A" and is refused.
    if (QFileInfo(canonical).absolutePath() != root) return QString();
    const QFileInfo marker(canonical + u'/' + QLatin1String(kSandboxMarkerFileName));
    if (marker.isSymLink() || !marker.isFile()) return QString();
    // The caller gets the resolved path, so what is deleted is exactly what was checked.
    return canonical;
}

// Deletes the folder's contents and the folder. A link is removed as a link: its target, file
// or folder, is never entered or touched.
bool removeTreeWithoutFollowingLinks(const QString& folder) {
    bool ok = true;
    // Hidden and system entries must be listed too, because one left behind would make the final
    // rmdir fail.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        // Must come before isDir, which follows links: a link to a folder would otherwise be
        // entered and its target emptied.
        if (entry.isSymLink()) {
            ok = QFile::remove(path) && ok;
        } else if (entry.isDir()) {
            // The call stands before "&& ok", so one failure does not keep the remaining entries
            // from being deleted.
            ok = removeTreeWithoutFollowingLinks(path) && ok;
        } else {
            ok = QFile::remove(path) && ok;
        }
    }
    return QDir().rmdir(folder) && ok;
}

// The comma in the key ends the number: for ID 12, "i=12," does not match a line starting
// "i=123,".
bool lineNamesItem(QByteArrayView line, const QByteArray& key, const QByteArray& tabKey) {
    return line.startsWith(key) || line.indexOf(tabKey) >= 0;
}

// Lets messages run once between two files; false when the program is to end.
bool letMessagesRun() {
    platform::messagePump().processMessages();
    return !platform::applicationTerminating();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sandbox copies

bool createSandbox() {
    const QString folder = newSandboxFolder();
    if (folder.isEmpty()) return false;
    TResultRec rec;
    const QByteArray marker =
        "Clavora sandbox " + platform::currentClock().utcNow().toString(Qt::ISODate).toLatin1() + "\r\n";
    // Written before the data, so even a half-finished copy carries the marker. The name is
    // appended without a separator, so the folder must end in a slash.
    if (!writeWholeFile(folder + QLatin1String(kSandboxMarkerFileName), marker, rec)) return false;
    if (!copyDatabaseToSandbox(folder)) return false;
    return registerSandboxClient(folder);
}

bool copyDatabaseToSandbox(const QString& folder) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded() || folder.isEmpty()) return false;
    if (!QDir().mkpath(folder)) return false;
    // Held until the function returns, so the database and the history files are copied under one
    // lock.
    const TAccessTicket lock(defaultAccessProtection());
    if (!lock) return false;
    const QString target = QDir(folder).filePath(db.title() + db.extension());
    if (!db.saveCopyAs(target)) return false;
    return copyHistoryFilesTo(folder);
}

bool removeSandbox() {
    // Held by value, so the entry dropped from the register at the end is the one checked here.
    const std::optional<TMandantInfoRec> client = gCurrentClient();
    if (!client || !client->sandbox) return false;
    const QString path = clientDataPath(*client);
    if (path.isEmpty() || !path.contains(QLatin1String("Sandbox"))) return false;
    const QString folder = programMadeSandboxFolder(path);
    if (folder.isEmpty()) return false;
    if (!removeTreeWithoutFollowingLinks(folder)) return false;
    return removeClientFromRegister(*client, client->fromSecondRegister);
}

// ---------------------------------------------------------------------------------------------
// Time-travel cleanup

bool removeItemLinesFromFile(const QString& fileName, int64_t id) {
    if (fileName.isEmpty() || id == 0) return true;
    QFile file(fileName);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly) || file.size() >= TMiniDB::kMaxFileSize) return false;
    QByteArray bytes = file.readAll();
    // A partly read file must not go on, since writing it back would cut off the rest.
    if (file.error() != QFileDevice::NoError) return false;
    file.close();

    const QByteArray key = "i=" + QByteArray::number(id) + ',';
    const QByteArray tabKey = '\t' + key;
    QByteArray out;
    bool changed = false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        // A line may end in CR, LF or CR LF; a last line without an ending leaves next equal to
        // end.
        qsizetype next = end;
        if (next < bytes.size() && bytes[next] == '\r') ++next;
        if (next < bytes.size() && bytes[next] == '\n') ++next;
        const QByteArrayView line(bytes.constData() + start, end - start);
        if (lineNamesItem(line, key, tabKey)) {
            // Nothing is copied until the first hit, which then takes over all bytes before it.
            // For ID 12, "i=7,a\n", "i=12,b\n", "i=9,c" becomes "i=7,a\n", "\n", "i=9,c".
            if (!changed) {
                out.reserve(bytes.size());
                out.append(bytes.constData(), start);
                changed = true;
            }
        } else if (changed) {
            out.append(line);
        }
        // The ending is kept for blanked lines as well, so the number of lines stays the same.
        if (changed) out.append(bytes.constData() + end, next - end);
        start = next;
    }
    if (!changed) return true;
    TResultRec rec;
    return writeWholeFile(fileName, out, rec);
}

bool eraseItemFromTimeTravel(int64_t id) {
    if (id == 0) return true;
    const std::optional<TMandantInfoRec>& client = gCurrentClient();
    if (!client) return true;
    const QString folder = clientDataSubPath(*client, QStringLiteral("TimeTravel"));
    if (folder.isEmpty()) return true;

    TMiniDB& db = mainDB();
    // The journal's buffered lines go to their files, and the files are let go, so that the
    // rewritten files are read afresh.
    if (auto* journal = dynamic_cast<TTimeTravelJournal*>(db.writeBackObserver())) {
        journal->log().flushAll(true, false);
        journal->log().closeAll();
    }

    // On 31 January UTC the walk starts with February, which covers files written by a clock
    // already in the next month.
    const QDate tomorrow = platform::currentClock().utcNow().date().addDays(1);
    int year = tomorrow.year();
    int month = tomorrow.month();
    while (year > kFirstTimeTravelYear || (year == kFirstTimeTravelYear && month >= 1)) {
        const QString base =
            folder + QString::number(year) + u'/' + QString::fromLatin1(monthText(year, month));
        for (const char* extension : {".ada", ".tbl"}) {
            const QString path = base + QLatin1String(extension);
            if (QFileInfo::exists(path)) {
                // Other workstations append to the journals and write snapshots under this
                // lock; a rewrite without it could drop their lines.
                const TAccessTicket lock =
                    db.isLoaded() ? db.lockAccess() : TAccessTicket(defaultAccessProtection());
                // Months already rewritten stay so after a failure; a repeated call finds no
                // matching lines there and leaves those files unwritten.
                if (!lock || !removeItemLinesFromFile(path, id)) return false;
            }
            // The lock ended with the block above, so messages never run while this loop holds it.
            if (!letMessagesRun()) return false;
        }
        // After January the walk goes on with December of the year before.
        if (--month == 0) {
            month = 12;
            --year;
        }
    }
    return true;
}

} // namespace clavora
