/*
 * Checks how a PDF is handed to a signature pad program: finding the installed programs through
 * registry entries, choosing one, building its arguments or JSON job file, and waiting for the
 * signed copy. The fixture points registry, configuration and documents folder at a temporary
 * folder, and each test registers the programs it needs there. Most tests swap in a recording
 * launcher and read the requests back; one runs a real helper process to the end. Detected
 * programs and the documents folder are remembered between calls, so the fixture resets both
 * before and after each test.
 */
#include "output/SignPadUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/ProcessUtilsUnit.h"
#include "platform/ProcessLauncher.h"
#include "platform/Registry.h"
#include "platform/SignPadPrograms.h"

#include "support/FileSizeLimit.h"
#include "support/PlatformSandbox.h"
#include "support/SecondProcess.h"
#include "support/TestSupport.h"
#include "support/doubles/RecordingProcessLauncher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora;
using platform::RegistryHive;

namespace {

// The entries differ in shape: the tests store the program's path under the Wacom and signotec
// keys with a null value name, under StepOver's in "Path", while pDoc's "Setup Path" holds the
// folder that contains the program.
const QString kWacomKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WacomGSS_signpro.exe");
const QString kSignotecKey = QStringLiteral("SOFTWARE\\signotec\\signoSign2");
const QString kPDocKey = QStringLiteral("SOFTWARE\\WOW6432Node\\pDoc Signer");
const QString kStepOverKey = QStringLiteral("SOFTWARE\\WOW6432Node\\StepOver\\Some eSignatureOffice 3");

QString standIn() { return test::helperPath(QStringLiteral("standin_pad_helper")); }

// A folder for the registry hives, the user's configuration and documents, set for the test.
class SignPadTest : public ::testing::Test {
protected:
    // The old variable is read in the initializer list because the body overwrites it. The
    // registry files can use dir there, since box and dir are declared, and so built, before the
    // private members.
    SignPadTest()
        : m_oldConfig(qgetenv("XDG_CONFIG_HOME")),
          m_registry(platform::RegistryFiles{dir.filePath(QStringLiteral("user.ini")), dir.filePath(QStringLiteral("machine.ini")), true}) {
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
        // The documents folder is read from this file, so it has to be written before
        // ResetDocumentsFolder makes the next lookup start afresh.
        test::writeAll(dir.filePath(QStringLiteral("config/user-dirs.dirs")),
                       "XDG_DOCUMENTS_DIR=\"" + dir.filePath(QStringLiteral("Docs")).toUtf8() + "\"\n");
        ResetDocumentsFolder();
        forgetSignPadPrograms();
    }
    // The body runs before any member is destroyed, so the environment is put back while the
    // temporary folder and the registry files still exist.
    ~SignPadTest() override {
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        ResetDocumentsFolder();
        forgetSignPadPrograms();
        // A test may have installed a lambda that refers to its own local variables. Those are
        // gone once the test body returns, so the source must not outlive the test.
        platform::setWindowTitleSource(nullptr);
    }

    // ASSERT_TRUE returns only from this helper, and only from a function returning void. After a
    // failure here the calling test carries on.
    void configure(const QString& key, const QString& name, const QString& path) {
        platform::Registry reg(RegistryHive::LocalMachine);
        ASSERT_TRUE(reg.openKey(key, true));
        ASSERT_TRUE(reg.writeString(name, path));
    }
    QString pdf(const QString& name = QStringLiteral("receipt 1.pdf")) {
        const QString file = dir.filePath(name);
        test::writeAll(file, "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");
        return file;
    }

    // Declared first so that it is destroyed last: the folder has to outlast the registry files
    // kept in it, and dir is only a reference into it.
    test::PlatformSandbox box;
    QTemporaryDir& dir = box.dir;

private:
    QByteArray m_oldConfig;
    platform::ScopedRegistryFiles m_registry;
};

} // namespace

TEST(SignPadJsonTest, EscapesAsTheJobNeeds) {
    const struct {
        QString in;
        bool solidus;
        QString out;
    } cases[] = {
        {QStringLiteral("C:\\a\\b.pdf"), false, QStringLiteral("C:\\\\a\\\\b.pdf")},
        {QStringLiteral("/a/b"), false, QStringLiteral("/a/b")},
        {QStringLiteral("/a/b"), true, QStringLiteral("\\/a\\/b")},
        {QStringLiteral("say \"hi\""), false, QStringLiteral("say \\\"hi\\\"")},
        {QStringLiteral("\b\t\n\f\r"), false, QStringLiteral("\\b\\t\\n\\f\\r")},
        {QString(QChar(1)) + QChar(0x1f), false, QStringLiteral("\\u0001\\u001f")},
        {QStringLiteral("Zoë €"), false, QStringLiteral("Zoë €")},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonEscape(c.in, c.solidus), c.out) << c.in.toStdString();
}

TEST(SignPadJsonTest, TheWacomJobByteForByte) {
    // The slash after \xab also ends the hex escape; a digit or a letter from a to f in that place
    // would be read as part of it.
    const QByteArray p = "/home/Zo\xc3\xab/a \\\"b\\\"\\\\c.pdf"; // the path below, escaped, in UTF-8
    // Lines are parted by CR LF, with none after the last brace. The output name is the whole
    // input name plus ".out.pdf", so c.pdf gives c.pdf.out.pdf, and slashes in the path are not
    // escaped.
    const QByteArray expected = "{ \"file\": {\r\n"
                                "\"input\": {\r\n"
                                "\"filesystem\": \"" + p + "\",\r\n"
                                "\"http_get\": null\r\n"
                                "},\r\n"
                                "\"output\": {\r\n"
                                "\"filesystem\": \"" + p + ".out.pdf\",\r\n"
                                "\"http_post\": null\r\n"
                                "},\r\n"
                                "\"authentication\": {\r\n"
                                "\"pdf_user_password\": null,\r\n"
                                "\"http_user\": null,\r\n"
                                "\"http_password\": null\r\n"
                                "}\r\n"
                                "},\r\n"
                                "\"configuration\": {\r\n"
                                "\"show_annotate\": true,\r\n"
                                "\"show_manual_signature\": true,\r\n"
                                "\"error_handler_url\": null,\r\n"
                                "\"process_text_tags\": false\r\n"
                                "},\r\n"
                                "\"initials\": null }";
    EXPECT_EQ(wacomJobText(QStringLiteral("/home/Zoë/a \"b\"\\c.pdf")), expected);
}

TEST_F(SignPadTest, WithoutProgramsNoPadIsOfferedAndNothingStarts) {
    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scoped(launcher);
    EXPECT_EQ(detectInstalledPads(), 0u);
    EXPECT_FALSE(anyPadAvailable());
    // With empty hives signPdf has to give up before it reaches the launcher, which the empty
    // request list confirms.
    EXPECT_FALSE(signPdf(pdf(), QStringLiteral("Issuance"), false));
    EXPECT_TRUE(launcher.requests.empty());
}

TEST_F(SignPadTest, TheProgramIsChosenByPriorityAndStartedWithAnArgumentList) {
    const QString notExecutable = dir.filePath(QStringLiteral("plain.txt"));
    test::writeAll(notExecutable, "x");
    const QString pdocFolder = dir.filePath(QStringLiteral("pdoc"));
    QDir().mkpath(pdocFolder);
    // QFile::copy takes the permissions along, so the copy is executable and counts as a program,
    // unlike plain.txt.
    ASSERT_TRUE(QFile::copy(standIn(), pdocFolder + QStringLiteral("/pDoc Signer")));
    configure(kPDocKey, QStringLiteral("Setup Path"), pdocFolder);
    configure(kSignotecKey, QString(), standIn());
    configure(kWacomKey, QString(), notExecutable);
    EXPECT_EQ(detectInstalledPads(), uint32_t(spSignotec | spPDoc)) << "a file that is no program counts as none";
    // Signotec and pDoc are both installed at this point, yet setting 0 yields no pad. Settings 4
    // and 5 each yield just their own program, not everything detected.
    EXPECT_EQ(padsForSetting(0), 0u);
    EXPECT_EQ(padsForSetting(2), 0u);
    EXPECT_EQ(padsForSetting(4), uint32_t(spSignotec));
    EXPECT_EQ(padsForSetting(5), uint32_t(spPDoc));

    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scoped(launcher);
    // Blanks and quotes in the name would break a command line put together as one string; in an
    // argument list they need no escaping.
    const QString file = pdf(QStringLiteral("a \"b\" c.pdf"));
    ASSERT_TRUE(signPdf(file, QStringLiteral("Issuance"), false));
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].program, standIn()) << "signotec before pDoc";
    EXPECT_EQ(launcher.requests[0].arguments, QStringList{file}) << "the path is one argument, unquoted";
    EXPECT_FALSE(launcher.requests[0].wait);

    configure(kWacomKey, QString(), standIn());
    // Detection has already run in this test, so what it remembered is dropped before the newly
    // registered program is expected to be chosen.
    forgetSignPadPrograms();
    ASSERT_TRUE(signPdf(file, QStringLiteral("Issuance"), false));
    EXPECT_EQ(launcher.requests.back().arguments, (QStringList{QStringLiteral("-apiFile"), wacomJobFile()})) << "Wacom before signotec";
    // Wacom's arguments name only the job file, so the PDF's path reaches the program through the
    // job's text. That text must therefore belong to the file just passed to signPdf.
    EXPECT_EQ(test::readAll(wacomJobFile()), wacomJobText(file));

    configure(kStepOverKey, QStringLiteral("Path"), standIn());
    forgetSignPadPrograms();
    EXPECT_EQ(detectInstalledPads(), uint32_t(spStepOver | spWacom | spSignotec | spPDoc));
    // The last argument picks StepOver's mode: true gives -autostartsig here, while false gives
    // -autosave in the argument test further down.
    ASSERT_TRUE(signPdf(file, QStringLiteral("Issuance"), true));
    EXPECT_EQ(launcher.requests.back().arguments, (QStringList{QStringLiteral("-pdf=") + file, QStringLiteral("-autostartsig")}))
        << "StepOver first; no signature-set folder, no set";

    launcher.result = false;
    EXPECT_FALSE(signPdf(file, QStringLiteral("Issuance"), false)) << "a program that does not start";
    EXPECT_FALSE(signPdf(QString(), QStringLiteral("Issuance"), false));
}

TEST_F(SignPadTest, AProgramThatWasRemovedIsFoundAgainOnceReinstalled) {
    const QString program = dir.filePath(QStringLiteral("pad"));
    ASSERT_TRUE(QFile::copy(standIn(), program));
    configure(kSignotecKey, QString(), program);
    EXPECT_TRUE(anyPadAvailable());
    // The registry entry stays and nothing is forgotten between the checks, so availability has to
    // follow the file on disk and not an earlier answer.
    QFile::remove(program);
    EXPECT_FALSE(anyPadAvailable());
    ASSERT_TRUE(QFile::copy(standIn(), program));
    EXPECT_TRUE(anyPadAvailable());
}

TEST_F(SignPadTest, TheStepOverSetFollowsTheTransactionKind) {
    const QString sets = dir.filePath(QStringLiteral("Docs/StepOver/SignatureSets"));
    EXPECT_EQ(stepOverSetFile(QStringLiteral("Issuance")), QString()) << "no folder, no set";
    ASSERT_TRUE(QDir().mkpath(sets));
    // A set named after the transaction kind comes first. "Return" has no such file below and
    // falls back to the common Clavora.sss.
    test::writeAll(sets + QStringLiteral("/Clavora Issuance.sss"), "own");
    EXPECT_EQ(stepOverSetFile(QStringLiteral("Issuance")), sets + QStringLiteral("/Clavora Issuance.sss"));

    // The common set is made from the system file when missing.
    const QString oldPgm = PgmSet().PgmFolder;
    // PgmSet() is shared by the whole process. Only EXPECT checks stand between here and the
    // restore, because a failing ASSERT would return early and leave later tests with this folder.
    PgmSet().PgmFolder = dir.filePath(QStringLiteral("pgm"));
    QDir().mkpath(dir.filePath(QStringLiteral("pgm/System")));
    // The two control bytes show that the system file is copied byte for byte and not treated as
    // text.
    test::writeAll(dir.filePath(QStringLiteral("pgm/System/StepOver.sss")), "system set \x01\x02");
    EXPECT_EQ(stepOverSetFile(QStringLiteral("Return")), sets + QStringLiteral("/Clavora.sss"));
    EXPECT_EQ(test::readAll(sets + QStringLiteral("/Clavora.sss")), "system set \x01\x02");
    PgmSet().PgmFolder = oldPgm;

    EXPECT_EQ(stepOverArguments(QStringLiteral("/r.pdf"), sets + QStringLiteral("/Clavora.sss"), false),
              (QStringList{QStringLiteral("-pdf=/r.pdf"), QStringLiteral("-sss=") + sets + QStringLiteral("/Clavora.sss"),
                           QStringLiteral("-autosave")}));
}

TEST_F(SignPadTest, AnOpenStepOverWindowIsAskedToBeClosedUntilItIs) {
    configure(kStepOverKey, QStringLiteral("Path"), standIn());
    int looks = 0;
    platform::setWindowTitleSource([&looks] {
        ++looks;
        // Looks one and two find the window and each leads to a message; look three finds none and
        // the program starts. That makes three looks, two messages and one launch.
        return looks <= 2 ? QStringList{QStringLiteral("Editor"), QStringLiteral("eSignatureOffice - r.pdf")} : QStringList{};
    });
    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scoped(launcher);
    ASSERT_TRUE(signPdf(pdf(), QStringLiteral("Issuance"), false));
    EXPECT_EQ(looks, 3);
    ASSERT_EQ(box.shown.shown.size(), 2);
    EXPECT_TRUE(box.shown.shown[0].contains(QStringLiteral("eSignatureOffice - r.pdf")));
    EXPECT_EQ(launcher.requests.size(), 1u);
}

TEST_F(SignPadTest, TheWaitEndsWhenSignedCancelledOrOutOfTime) {
    const QString file = pdf();
    int asked = 0;
    // The callback is asked repeatedly during the wait and says yes the third time. A count of
    // exactly 3 shows that the wait stops at once and does not ask again.
    EXPECT_EQ(waitForSignedPdf(file, 60000, [&] { return ++asked >= 3; }), TSignWait::Cancelled);
    EXPECT_EQ(asked, 3);
    const qint64 before = box.clock.monotonicMs();
    EXPECT_EQ(waitForSignedPdf(file, 5000, nullptr), TSignWait::TimedOut);
    EXPECT_GE(box.clock.monotonicMs() - before, 5000);
    EXPECT_GT(box.pump.calls(), 0) << "messages run while waiting";
    // The text lacks the closing %%EOF, the mark that tells this copy from the whole one written
    // next.
    test::writeAll(signedPdfName(file), "%PDF-1.4\nhalf written");
    EXPECT_EQ(waitForSignedPdf(file, 1000, nullptr), TSignWait::TimedOut) << "a copy not yet whole is not taken";
    test::writeAll(signedPdfName(file), "%PDF-1.4\nwhole\n%%EOF\n");
    // With no time allowed a finished copy is still reported, so the file must be looked at before
    // the time limit is applied.
    EXPECT_EQ(waitForSignedPdf(file, 0, nullptr), TSignWait::Signed);
}

TEST_F(SignPadTest, TheStandInPadSignsAReceipt) {
    configure(kWacomKey, QString(), standIn());
    // The blank, the quotes and the non-ASCII letter have to survive the escaping in the job file,
    // which is all the helper is given to find the PDF.
    const QString file = pdf(QStringLiteral("Receipt Zoë \"1\".pdf"));
    ASSERT_TRUE(anyPadAvailable());
    ASSERT_TRUE(signPdf(file, QStringLiteral("Issuance"), false));
    // The stand-in is a real process; wait for it on the system clock, generously.
    platform::SystemClock system;
    // Replaces the fixture's clock until the test ends. The clock object is declared first so that
    // it outlives this scope.
    platform::ScopedClock systemClock(system);
    ASSERT_EQ(waitForSignedPdf(file, 120000, nullptr), TSignWait::Signed);
    EXPECT_TRUE(test::readAll(signedPdfName(file)).contains("% signed"));
    EXPECT_EQ(test::readAll(file + QStringLiteral(".args")), "-apiFile\n" + wacomJobFile().toUtf8() + "\n--\n");
}

// A list signed on the pad: the pad program is started and the print goes on at once; no time
// passes waiting for the signed copy, and the PDF is not opened besides.
TEST_F(SignPadTest, AListPrintHandsThePdfToThePadAndGoesOn) {
    configure(kWacomKey, QString(), standIn());
    // The recorder starts nothing, so no signed copy can appear. If the code did wait for one, the
    // fixture's clock would move on and the comparison below would fail.
    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scoped(launcher);
    TPrintOrder order;
    order.outputFormat = kOutputPdf;
    order.signOnPad = true;
    order.pdfFile = pdf();
    const qint64 before = box.clock.monotonicMs();
    signOrOpenPdf(order, QStringLiteral("List"));
    EXPECT_EQ(order.outcome, 4);
    EXPECT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(box.clock.monotonicMs(), before) << "nothing waited for the signed copy";
    EXPECT_FALSE(QFileInfo::exists(signedPdfName(order.pdfFile)));
}

TEST_F(SignPadTest, AJobWriteThatFailsMidwayKeepsTheOldJob) {
    ASSERT_TRUE(writeWacomJob(QStringLiteral("/old.pdf")));
    const QByteArray before = test::readAll(wacomJobFile());
    // Starts as true so that the false expected below can only come from the failed write.
    bool written = true;
    {
        // The job text is several hundred bytes long, so a limit of 100 stops the write partway.
        // The inner block lifts the limit before the results are read and reported.
        test::ScopedFileSizeLimit limit(100);
        ASSERT_TRUE(limit.ok());
        written = writeWacomJob(QStringLiteral("/new.pdf"));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(test::readAll(wacomJobFile()), before);
    // Hidden files are counted too, so a temporary file left behind by the failed write would show
    // up as a second entry.
    EXPECT_EQ(QDir(QFileInfo(wacomJobFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(SignPadTest, TwoProcessesWritingJobsLeaveOneWholeJob) {
    const QString mine = QStringLiteral("/receipts/mine.pdf");
    const QString theirs = QStringLiteral("/receipts/theirs.pdf");
    ASSERT_TRUE(writeWacomJob(mine));
    test::SecondProcess other(QStringLiteral("standin_pad_helper"), {QStringLiteral("jobs"), theirs, QStringLiteral("300")});
    ASSERT_TRUE(other.started());
    // The helper reports that it is up and then waits for "go", so its start-up time does not eat
    // into the overlap of the two writers.
    ASSERT_EQ(other.line(), "ready");
    other.send("go");
    const QByteArray a = wacomJobText(mine);
    const QByteArray b = wacomJobText(theirs);
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(writeWacomJob(mine));
        const QByteArray now = test::readAll(wacomJobFile());
        // Either text is right, since the other process may replace the file between this write
        // and the read. A shortened or mixed text equals neither and fails.
        ASSERT_TRUE(now == a || now == b) << "read " << i << ": " << now.left(80).toStdString();
    }
    // Waiting for the helper's closing line means the last read below happens after both writers
    // are done.
    EXPECT_TRUE(other.line(120000).startsWith("ok"));
    const QByteArray last = test::readAll(wacomJobFile());
    EXPECT_TRUE(last == a || last == b);
}

