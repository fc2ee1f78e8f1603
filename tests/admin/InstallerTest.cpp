// The installer: an installer file built from the fixture installed into a temporary prefix,
// with its log, manifest, menu entry, desktop icon and folder identity; file names that would
// lead out of the prefix refused before anything is written.
#include "admin/InstallFixture.h"
#include "admin/UninstallUnit.h"

#include "foundation/CacheUnit.h"
#include "foundation/SettingsStoreUnit.h"
#include "platform/Win1252.h"

#include <QUuid>
#include <array>

namespace clavora::test {
namespace {

// Runs real installs against folders on disk and judges them by what is left there, by the
// returned code and by the lines of the log. Most tests build an installer file with buildSetup or
// setupWith, hand it to install together with an order, and then read the prefix back. The
// fixture's options and places carry state both ways: a test sets the data folder or home before
// the install and reads flags such as Installed afterwards. The refusal tests look for the "opt"
// folder above the prefix, because its absence shows that not even a folder was made. Hooks and
// settings that outlive a single test are put back at the end of the test that changes them.
class InstallerTest : public InstallFixture {};

// Returns the log's lines without framing. The slice starts at 5, past the three BOM bytes and the
// first CRLF, and is 7 shorter than the log, which also drops the final CRLF, so the split yields
// no empty entry at either end. The checks are EXPECTs because gtest's ASSERT macros need a
// function returning void.
QStringList logLines(const QString& prefix) {
    const QByteArray log = readAll(prefix + QStringLiteral("System/install.log"));
    EXPECT_TRUE(log.startsWith("\xEF\xBB\xBF\r\nLogFileType=")) << log.left(40).toStdString();
    EXPECT_TRUE(log.endsWith("\r\n"));
    return QString::fromUtf8(log.mid(5, log.size() - 7)).split(QStringLiteral("\r\n"));
}

TEST_F(InstallerTest, TheInstallerFilePutsEveryFileUnderThePrefixAndLogsIt) {
    const QString setup = buildSetup();
    // The space and the umlaut make the path a real test of the ini's encoding: the ü is one byte
    // in Windows-1252 but two in UTF-8, so the byte comparison below tells them apart.
    options.DataFolder = dir.filePath(QStringLiteral("Schl\u00FCssel daten")) + u'/';
    const TResultRec rec = install(setup, order());
    ASSERT_TRUE(rec.ok()) << ResultRecText(rec).toStdString();
    EXPECT_TRUE(options.Installed);
    // The default order leaves StartProgram at 0, so a successful install must not launch
    // anything.
    EXPECT_FALSE(options.ProgramStarted);

    EXPECT_EQ(filesBelowFolder(QDir::cleanPath(prefix)),
              (QStringList{"Clavora.ini", "ReadMe.txt", "System/Fields.csv", "System/FolderId.ini",
                           "System/Languages/Clavora.lng", "System/Languages/de/Templates/IssueKey.html",
                           "System/Languages/en/Templates/IssueKey.html", "System/install.log", "clavora"}));
    EXPECT_EQ(readAll(prefix + "clavora"), readAll(programFile));
    EXPECT_TRUE(QFileInfo(prefix + "clavora").permissions() & QFile::ExeOwner);
    // The installed program opens the data the installing one had.
    EXPECT_EQ(readAll(prefix + "Clavora.ini"),
              platform::toWin1252("DataPath=" + options.DataFolder) + "\r\n");
    const QStringList id = QString::fromUtf8(readAll(prefix + "System/FolderId.ini")).split(QStringLiteral("\r\n"));
    // Four lines each ending in CRLF split into five parts, the last one empty. Asserting the
    // count also protects the access to id[3] below.
    ASSERT_EQ(id.size(), 5);
    EXPECT_EQ(id.mid(0, 3), (QStringList{"Folder.Id=Tarvo.Clavora.System", "App.Id=Tarvo.Clavora", "App.Version=2025-09"}));
    // Skips the twelve characters in front of the id. QUuid::fromString gives a null id for text
    // it cannot parse, so a malformed value fails here as well as a missing one.
    EXPECT_TRUE(QUuid::fromString(id[3].mid(12)).isNull() == false) << id[3].toStdString();

    // The manifest names the program in the prefix.
    const QStringList manifests = QDir(places.Manifests).entryList(QDir::Files);
    // Stops the test here if there is no manifest, since manifests[0] is used from now on.
    ASSERT_EQ(manifests.size(), 1);
    const QString manifest = QString::fromUtf8(readAll(places.Manifests + manifests[0]));
    EXPECT_TRUE(manifest.contains(QStringLiteral("UninstallString=\"") + prefix + "clavora\" /action=uninstall\r\n"));
    EXPECT_TRUE(manifest.contains(QStringLiteral("DisplayIcon=") + prefix + "clavora\r\n"));
    EXPECT_TRUE(manifest.contains(QStringLiteral("NoModify=1\r\n")));
    EXPECT_TRUE(manifests[0].startsWith(QStringLiteral("Clavora 20")));

    // Menu entry and desktop icon start the installed program.
    const QString menu = places.UserApplications + kMenuEntryFileName;
    const QString icon = desktop + kDesktopIconFileName;
    for (const QString& entry : {menu, icon}) {
        const QByteArray text = readAll(entry);
        // The newlines on both sides make this match a whole line, so an Exec line with extra text
        // before or after it would fail.
        EXPECT_TRUE(text.contains("\n" + desktopExecLine(prefix + "clavora") + "\n")) << text.toStdString();
        EXPECT_TRUE(text.contains(("Icon=" + prefix + "System/Clavora.svg\n").toUtf8()));
    }

    // The log: every file written once, the folders made deepest first, not the log itself.
    const QStringList lines = logLines(prefix);
    EXPECT_EQ(lines.mid(0, 3),
              (QStringList{"LogFileType=TarvoSetup\tinstaller logfile\t3.0", "PgmPath=" + prefix, "PgmVersion=2025-09"}));
    // The key is the manifest's file name without its last four characters, the extension, which
    // ties the log to the manifest it belongs to.
    EXPECT_EQ(lines[3], "UninstallKey=" + manifests[0].chopped(4));
    QStringList files, dirs;
    for (const QString& l : lines) {
        if (l.startsWith("File=")) files << l.mid(5);
        if (l.startsWith("Dir=")) dirs << l.mid(4);
    }
    // The expected list comes from the disk, not from a fixed list, so a file written but not
    // logged fails just like one logged but not written. Menu entry and icon are added by hand
    // because they lie outside the prefix.
    QStringList expected;
    for (const QString& f : filesBelowFolder(QDir::cleanPath(prefix)))
        if (f != "System/install.log") expected << prefix + f;
    expected << menu << icon;
    // Sorting works on a copy because only the set of files matters here; the untouched list then
    // serves the check for duplicates.
    QStringList sortedFiles = files;
    sortedFiles.sort();
    expected.sort();
    EXPECT_EQ(sortedFiles, expected);
    QStringList once = files;
    once.removeDuplicates();
    EXPECT_EQ(once, files);
    const QString root = dir.path();
    QStringList inPrefix;
    for (const QString& d : dirs)
        if (d.startsWith(prefix)) inPrefix << d;
    // Each folder comes before its parent, for example "de/Templates" before "de" and both before
    // "Languages". Whoever removes them in log order therefore meets the children first, and a
    // folder can only be removed once it is empty.
    EXPECT_EQ(inPrefix.mid(0, 5), (QStringList{prefix + "System/Languages/en/Templates", prefix + "System/Languages/en",
                                          prefix + "System/Languages/de/Templates", prefix + "System/Languages/de",
                                          prefix + "System/Languages"}));
    // The last entry is the outermost folder the install had to make.
    EXPECT_TRUE(dirs.endsWith(root + "/opt"));
    EXPECT_FALSE(dirs.contains(root)); // it stood before
}

TEST_F(InstallerTest, ASecondInstallKeepsTheUsersIniAndWritesEachFileOnce) {
    const QString setup = buildSetup();
    ASSERT_TRUE(install(setup, order(0)).ok());
    // Replaces the ini of the first install with a user's version that names its own data folder,
    // which the second install must leave byte for byte.
    ASSERT_TRUE(writeAll(prefix + "Clavora.ini", "[Settings]\r\nDataPath=/srv/keys\r\n"));
    ASSERT_TRUE(install(setup, order(0)).ok());
    EXPECT_EQ(readAll(prefix + "Clavora.ini"), "[Settings]\r\nDataPath=/srv/keys\r\n")
        << "its data folder is kept";
    // An ini without a data folder gets the installing program's.
    ASSERT_TRUE(writeAll(prefix + "Clavora.ini", "Lng=EN\r\n"));
    options.DataFolder = QStringLiteral("/srv/clavora/");
    ASSERT_TRUE(install(setup, order(0)).ok());
    EXPECT_EQ(readAll(prefix + "Clavora.ini"), "Lng=EN\r\nDataPath=/srv/clavora/\r\n");
    const QStringList lines = logLines(prefix);
    // The ini stood before this install, so it is not logged as an installed file even though a
    // line was appended to it. In a fresh prefix it is logged.
    EXPECT_FALSE(lines.contains("File=" + prefix + "Clavora.ini"));
    EXPECT_TRUE(lines.contains("File=" + prefix + "clavora"));
    // Nothing was made this time, and with every option off nothing lies outside the prefix.
    for (const QString& l : lines) EXPECT_FALSE(l.startsWith("Dir=")) << l.toStdString();
    EXPECT_FALSE(QFileInfo::exists(places.Manifests));
    EXPECT_FALSE(QFileInfo::exists(places.UserApplications));
    EXPECT_FALSE(QFileInfo::exists(desktop + kDesktopIconFileName));
}

// The installed program finds its data folder from the ini the installer wrote, whatever
// letters the folder's path holds.
TEST_F(InstallerTest, TheInstalledIniGivesBackTheDataFolderUnchanged) {
    const QString setup = buildSetup();
    // The three paths differ in what Windows-1252 can hold: the ü fits, the ł does not, and the
    // last one mixes katakana, which do not fit, with an Š, which does.
    const QStringList folders{dir.filePath(QStringLiteral("Schl\u00FCssel daten")) + u'/',
                              dir.filePath(QStringLiteral("\u0142ukasz/Daten")) + u'/',
                              dir.filePath(QStringLiteral("\u30C7\u30FC\u30BF \u0160kola")) + u'/'};
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        // An existing ini with a data folder is kept by the install, so without this the second
        // round would read back the first round's folder.
        QFile::remove(prefix + "Clavora.ini");
        options.DataFolder = folder;
        ASSERT_TRUE(install(setup, order(0)).ok());
        // A new store in each round, so that no value loaded in an earlier round can satisfy the
        // check.
        TIniFileStore store;
        ASSERT_EQ(store.loadFromFile(prefix + "Clavora.ini"), rOk);
        EXPECT_EQ(store.value(QStringLiteral("DataPath")), folder);
    }
}

// An install over an older version removes the files that version had and this one has not,
// inside the prefix only: a link in their place is neither followed nor removed.
TEST_F(InstallerTest, AnInstallOverAnOlderVersionRemovesItsObsoleteFiles) {
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside + "/Help"));
    ASSERT_TRUE(writeAll(outside + "/Help/keep.html", "foreign"));
    ASSERT_TRUE(writeAll(outside + "/SoCert.xml", "foreign"));
    ASSERT_TRUE(QDir().mkpath(prefix + "Help/de"));
    ASSERT_TRUE(QDir().mkpath(prefix + "System"));
    ASSERT_TRUE(writeAll(prefix + "Help/de/index.html", "old help"));
    for (const char* name : {"uninstall.exe", "System/Clavora.lng", "System/DemoTour.lng",
                             "System/DemoData-DE-PL.csv", "System/LockingPlan.lng"})
        ASSERT_TRUE(writeAll(prefix + name, "old"));
    ASSERT_TRUE(QFile::link(outside + "/SoCert.xml", prefix + "System/SoCert.xml"));
    // A file that belongs to no version: the clean-up must go by known names and not empty the
    // folder.
    ASSERT_TRUE(writeAll(prefix + "System/Own.txt", "user's"));

    ASSERT_TRUE(install(buildSetup(), order(0)).ok());
    // Help was a folder with a subfolder and a file in it, so it has to go as a whole tree, while
    // the others are single files.
    for (const char* name : {"uninstall.exe", "Help", "System/Clavora.lng", "System/DemoTour.lng",
                             "System/DemoData-DE-PL.csv", "System/LockingPlan.lng"})
        EXPECT_FALSE(QFileInfo::exists(prefix + name)) << name;
    EXPECT_TRUE(QFileInfo(prefix + "System/SoCert.xml").isSymLink()) << "a link is left alone";
    EXPECT_EQ(readAll(outside + "/SoCert.xml"), "foreign");
    EXPECT_EQ(readAll(outside + "/Help/keep.html"), "foreign");
    EXPECT_EQ(readAll(prefix + "System/Own.txt"), "user's");
    // Only demands the file if the program's folder had one to pack. The name resembles the
    // obsolete "System/Clavora.lng", but the path is a different one.
    EXPECT_TRUE(QFileInfo::exists(prefix + "System/Languages/Clavora.lng") ||
                !QFileInfo::exists(exeFolder + "System/Languages/Clavora.lng"))
        << "the language file of this version stays";
}

TEST_F(InstallerTest, NamesThatLeadOutOfThePrefixAreRefusedBeforeAnyWrite) {
    // Covers parent steps at the start and in the middle, absolute and drive paths, backslashes
    // used as separators, empty and "." parts, and a name ending in a slash. The name with a zero
    // byte needs its length of 10 given, because the literal would otherwise end after "System/a".
    const QByteArray bad[] = {"../escaped.txt",  "/tmp/escaped.txt", "System/../../escaped.txt",
                              "System\\..\\..\\escaped.txt", "C:\\escaped.txt", "System//x.txt",
                              QByteArray("System/a\0b", 10), "./System/x.txt", "System/"};
    for (const QByteArray& name : bad) {
        SCOPED_TRACE(name.toStdString());
        // A sound file comes first: not even that one may be written.
        const QString setup =
            setupWith(fileListSection({{"clavora", "program"}}), fileListSection({{"System/Fields.csv", "ok"}, {name, "evil"}}));
        const TResultRec rec = install(setup, order());
        EXPECT_EQ(rec.Code, rInvalidFilename);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("opt")));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("escaped.txt")));
        EXPECT_FALSE(QFileInfo::exists(places.Manifests));
    }
    // Backslashes alone are no reason to refuse: a sound name comes back with forward slashes.
    EXPECT_EQ(checkedSectionFileName("System\\Languages\\de\\Templates\\IssueKey.html"),
              QStringLiteral("System/Languages/de/Templates/IssueKey.html"));
    // Two dots inside a name are harmless; only a path part that is exactly ".." leads upwards.
    EXPECT_EQ(checkedSectionFileName("ReadMe..txt"), QStringLiteral("ReadMe..txt"));
}

TEST_F(InstallerTest, BrokenFileListsAndMissingSectionsFailBeforeAnyWrite) {
    // A list is a sequence of name and content pairs. Here a second name stands where the first
    // one's content belongs; the next list opens with content that has no name. Each break has its
    // own result code.
    TCommandStr twoNames;
    twoNames.reset(1);
    twoNames.addCommand(1, kFileListNameCommand, 0, "a.txt");
    twoNames.addCommand(1, kFileListNameCommand, 0, "b.txt");
    TCommandStr contentFirst;
    contentFirst.reset(1);
    contentFirst.addCommand(1, kFileListContentCommand, 0, "bytes");
    EXPECT_EQ(install(setupWith(twoNames.bytes(), {}), order()).Code, rDifferentID);
    EXPECT_EQ(install(setupWith(contentFirst.bytes(), {}), order()).Code, rNoFilename);
    // A program file without sections.
    EXPECT_EQ(install(programFile, order()).Code, rNoData);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("opt")));
}

// Both phases extract through the install's procedure; without one they refuse before writing.
TEST_F(InstallerTest, BothPhasesExtractThroughTheProcedureAndWithoutOneRefuse) {
    const QString setup = buildSetup();
    std::vector<std::pair<bool, bool>> calls;
    // Records the two flags of each call and then passes it on to the real extraction, so the
    // install still runs to its end.
    ExtractInstallFilesProc() = [&calls](TInstall& i, bool withProgramFiles, bool write) {
        calls.emplace_back(withProgramFiles, write);
        return extractAllCVInstallFiles(i, withProgramFiles, write);
    };
    ASSERT_TRUE(install(setup, order(0)).ok());
    // The first pass goes over the same files with writing off and the second writes them. That
    // order lets a bad name stop the install while the disk is still untouched.
    EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}}));
    ExtractInstallFilesProc() = nullptr;
    // Clears away the first install, so that the check for "opt" below speaks only about the
    // refused one.
    ASSERT_TRUE(QDir(dir.filePath("opt")).removeRecursively());
    EXPECT_EQ(install(setup, order(0)).Code, rParametersErr);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("opt")));
    // The procedure is shared beyond this test, and the recording one held a reference to the
    // local list of calls, so the real extraction is put back.
    ExtractInstallFilesProc() = extractAllCVInstallFiles;
}

// The installer needs the program's folder: without one the start says so.
TEST_F(InstallerTest, AStartWithoutTheProgramsFolderShowsTheDebugMessage) {
    const QString saved = PgmSet().PgmFolder;
    // The empty folder must bring exactly one message and a set folder none; the recorded messages
    // are cleared before each round so that they do not add up.
    for (const QString& folder : {QString(), dir.path() + u'/'}) {
        shown.shown.clear();
        PgmSet().PgmFolder = folder;
        initInstallUnit();
        EXPECT_EQ(shown.shown, folder.isEmpty() ? QStringList{QStringLiteral("Error: PgmSet not initialized")}
                                                : QStringList{});
    }
    PgmSet().PgmFolder = saved;
}

// A manifest that cannot be written names the folder it belongs in: for an install outside the
// user's home that is the prefix's own, not the user's.
TEST_F(InstallerTest, AFailedManifestNamesItsOwnFolder) {
    // Moves the home beside the prefix rather than above it, which makes this an install outside
    // the user's home.
    places.UserHome = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(prefix + "System"));
    // A plain file with the folder's name keeps the folder from being created, so the failure does
    // not depend on permissions.
    ASSERT_TRUE(writeAll(prefix + "System/Uninstall", "a file where the folder belongs"));
    const TResultRec rec = install(buildSetup(), order());
    EXPECT_EQ(rec.Code, rRegistryWriteErr);
    EXPECT_EQ(rec.FileName, prefix + kPrefixManifestsName);
}

TEST_F(InstallerTest, AnInstallThatFailsMidwayLogsWhatItWroteSoThatItCanBeUninstalled) {
    // The third file cannot be written: a folder stands where it belongs.
    const QString setup = setupWith(fileListSection({{"clavora", "program"}}),
                                    fileListSection({{"System/Fields.csv", "fields"}, {"System/blocked.txt", "x"}}));
    // Opening a folder for writing as a file fails, so the install breaks after two files are
    // already on disk.
    ASSERT_TRUE(QDir().mkpath(prefix + "System/blocked.txt"));
    const TResultRec rec = install(setup, order());
    ASSERT_FALSE(rec.ok());
    EXPECT_FALSE(options.Installed);
    const QStringList lines = logLines(prefix);
    EXPECT_TRUE(lines.contains("File=" + prefix + "clavora"));
    EXPECT_TRUE(lines.contains("File=" + prefix + "System/Fields.csv"));
    EXPECT_FALSE(lines.contains("File=" + prefix + "System/blocked.txt"));
    EXPECT_FALSE(QFileInfo::exists(places.Manifests)); // nothing after the failed step

    const TUninstallReport report = uninstallByLog(options, prefix, places);
    ASSERT_EQ(report.Code, rOk);
    EXPECT_TRUE(report.Failed.isEmpty());
    // The log is gone too: filesBelowFolder would list it, as it does after a complete install.
    EXPECT_EQ(filesBelowFolder(QDir::cleanPath(prefix)), QStringList());
}

TEST_F(InstallerTest, AFolderInThePrefixThatLinksOutIsNotWrittenThrough) {
    const QString outside = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(prefix));
    // The names in the installer file are sound here, so checking names is not enough; the install
    // also has to notice that the folder on disk leads elsewhere.
    ASSERT_TRUE(QFile::link(outside, prefix + "System"));
    const TResultRec rec = install(buildSetup(), order());
    EXPECT_FALSE(rec.ok());
    EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST_F(InstallerTest, AnOrderTravelsAsACommandStringAndInstalls) {
    TInstallOrderRec o = order();
    o.AllUsers = 1;
    o.DestPath = prefix;
    const QByteArray cmd = InstallOrderToCommandStr(o);
    const std::optional<TInstallOrderRec> back = CommandStrToInstallOrder(cmd);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->DestPath, prefix);
    // Seven bytes: two for the size itself and one for each of the five flags. The path that
    // follows is not counted.
    EXPECT_EQ(back->SizeOfRec, 7);
    EXPECT_EQ((std::array{back->DesktopIcon, back->StartMenuEntry, back->AllUsers, back->UninstallEntry, back->StartProgram}),
              (std::array<uint8_t, 5>{1, 1, 1, 1, 0}));

    // The order record after others; a path without the closing tab is read to its end.
    TCommandStr later;
    later.reset(1);
    later.addCommand(1, 3, 0, "x");
    // The size 7, low byte first, then the flags 0, 1, 0, 0, 1 in the order compared above, so the
    // menu entry and the program start are on. A tab and the ten characters of the path follow, 18
    // bytes in all; the length is given because the zero bytes would end the literal early.
    QByteArray data("\x07\x00\x00\x01\x00\x00\x01\t/opt/Else/", 18);
    later.addCommand(1, '(', 0, data);
    const std::optional<TInstallOrderRec> other = CommandStrToInstallOrder(later.bytes());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->DestPath, QStringLiteral("/opt/Else/"));
    EXPECT_EQ(other->StartMenuEntry, 1);
    EXPECT_EQ(other->StartProgram, 1);
    EXPECT_FALSE(CommandStrToInstallOrder("no command string"));

    // The start option's Base64 text; the menu entry of all users goes to the system folder.
    const QString setup = buildSetup();
    sections = std::make_unique<TFileSections>(setup);
    const TResultRec rec = doInstall_byCommandlineParameter(QString::fromLatin1(cmd.toBase64()), options, sections.get(), places);
    ASSERT_TRUE(rec.ok()) << ResultRecText(rec).toStdString();
    EXPECT_TRUE(QFileInfo::exists(places.SystemApplications + kMenuEntryFileName));
    // Text that is not Base64 is a data error, whereas a blank option, checked at the end, counts
    // as a missing parameter.
    EXPECT_EQ(doInstall_byCommandlineParameter(QStringLiteral("***"), options, sections.get(), places).Code, rDataError);

    // A start option naming a relative folder or one with a backslash installs nothing.
    const QString cwd = QDir::currentPath();
    // A relative path would be resolved against the current folder, so this makes any stray
    // "Relative" folder land where the check below looks for it.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const QString& bad : {QStringLiteral("Relative/Clavora/"), QStringLiteral("/opt\\Clavora/")}) {
        TInstallOrderRec b = order();
        b.DestPath = bad;
        const QByteArray badCmd = InstallOrderToCommandStr(b);
        EXPECT_EQ(doInstall_byCommandStr(badCmd, options, sections.get(), places).Code, rInvalidFilename)
            << bad.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Relative")));
    // The current folder belongs to the whole process, and this one is temporary, so later tests
    // must not inherit it.
    QDir::setCurrent(cwd);
    EXPECT_EQ(doInstall_byCommandlineParameter(QStringLiteral("  "), options, sections.get(), places).Code, rParametersErr);
}

} // namespace
} // namespace clavora::test
