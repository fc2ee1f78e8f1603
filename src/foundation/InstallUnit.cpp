#include "foundation/InstallUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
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

QString installFailureText(const TResultRec& rec) {
    const auto german = [](const QString& text) { return TranslateText(text, kLangGerman).Text; };
    QString sentence;
    switch (rec.Code) {
    case rCannotCreateFolder:
    case rFolderNotFound:
        sentence = german(QStringLiteral("Der Ordner konnte nicht angelegt werden:"));
        break;
    case rCannotCreateFile:
    case rFileWriteErr:
    case rCannotDeleteFile:
    case rCannotRenameFile:
        // The write test of the install folder names the folder, a file write the file.
        sentence = rec.FileName.endsWith(u'/')
                       ? german(QStringLiteral("In diesen Ordner kann nicht geschrieben werden:"))
                       : german(QStringLiteral("Diese Datei konnte nicht geschrieben werden:"));
        break;
    case rInvalidFilename:
        // A name checked in a section of the installer file comes with the section; a path of
        // the install is refused where a link or a folder stands in its place, a folder that is
        // no whole path before anything is written.
        if (!rec.Detail.isEmpty() && !QDir::isAbsolutePath(rec.FileName))
            sentence = german(
                QStringLiteral("Die Installationsdatei enth\u00E4lt einen ung\u00FCltigen Dateinamen:"));
        else if (QDir::isAbsolutePath(rec.FileName))
            sentence = german(
                QStringLiteral("Hier steht ein Verweis oder ein Ordner, der nicht \u00FCberschrieben wird:"));
        else
            sentence = german(QStringLiteral("Dieser Pfad ist ung\u00FCltig:"));
        break;
    case rInvalidPath:
        sentence = german(QStringLiteral(
            "Der Ordner dieser Datei f\u00FChrt \u00FCber einen Verweis aus dem Programmordner hinaus:"));
        break;
    case rNoData:
    case rDataError:
    case rDifferentID:
    case rNoFilename:
    case rFileReadErr:
        sentence =
            german(QStringLiteral("Die Installationsdatei ist unvollst\u00E4ndig oder besch\u00E4digt:"));
        break;
    case rRegistryWriteErr:
        sentence = german(QStringLiteral("Der Deinstallations-Eintrag konnte nicht geschrieben werden:"));
        break;
    case rNoPath:
        sentence = german(QStringLiteral("Dieser Pfad ist ung\u00FCltig:"));
        break;
    default:
        // The code's own text is English only: its number tells the developer enough.
        sentence = german(QStringLiteral("Unerwarteter Fehler:")) + u' ' +
                   QString::number(static_cast<int>(rec.Code));
        break;
    }
    // The section of an unreadable installer file is named where no file is.
    const QString subject = !rec.FileName.isEmpty() ? rec.FileName : rec.Detail;
    return subject.isEmpty() ? sentence : sentence + u'\r' + subject;
}

} // namespace clavora
