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
        link(key1, cab);
        for (const auto& [a, b] : {std::pair{key1, cab}, std::pair{cab, key1}}) {
            db().setLinkSetting(a, b, "ct", "3");
            db().setLinkSetting(a, b, "tl", "3");
        }
        meier = item(rcPerson, {{"n", "Meier"}});
    }
    // A movement booked as another part of the program (or another workstation) books it, the
    // journal page not told.
    void book(TransferModeType mode) {
        TTransferOrder o;
        o.ItemId = key1;
        o.Count = 1;
        o.Date = GetLocalPackedDate();
        o.UserId = currentUserID();
        setOrderEndpoints(o, mode, meier, cab);
        if (mode == tmReturn) {
            auto held = createOwnersInfoList(mainDB(), key1, meier, false);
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
    historyLog().beginHold();
    for (int i = 0; i < kLines; ++i) {
        THistoryEntry e(i % 2 == 0 ? "Trans2" : "Trans3");
        e.set("d", "2024-03-0" + QByteArray::number(1 + i % 9) + " 10:00:00");
        e.set("o", historyObjectRef(rcKey, key1, "HS 1"));
        e.set(i % 2 == 0 ? "dest" : "src", historyObjectRef(rcPerson, meier, "Meier"));
        e.set("cnt", "1");
        writeHistoryLine("2024", e.commaText(), true);
    }
    historyLog().endHold();
    ASSERT_TRUE(historyLog().flushAll(true, true));
    buildHistoryYearsList();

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
        if (menu != TranslateText(QStringLiteral("Reiter umbenennen ..."), kLangGerman).Text)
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

} // namespace
} // namespace clavora::test
