/*
 * Builds the installer as one file: the bytes of a prepared copy of the program, followed by
 * sections that hold the version and the files of the installation. makeSetupFile gathers all
 * sections in memory first and touches the disk only when they are complete. File lists come from
 * filesIn and filesBelow, and addFileRecord turns each file into a pair of name and content
 * records. The program copy must lie beside the program beforehand and is removed only after the
 * installer has been written.
 */
#include "admin/SetupBuilderUnit.h"

#include "admin/InstallUnit.h"

#include "foundation/CacheUnit.h"
#include "foundation/DebugUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace clavora {

namespace {

constexpr uint8_t kFileListGroup = 1;
// The whole installer file is built in one buffer reserved up front.
constexpr int64_t kSetupBufferReserve = 0x1F00000;
// A program file is read up to this size.
constexpr int64_t kMaxProgramBytes = 1024ll * 1024 * 1024;

// Files directly in a folder, by name.
QStringList filesIn(const QString& folder) {
    QStringList out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) out << dir.filePath(name);
    return out;
}

// Files below a folder at every level, by path.
QStringList filesBelow(const QString& folder) {
    QStringList out;
    // The iterator gives files in no fixed order; the sort below makes the section's order the
    // same on each run.
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.sort();
    return out;
}

} // namespace

TSetupSources defaultSetupSources() {
    TSetupSources s;
    s.ExeFolder = PgmSet().ExeFolder;
    s.ProgramFile = PgmSet().ExePath;
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop location may be empty or name a folder that does not exist, hence both tests
    // before falling back to the home folder.
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) desktop = QDir::homePath();
    s.TargetFolder = FolderWithTrailingBackslash(desktop);
    return s;
}

QString setupCopyName(const QString& programFile) { return programFile + QStringLiteral(" - Kopie"); }

QString setupFileName() {
    return QStringLiteral("Clavora_v") + (PgmSet().Version.isEmpty() ? kPgmVersion : PgmSet().Version) +
           QStringLiteral(".run");
}

// The name record goes directly before its content record. The file is read first, so an
// unreadable one leaves no name without content in the string.
bool addFileRecord(TCommandStr& commandStr, const QByteArray& relativeName, const QString& fullPath) {
    QByteArray content;
    if (ReadFileToStringMax(fullPath, content, kMaxProgramBytes) != rOk) {
        DebugMessage(StandardResultText(rFileNotFound) + u'\r' + fullPath);
        return false;
    }
    return commandStr.addCommand(kFileListGroup, kFileListNameCommand, 0, relativeName) &&
           commandStr.addCommand(kFileListGroup, kFileListContentCommand, 0, content);
}

QByteArray buildFilesCommandStr(const QStringList& files, const QString& baseFolder) {
    if (files.isEmpty()) return QByteArray();
    TCommandStr cs;
    cs.reset(kFileListGroup);
    for (const QString& path : files) {
        // With the base "/opt/app/" the file "/opt/app/System/a.txt" is named "System/a.txt". The
        // base needs its trailing '/', or the names would start with one. A file outside the base
        // goes in under its bare file name.
        const QString relative = path.startsWith(baseFolder) ? path.mid(baseFolder.size()) : QFileInfo(path).fileName();
        // One unreadable file empties the whole result, so a list is either complete or not there
        // at all.
        if (!addFileRecord(cs, relative.toUtf8(), path)) return QByteArray();
    }
    return cs.bytes();
}

bool makeSetupFile(const TSetupSources& sources, QString* targetPath) {
    if (sources.ExeFolder.isEmpty() || sources.ProgramFile.isEmpty()) return false;
    // A program that already carries sections is an installer itself: nothing to do.
    QByteArray own;
    TFileSections self(sources.ProgramFile);
    self.readOwnFileAndSplit(own);
    // An empty own means that the program file could not be read, which ends the build as well.
    if (own.isEmpty() || !self.Area().isEmpty()) return false;

    const QString copyPath = setupCopyName(sources.ProgramFile);
    QByteArray copy;
    // The copy is an input that must already exist; an empty one is treated like a missing one.
    if (ReadFileToStringMax(copyPath, copy, kMaxProgramBytes) != rOk || copy.isEmpty()) {
        MsgError(QStringLiteral("File not found:\r") + copyPath);
        return false;
    }
    // (No signature here: the copy need not differ in length from the program.)

    const QString exe = sources.ExeFolder;
    const QString system = exe + QStringLiteral("System/");
    const QString languages = system + QStringLiteral("Languages/");
    auto fail = [] {
        MsgError(QStringLiteral("Err"));
        return false;
    };

    TGrowingMem sections(100000);
    // 0x1F00000 bytes are 31 MiB. A failure here, as at each step up to the write, leaves an older
    // installer and the program copy as they were.
    if (!sections.reserve(kSetupBufferReserve)) return fail();
    if (!appendBeginningSection(&sections) ||
        !appendFileSection(kSectionPgmVersion, (PgmSet().Version.isEmpty() ? kPgmVersion : PgmSet().Version).toUtf8(),
                           false, &sections))
        return fail();

    // The program goes in under its installed name, whatever the running file is called.
    TCommandStr pgmFiles;
    pgmFiles.reset(kFileListGroup);
    const QString readMe = exe + QStringLiteral("ReadMe.txt");
    // A missing ReadMe.txt is skipped, but one that exists and cannot be read spoils the list, as
    // an unreadable program file does.
    const bool listed = (!QFileInfo(readMe).isFile() || addFileRecord(pgmFiles, "ReadMe.txt", readMe)) &&
                        addFileRecord(pgmFiles, kProgramFileName.toUtf8(), sources.ProgramFile);
    if (!appendFileSection(kSectionPgmFiles, listed ? pgmFiles.bytes() : QByteArray(), true, &sections)) return fail();

    // filesIn does not go into subfolders, so the files below "de/" and "en/" are left to their
    // own sections in the loop further down.
    QStringList misc = filesIn(languages) + filesIn(system);
    misc.removeAll(system + QStringLiteral("wkHtmlToX64.dll"));
    if (!appendFileSection(kSectionMiscSysFiles, buildFilesCommandStr(misc, exe), true, &sections)) return fail();

    for (const auto& [lang, name] : {std::pair{QStringLiteral("de/"), kSectionLngFilesDE},
                                     std::pair{QStringLiteral("en/"), kSectionLngFilesEN}}) {
        const QStringList files = filesBelow(languages + lang);
        // Both languages must be there: a folder without files ends the build.
        if (files.isEmpty()) return fail();
        if (!appendFileSection(name, buildFilesCommandStr(files, exe), true, &sections)) return fail();
    }

    // The installer file replaces an older one in one step, so no one has to delete it first.
    const QString target = sources.TargetFolder + setupFileName();
    // Set before the write, so the caller has the path even when writing fails and false is
    // returned.
    if (targetPath) *targetPath = target;
    QSaveFile file(target);
    // Without the fallback, open fails where no temporary file can be made, instead of writing
    // straight over the older installer.
    file.setDirectWriteFallback(false);
    const QByteArrayView tail = sections.usedBytes();
    // The program's bytes must come first, with the sections behind them. Any short write stops
    // the chain before commit, and QSaveFile then drops its temporary file and leaves the target
    // alone.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(copy) == copy.size() &&
                         file.write(tail.data(), tail.size()) == tail.size() && file.commit();
    if (!written) {
        MsgError(QStringLiteral("Err #04\r") + target);
        return false;
    }
    // The execute bits are added to the permissions the file already has, so that it can be
    // started directly.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup |
                                      QFile::ExeOther);
    // The copy goes only once the installer file stands.
    QFile::remove(copyPath);
    MsgInfo(TranslateText(QStringLiteral("Setup erzeugt!"), kLangGerman).Text + u'\r' + target);
    return true;
}

bool makeSetupFile() { return makeSetupFile(defaultSetupSources()); }

} // namespace clavora
