// The journal page through the real main window: the whole journal searched with "*all", an
// issue taken back from it through the transfer page, and the page showing the return when it
// comes back (in either language); an issue taken back elsewhere meanwhile is refused with a
// word; a long journal is read with progress and can be stopped.
#include "app/RunThroughFixture.h"
#include "cards/FramePersons2Unit.h"
#include "database/HistoryUnit.h"
#include "database/HolderUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/JournalPageServiceUnit.h"
#include "handover/TransferPageUnit.h"
#include "handover/TransferUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"
#include "support/ColumnFit.h"
#include "support/LngFormTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUuid>

namespace clavora::test {
namespace {

class JournalRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
        registerTransferPage();
        registerHandoverPages();
    }
    // A key in a cabinet and a person; the program started with Anna (every right) logged in.
    void SetUpStock() {
        cab = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
        key1 = item(rcKey, {{"n", "HS 1"}, {"cnt", "3"}, {"total", "3"}});
        keptInCabinet(key1, cab, "3");
        meier = item(rcPerson, {{"n", "Meier"}});
    }
    // A movement booked as another part of the program (or another workstation) books it, the
    // journal page not told.
    void book(TransferModeType mode, int64_t key = 0) {
        if (key == 0) key = key1;
        TTransferOrder o;
        o.ItemId = key;
        o.Count = 1;
        o.Date = GetLocalPackedDate();
        o.UserId = currentUserID();
        setOrderEndpoints(o, mode, meier, cab);
        if (mode == tmReturn) {
            auto held = createOwnersInfoList(mainDB(), key, meier, false);
            ASSERT_GT(held->Count(), 0);
            o.PrevLineGuid = held->item(0)->GUID;
        }
        ASSERT_TRUE(o.execute());
        (void)historyLog().flushAll(true, true);
    }
    TFrameHistory* searchAll() {
        clickTab(pgHistory);
        auto* journal = card<TFrameHistory>(pgHistory);
        EXPECT_NE(journal, nullptr);
        if (!journal) return nullptr;
        journal->HistNameCombo->setEditText(QStringLiteral("*all"));
        QTest::mouseClick(journal->SeekBtn, Qt::LeftButton);
        return journal;
    }
    static int rowOf(const TFrameHistory& journal, const QByteArray& action, int nth = 0) {
        for (size_t i = 0; i < journal.rows().size(); ++i)
            if (journal.rows()[i].info.a == action && nth-- == 0) return static_cast<int>(i);
        return -1;
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    int64_t cab = 0, key1 = 0, meier = 0;
};

// "*all", the issue line, "Rückgabe": the transfer page takes the holding back; the journal
// page shows the return as soon as it is back, the issue line paired with it, still selected,
// and "Rückgabe" no longer offered for it, in German and in English.
TEST_F(JournalRunThrough, AReturnStartedFromTheJournalShowsThereWhenItComesBack) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    SetUpStock();
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    for (const auto& [lang, returned] : {std::pair{kLangGerman, "R\u00FCck. "}, std::pair{kLangEnglish, "Ret. "}}) {
        SCOPED_TRACE(returned);
        ASSERT_NO_FATAL_FAILURE(chooseLanguage(lang));
        ASSERT_NO_FATAL_FAILURE(book(tmIssue));
        TFrameHistory* journal = searchAll();
        ASSERT_NE(journal, nullptr);
        const int issueRow = rowOf(*journal, "Trans2", lang == kLangGerman ? 0 : 1);
        ASSERT_GE(issueRow, 0);
        const int rowsBefore = journal->gridRowCount();
        EXPECT_TRUE(journal->gridCell(issueRow, 6).isEmpty());
        journal->HistoryGrid->selectRow(issueRow);
        ASSERT_TRUE(journal->ReturnBtn->isEnabled());
        QTest::mouseClick(journal->ReturnBtn, Qt::LeftButton);
        ASSERT_EQ(form()->currentPage(), pgTransfer) << lastMessage().toStdString();
        auto* page = card<TFrameTransfer>(pgTransfer);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->OldOwnerCombo->currentData().toLongLong(), meier);
        QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
        ASSERT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
        EXPECT_EQ(createOwnersInfoList(mainDB(), key1, meier, false)->Count(), 0);

        // Back on the journal page: it reads the journal again once the booking has ended.
        ASSERT_EQ(form()->currentPage(), pgHistory) << "the page the return came from";
        EXPECT_TRUE(QTest::qWaitFor([&] { return journal->gridRowCount() == rowsBefore + 1; }, 20000))
            << journal->gridRowCount();
        EXPECT_EQ(journal->rows().back().info.a, "Trans3");
        EXPECT_TRUE(journal->gridCell(issueRow, 6).startsWith(QString::fromUtf8(returned)))
            << journal->gridCell(issueRow, 6).toStdString();
        EXPECT_EQ(journal->gridCurrentRow(), issueRow) << "the line the user acted on stays selected";
        EXPECT_FALSE(journal->ReturnBtn->isEnabled()) << "nothing left to take back";
    }
}

// An issue taken back elsewhere after the page was filled: "Rückgabe" says so, starts
// nothing, and the page shows the return.
TEST_F(JournalRunThrough, AnIssueTakenBackMeanwhileIsRefusedWithAWord) {
    SetUpStock();
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    ASSERT_NO_FATAL_FAILURE(book(tmIssue));
    TFrameHistory* journal = searchAll();
    ASSERT_NE(journal, nullptr);
    const int issueRow = rowOf(*journal, "Trans2");
    ASSERT_GE(issueRow, 0);
    const int rowsBefore = journal->gridRowCount();
    journal->HistoryGrid->selectRow(issueRow);
    ASSERT_TRUE(journal->ReturnBtn->isEnabled());
    ASSERT_NO_FATAL_FAILURE(book(tmReturn));
    const size_t before = shown.requests.size();
    QTest::mouseClick(journal->ReturnBtn, Qt::LeftButton);
    ASSERT_EQ(shown.requests.size(), before + 1);
    EXPECT_EQ(lastMessage(), FrameHistoryUnit::GetText(29));
    auto* page = card<TFrameTransfer>(pgTransfer);
    EXPECT_FALSE(page && page->controller().transferInProgress(false)) << "nothing started";
    ASSERT_EQ(journal->gridRowCount(), rowsBefore + 1) << "the return shown";
    EXPECT_EQ(journal->rows().back().info.a, "Trans3");
    EXPECT_FALSE(journal->gridCell(issueRow, 6).isEmpty());
    EXPECT_FALSE(journal->ReturnBtn->isEnabled());
}

// A long journal: "*all" shows the page's panel with the searching text, a bar that moves and
// "Abbrechen"; cancelling leaves an empty grid and no half-read result; the search then runs
// through to every line.
TEST_F(JournalRunThrough, TheWholeJournalIsReadWithProgressAndCanBeStopped) {
    SetUpStock();
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    constexpr int kLines = 20000;
    ASSERT_NO_FATAL_FAILURE(writeJournal(kLines, [&](int i) {
        return keyMovement(i, i % 2 == 0, historyObjectRef(rcKey, key1, "HS 1"), historyObjectRef(rcPerson, meier, "Meier"));
    }));

    clickTab(pgHistory);
    auto* journal = card<TFrameHistory>(pgHistory);
    ASSERT_NE(journal, nullptr);
    // Whenever the page lets messages run: its searching panel, the bar's place; cancelled at
    // the third.
    std::vector<int> positions;
    QString panelText;
    bool withCancel = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!journal->HistoryInfoPanel->isVisible() || !journal->HistoryReadBar->isVisible()) return;
        if (!journal->HistoryReadCancelBtn->isEnabled()) return;
        panelText = journal->HistoryInfoPanel->text();
        withCancel = journal->HistoryReadCancelBtn->isVisible();
        if (!positions.empty() && positions.back() == journal->HistoryReadBar->value()) return;
        positions.push_back(journal->HistoryReadBar->value());
        if (positions.size() == 3) QTest::mouseClick(journal->HistoryReadCancelBtn, Qt::LeftButton);
    });
    watch.start();
    journal->HistNameCombo->setEditText(QStringLiteral("*all"));
    QTest::mouseClick(journal->SeekBtn, Qt::LeftButton);
    watch.stop();
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_LT(positions[0], positions[1]);
    EXPECT_LT(positions[1], positions[2]);
    EXPECT_EQ(panelText, UnitCV100::GetText(54));
    EXPECT_EQ(journal->HistoryReadCancelBtn->text(), MsgDlgUnit::GetText(8));
    EXPECT_TRUE(withCancel);
    EXPECT_EQ(journal->gridRowCount(), 0) << "nothing half-read";
    EXPECT_FALSE(journal->HistoryNoResultsPanel->isVisible());
    EXPECT_FALSE(journal->HistoryInfoPanel->isVisible()) << "the panel goes";
    EXPECT_TRUE(form()->pageControl()->isEnabled());

    QTest::mouseClick(journal->SeekBtn, Qt::LeftButton);
    const auto& rows = journal->rows();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const TJournalRow& r) { return r.info.d.startsWith("2024"); }),
              kLines)
        << "every line written, beside the login's";
    EXPECT_FALSE(journal->HistoryInfoPanel->isVisible());
}

// A refresh of the page after another booking, cancelled with "Abbrechen": the rows shown
// before stay, with the line the user had marked; the page reads the changed journal when it
// is shown again.
TEST_F(JournalRunThrough, ACancelledRefreshKeepsTheEarlierResultAndItsLine) {
    SetUpStock();
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    ASSERT_NO_FATAL_FAILURE(book(tmIssue));
    TFrameHistory* journal = searchAll();
    ASSERT_NE(journal, nullptr);
    const int issueRow = rowOf(*journal, "Trans2");
    ASSERT_GE(issueRow, 0);
    journal->HistoryGrid->selectRow(issueRow);
    ASSERT_NE(journal->selectedRow(), nullptr);
    const int32_t issueTag = journal->selectedRow()->tag;
    const int rowsBefore = journal->gridRowCount();
    ASSERT_GT(rowsBefore, issueRow);
    QStringList cellsBefore;
    for (int c = 0; c < kJournalColumns; ++c) cellsBefore << journal->gridCell(issueRow, c);

    // Booked elsewhere: the journal changes while another page is in front.
    clickTab(pgKeys);
    ASSERT_NO_FATAL_FAILURE(book(tmReturn));
    bool cancelled = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (cancelled || !journal->HistoryReadCancelBtn->isVisible() || !journal->HistoryReadCancelBtn->isEnabled())
            return;
        cancelled = true;
        QTest::mouseClick(journal->HistoryReadCancelBtn, Qt::LeftButton);
    });
    watch.start();
    clickTab(pgHistory);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cancelled && !journal->HistoryInfoPanel->isVisible(); }, 20000));
    watch.stop();
    ASSERT_TRUE(cancelled) << "the refresh was offered to be stopped";
    EXPECT_EQ(journal->gridRowCount(), rowsBefore) << "the earlier result stays";
    for (int c = 0; c < kJournalColumns; ++c) EXPECT_EQ(journal->gridCell(issueRow, c), cellsBefore[c]) << c;
    EXPECT_EQ(journal->gridCurrentRow(), issueRow);
    ASSERT_NE(journal->selectedRow(), nullptr) << "the marked line stays marked";
    EXPECT_EQ(journal->selectedRow()->tag, issueTag);
    EXPECT_TRUE(journal->HistoryPrintBtn->isEnabled());
    EXPECT_FALSE(journal->HistoryNoResultsPanel->isVisible());
    EXPECT_TRUE(form()->pageControl()->isEnabled());

    // Shown again, the page reads what changed, the marked line kept.
    clickTab(pgKeys);
    clickTab(pgHistory);
    EXPECT_TRUE(QTest::qWaitFor([&] { return journal->gridRowCount() == rowsBefore + 1; }, 20000))
        << journal->gridRowCount();
    EXPECT_EQ(journal->rows().back().info.a, "Trans3");
    EXPECT_EQ(journal->gridCurrentRow(), issueRow);
}

// The journal page's words stand whole in German and English and two steps larger: the type
// box as wide as its longest word, the tab menu naming no record class where the page has
// none; the keys card's holder grid shows its headings whole.
TEST_F(JournalRunThrough, ItsWordsAndTheHolderHeadingsStandWholeInBothLanguagesAndSizes) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    SetUpStock();
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    ASSERT_NO_FATAL_FAILURE(book(tmIssue));
    const auto cutWords = [&](int step) {
        QStringList found;
        auto* journal = card<TFrameHistory>(pgHistory);
        if (!journal) return std::string("no journal page");
        QComboBox* box = journal->ClassCombo;
        const QFontMetrics fm(box->font());
        QStyleOptionComboBox option;
        option.initFrom(box);
        const int room =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
        for (int i = 0; i < journal->ClassCombo->count(); ++i)
            if (fm.horizontalAdvance(journal->ClassCombo->itemText(i)) > room)
                found << QStringLiteral("type box cuts ") + journal->ClassCombo->itemText(i);
        const QString menu = form()->prepareTabPopup(form()->currentPage())->actions().value(0)->text();
        if (menu.contains(QStringLiteral("Class")) || menu.startsWith(u':'))
            found << QStringLiteral("tab menu: ") + menu;
        // The tab's own word first, then the command.
        const QString tab = form()->pageControl()->tabText(form()->currentPage()).trimmed();
        if (menu != tab + QStringLiteral(": ") + TranslateText(QStringLiteral("Reiter umbenennen ..."), kLangGerman).Text)
            found << QStringLiteral("tab menu reads ") + menu;
        auto* keys = card<TFrameKeys>(pgKeys);
        if (keys && step >= 0) {
            QHeaderView* head = keys->OwnersGrid->horizontalHeader();
            for (int c = 1; c <= 4; ++c)
                if (head->sectionSize(c) < head->sectionSizeHint(c))
                    found << QStringLiteral("holder heading cut: ") +
                                 keys->OwnersGrid->horizontalHeaderItem(c)->text();
        }
        return found.join(u'\n').toStdString();
    };
    // The page made in English first: the German words are longer.
    for (const uint8_t lang : {kLangEnglish, kLangGerman}) {
        ASSERT_NO_FATAL_FAILURE(chooseLanguage(lang));
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(testing::Message() << "language " << int(lang) << ", " << step << " steps larger");
            clickTab(pgKeys);
            auto* keys = card<TFrameKeys>(pgKeys);
            ASSERT_NE(keys, nullptr);
            ASSERT_TRUE(form()->services()->showItemOnItsTab(key1, true));
            ASSERT_GT(keys->OwnersGrid->rowCount(), 0);
            clickTab(pgHistory);
            EXPECT_EQ(cutWords(step), "");
            if (step < 2) form()->runMenuCommand(QStringLiteral("FontBiggerMenu"));
        }
        form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
    }
}

// Every fill sizes the columns to the rows it shows: the key's view, then "*all" whose
// longest names stand in one line among thousands, then the refresh after a booking made
// elsewhere; each text stands whole while the remark column has room.
TEST_F(JournalRunThrough, TheColumnsFitTheirLongestTextAfterEveryFill) {
    SetUpStock();
    const int64_t longKey = item(rcKey, {{"n", "Schl\xC3\xBCssel Hauptgeb\xC3\xA4ude Nordfl\xC3\xBCgel 17"},
                                         {"cnt", "3"}, {"total", "3"}});
    link(longKey, cab);
    const int64_t staff = item(rcPerson, {{"n", "Staff Verwaltung Nord 12064"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    ASSERT_NO_FATAL_FAILURE(writeJournal(3000, [&](int i) {
        // The long names in one line in the middle, far from the rows in view at either end.
        const bool middle = i == 1500;
        return keyMovement(i, i % 2 == 0,
                           middle ? historyObjectRef(rcKey, longKey, "") : historyObjectRef(rcKey, key1, "HS 1"),
                           middle ? historyObjectRef(rcPerson, staff, "") : historyObjectRef(rcPerson, meier, "Meier"));
    }));
    const std::vector<int> measured{0, 1, 2, 3, 4, 5, 6, 7};

    clickTab(pgHistory);
    auto* journal = card<TFrameHistory>(pgHistory);
    ASSERT_NE(journal, nullptr);
    const int cap = zoomX(300);
    journal->showItemJournal(rcKey, key1);
    ASSERT_GT(journal->gridRowCount(), 1000);
    EXPECT_EQ(cutColumns(journal->HistoryGrid, measured, cap), "") << "the key's view";
    const int shortObject = journal->HistoryGrid->columnWidth(2);

    journal = searchAll();
    ASSERT_NE(journal, nullptr);
    ASSERT_GT(journal->gridRowCount(), 3000);
    EXPECT_EQ(cutColumns(journal->HistoryGrid, measured, cap), "") << "the whole journal";
    EXPECT_GT(journal->HistoryGrid->columnWidth(2), shortObject) << "the longest name is in the middle";

    // Booked elsewhere: the page reads the journal again when it is shown, and sizes anew.
    const int64_t longer = item(rcKey, {{"n", "Schl\xC3\xBCssel Hauptgeb\xC3\xA4ude Nordfl\xC3\xBCgel Treppenhaus 2"},
                                        {"cnt", "3"}, {"total", "3"}});
    keptInCabinet(longer, cab, "3");
    ASSERT_EQ(db().saveDB(), rOk);
    const int before = journal->gridRowCount();
    const int wide = journal->HistoryGrid->columnWidth(2);
    ASSERT_NO_FATAL_FAILURE(book(tmIssue, longer));
    clickTab(pgKeys);
    clickTab(pgHistory);
    EXPECT_TRUE(QTest::qWaitFor([&] { return journal->gridRowCount() > before; }, 20000));
    EXPECT_EQ(cutColumns(journal->HistoryGrid, measured, cap), "") << "the refresh";
    EXPECT_GT(journal->HistoryGrid->columnWidth(2), wide);
    const QHeaderView* head = journal->HistoryGrid->horizontalHeader();
    EXPECT_GT(head->sectionSize(kJournalColumns - 1), 0) << "the remark takes the rest";
}

// A return booked after an issue with its receipt shows the date of that issue in its row,
// alike in the key's view and in the whole journal (which also holds the receipt's line), in
// German and English.
TEST_F(JournalRunThrough, AReturnShowsItsIssueDateInTheKeysViewAndInTheWholeJournal) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    SetUpStock();
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    // The issue booked with its receipt recorded, as the transfer page does.
    TTransferOrder o;
    o.ItemId = key1;
    o.Count = 1;
    o.Date = GetLocalPackedDate();
    o.UserId = currentUserID();
    setOrderEndpoints(o, tmIssue, meier, cab);
    TTransferOrderList issue;
    issue.add(o);
    TDoneTransfersList done;
    ASSERT_TRUE(issue.execute(&done).ok);
    ASSERT_TRUE(done.recordDocument(QStringLiteral("17"), GetLocalPackedDate(), QUuid::createUuid(), tmIssue));
    ASSERT_NO_FATAL_FAILURE(book(tmReturn));
    for (const auto& [lang, issued] : {std::pair{kLangGerman, "Ausg. "}, std::pair{kLangEnglish, "Iss. "}}) {
        SCOPED_TRACE(issued);
        ASSERT_NO_FATAL_FAILURE(chooseLanguage(lang));
        clickTab(pgHistory);
        auto* journal = card<TFrameHistory>(pgHistory);
        ASSERT_NE(journal, nullptr);
        journal->showItemJournal(rcKey, key1);
        int row = rowOf(*journal, "Trans3");
        ASSERT_GE(row, 0);
        const QString inKeysView = journal->gridCell(row, 6);
        EXPECT_TRUE(inKeysView.startsWith(QString::fromUtf8(issued))) << inKeysView.toStdString();
        journal = searchAll();
        ASSERT_NE(journal, nullptr);
        row = rowOf(*journal, "Trans3");
        ASSERT_GE(row, 0);
        EXPECT_EQ(journal->gridCell(row, 6), inKeysView) << "the whole journal";
        const int issueRow = rowOf(*journal, "Trans2");
        ASSERT_GE(issueRow, 0);
        EXPECT_FALSE(journal->gridCell(issueRow, 6).isEmpty()) << "and the issue its return";
    }
}

} // namespace
} // namespace clavora::test
