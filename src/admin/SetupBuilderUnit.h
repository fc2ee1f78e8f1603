#pragma once
// The setup builder (start option "MakeSetup"): one installer file made of a copy of the
// program with every file of an installation appended as sections (the format that
// foundation/SelfLoadSectionsUnit.h reads):
//   the copy's bytes, "Section:BeginningMark" (empty), "PgmVersion" ("2025-09"),
//   "PgmFiles" (ReadMe.txt and the program file), "MiscSysFiles" (the files directly in
//   System/Languages/ and in System/), "LngFiles:DE" and "LngFiles:EN" (every file below
//   System/Languages/de/ and en/), each file list compressed.
// Its inputs lie in the program's folder: the program file, its copy "<program> - Kopie"
// (deleted once the installer file is written) and the System folder. The installer file
// "Clavora_v2025-09.run" goes to the desktop (the home folder without one) and replaces an
// older one in one step.
#include "foundation/CommandStrUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace clavora {

struct TSetupSources {
    QString ExeFolder;    // with trailing '/'
    QString ProgramFile;  // the running program file
    QString TargetFolder; // with trailing '/'
};
TSetupSources defaultSetupSources();

// The copy of the program file that becomes the installer's front.
QString setupCopyName(const QString& programFile);
// "Clavora_v" + version + ".run".
QString setupFileName();

// True when the installer file was written; its path in targetPath.
bool makeSetupFile(const TSetupSources& sources, QString* targetPath = nullptr);
bool makeSetupFile();

// The file-list command string of the files (full paths), named relative to baseFolder;
// '' when the list is empty or a file cannot be read.
QByteArray buildFilesCommandStr(const QStringList& files, const QString& baseFolder);
// Reads one file and appends its name and content records; false (with a debug message)
// when it cannot be read.
bool addFileRecord(TCommandStr& commandStr, const QByteArray& relativeName, const QString& fullPath);

} // namespace clavora
