// A row the import refuses leaves nothing of it, whatever check refuses it and whatever the row
// made before: the check names the same row first, the import stops there with the rows before
// booked and counted, and the unattended import says it in its log and its exit status.
#include "import/ImportFormUnit.h"
#include "import/ImportRunUnit.h"

#include "ImportFixture.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100TextChecks.h"
#include "foundation/LngUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "support/FolderDigest.h"

#include <QDir>

namespace clavora::test {
namespace {

class ImportRowSafety : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        loadKeySystemNames();
    }
    // The data folder as files on the disk; the logs of this test are not the import's.
    // Without the access lock's files and the reservation list, which every run touches.
    std::string digest() const {
        return folderDigest(dir.path(), QRegularExpression(QStringLiteral("\\.(log|wp[fiq])$")))
            .join(u'\n')
            .toStdString();
    }
    static void addRows(TImportSetup& s, const std::vector<QString>& rows) {
        for (const QString& row : rows) s.lines.append(row.split(u'|'));
    }
    int journalLines() {
        int n = 0;
        for (int year : {2024, 2025, 2026}) n += static_cast<int>(journalOf(year).size());
        return n;
    }
};

const QString kLongRemark = QString(kMaxRecordTextLength + 1, u'x');

// Each kind of row the run used to refuse after its records were made or booked.
struct RowCase {
    const char* what;
    int content;
    const char* ids;
    const char* heading;
    QString good;   // a row that imports
    QString faulty; // its new records: "New Person X" / "New Key X"
    QString error;  // the start of the refusal
};

std::vector<RowCase> rowCases() {
    const QString dateError = ImportUnit::GetText(10);
    return {
        {"a day February does not have",
         rcHandover,
         "195;191;188;196",
         "Person|Schlüssel|Datum|Bemerkung",
         QStringLiteral("Meier|K1|12.03.2024|"),
         QStringLiteral("New Person X|New Key X|31.02.2026|"),
         dateError},
        {"a remark longer than a holder line takes",
         rcHandover,
         "195;191;188;196",
         "Person|Schlüssel|Datum|Bemerkung",
         QStringLiteral("Meier|K1|12.03.2024|kurz"),
         QStringLiteral("New Person X|New Key X|13.03.2024|") + kLongRemark,
         recordTextRefusal(kLongRemark, QStringLiteral("Bemerkung"))},
        {"a remark holding the line separator",
         rcHandover,
         "195;191;188;196",
         "Person|Schlüssel|Datum|Bemerkung",
         QStringLiteral("Meier|K1|12.03.2024|"),
         QStringLiteral("New Person X|New Key X|13.03.2024|a;b"),
         recordTextRefusal(QStringLiteral("a;b"), QStringLiteral("Bemerkung"))},
        {"a return of a key the person does not hold",
         rcHandover,
         "195;191;188;181",
         "Person|Schlüssel|Datum|Vorgang",
         QStringLiteral("Meier|K1|12.03.2024|Ausgabe"),
         QStringLiteral("New Person X|K1|13.03.2024|Rückgabe"),
         holdingMissingText(QStringLiteral("K1"), QStringLiteral("New Person X"), 1)},
        {"cabinet values without a cabinet",
         rcKey,
         "147;421",
         "Schlüssel|Haken",
         QStringLiteral("K1|"),
         QStringLiteral("New Key X|12"),
         ImportUnit::GetText(30)},
    };
}

// The check refuses the row the import would refuse, naming its line; the import stops there,
// keeps the rows before (counted) and nothing of the faulty one: neither its new person nor its
// new key nor a journal line.
TEST_F(ImportRowSafety, ARowRefusedAfterItsRecordsWereFoundLeavesNothing) {
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(c.what);
        TImportSetup s = tableSetup(c.content, c.ids, {c.heading});
        addRows(s, {c.good, c.faulty, c.good});
        s.options.canCreatePersons = true;
        s.options.canCreateKeys = true;

        const TImportRunResult check = runImport(s, true, true);
        EXPECT_FALSE(check.ok());
        ASSERT_EQ(check.failures.size(), 1u) << lastMessage().toStdString();
        EXPECT_EQ(check.failures[0].row, 3);
        EXPECT_TRUE(check.failures[0].text.startsWith(c.error)) << check.failures[0].text.toStdString();

        const int journalBefore = journalLines();
        const TImportRunResult r = runImport(s, false, false);
        EXPECT_EQ(r.status, TImportStatus::Failed);
        EXPECT_EQ(r.stoppedAt, 3);
        EXPECT_EQ(r.rowsWritten, 1);
        ASSERT_FALSE(r.failures.empty());
        EXPECT_TRUE(r.failures.back().text.startsWith(c.error)) << r.failures.back().text.toStdString();
        EXPECT_EQ(lastMessage(), importStopReport(r));
        EXPECT_TRUE(lastMessage().contains(ImportUnit::GetText(60))) << "one row before was imported";
        auto fresh = reopen();
        for (const char* name : {"New Person X", "New Key X"}) {
            TItemList all;
            fresh->fillItemsOfClass(QString::fromLatin1(name).contains(u'K') ? rcKey : rcPerson, all);
            for (const int64_t id : all) EXPECT_NE(fresh->getItemFieldW(id, "n"), QString::fromLatin1(name));
        }
        EXPECT_EQ(journalLines() - journalBefore, c.content == rcHandover ? 1 : 0);
    }
}

// A table whose only row is refused leaves the data folder as it was, byte for byte, through
// the window's run and through the unattended one.
TEST_F(ImportRowSafety, ATableOfOneRefusedRowLeavesTheFolderAsItWas) {
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(c.what);
        TImportSetup s = tableSetup(c.content, c.ids, {c.heading});
        addRows(s, {c.faulty});
        for (const bool quiet : {false, true}) {
            const std::string before = digest();
            const TImportRunResult r = runImport(s, false, quiet);
            EXPECT_EQ(r.stoppedAt, 2);
            EXPECT_EQ(r.rowsWritten, 0);
            EXPECT_EQ(digest(), before);
        }
    }
}

// The handover table of the report: every row with a long or ";" remark is refused by the check
// with its line; the import of the rest counts only what it booked.
TEST_F(ImportRowSafety, TheCheckRefusesRemarksTheBookingCannotStore) {
    TImportSetup s = tableSetup(rcHandover, "195;191;188;182;196;1517", {"Person|Schlüssel|Aus|Zurück|B1|B2"});
    addRows(s, {QStringLiteral("Meier|K1|01.03.2024|02.03.2024|ok|ok"),
                QStringLiteral("Meier|K1|03.03.2024|04.03.2024|") + kLongRemark + QStringLiteral("|ok"),
                QStringLiteral("Huber|K1|05.03.2024|06.03.2024|ok|a;b"),
                QStringLiteral("Huber|K1|07.03.2024||ok|")});
    const auto before = shown.requests.size();
    // OK at each faulty row's question goes on with the next.
    shown.queueAnswer(platform::mrOk);
    shown.queueAnswer(platform::mrOk);
    const TImportRunResult check = runImport(s, true, false);
    EXPECT_FALSE(check.ok());
    ASSERT_EQ(check.failures.size(), 2u);
    EXPECT_EQ(check.failures[0].row, 3);
    EXPECT_EQ(check.failures[1].row, 4);
    EXPECT_EQ(check.failures[1].text, recordTextRefusal(QStringLiteral("a;b"), QStringLiteral("Bemerkung")));
    // Each faulty row asks once, named by its line; no booking box comes.
    for (size_t i = before; i < shown.requests.size(); ++i)
        EXPECT_FALSE(shown.requests[i].message.contains(QStringLiteral("Ausgabe besteht nicht")))
            << shown.requests[i].message.toStdString();
    EXPECT_EQ(rowsNotTaken(check), (std::vector<int32_t>{3, 4}));
}

// Handover rows without a date are named with their lines and what happens to them, and shown
// as not taken; the import books the others and counts only those.
TEST_F(ImportRowSafety, RowsWithoutADateAreNamedAndNotCounted) {
    TImportSetup s = tableSetup(rcHandover, "195;191;188", {"Person|Schlüssel|Datum"});
    addRows(s, {QStringLiteral("Meier|K1|01.03.2024"), QStringLiteral("Huber|K1|"), QStringLiteral("Meier|K1|"),
                QStringLiteral("Huber|K1|02.03.2024")});
    const TImportRunResult check = runImport(s, true, false);
    EXPECT_FALSE(check.ok());
    EXPECT_EQ(check.rowsWithoutDate, 2);
    EXPECT_EQ(rowsNotTaken(check), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(lastMessage(), ImportUnit::GetTextFmt(29, QStringLiteral("2")) + u'\r' +
                                 ImportUnit::GetTextFmt(89, QStringLiteral("3, 4")) + u'\r' + ImportUnit::GetText(90));
    const TImportRunResult r = runImport(s, false, false);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.rowsWritten, 2);
    EXPECT_EQ(r.unbookedRows.size(), 2u);
    EXPECT_EQ(lastMessage(), importDoneReport(r));
    EXPECT_TRUE(lastMessage().startsWith(ImportUnit::GetTextFmt(85, QStringLiteral("2"))));
    EXPECT_TRUE(lastMessage().contains(ImportUnit::GetTextFmt(22, QStringLiteral("3")) + QStringLiteral(": ") +
                                       ImportUnit::GetText(92)));
    EXPECT_EQ(journalOf(2024).size(), 2u);
}

// The unattended import of the start option: a faulty third row stops it with rows 1 and 2
// booked and nothing of row 3; the error log names the row and what was imported, the exit
// status says it failed. Logged in as "NoName" (no user yet) it imports.
TEST_F(ImportRowSafety, TheAutomaticImportLogsWhatItDidAndEndsWithItsStatus) {
    shellGlobals().successLogFile = dir.filePath(QStringLiteral("ok.log"));
    shellGlobals().errorLogFile = dir.filePath(QStringLiteral("error.log"));
    shellGlobals().importPath = dir.path();
    const auto writeFile = [this](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto logOf = [this](const char* name) {
        QFile f(dir.filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    writeFile("h.csv", "Person;Schlüssel;Datum\r\nMeier;K1;12.03.2024\r\nHuber;K1;13.03.2024\r\n"
                       "New Person X;New Key X;31.02.2026\r\n");
    writeFile("auto.ipo", "DataFileName=h.csv\r\nContainsColumnHeader=1\r\nPrimaryContentClass=15\r\n"
                          "Fields=195;191;188;\r\n");
    // Nobody logged in: nothing is imported, the log says why, the status says so.
    int status = -1;
    EXPECT_FALSE(runAutoImport(dir.filePath(QStringLiteral("auto.ipo")), true, &status));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(logOf("error.log").contains(QStringLiteral("Login missing")));
    // "NoName": the database holds no user yet.
    TLoginDecision noName;
    noName.verdict = TLoginVerdict::LoggedInWithoutUser;
    recordLogin(noName);
    ASSERT_TRUE(isLoggedIn());
    const int journalBefore = journalLines();
    const auto shownBefore = shown.requests.size();
    EXPECT_FALSE(runAutoImport(dir.filePath(QStringLiteral("auto.ipo")), true, &status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(shown.requests.size(), shownBefore) << "no box waits for an answer";
    EXPECT_EQ(journalLines() - journalBefore, 2);
    EXPECT_EQ(findByName(rcPerson, QStringLiteral("New Person X")), 0);
    EXPECT_EQ(findByName(rcKey, QStringLiteral("New Key X")), 0);
    const QString errors = logOf("error.log");
    EXPECT_TRUE(errors.contains(ImportUnit::GetTextFmt(57, QStringLiteral("4")))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(ImportUnit::GetTextFmt(59, QStringLiteral("2")))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Import failed")));

    // The faulty row mended: every row imported, the success log counts them, status 0.
    writeFile("h.csv", "Person;Schlüssel;Datum\r\nMeier;K1;14.03.2024\r\nNew Person X;New Key X;28.02.2026\r\n");
    EXPECT_TRUE(runAutoImport(dir.filePath(QStringLiteral("auto.ipo")), true, &status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(logOf("ok.log").contains(ImportUnit::GetTextFmt(85, QStringLiteral("2")))) << logOf("ok.log").toStdString();
    // A row without a date is passed over and named: status 2.
    writeFile("h.csv", "Person;Schlüssel;Datum\r\nMeier;K1;15.03.2024\r\nHuber;K1;\r\n");
    EXPECT_TRUE(runAutoImport(dir.filePath(QStringLiteral("auto.ipo")), true, &status));
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(logOf("error.log").contains(ImportUnit::GetText(91))) << logOf("error.log").toStdString();
    freeImportForm();
}

} // namespace
} // namespace clavora::test
