#pragma once
// Every file below a folder with the MD5 of its content, for "this leaves the folder as it
// was": compared as a whole, so an added, removed or changed file shows by its name.
#include "database/HistoryUnit.h"
#include "database/MiniDBInternal.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace clavora::test {

using FolderDigest = QStringList;

// "relative/path md5" lines, sorted; files whose relative path matches skip are left out.
// The old backup a save set aside is removed in the background, and so is a save's pending
// journal file once the year files are synced: both end first, so that the folder shows what the
// saves left and not a moment of their tidying up.
inline QStringList folderDigest(const QString& folder, const QRegularExpression& skip = {}) {
    waitForHistorySyncs();
    minidb_detail::waitForBackgroundRemoval();
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(folder.size() + (folder.endsWith(u'/') ? 0 : 1));
        if (!skip.pattern().isEmpty() && skip.match(relative).hasMatch()) continue;
        QFile f(path);
        QCryptographicHash md5(QCryptographicHash::Md5);
        const QByteArray sum =
            f.open(QIODevice::ReadOnly) && md5.addData(&f) ? md5.result().toHex() : "unreadable";
        out << relative + u' ' + QString::fromLatin1(sum);
    }
    out.sort();
    return out;
}

// Lines of the first list that the second lacks, and the other way round, for a readable failure.
inline QString folderDigestDifference(const QStringList& before, const QStringList& after) {
    QStringList lines;
    for (const QString& l : before)
        if (!after.contains(l)) lines << QStringLiteral("- ") + l;
    for (const QString& l : after)
        if (!before.contains(l)) lines << QStringLiteral("+ ") + l;
    return lines.join(u'\n');
}

} // namespace clavora::test
