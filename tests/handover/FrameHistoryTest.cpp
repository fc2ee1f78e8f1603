// The journal page on the offscreen platform: the whole journal by a seek word, a type needed
// for a name search, and a deletion of rows of two years that empties the lines of both years
// (only with the right to delete), and the time travel offered for entries that know their
// moment.
#include "database/Base32Unit.h"
#include "database/HistoryUnit.h"
#include "database/TimeBackUnit.h"
#include "domain/DomainFixture.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/SLUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContactUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/ShellServicesFixture.h"
#include "shell/UnitCV100Win.h"
#include "support/ExportRecording.h"
#include "support/LngFormTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <optional>
#include <QTimer>
#include <QTimeZone>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class FrameHistoryTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        setHistoryDatabase(&db());
        userAuth().setAll(UaYesAll);
        for (const char* year : {"2024", "2025"})
            for (int i = 0; i < 2; ++i) {
                THistoryEntry e("New");
                e.set("d", QByteArray(year) + "-06-0" + QByteArray::number(i + 1) + " 10:00:00");
                e.set("o", historyObjectRef(rcPerson, 9, QByteArray("Person ") + year));
                writeHistoryLine(year, e.commaText(), false);
            }
        (void)historyLog().flushAll(true, true);
        buildHistoryYearsList();
        page = std::make_unique<TFrameHistory>();
        page->show();
        page->initFrame();
    }
    void TearDown() override {
        page.reset();
        setHistoryDatabase(nullptr);
        resetHistoryUnit();
        userAuth().setAll(UaNo);
        DomainFixture::TearDown();
    }
    int linesOfYear(const char* year) {
        (void)historyLog().flushAll(true, true);
        TStringList lines;
        findHistoryLines(0, 0, year, &lines);
        int n = 0;
        for (int i = 0; i < lines.count(); ++i) n += lines.get(i).startsWith("a=") ? 1 : 0;
        return n;
    }
    void seek(const QString& text) {
        page->HistNameCombo->setEditText(text);
        QTest::mouseClick(page->SeekBtn, Qt::LeftButton);
    }
    std::unique_ptr<TFrameHistory> page;
};

TEST_F(FrameHistoryTest, SeekWordListsEverythingAndANameNeedsAType) {
    seek(QStringLiteral("*alle"));
    ASSERT_EQ(page->gridRowCount(), 4);
    EXPECT_EQ(page->gridCurrentRow(), 3) << "the newest entry is current";
    EXPECT_TRUE(page->HistoryPrintBtn->isEnabled());
    EXPECT_EQ(page->gridCell(0, 2), QStringLiteral("Person 2024"));

    page->ClassCombo->setCurrentIndex(-1);
    seek(QStringLiteral("*Alle")); // not a seek word: a name search without type
    EXPECT_EQ(lastMessage(), FrameHistoryUnit::GetText(11));
}

// While the page's own "searching" text stands over the grid, no wait message is drawn over it;
// a reload without that text (after a change of language) shows the wait message.
TEST_F(FrameHistoryTest, TheSearchingTextAndTheWaitMessageNeverStandTogether) {
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    // Whenever the page lets messages run, what stands over the grid.
    int together = 0, waitAlone = 0;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (services.isWaitMessageShown()) (page->HistoryInfoPanel->isVisible() ? together : waitAlone) += 1;
    });
    watch.start();
    seek(QStringLiteral("*alle"));
    EXPECT_EQ(page->gridRowCount(), 4);
    EXPECT_EQ(together, 0);
    page->setTexts();
    EXPECT_GT(waitAlone, 0);
    EXPECT_EQ(together, 0);
    watch.stop();
    EXPECT_FALSE(services.isWaitMessageShown());
    setShellServices(nullptr);
}

// "Exportieren" writes the grid, titles first, into the spreadsheet or CSV file the user names;
// it never opens the print dialog.
TEST_F(FrameHistoryTest, ExportWritesTheGridIntoTheFileTheUserNames) {
    ExportRecording recording;
    seek(QStringLiteral("*alle"));
    ASSERT_EQ(page->gridRowCount(), 4);
    recording.run(dir.filePath(QStringLiteral("journal.csv")),
                  [&] { QTest::mouseClick(page->ExportBtn, Qt::LeftButton); });
    const auto& out = recording.out();
    EXPECT_EQ(out.printed, 0) << "no print dialog";
    EXPECT_EQ(QFileInfo(out.file).fileName(), QStringLiteral("journal.csv"));
    ASSERT_EQ(out.rows.size(), 5) << "the titles and every row";
    for (int c = 0; c < kJournalColumns; ++c) {
        EXPECT_EQ(out.rows[0][c], page->gridTitle(c));
        for (int r = 0; r < 4; ++r) EXPECT_EQ(out.rows[r + 1][c], page->gridCell(r, c)) << r << "/" << c;
    }
    QTest::mouseClick(page->HistoryPrintBtn, Qt::LeftButton);
    EXPECT_EQ(out.printed, 1) << "printing stays with the print button";
    EXPECT_FALSE(out.printedTitle.isEmpty()) << "the printed journal has its title";
    EXPECT_EQ(out.printedTitle, pageCaption(pgHistory));
}

TEST_F(FrameHistoryTest, DeletingRowsOfTwoYearsTakesOneYearPerCommandAndNeedsTheRight) {
    seek(QStringLiteral("*all"));
    ASSERT_EQ(page->gridRowCount(), 4);
    page->HistoryGrid->selectAll();

    userAuth().Rights[UserCanEditSystems] = UaNo;
    page->deleteSelected();
    EXPECT_EQ(linesOfYear("2024"), 2);
    EXPECT_EQ(linesOfYear("2025"), 2);

    userAuth().Rights[UserCanEditSystems] = UaYesAll;
    const QString lowest = page->gridCell(3, 0);
    const bool latestLowest = lowest.contains(QStringLiteral("2025"));
    const char* first = latestLowest ? "2025" : "2024";
    const char* second = latestLowest ? "2024" : "2025";
    shown.queueAnswer(platform::mrYes);
    page->deleteSelected();
    EXPECT_EQ(linesOfYear(first), 0) << "the year of the lowest marked row";
    EXPECT_EQ(linesOfYear(second), 2) << "the other year waits for the next command";
    int emptied = 0;
    for (int r = 0; r < 4; ++r) emptied += page->gridCell(r, 0).isEmpty() ? 1 : 0;
    EXPECT_EQ(emptied, 2) << "the deleted rows are emptied until the next fill";

    page->HistoryGrid->selectAll();
    shown.queueAnswer(platform::mrYes);
    page->deleteSelected();
    EXPECT_EQ(linesOfYear(second), 0);

    seek(QStringLiteral("*all"));
    EXPECT_EQ(page->gridRowCount(), 0);
    EXPECT_TRUE(page->HistoryNoResultsPanel->isVisible());
    EXPECT_FALSE(page->HistoryPrintBtn->isEnabled());
}

// "Rückgabe" starts the return of the entry under the cursor only: with other rows marked it
// says so first, and Cancel or a return that did not start leaves the marks; one marked row is
// not asked about.
TEST_F(FrameHistoryTest, TheReturnOfOneEntryWithSeveralRowsMarkedSaysSo) {
    for (int i = 0; i < 3; ++i) {
        THistoryEntry e("Out");
        e.set("d", "2025-07-0" + QByteArray::number(i + 1) + " 10:00:00");
        e.set("o", historyObjectRef(rcKey, 20 + i, "HS " + QByteArray::number(i)));
        writeHistoryLine("2025", e.commaText(), false);
    }
    (void)historyLog().flushAll(true, true);
    seek(QStringLiteral("*all"));
    ASSERT_EQ(page->gridRowCount(), 7);
    int keyRow = -1;
    for (int r = 0; r < page->gridRowCount() && keyRow < 0; ++r)
        for (int c = 0; c < 9; ++c)
            if (page->gridCell(r, c).contains(QStringLiteral("HS 1"))) keyRow = r;
    ASSERT_GE(keyRow, 0);
    page->HistoryGrid->selectAll();
    page->HistoryGrid->selectionModel()->setCurrentIndex(page->HistoryGrid->model()->index(keyRow, 0),
                                                         QItemSelectionModel::NoUpdate);
    shown.requests.clear();
    shown.queueAnswer(platform::mrCancel);
    page->gotoKeyOfEntry(3); // the button's command (offered for a holding that still exists)
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(shown.requests[0].message.startsWith(QStringLiteral("In der Liste sind 7 Zeilen markiert.")))
        << shown.requests[0].message.toStdString();
    EXPECT_TRUE(shown.requests[0].message.endsWith(QStringLiteral("HS 1")))
        << shown.requests[0].message.toStdString();
    EXPECT_EQ(page->HistoryGrid->selectionModel()->selectedRows().size(), 7) << "the marks stay";

    // Yes, but the return cannot start (no keys page here): the marks stay as well.
    shown.requests.clear();
    shown.queueAnswer(platform::mrYes);
    page->gotoKeyOfEntry(3);
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(page->HistoryGrid->selectionModel()->selectedRows().size(), 7) << "not started: the marks stay";

    page->HistoryGrid->selectRow(keyRow);
    shown.requests.clear();
    page->gotoKeyOfEntry(3);
    for (const auto& r : shown.requests)
        EXPECT_FALSE(r.message.contains(QStringLiteral("Zeilen markiert"))) << "one row: no question";
}

TEST_F(FrameHistoryTest, TimeTravelIsOfferedForEntriesWithTheirMoment) {
    THistoryEntry e("New");
    e.set("d", "2025-07-01 10:00:00");
    e.set("o", historyObjectRef(rcPerson, 9, QByteArray("Person 2025")));
    e.set("utc", FloatToBase32(utcDateTimeValue(QDateTime(QDate(2025, 7, 1), QTime(8, 0), QTimeZone::utc()))));
    writeHistoryLine("2025", e.commaText(), false);
    (void)historyLog().flushAll(true, true);
    seek(QStringLiteral("*alle"));
    ASSERT_EQ(page->gridRowCount(), 5);
    EXPECT_TRUE(page->TimebackBtn->isVisible());
    EXPECT_TRUE(page->TimebackBtn->isEnabled()) << "the newest entry is selected and has its moment";
    page->HistoryGrid->selectRow(0);
    EXPECT_FALSE(page->TimebackBtn->isEnabled()) << "an entry without moment";

    page->HistoryGrid->selectRow(4);
    shellGlobals().timeTravelMode = true;
    page->historyGridClick();
    EXPECT_FALSE(page->TimebackBtn->isEnabled()) << "not from a view of the past";
    shellGlobals().timeTravelMode = false;
    page->historyGridClick();

    // The database keeps no change journal here: nothing to go back to.
    QTest::mouseClick(page->TimebackBtn, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(106));
}

// After a search the name field shows the name of the record found, whatever part of it was
// typed; the whole journal keeps its seek word, ready for the next search.
TEST_F(FrameHistoryTest, TheNameFieldShowsTheRecordFound) {
    const int64_t person = item(rcPerson, {{"n", "Meier"}});
    THistoryEntry e("New");
    e.set("d", "2025-07-01 10:00:00");
    e.set("o", historyObjectRef(rcPerson, person, QByteArray("Meier")));
    writeHistoryLine("2025", e.commaText(), false);
    (void)historyLog().flushAll(true, true);
    const struct {
        const char* typed;
        int rows;
        const char* shown;
    } cases[] = {{"*alles", 5, "*alles"}, {"Meier", 1, "Meier"}, {"*all", 5, "*all"},
                 {"meier", 1, "Meier"},    {"eie", 1, "Meier"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        page->ClassCombo->setCurrentIndex(1);
        seek(QString::fromLatin1(c.typed));
        EXPECT_EQ(page->gridRowCount(), c.rows);
        EXPECT_EQ(page->HistNameCombo->currentText(), QString::fromLatin1(c.shown));
    }
}

// The lists drop down with what is there now: the names of the chosen type (a record made
// after the last search included) and, for the key named, its identifiers sorted.
TEST_F(FrameHistoryTest, TheListsAreFilledWhenTheyDropDown) {
    const int64_t key = item(rcKey, {{"n", "HS 1"}});
    for (const char* id : {"C-2", "a-1", "B-3"}) setEmbsEntry(key, QString::fromLatin1(id), QString(), false);
    THistoryEntry e("New");
    e.set("d", "2025-07-01 10:00:00");
    e.set("o", historyObjectRef(rcKey, key, QByteArray("HS 1")));
    writeHistoryLine("2025", e.commaText(), false);
    (void)historyLog().flushAll(true, true);
    page->ClassCombo->setCurrentIndex(0);
    const int64_t later = item(rcKey, {{"n", "HS 2"}});
    db().rebuildTextCache();
    page->HistNameCombo->showPopup();
    page->HistNameCombo->hidePopup();
    EXPECT_GE(page->HistNameCombo->findText(QStringLiteral("HS 2")), 0) << later;
    page->HistNameCombo->setEditText(QStringLiteral("HS 1"));
    page->KennCombo->showPopup();
    page->KennCombo->hidePopup();
    QStringList ids;
    for (int i = 0; i < page->KennCombo->count(); ++i) ids << page->KennCombo->itemText(i);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("a-1"), QStringLiteral("B-3"), QStringLiteral("C-2")}));
    page->HistNameCombo->setEditText(QStringLiteral("unbekannt"));
    page->KennCombo->showPopup();
    page->KennCombo->hidePopup();
    EXPECT_EQ(page->KennCombo->count(), 0) << "no key of that name in the journal";
}

// The rows shown take the words of the language switched to at once, and the dates the
// program's date form, without a new search.
TEST_F(FrameHistoryTest, TheRowsFollowTheLanguageAndTheDateForm) {
    const ScopedDateFormat dayFirst(QStringLiteral("dd.MM.yyyy"));
    for (const char* action : {"Trans2", "Trans3", "Inv"}) {
        THistoryEntry e(action);
        e.set("d", "2025-07-01 10:00:00");
        e.set("o", historyObjectRef(rcKey, 7, QByteArray("HS 1")));
        e.set("src", historyObjectRef(rcPerson, 9, QByteArray("Meier")));
        writeHistoryLine("2025", e.commaText(), false);
    }
    (void)historyLog().flushAll(true, true);
    std::optional<TEnglishProgram> english;
    english.emplace();
    ASSERT_TRUE(english->loaded());
    page->setTexts();
    seek(QStringLiteral("*all"));
    ASSERT_EQ(page->gridRowCount(), 7);
    const auto column = [&](int c) {
        QStringList texts;
        for (int r = 4; r < 7; ++r) texts << page->gridCell(r, c);
        return texts;
    };
    EXPECT_EQ(column(1), (QStringList{UnitCV100::GetText(47).split(u';').value(tmIssue - 1),
                                      UnitCV100::GetText(47).split(u';').value(tmReturn - 1),
                                      FrameHistoryUnit::GetText(22)}));
    EXPECT_EQ(page->gridCell(0, 1), QStringLiteral("New"));
    EXPECT_TRUE(page->gridCell(4, 6).startsWith(QStringLiteral("Ret. "))) << page->gridCell(4, 6).toStdString();

    GlobalLngEnv()->setLanguage(kLangGerman, kLangGerman);
    page->setTexts();
    EXPECT_EQ(page->gridCell(0, 1), QStringLiteral("Neu"));
    EXPECT_EQ(column(1), (QStringList{QStringLiteral("Ausgabe"), QStringLiteral("R\u00FCcknahme"),
                                      QStringLiteral("Inventur")}));
    EXPECT_EQ(page->gridCell(4, 6), QStringLiteral("R\u00FCck. 01.07.2025 10:00"));
    EXPECT_EQ(page->gridCell(5, 6), QStringLiteral("Ausg. 01.07.2025 10:00"));
    EXPECT_EQ(page->gridCell(4, 0), QStringLiteral("01.07.2025 10:00"));
    EXPECT_EQ(page->gridTitle(1), FrameHistoryUnit::GetText(1));
    // A filter changed after the search is not applied by the change of language.
    page->ShowNewCheck->setChecked(false);
    english.reset();
    page->setTexts();
    EXPECT_EQ(page->gridRowCount(), 7) << "the rows as searched";
}

} // namespace
} // namespace clavora::test

namespace clavora::test {
namespace {

// The whole journal shown and then another page: the rows are let go (the page holds none while
// hidden); shown again, the page reads them once more with the entry that was selected. The
// page hidden under one of its own dialogs, or with a short list, keeps its rows.
TEST_F(FrameHistoryTest, ALongListIsLetGoWhileAnotherPageIsShownAndComesBack) {
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    host.current = pgHistory;
    const auto hideFor = [&](int other) {
        host.current = other;
        page->hide();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    const auto showAgain = [&] {
        host.current = pgHistory;
        page->show();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };

    // A short list stays.
    seek(QStringLiteral("*all"));
    ASSERT_EQ(page->gridRowCount(), 4);
    hideFor(pgKeys);
    EXPECT_EQ(page->rows().size(), 4u);
    showAgain();

    constexpr int kLines = 6000;
    THistoryLineQueue queue; // written in one go
    for (int i = 0; i < kLines; ++i) {
        THistoryEntry e("New");
        e.set("d", QByteArray("2025-07-01 10:") + QByteArray::number(10 + i / 600) + ':' + QByteArray::number(10 + i % 50));
        e.set("o", historyObjectRef(rcPerson, 100 + i, "Person " + QByteArray::number(i)));
        writeHistoryLine("2025", e.commaText(), false);
    }
    queue.keep();
    (void)historyLog().flushAll(true, true);
    seek(QStringLiteral("*all"));
    const int shownRows = page->gridRowCount();
    ASSERT_GT(shownRows, kLines);
    const int chosen = shownRows / 2;
    page->HistoryGrid->selectRow(chosen);
    const QString chosenName = page->gridCell(chosen, 2);

    // Under its own dialog the page is current still: the rows stay.
    hideFor(pgHistory);
    EXPECT_EQ(int(page->rows().size()), shownRows);
    showAgain();

    hideFor(pgKeys);
    EXPECT_TRUE(page->rows().empty());
    EXPECT_EQ(page->rows().capacity(), 0u) << "the storage is given back";
    EXPECT_EQ(page->gridRowCount(), 0);

    showAgain();
    ASSERT_EQ(page->gridRowCount(), shownRows);
    EXPECT_EQ(page->gridCurrentRow(), chosen) << "the entry selected before is selected again";
    const QRect shownRow = page->HistoryGrid->visualRect(page->HistoryGrid->currentIndex());
    EXPECT_TRUE(page->HistoryGrid->viewport()->rect().intersects(shownRow)) << "and in sight";
    EXPECT_EQ(page->gridCell(chosen, 2), chosenName);
    setShellServices(nullptr);
}

} // namespace
} // namespace clavora::test
