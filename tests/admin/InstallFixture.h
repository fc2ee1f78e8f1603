#pragma once
// An installer file built from the fixture's program folder (tests/fixtures/admin/exefolder)
// in a temporary folder, and the places an install writes to, all below that folder.
#include "admin/InstallUnit.h"
#include "admin/SetupBuilderUnit.h"
#include "foundation/CacheUnit.h"
#include "foundation/CommandStrUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "support/FolderTreeCopy.h"
#include "support/PlatformSandbox.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace clavora::test {

// Every file below a folder, as paths relative to it, sorted.
inline QStringList filesBelowFolder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next().mid(folder.size() + 1);
    out.sort();
    return out;
}

// A file-list section of name / content pairs.
inline QByteArray fileListSection(const QList<std::pair<QByteArray, QByteArray>>& files) {
    TCommandStr cs;
    cs.reset(1);
    for (const auto& [name, content] : files) {
        cs.addCommand(1, kFileListNameCommand, 0, name);
        cs.addCommand(1, kFileListContentCommand, 0, content);
    }
    return cs.bytes();
}

class InstallFixture : public ::testing::Test, public PlatformSandbox {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The fixture's program file is no ELF file: its sections are searched from its start.
        setSectionSearchStart(0);
        prepare(dir.path());
    }
    // The program folder, the desktop, the prefix and the places below root.
    void prepare(const QString& root) {
        const QDir r(root);
        exeFolder = r.filePath(QStringLiteral("exe")) + u'/';
        ASSERT_TRUE(copyFolderTree(fixturePath(QStringLiteral("admin/exefolder")), r.filePath(QStringLiteral("exe"))));
        programFile = exeFolder + QStringLiteral("clavora");
        ASSERT_TRUE(QFile::copy(programFile, setupCopyName(programFile)));
        desktop = r.filePath(QStringLiteral("desktop")) + u'/';
        QDir().mkpath(desktop);
        prefix = r.filePath(QStringLiteral("opt/Tarvo/Clavora")) + u'/';
        places.UserApplications = r.filePath(QStringLiteral("share/applications")) + u'/';
        places.SystemApplications = r.filePath(QStringLiteral("system/applications")) + u'/';
        places.Desktop = desktop;
        places.Manifests = r.filePath(QStringLiteral("share/Tarvo/Clavora/Uninstall")) + u'/';
        options = fillProgramDescriptor();
    }
    void TearDown() override { resetSectionSearchStart(); }

    TSetupSources sources() const { return {exeFolder, programFile, desktop}; }
    // Builds the installer file from the fixture; its path.
    QString buildSetup() {
        QString target;
        EXPECT_TRUE(makeSetupFile(sources(), &target)) << shown.shown.join(u'|').toStdString();
        return target;
    }
    // An installer file of the fixture's program with these file-list sections.
    QString setupWith(const QByteArray& pgmFiles, const QByteArray& miscFiles) {
        TGrowingMem buffer;
        EXPECT_TRUE(appendBeginningSection(&buffer));
        EXPECT_TRUE(appendFileSection(kSectionPgmVersion, "2025-09", false, &buffer));
        EXPECT_TRUE(appendFileSection(kSectionPgmFiles, pgmFiles, true, &buffer));
        EXPECT_TRUE(appendFileSection(kSectionMiscSysFiles, miscFiles, true, &buffer));
        EXPECT_TRUE(appendFileSection(kSectionLngFilesDE, fileListSection({{"System/Languages/de/a.html", "de"}}), true,
                                      &buffer));
        EXPECT_TRUE(appendFileSection(kSectionLngFilesEN, fileListSection({{"System/Languages/en/a.html", "en"}}), true,
                                      &buffer));
        const QString path = dir.filePath(QStringLiteral("handmade.run"));
        const QByteArrayView bytes = buffer.usedBytes();
        EXPECT_TRUE(writeAll(path, QByteArray("program bytes ") + QByteArray(bytes.data(), bytes.size())));
        return path;
    }
    TInstallOrderRec order(uint8_t all = 1) const {
        TInstallOrderRec o;
        o.DesktopIcon = all;
        o.StartMenuEntry = all;
        o.UninstallEntry = all;
        o.AllUsers = 0;
        o.StartProgram = 0;
        o.DestPath = prefix;
        return o;
    }
    // Both phases from the installer file.
    TResultRec install(const QString& setupFile, TInstallOrderRec o) {
        sections = std::make_unique<TFileSections>(setupFile);
        return doFullInstall(options, o, sections.get(), places);
    }

    QString exeFolder, programFile, desktop, prefix;
    TInstallPlaces places;
    TInstallOptions options;
    std::unique_ptr<TFileSections> sections;
};

} // namespace clavora::test
