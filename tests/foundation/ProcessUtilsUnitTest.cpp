/*
 * Tests for the helpers that hold the program record, swap path placeholders, quote command-line
 * parameters, start programs and change the process priority. Much of what they touch is
 * process-wide: the record behind PgmSet(), the current launcher, PATH, the nice value and the
 * registry files. Tests that replace such state put a scoped object in front, so the old state
 * returns when the test ends. Launches go to a recording launcher that keeps the requests for
 * checking, except in one test that starts real programs.
 */
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/RegistryUnit.h"
#include "platform/Registry.h"
#include "platform/ProcessLauncher.h"
#include "platform/SystemInfo.h"
#include "support/TestSupport.h"
#include "support/doubles/RecordingProcessLauncher.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

using namespace clavora;

TEST(ProcessUtilsUnit, ProgramSetKnowsTheExecutableAndResets) {
    // Must come before the first write to the record, because its destructor puts back what it
    // found here.
    ScopedPgmSet keep;
    // These fields are spoiled on purpose: the reset has to empty the data folder, clear the flag
    // and set PgmFolder back to the executable's folder.
    PgmSet().DataPath = "/srv/data/";
    PgmSet().OutOfMemory = true;
    PgmSet().PgmFolder = "/elsewhere/";
    ResetPgmSet();
    const TPgmSet& set = PgmSet();
    EXPECT_EQ(set.ExePath, platform::exePath());
    EXPECT_FALSE(set.ExePath.isEmpty());
    // The folder keeps its closing '/': for /opt/x/run it is /opt/x/, which is also a true prefix
    // of the full path.
    EXPECT_TRUE(set.ExeFolder.endsWith('/'));
    EXPECT_TRUE(set.ExePath.startsWith(set.ExeFolder));
    EXPECT_EQ(set.PgmFolder, set.ExeFolder);
    EXPECT_TRUE(set.DataPath.isEmpty());
    EXPECT_FALSE(set.OutOfMemory);
    EXPECT_EQ(GetExeName(), set.ExePath);

    SetOutOfMemory();
    EXPECT_TRUE(PgmSet().OutOfMemory);
}

TEST(ProcessUtilsUnit, ScopedPgmSetPutsTheRecordBack) {
    const QString before = PgmSet().DataPath;
    {
        // The inner block ends the guard's life early, so that the checks after it see the
        // restored record.
        ScopedPgmSet keep;
        PgmSet().DataPath = "/changed/";
        setOutOfMemoryFlag();
    }
    EXPECT_EQ(PgmSet().DataPath, before);
    // Only DataPath was saved beforehand; this check relies on the flag being false when the test
    // starts.
    EXPECT_FALSE(PgmSet().OutOfMemory);
}

TEST(ProcessUtilsUnit, DataPathPlaceholderBothWays) {
    // A match needs a folder boundary, not just equal leading characters: /srv/data fits the first
    // nine characters of /srv/database/x, but the next one is 'b', so the path stays. The
    // delimiter after the placeholder is the path's own, which is why a '\' survives there.
    const struct {
        QString path, dataPath, stored;
    } toStored[] = {
        {"/Srv/Data/Photos/a.jpg", "/srv/data/", "*DataPath*/Photos/a.jpg"},     // letter case ignored
        {"/srv/data\\Photos\\a.jpg", "/srv/data/", "*DataPath*\\Photos\\a.jpg"}, // '\' counts as '/'
        {"/srv/database/x", "/srv/data/", "/srv/database/x"}, // shares only the first characters
        {"/srv/database/x", "/srv/data", "/srv/database/x"},  // also without trailing delimiter
        {"/srv/data/x", "/srv/data", "*DataPath*/x"},
        {"/srv/data/", "/srv/data/", "*DataPath*/"},
        {"/srv/dat", "/srv/data/", "/srv/dat"}, // shorter than the folder
        {"/srv/data/x", "", "/srv/data/x"},     // no data folder yet
    };
    for (const auto& c : toStored)
        EXPECT_EQ(ToDataPathPlaceholder(c.path, c.dataPath), c.stored) << c.path.toStdString();

    // Expansion joins folder and rest with exactly one delimiter, whether the folder, the stored
    // text or both supply it. Without a data folder a stored placeholder gives an empty result,
    // not a path such as /x.txt that would point at the root. The placeholder counts only at the
    // very start of the text.
    const struct {
        QString stored, dataPath, path;
    } toPath[] = {
        {"*DataPath*/Photos/a.jpg", "/srv/data/", "/srv/data/Photos/a.jpg"},
        {"*DataPath*/Photos/a.jpg", "/Srv/Data/", "/Srv/Data/Photos/a.jpg"},  // after a move
        {"*datapath*\\Photos/a.jpg", "/srv/data/", "/srv/data/Photos/a.jpg"}, // one delimiter dropped
        {"*DATAPATH*", "/srv/data/", "/srv/data/"},
        {"*DataPath*/", "/srv/data/", "/srv/data/"},
        {"*DataPath*x.txt", "/srv/data/", "/srv/data/x.txt"},
        {"*DataPath*/x.txt", "/srv/data", "/srv/data/x.txt"}, // the delimiter is not lost
        {"*DataPath*/x.txt", "", ""},
        {"*DATAPATH*", "", ""},
        {"/home/x/*DataPath*", "/srv/data/", "/home/x/*DataPath*"},
        {"*DataPat", "/srv/data/", "*DataPat"},
    };
    for (const auto& c : toPath)
        EXPECT_EQ(ExpandDataPathPlaceholder(c.stored, c.dataPath), c.path) << c.stored.toStdString();

    EXPECT_TRUE(HasDataPathPlaceholder("*dAtApAtH*/a"));
    EXPECT_FALSE(HasDataPathPlaceholder("DataPath*/a"));
    EXPECT_FALSE(HasDataPathPlaceholder(""));

    // The one-argument form uses the program set's data folder.
    ScopedPgmSet keep;
    PgmSet().DataPath = "/srv/data/";
    EXPECT_EQ(ToDataPathPlaceholder("/srv/data/Photos/a.jpg"), "*DataPath*/Photos/a.jpg");
    PgmSet().DataPath.clear();
    EXPECT_EQ(ToDataPathPlaceholder("/srv/data/Photos/a.jpg"), "/srv/data/Photos/a.jpg");
}

TEST(ProcessUtilsUnit, UserNamePlaceholder) {
    const struct {
        QString in, user, out;
    } cases[] = {
        {"/home/*UserName*/Docs", "anna", "/home/anna/Docs"},
        {"*username*-*USERNAME*", "anna", "anna-anna"},
        {"/home/*UserName*/Docs", "", "/home/*UserName*/Docs"}, // no user name: unchanged
        {"/home/UserName/Docs", "anna", "/home/UserName/Docs"},
    };
    for (const auto& c : cases) {
        // The function changes its argument in place, so each case works on a copy of the constant
        // table entry.
        QString s = c.in;
        ExpandUserNamePlaceholder(s, c.user);
        EXPECT_EQ(s, c.out) << c.in.toStdString();
    }
    EXPECT_EQ(GetWindowsUserName(), platform::userName());
    QString s = "*UserName*";
    ExpandUserNamePlaceholder(s);
    // The one-argument form uses the account's name; where the system gives none, the text has to
    // stay as it was.
    EXPECT_EQ(s, GetWindowsUserName().isEmpty() ? QString("*UserName*") : GetWindowsUserName());
}

TEST(ProcessUtilsUnit, AppendCmdParamQuotesWhenNeeded) {
    // A parameter is quoted when it holds a character with a code below 33, such as a blank, a tab
    // or code 1. An empty parameter adds nothing, not even the separating blank.
    const struct {
        QString param, expected;
    } cases[] = {
        {"", "prog"},
        {"plain", "prog plain"},
        {"/srv/my data/x.ada", "prog \"/srv/my data/x.ada\""},
        {"\"DataPath=/srv/a b\"", "prog \"DataPath=/srv/a b\""}, // already quoted: only the blank
        {"tab\there", "prog \"tab\there\""},
        {QString("ctl") + QChar(1), QString("prog \"ctl") + QChar(1) + "\""},
        {"!bang", "prog !bang"}, // 33 is not below 33
    };
    for (const auto& c : cases) {
        QString cmd = "prog";
        AppendCmdParam(cmd, c.param);
        EXPECT_EQ(cmd, c.expected) << c.param.toStdString();
    }
    EXPECT_EQ(ProgramCommandLine("/opt/my tools/run", {"a", "b c"}), "\"/opt/my tools/run\" a \"b c\"");
}

TEST(ProcessUtilsUnit, RunProgramPassesPathArgumentsAndFolder) {
    platform::RecordingProcessLauncher rec;
    platform::ScopedProcessLauncher scope(rec);
    // An empty program name is refused before the launcher is reached, so no request is recorded.
    EXPECT_FALSE(RunProgram("", {"x"}, kShowCmdNormal, true));
    EXPECT_TRUE(rec.requests.empty());

    // The list must arrive entry by entry and unquoted; blanks and the ';' are plain data at this
    // level.
    const QStringList args{"DataPath=/srv/a b", "x; rm -rf /"};
    EXPECT_TRUE(RunProgram("/opt/tools/viewer", args, kShowCmdNormal, true));
    ASSERT_EQ(rec.requests.size(), 1u);
    EXPECT_EQ(rec.requests[0].program, "/opt/tools/viewer");
    EXPECT_EQ(rec.requests[0].arguments, args);
    // The working folder is the program's path up to and including its last '/'.
    EXPECT_EQ(rec.requests[0].workingFolder, "/opt/tools/");
    EXPECT_TRUE(rec.requests[0].wait);

    // The launcher's answer becomes the result of RunProgram. The refused request is still
    // recorded, hence index 1 below.
    rec.result = false;
    EXPECT_FALSE(RunProgram("viewer", {}, kShowCmdNormal, false));
    EXPECT_EQ(rec.requests[1].workingFolder, ""); // no folder: the caller's
    EXPECT_FALSE(rec.requests[1].wait);

}

TEST(ProcessUtilsUnit, RunElevatedStartsTheProgramThroughPkexecWhenThereIsOne) {
    platform::RecordingProcessLauncher rec;
    platform::ScopedProcessLauncher scope(rec);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldPath = qgetenv("PATH");
    // A failed ASSERT leaves the test function at once; restoring in a destructor brings PATH back
    // on that way out too.
    struct RestorePath {
        QByteArray path;
        ~RestorePath() { qputenv("PATH", path); }
    } restore{oldPath};

    // With PATH reduced to an empty folder, a pkexec installed on the machine cannot be found, so
    // the first call fails everywhere.
    qputenv("PATH", QFile::encodeName(dir.path()));
    EXPECT_FALSE(RunElevated("/opt/tools/setup", {"action=install"}));
    EXPECT_TRUE(rec.requests.empty()); // no pkexec: nothing was started

    const QString pkexec = dir.filePath("pkexec");
    QFile tool(pkexec);
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    // The script only has to be found as an executable file; it never runs, because the recorder
    // takes the request.
    tool.write("#!/bin/sh\n");
    tool.close();
    ASSERT_TRUE(tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EXPECT_TRUE(RunElevated("/opt/tools/setup", {"action=install", "datapath=/srv/a b"}));
    ASSERT_EQ(rec.requests.size(), 1u);
    EXPECT_EQ(rec.requests[0].program, pkexec);
    // pkexec becomes the program, the real program moves to the first argument, and its own
    // arguments follow in order.
    EXPECT_EQ(rec.requests[0].arguments,
              (QStringList{"/opt/tools/setup", "action=install", "datapath=/srv/a b"}));
    // The empty name is refused even though pkexec can now be found, and the count stays at one.
    EXPECT_FALSE(RunElevated("", {"x"}));
    EXPECT_EQ(rec.requests.size(), 1u);
}

TEST(ProcessUtilsUnit, RunProgramWaitsForARealProgram) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No recorder is installed here. In the call below, the "sh" after the script becomes $0, so
    // the text is $1 and this file is $2.
    const QString out = dir.filePath("out.txt");
    // Each value is one argument: the shell sees "a b; echo x" as data, not as a command.
    ASSERT_TRUE(RunProgram("/bin/sh", {"-c", "printf %s \"$1\" > \"$2\"", "sh", "a b; echo x", out},
                           kShowCmdNormal, true));
    EXPECT_EQ(test::readAll(out), "a b; echo x"); // written before RunProgram returned
    EXPECT_TRUE(RunProgram("/bin/true", {}, kShowCmdNormal, true));
    EXPECT_FALSE(RunProgram(dir.filePath("missing-program"), {}, kShowCmdNormal, true));
}

TEST(ProcessUtilsUnit, RestartProgramAddsMultistartOnce) {
    platform::RecordingProcessLauncher rec;
    platform::ScopedProcessLauncher scope(rec);
    // The marker is recognised in any letter case and with a leading '/', and then stays as the
    // caller wrote it instead of being added again.
    const struct {
        QStringList params;
        bool addMultistart;
        QStringList expected;
    } cases[] = {
        {{"wait:2", "DataPath=/srv/data/"}, true, {"wait:2", "DataPath=/srv/data/", "multistart"}},
        {{"wait:2", "MultiStart"}, true, {"wait:2", "MultiStart"}},
        {{"/MULTISTART"}, true, {"/MULTISTART"}},
        {{"wait:2"}, false, {"wait:2"}},
        {{}, true, {"multistart"}},
    };
    TPgmSet set;
    set.ExePath = "/opt/clavora/clavora";
    for (const auto& c : cases) {
        rec.requests.clear();
        EXPECT_TRUE(RestartProgram(set, c.params, c.addMultistart));
        ASSERT_EQ(rec.requests.size(), 1u);
        EXPECT_EQ(rec.requests[0].program, "/opt/clavora/clavora");
        EXPECT_EQ(rec.requests[0].arguments, c.expected) << c.params.join(' ').toStdString();
        EXPECT_FALSE(rec.requests[0].wait);
    }

    TPgmSet empty; // filled first
    rec.requests.clear();
    RestartProgram(empty, {}, false);
    // The record is passed by reference: a restart with an empty one fills in the caller's object
    // before launching.
    EXPECT_EQ(empty.ExePath, platform::exePath());
    ASSERT_EQ(rec.requests.size(), 1u);
    EXPECT_EQ(rec.requests[0].program, platform::exePath());
}

TEST(ProcessUtilsUnit, PriorityClassesChangeTheNiceValue) {
    // getpriority can return -1 as a valid nice value, so only errno, cleared beforehand, tells a
    // failure.
    errno = 0;
    const int baseline = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    EXPECT_EQ(CurrentPriorityClass(), kPriorityClassNormal);

    SetHighPriority();
    EXPECT_EQ(CurrentPriorityClass(), kPriorityClassHigh);
    const int high = getpriority(PRIO_PROCESS, 0);
    if (geteuid() == 0) {
        // Root gets ten steps below the start, limited to -20: a baseline of 0 gives -10, and -15
        // gives -20.
        EXPECT_EQ(high, std::max(-20, baseline - 10));
    } else {
        EXPECT_LE(high, baseline); // a refusal is ignored
    }

    if (geteuid() == 0) {
        // Nothing happens when the class is already set.
        setpriority(PRIO_PROCESS, 0, baseline + 3);
        // The nice value set just above would be overwritten if this call acted; that it survives
        // shows that the recorded class decides, not the actual nice value.
        SetHighPriority();
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), baseline + 3);
    }

    SetNormalPriority();
    EXPECT_EQ(CurrentPriorityClass(), kPriorityClassNormal);
    // Normal means the nice value found at the start, not a fixed 0, and it is reached even from
    // baseline + 3.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), baseline);
}

// After the start set-up the program knows who it is, and its registry values (the program
// path, the window state in the settings text, the last client) are written under its key in
// the emulated registry and read back from there.
TEST(ProcessUtilsUnit, StartSetUpGivesTheIdentityThatTheRegistryValuesLiveUnder) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString hive = tmp.path() + QStringLiteral("/registry-user.ini");
    // Declared after the temporary folder, so it is destroyed first and the registry stops using
    // the file before the folder is deleted.
    platform::ScopedRegistryFiles files(platform::RegistryFiles{hive, QString(), false});
    ScopedPgmSet keep;
    ResetPgmSet();
    ResetIniStores();
    // Has to run before the identity is set: the reset record has no registry key, so the write is
    // refused.
    ASSERT_FALSE(writeRegString(false, QStringLiteral("Exec"), QStringLiteral("x"))); // no key yet

    SetPgmIdentity(PgmSet());
    EXPECT_EQ(PgmSet().Title, QStringLiteral("Clavora"));
    EXPECT_EQ(PgmSet().Version, QStringLiteral("2025-09"));
    EXPECT_EQ(PgmSet().RegistryKey, QStringLiteral("\\Software\\TARVO\\Clavora"));

    const struct {
        const char* name;
        QString value;
    } values[] = {
        {"Exec", PgmSet().ExePath},
        {"Ver", PgmSet().Version},
        {"LastSubscriber", QStringLiteral("North\t/srv/clients/Data-North/")},
    };
    for (const auto& v : values) {
        const QString name = QString::fromLatin1(v.name);
        EXPECT_TRUE(writeRegString(false, name, v.value)) << v.name;
        EXPECT_EQ(readRegString(false, name), v.value) << v.name;
        // The second read bypasses the helpers and spells the key out, without the leading
        // backslash, so a mistake shared by the helpers' write and read would still show. The tab
        // in the last value must survive both ways.
        platform::Registry reg;
        ASSERT_TRUE(reg.openKeyReadOnly(QStringLiteral("Software\\TARVO\\Clavora")));
        platform::RegistryValue stored;
        EXPECT_TRUE(reg.readValue(name, stored)) << v.name;
        EXPECT_EQ(stored.text, v.value) << v.name;
    }
    EXPECT_TRUE(setRegistryValue(QStringLiteral("WindowState"), QStringLiteral("2;10;20;800;600")));
    ResetIniStores(); // read from the hive again
    EXPECT_EQ(getRegistryValue(QStringLiteral("WindowState")), QStringLiteral("2;10;20;800;600"));
    EXPECT_TRUE(test::readAll(hive).contains("[Software\\TARVO\\Clavora]"));
    // Drops what was loaded from the temporary hive, so that later tests do not see it.
    ResetIniStores();
}
