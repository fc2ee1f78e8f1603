#include "foundation/InstallUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"

#include <QDir>

namespace clavora {

namespace {

// A system file is at most this large.
constexpr int64_t kMaxSystemFileBytes = 64ll * 1024 * 1024;

// The path below the program folder: from "System" on when it holds a "System" folder.
QString relativeSystemPath(const QString& path) {
    QString p = path;
    p.replace(u'\\', u'/');
    const qsizetype at = p.indexOf(QStringLiteral("/System/"));
    if (at >= 0) p = p.mid(at + 1);
    return p;
}

QByteArray readBelow(const QString& folder, const QString& relative) {
    if (folder.isEmpty() || relative.isEmpty() || QDir::isAbsolutePath(relative)) return QByteArray();
    const QString base = QDir::cleanPath(folder);
    const QString full = QDir::cleanPath(base + u'/' + relative);
    // Only inside the folder: ".." does not lead out of it.
    if (!full.startsWith(base + u'/')) return QByteArray();
    QByteArray data;
    if (!FileExistsA(full) || ReadFileToStringMax(full, data, kMaxSystemFileBytes) != rOk)
        return QByteArray();
    return data;
}

} // namespace

QByteArray loadSystemFile(const QByteArray& sectionName, const QString& path) {
    const QByteArray embedded = loadEmbeddedSystemFile(sectionName, path);
    if (!embedded.isEmpty()) return embedded;
    const QString relative = relativeSystemPath(path);
    const TPgmSet& set = PgmSet();
    QByteArray data = readBelow(set.ExeFolder, relative);
    if (data.isEmpty() && QDir::cleanPath(set.PgmFolder) != QDir::cleanPath(set.ExeFolder))
        data = readBelow(set.PgmFolder, relative);
    return data;
}

TResultRec extractAndSaveFile(bool write, TFileSections* sections, TInstallFileSaver* install,
                              const QByteArray& sectionName, const QString& path) {
    TResultRec rec;
    QByteArray data;
    TSectionFault fault = sfNone;
    bool read = false;
    if (sections) {
        read = sections->readSection(sectionName, true, data, &fault);
    } else {
        TResultRec sectionRec;
        extractSection(sectionRec, sectionName, true, data);
        read = sectionRec.ok();
        if (!read) rec.Code = sectionRec.Code;
    }
    if (!read) {
        if (rec.ok()) rec.Code = rNoData;
    } else if (write) {
        rec.Code = install ? install->saveFile(path, data) : WriteStringToFile(path, data);
    }
    if (!rec.ok()) {
        rec.FunctionName = QStringLiteral("extractAndSaveFile()");
        rec.Detail = QString::fromUtf8(sectionName);
        rec.FileName = path;
    }
    return rec;
}

} // namespace clavora
