// A check asks its questions of faulty rows once the access lock is given back; a Cancel at one
// of them ends the check at that row. What the check then reports (faulty, left and refused rows,
// the keys it would make, the counts, the key systems it does not know, the cells it took) is
// exactly what a check of the table cut off after that row reports, and the data folder stays as
// it was.
#include "import/ImportRunUnit.h"

#include "ImportFixture.h"
#include "support/FolderDigest.h"

#include <QRegularExpression>

namespace clavora::test {
namespace {

struct TTable {
    const char* what;
    int content;
    const char* columns;
    // The heading, then the data rows: grid row i + 1 is rows[i].
    std::vector<const char*> rows;
    // The grid rows that ask.
    std::vector<int32_t> questions;
};

class ImportCheckCancel : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        // A handover key whose name two key systems use cannot be told apart: the row fails
        // without a question.
        item(rcKey, {{"n", "HK-2"}, {"ks", "1"}, {"cnt", "2"}, {"total", "2"}});
        item(rcKey, {{"n", "HK-2"}, {"ks", "2"}, {"cnt", "2"}, {"total", "2"}});
        // Users for a users table: the one holder of the right to edit users, and two without.
        TUserAuthsArray all, none;
        all.fill(UaYesAll);
        none.fill(UaNo);
        for (const auto& [name, rights] : {std::pair{"Admin", all}, {"Gast", none}, {"Zweit", none}}) {
            const int64_t id = item(rcUser, {{"n", name}});
            db().setItemField(id, "rg", rightsToString(id, rights));
            db().releaseCurrentItem();
        }
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    // The table's setup over its rows up to the grid row (all rows for 0).
    static TImportSetup setupOf(const TTable& t, int32_t upTo = 0) {
        TImportSetup s;
        s.contentClass = t.content;
        s.columns = columnsFromIds(QString::fromLatin1(t.columns));
        s.headlines = true;
        const auto rows = upTo > 0 ? static_cast<size_t>(upTo) : t.rows.size();
        for (size_t i = 0; i < rows; ++i) s.lines.append(QString::fromUtf8(t.rows[i]).split(u'|'));
        return s;
    }
    // A check run whose questions are answered OK, then Cancel at the question numbered
    // cancelAt (none for -1); the messages it showed after its questions.
    struct TCheck {
        TImportRunResult result;
        QStringList told;
    };
    TCheck check(const TImportSetup& s, int32_t questions, int32_t cancelAt) {
        shown.answers.clear();
        for (int32_t q = 0; q < questions; ++q)
            shown.queueAnswer(q == cancelAt ? platform::mrCancel : platform::mrOk);
        const auto before = shown.requests.size();
        TCheck c;
        c.result = runImport(s, true, false);
        const auto asked = static_cast<size_t>(cancelAt >= 0 ? cancelAt + 1 : questions);
        EXPECT_TRUE(shown.answers.empty()) << "every question was asked";
        for (size_t i = before + asked; i < shown.requests.size(); ++i) c.told << shown.requests[i].message;
        return c;
    }
};

const std::vector<TTable>& tables() {
    static const std::vector<TTable> all = {
        {"handovers",
         rcHandover,
         "195;191;1502;188;184",
         {
             "Person|Schlüssel|Schließanlage|Datum|Anzahl",
             "Meier|K1||12.03.2019|",              // 2 in order
             "Huber|Neu-A||12.03.2019|",           // 3 a new key
             "|K1||12.03.2019|",                   // 4 no person
             "Meier|HK-2||12.03.2019|",            // 5 fails: two keys of that name
             "Meier|K1|Geisteranlage|12.03.2019|", // 6 an unknown key system
             "Meier|K1||31.02.2019|",              // 7 asks: no such day
             "Huber|Neu-B||12.03.2019|",           // 8 a new key
             "Meier|K1|||",                        // 9 no date
             "Meier|K1|Zweitanlage|12.03.2019|",   // 10 another unknown key system
             "Meier|K1||12.03.2019|0",             // 11 asks: no count
             "Meier|HK-2||13.03.2019|",            // 12 fails
             "Huber|Neu-C||bald|",                 // 13 a new key, and asks: no date
             "|K1||14.03.2019|",                   // 14 no person
             "Huber|Neu-D||15.03.2019|",           // 15 a new key
             "Meier|K1|Geisteranlage|16.03.2019|", // 16 the first unknown key system again
         },
         {7, 11, 13}},
        {"keys",
         rcKey,
         "147;152;420;421",
         {
             "Schlüssel|Schließanlage|Schlüsselschrank|Haken-Nr.",
             "K40||Schrank A|1",    // 2 in order
             "||Schrank A|",        // 3 names no key: left
             "K41||Schrank Z|2",    // 4 fails: a cabinet the import may not make
             "K42|Geisteranlage||", // 5 an unknown key system
             "K43|||3",             // 6 asks: a hook without a cabinet
             "||Schrank A|9",       // 7 left
             "K44||Schrank Y|",     // 8 fails
             "K45|Zweitanlage||",   // 9 another unknown key system
             "K46|||4",             // 10 asks
             "K47||Schrank A|5",    // 11 in order
             "K48|||6",             // 12 asks, the last row
         },
         {6, 10, 12}},
        // A profile may give a users table a handover column: its rows ask as a handover
        // table's do. A row that takes the right to edit users from its last holder makes the
        // check fail only when the check comes to it.
        {"users with a handover column",
         rcUser,
         "101;105;188",
         {
             "Benutzer|Vorlage|Ausgabe",
             "Gast|Gast|12.03.2019",  // 2 asks: no key
             "Niemand|Gast|",         // 3 refused: no such user
             "Admin|Gast|12.03.2019", // 4 takes the last holder's right, and asks
             "Keiner|Gast|",          // 5 refused
             "Zweit|Gast|13.03.2019", // 6 asks
         },
         {2, 4, 6}},
    };
    return all;
}

void expectSameRows(const std::vector<TImportRowFailure>& cut, const std::vector<TImportRowFailure>& whole,
                    const char* what) {
    ASSERT_EQ(cut.size(), whole.size()) << what;
    for (size_t i = 0; i < cut.size(); ++i) {
        EXPECT_EQ(cut[i].row, whole[i].row) << what << ' ' << i;
        EXPECT_EQ(cut[i].text, whole[i].text) << what << ' ' << i;
    }
}

TEST_F(ImportCheckCancel, ACancelAtAQuestionReportsWhatACheckOfTheTableUpToThatRowReports) {
    for (const TTable& t : tables()) {
        SCOPED_TRACE(t.what);
        const TImportSetup whole = setupOf(t);
        const auto questions = static_cast<int32_t>(t.questions.size());
        // Without a Cancel every question is asked, in row order.
        {
            const auto before = shown.requests.size();
            const TCheck all = check(whole, questions, -1);
            ASSERT_GE(shown.requests.size(), before + t.questions.size());
            for (size_t q = 0; q < t.questions.size(); ++q)
                EXPECT_TRUE(shown.requests[before + q].message.startsWith(
                    ImportUnit::GetTextFmt(22, QString::number(t.questions[q])) + u'\r'))
                    << shown.requests[before + q].message.toStdString();
            EXPECT_EQ(all.result.stoppedAt, 0);
        }
        for (int32_t q = 0; q < questions; ++q) {
            const int32_t row = t.questions[static_cast<size_t>(q)];
            SCOPED_TRACE(row);
            const TCheck cut = check(whole, questions, q);
            const TCheck upTo = check(setupOf(t, row), q + 1, -1);
            const TImportRunResult& c = cut.result;
            const TImportRunResult& u = upTo.result;
            EXPECT_EQ(c.status, TImportStatus::Failed);
            EXPECT_EQ(c.status, u.status);
            EXPECT_EQ(c.stoppedAt, row);
            EXPECT_EQ(u.stoppedAt, 0);
            expectSameRows(c.failures, u.failures, "failures");
            expectSameRows(c.leftRows, u.leftRows, "left rows");
            expectSameRows(c.refusedRows, u.refusedRows, "refused rows");
            EXPECT_EQ(c.newKeys, u.newKeys);
            EXPECT_EQ(c.rowsWritten, u.rowsWritten);
            EXPECT_EQ(c.rowsWithoutPerson, u.rowsWithoutPerson);
            EXPECT_EQ(c.rowsWithoutDate, u.rowsWithoutDate);
            EXPECT_EQ(c.deferredError.toStdString(), u.deferredError.toStdString());
            ASSERT_EQ(c.used.size(), whole.lines.size() + 1);
            ASSERT_EQ(u.used.size(), static_cast<size_t>(row) + 1);
            for (size_t r = 0; r < c.used.size(); ++r)
                EXPECT_EQ(c.used[r],
                          r < u.used.size() ? u.used[r] : std::vector<uint8_t>(c.used[r].size(), 0))
                    << "grid row " << r;
            // The messages after the questions are the same, the list of faulty rows naming
            // where the check ended when rows were left unchecked.
            QStringList expected = upTo.told;
            if (row < whole.lastRow())
                for (QString& m : expected)
                    if (m.startsWith(ImportUnit::GetText(53)))
                        m += QStringLiteral("\r\r") + ImportUnit::GetTextFmt(65, QString::number(row + 1));
            EXPECT_EQ(cut.told.join(QStringLiteral("\n|\n")).toStdString(),
                      expected.join(QStringLiteral("\n|\n")).toStdString());
        }
    }
}

// A check ended by Cancel at a question leaves every file of the data folder as it was, the
// access queue's and the lock list's stamps of the workstations' turns aside.
TEST_F(ImportCheckCancel, ACancelledCheckWritesNothing) {
    {
        // The first whole-database reservation makes the list of reservations (empty).
        TItemReservation first = db().reserveAll();
        ASSERT_TRUE(first);
    }
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
    for (const TTable& t : tables()) {
        SCOPED_TRACE(t.what);
        const FolderDigest before = folderDigest(dir.path(), runFiles);
        const auto questions = static_cast<int32_t>(t.questions.size());
        for (int32_t q = 0; q < questions; ++q) (void)check(setupOf(t), questions, q);
        const FolderDigest after = folderDigest(dir.path(), runFiles);
        EXPECT_TRUE(after == before) << folderDigestDifference(before, after).toStdString();
        EXPECT_EQ(findByName(rcKey, QStringLiteral("K40")), 0) << "nor in memory";
        EXPECT_EQ(findByName(rcKey, QStringLiteral("Neu-A")), 0);
    }
}

} // namespace
} // namespace clavora::test
