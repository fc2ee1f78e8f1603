// The return-deadline page and the stock overview in the main window as the program makes
// them, on the offscreen platform: after login the deadline page opens only once a holding is
// due (the clock moved past its deadline), lists it and leads to the key's holder; the menu
// opens the stock overview, which shows a category's counts and sums.
#include "app/RunThroughFixture.h"
#include "database/HistoryUnit.h"
#include "database/HolderUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameLimitsUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/CabInFrameUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "handover/IventurFormUnit.h"
#include "handover/KeyBoxUnit.h"
#include "domain/UnitCV100KeySystems.h"
#include "foundation/LogFilesUnit.h"
#include "shell/ZoomUnit.h"
#include "support/ColumnFit.h"
#include "support/LngFormTestSupport.h"
#include "support/LoginTestSupport.h"
#include "support/SecondProcess.h"
#include "support/TestPaths.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>

namespace clavora::test {
namespace {

class DeadlinesAndStockRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
        registerHandoverPages();
        registerDeadlinesPage();
        registerTransferPage();
        installHandoverHooks();
    }
    void TearDown() override {
        RunThroughFixture::TearDown();
        installHandoverHooks(nullptr);
        if (appFontBefore) QApplication::setFont(*appFontBefore);
        if (comboListsBefore) QApplication::setFont(*comboListsBefore, "QComboMenuItem");
    }
    // A key issued to a person with the deadline 2026-03-20 (the clock stands at 2026-03-14),
    // and a second key in stock.
    void makeData() {
        (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
        cab = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
        person = item(rcPerson, {{"n", "Meier"}, {"Abt", "Lager"}});
        keyId = item(rcKey, {{"n", "HS Flur"}, {"cnt", "2"}, {"total", "3"}});
        spare = item(rcKey, {{"n", "Keller"}, {"cnt", "4"}, {"total", "4"}});
        link(keyId, cab);
        link(spare, cab);
        link(keyId, person);
        db().setItemFieldW(keyId, "own",
                           QStringLiteral("E%1=1|2026-03-01|2026-03-20|Bauarbeiten||").arg(person));
        ASSERT_EQ(db().saveDB(), rOk);
    }
    void loginAgain() {
        closeProgram();
        ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    int64_t cab = 0, person = 0, keyId = 0, spare = 0;
    std::optional<QFont> appFontBefore, comboListsBefore; // given back after the test
};

TEST_F(DeadlinesAndStockRunThrough, TheDeadlinePageOpensAfterLoginOnlyWhenSomethingIsDue) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    EXPECT_NE(form()->currentPage(), pgLimits) << "nothing due yet";

    // Past the deadline: the next login opens the page with the holding on it.
    clock.setNow(QDateTime(QDate(2026, 3, 21), QTime(8, 0)));
    ASSERT_NO_FATAL_FAILURE(loginAgain());
    ASSERT_EQ(form()->currentPage(), pgLimits);
    auto* page = dynamic_cast<TFrameLimits*>(form()->pageFrame(pgLimits));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->LimitsGrid->rowCount(), 1);
    EXPECT_EQ(page->LimitsGrid->item(0, 0)->text(), QStringLiteral("HS Flur"));
    EXPECT_TRUE(page->LimitsGrid->item(0, 2)->text().startsWith(QStringLiteral("Meier")));
    EXPECT_EQ(page->LimitsGrid->item(0, 4)->text(), IsoDateToDisplayDate(QStringLiteral("2026-03-20")));
    EXPECT_EQ(page->LimitsGrid->item(0, 5)->text(), QStringLiteral("Bauarbeiten"));

    // Another department lists nothing and says so; all departments again.
    page->DeptCombo->showPopup();
    page->DeptCombo->hidePopup();
    const int other = page->DeptCombo->findText(QStringLiteral("Lager"));
    ASSERT_GT(other, 0);
    page->DeptCombo->setCurrentIndex(other);
    QTest::mouseClick(page->SeekBtn, Qt::LeftButton);
    EXPECT_EQ(page->LimitsGrid->rowCount(), 1);
    page->DeptCombo->addItem(QStringLiteral("Verwaltung"));
    page->DeptCombo->setCurrentIndex(page->DeptCombo->count() - 1);
    QTest::mouseClick(page->SeekBtn, Qt::LeftButton);
    EXPECT_EQ(page->LimitsGrid->rowCount(), 0);
    EXPECT_FALSE(page->LimitsNoResultsPanel->isHidden());
    page->DeptCombo->setCurrentIndex(0);
    QTest::mouseClick(page->SeekBtn, Qt::LeftButton);
    ASSERT_EQ(page->LimitsGrid->rowCount(), 1);

    // The holder's button leads to the person.
    page->LimitsGrid->selectRow(0);
    ASSERT_TRUE(page->LimitsGotoMaBtn->isEnabled());
    QTest::mouseClick(page->LimitsGotoMaBtn, Qt::LeftButton);
    EXPECT_EQ(form()->currentPage(), pgPersons);
    EXPECT_EQ(form()->pageFrame(pgPersons)->currentItem(), person);
    // The key's button leads to the key.
    clickShownTab(pgLimits);
    page->LimitsGrid->selectRow(0);
    QTest::mouseClick(page->LimitsGotoKeyBtn, Qt::LeftButton);
    EXPECT_EQ(form()->currentPage(), pgKeys);
    EXPECT_EQ(form()->pageFrame(pgKeys)->currentItem(), keyId);
}

TEST_F(DeadlinesAndStockRunThrough, AfterEachLoginTheDeadlinesAreSearchedWithThePagesHorizon) {
    PgmSet().PgmFolder = sourceRootDir() + QLatin1Char('/'); // the manual of the checkout
    ASSERT_NO_FATAL_FAILURE(makeData());
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    // Nothing due by today: the page stays in the background, but it has searched, so that it
    // says so when the user opens it.
    EXPECT_NE(form()->currentPage(), pgLimits);
    auto* page = dynamic_cast<TFrameLimits*>(form()->pageFrame(pgLimits));
    ASSERT_NE(page, nullptr) << "made at login";
    clickTab(pgLimits);
    EXPECT_TRUE(page->LimitsInfoPanel->isHidden());
    EXPECT_EQ(page->LimitsGrid->rowCount(), 0);
    EXPECT_FALSE(page->LimitsNoResultsPanel->isHidden());
    EXPECT_EQ(page->LimitsNoResultsPanel->text(),
              QStringLiteral("bis heute keine Frist\u00FCberschreitung gefunden"));

    // The user looks a week ahead and leaves the handover page on the help of a return.
    page->LimitsDaysCombo->setCurrentIndex(1);
    clickTab(pgTransfer);
    auto* transfer = dynamic_cast<TFrameTransfer*>(form()->pageFrame(pgTransfer));
    ASSERT_NE(transfer, nullptr);
    QTest::mouseClick(transfer->ReturnBtn, Qt::LeftButton);
    ASSERT_TRUE(transfer->shownHelpFile().endsWith(QStringLiteral("transfer/return.html")))
        << transfer->shownHelpFile().toStdString();

    // The next login in this run searches a week ahead: the key due in six days opens the page;
    // the handover page is back at its index.
    form()->runMenuCommand(QStringLiteral("Logout1"));
    ASSERT_FALSE(isLoggedIn());
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    ASSERT_EQ(form()->currentPage(), pgLimits);
    ASSERT_EQ(page->LimitsGrid->rowCount(), 1);
    EXPECT_EQ(page->LimitsGrid->item(0, 0)->text(), QStringLiteral("HS Flur"));
    EXPECT_TRUE(page->LimitsInfoPanel->isHidden());
    EXPECT_TRUE(transfer->shownHelpFile().endsWith(QStringLiteral("transfer/index.html")))
        << transfer->shownHelpFile().toStdString();
    EXPECT_FALSE(transfer->TransferGroupBox->isEnabled());
}

// F5 refreshes every page whether the file changed or not: the deadline page then searches
// with the new day's date. Another workstation's change shows on the page as soon as the file
// is looked at again (here: a change of page), without a search.
TEST_F(DeadlinesAndStockRunThrough, TheDeadlinePageFollowsF5AndAnotherStationsChange) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    auto* page = dynamic_cast<TFrameLimits*>(form()->pageFrame(pgLimits));
    ASSERT_NE(page, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickTab(pgLimits));
    EXPECT_EQ(page->LimitsGrid->rowCount(), 0);

    // The next morning, past the deadline, on an unchanged file.
    clock.setNow(QDateTime(QDate(2026, 3, 21), QTime(8, 0)));
    key(Qt::Key_F5);
    ASSERT_EQ(page->LimitsGrid->rowCount(), 1);
    EXPECT_EQ(page->LimitsGrid->item(0, 0)->text(), QStringLiteral("HS Flur"));

    // Another workstation gives the holder more time.
    {
        SecondProcess other(QStringLiteral("station_save_helper"),
                            {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"), QString::number(keyId),
                             QStringLiteral("own"),
                             QStringLiteral("E%1=1|2026-03-01|2026-04-30|Bauarbeiten||").arg(person)});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "saved");
        EXPECT_EQ(other.finish(), 0);
    }
    ASSERT_NO_FATAL_FAILURE(clickTab(pgPersons));
    ASSERT_NO_FATAL_FAILURE(clickTab(pgLimits));
    EXPECT_EQ(page->LimitsGrid->rowCount(), 0) << "the list is the file's without a search";
}

TEST_F(DeadlinesAndStockRunThrough, TheMenuOpensTheStockOverviewWithACategorysCounts) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());

    bool driven = false;
    // Driven once the window shows (the wait message of its first filling lets events run).
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TKeyBoxForm* box = ensureKeyBoxForm();
        if (!box->isVisible()) return;
        poll.stop();
        EXPECT_EQ(box->parentWidget() ? box->parentWidget()->window() : nullptr, form());
        // Available keys: both, with their stock against their total and the sums.
        EXPECT_EQ(box->Grid->rowCount(), 2);
        EXPECT_EQ(box->SumLabel->text(), box->table().sumText());
        EXPECT_EQ(box->table().items, 2);
        EXPECT_EQ(box->table().sumAll, 7);
        EXPECT_EQ(box->table().sumAvailable, 6);
        // Enter in the name search searches there; it opens no export.
        QSignalSpy exports(box->ExportBtn, &QAbstractButton::clicked);
        box->SeekEd->setFocus();
        QTest::keyClicks(box->SeekEd, QStringLiteral("Kel"));
        QTest::keyClick(box->SeekEd, Qt::Key_Return);
        EXPECT_EQ(exports.count(), 0);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->Grid->rowCount(), 1);
        box->SeekEd->clear();
        // Issued keys: the one held by Meier, with its holder.
        ASSERT_TRUE(box->selectKind(skIssuedKeys));
        ASSERT_EQ(box->Grid->rowCount(), 1);
        EXPECT_EQ(box->Grid->item(0, 0)->text(), QStringLiteral("HS Flur"));
        EXPECT_EQ(box->Grid->item(0, box->table().columns.holders)->text(), QStringLiteral("Meier"));
        box->Grid->selectRow(0);
        ASSERT_TRUE(box->GotoPersonBtn->isEnabled());
        QTest::mouseClick(box->GotoPersonBtn, Qt::LeftButton);
        driven = true;
    });
    poll.start();
    form()->runMenuCommand(QStringLiteral("KeyBox1"));
    ASSERT_TRUE(driven);
    EXPECT_FALSE(ensureKeyBoxForm()->isVisible());
    EXPECT_EQ(form()->currentPage(), pgPersons);
    EXPECT_EQ(form()->pageFrame(pgPersons)->currentItem(), person);
}

// The stock overview sizes its columns to the rows of every fill: a key system's name stands
// whole where the remark has room to spare, also after another category or a sort fills the
// grid anew with longer texts, in German and English; the remark takes the rest.
TEST_F(DeadlinesAndStockRunThrough, TheStockColumnsFitTheirLongestTextAfterEveryFill) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    ASSERT_NO_FATAL_FAILURE(makeData());
    ASSERT_EQ(db().setFileValue(kKeySystemNamesHeader,
                                keySystemNamesToHeader({QStringLiteral("Anlage Nord Campus"),
                                                        QStringLiteral("Anlage S\u00FCd Campus mit Erweiterungsbau West")})),
              rOk);
    db().setItemKeySystem(spare, 1);
    db().setItemKeySystem(keyId, 2);
    db().setItemFieldW(keyId, "n", QStringLiteral("HS Flur Verwaltung Hauptgeb\u00E4ude"));
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());

    QStringList faults;
    int fills = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TKeyBoxForm* box = ensureKeyBoxForm();
        if (!box->isVisible()) return;
        poll.stop();
        box->resize(zoomX(1100), box->height());
        QCoreApplication::processEvents();
        const auto check = [&](const QString& what) {
            ++fills;
            const TStockColumns& col = box->table().columns;
            std::vector<int> sized;
            for (int c = 0; c < col.count; ++c)
                if (c != col.remark) sized.push_back(c);
            if (const std::string cut = cutColumns(box->Grid, sized, zoomX(300)); !cut.empty())
                faults << what + QStringLiteral(": ") + QString::fromStdString(cut);
            int used = 0;
            for (const int c : sized) used += box->Grid->columnWidth(c);
            if (used + box->Grid->horizontalHeader()->sectionSizeHint(col.remark) > box->Grid->viewport()->width())
                faults << what + QStringLiteral(": no room left for the remark");
        };
        for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
            ASSERT_TRUE(form()->retextAll(lang));
            for (const int kind : {skAvailableKeys, skIssuedKeys, skAllKeys}) {
                ASSERT_TRUE(box->selectKind(kind));
                check(QStringLiteral("language %1, kind %2").arg(lang).arg(kind));
            }
            QTest::mouseClick(box->Grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                              QPoint(box->Grid->columnViewportPosition(3) + 4, 4));
            check(QStringLiteral("language %1, sorted").arg(lang));
        }
        const int row = box->table().firstRowOf(spare);
        ASSERT_GE(row, 0);
        EXPECT_EQ(box->Grid->item(row, 3)->text(), QStringLiteral("Anlage Nord Campus"));
        box->close();
    });
    poll.start();
    form()->runMenuCommand(QStringLiteral("KeyBox1"));
    EXPECT_EQ(fills, 8);
    EXPECT_EQ(faults.join(u'\n').toStdString(), "");
}

// After a switch of language the deadline page's notice of an empty result speaks the new
// language at once, both ways.
// A desktop whose lists of boxes drawn as menus have a font of their own (here a far larger
// one): the page's boxes show their lists in their own font, without and with zoom steps.
TEST_F(DeadlinesAndStockRunThrough, TheBoxesListsShowTheBoxesFont) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    clickTab(pgLimits);
    auto* page = dynamic_cast<TFrameLimits*>(form()->pageFrame(pgLimits));
    ASSERT_NE(page, nullptr);
    // As on a screen whose normal font is the application's: the boxes have no font of their own.
    appFontBefore = QApplication::font();
    comboListsBefore = QApplication::font("QComboMenuItem");
    QApplication::setFont(page->DeptCombo->font()); // forgets the classes' fonts
    QFont desktops = QApplication::font();
    desktops.setPointSize(40);
    QApplication::setFont(desktops, "QComboMenuItem");
    for (const int steps : {0, 2}) {
        SCOPED_TRACE(steps);
        form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
        for (int i = 0; i < steps; ++i) form()->runMenuCommand(QStringLiteral("FontBiggerMenu"));
        QCoreApplication::processEvents();
        for (QComboBox* box : {page->LimitsDaysCombo, page->DeptCombo}) {
            SCOPED_TRACE(box->objectName().toStdString());
            ASSERT_GT(box->count(), 0);
            QStyleOptionViewItem option;
            option.initFrom(box->view());
            const int row = box->view()->itemDelegate()->sizeHint(option, box->model()->index(0, 0)).height();
            EXPECT_LT(row, 2 * QFontMetrics(box->font()).height()) << "a row in the box's font";
        }
    }
    form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
}

TEST_F(DeadlinesAndStockRunThrough, TheEmptyResultsNoticeFollowsTheLanguage) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    ASSERT_NO_FATAL_FAILURE(makeData());
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    clickTab(pgLimits);
    auto* page = dynamic_cast<TFrameLimits*>(form()->pageFrame(pgLimits));
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->LimitsNoResultsPanel->isHidden());
    for (const auto& [lang, notice] : {std::pair{kLangGerman, "bis heute keine Frist\u00FCberschreitung gefunden"},
                                       std::pair{kLangEnglish, "no overdue deadline found up to today"},
                                       std::pair{kLangGerman, "bis heute keine Frist\u00FCberschreitung gefunden"}}) {
        ASSERT_TRUE(form()->retextAll(lang));
        EXPECT_EQ(page->LimitsNoResultsPanel->text(), QString::fromUtf8(notice));
    }
}

// Window › smaller window (about 800 pixels wide), German and English, normal and two steps
// larger: every control of the head and the foot stands whole inside the page, none over
// another, each label as wide as its text.
TEST_F(DeadlinesAndStockRunThrough, ThePageStandsWholeInASmallWindowInBothLanguagesAndSizes) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    ASSERT_NO_FATAL_FAILURE(makeData());
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    form()->runMenuCommand(QStringLiteral("SmallWinSize1"));
    clickTab(pgLimits);
    auto* page = dynamic_cast<TFrameLimits*>(form()->pageFrame(pgLimits));
    ASSERT_NE(page, nullptr);
    ASSERT_LE(form()->width(), 800);
    const auto faults = [page] {
        QStringList found;
        const QList<QWidget*> head{page->SeekLabel, page->LimitsDaysCombo, page->DeptLabel, page->DeptCombo,
                                   page->SeekBtn};
        const QList<QWidget*> foot{page->ExportBtn, page->LimitsPrintBtn, page->LimitsGotoKeyBtn,
                                   page->LimitsGotoMaBtn};
        // What the window shows of the page.
        QWidget* holder = page->parentWidget();
        const QRect room = holder ? page->rect().intersected(QRect(page->mapFrom(holder, QPoint(0, 0)), holder->size()))
                                  : page->rect();
        const auto place = [page](QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
        for (const QList<QWidget*>& group : {head, foot})
            for (QWidget* w : group) {
                const QString name = w->objectName();
                if (!room.contains(place(w))) found << name + QStringLiteral(" leaves the page");
                if (w->width() < w->minimumSizeHint().width()) found << name + QStringLiteral(" cut");
                for (QWidget* other : group)
                    if (other != w && place(w).intersects(place(other)))
                        found << name + QStringLiteral(" over ") + other->objectName();
            }
        for (QLabel* label : {page->SeekLabel, page->DeptLabel})
            if (label->width() < label->fontMetrics().horizontalAdvance(label->text()))
                found << label->objectName() + QStringLiteral(" cut");
        if (page->LimitsGrid->y() < place(page->SeekBtn).bottom() ||
            page->LimitsGrid->y() < place(page->DeptCombo).bottom())
            found << QStringLiteral("grid under the head");
        return found.join(u'\n').toStdString();
    };
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        ASSERT_TRUE(form()->retextAll(lang));
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(testing::Message() << "language " << int(lang) << ", " << step << " steps larger");
            QCoreApplication::processEvents();
            EXPECT_EQ(faults(), "");
            if (step < 2) form()->runMenuCommand(QStringLiteral("FontBiggerMenu"));
        }
        form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
    }
}

// The keys card's stock-taking opens its dialog over the main window with its title; the count
// taken moves the key's only cabinet line along, on the card and after a restart.
TEST_F(DeadlinesAndStockRunThrough, StockTakingOnTheKeysCardMovesTheCabinetLine) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    for (const auto& [a, b] : {std::pair{spare, cab}, std::pair{cab, spare}}) {
        db().setLinkSetting(a, b, "ct", "4");
        db().setLinkSetting(a, b, "tl", "4");
        db().setLinkSetting(a, b, "po", "A4");
    }
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    auto* keys = cardShowing<TFrameKeys>(pgKeys, spare);
    ASSERT_NE(keys, nullptr);
    bool shown = false;
    keys->stockTakingRun = [&](TIventurForm& dialog) {
        shown = true;
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("verf\u00FCgbarer Bestand laut Inventur"));
        const QPoint off = dialog.frameGeometry().center() - form()->frameGeometry().center();
        EXPECT_LE(off.manhattanLength(), 4) << "centred over the main window, not at the corner";
        dialog.CntEd->setText(QStringLiteral("3"));
        (void)dialog.saveBtnClick();
        return dialog.result();
    };
    ASSERT_TRUE(keys->takeStock());
    EXPECT_TRUE(shown);
    EXPECT_EQ(keys->KeyInventoryEd->text(), QStringLiteral("3"));
    EXPECT_EQ(keys->CabInFrame->lines().at(0).count, QStringLiteral("3"));
    ASSERT_NO_FATAL_FAILURE(loginAgain());
    EXPECT_EQ(mainDB().getLinkSetting(cab, spare, "ct"), "3");
    EXPECT_EQ(mainDB().getLinkSetting(spare, cab, "tl"), "4");
}

// A count that with the copies out exceeds the total is asked about before anything is written
// (and before the access lock is taken): No leaves the key and the journal as they were and the
// dialog open; Yes raises the total to fit and the journal's line gives count and new total. A
// count that fits is not asked about.
TEST_F(DeadlinesAndStockRunThrough, StockTakingAboveTheTotalAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(makeData()); // HS Flur: 2 in stock, 1 out, 3 in all
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    auto* keys = cardShowing<TFrameKeys>(pgKeys, keyId);
    ASSERT_NE(keys, nullptr);
    const auto inventoryLines = [] {
        (void)historyLog().flushAll(true, true);
        TStringList lines;
        findHistoryLinesAllYears(0, 0, &lines);
        QByteArrayList out;
        for (int i = 0; i < lines.count(); ++i)
            if (lines.get(i).startsWith("a=Inv")) out << lines.get(i);
        return out;
    };
    const QString question = QString::fromUtf8(
        "Bei diesem Schl\xC3\xBCssel wurden mehr St\xC3\xBC"
        "ck gez\xC3\xA4hlt, als nach Gesamtanzahl und ausgegebenen St\xC3\xBC"
        "cken vorhanden sind; seine Gesamtanzahl w\xC3\xBCrde erh\xC3\xB6ht:\r"
        "HS Flur: um 2 (von 3 auf 5)\r\rGesamtanzahl erh\xC3\xB6hen?");
    bool keptOpen = false;
    keys->stockTakingRun = [&](TIventurForm& dialog) {
        dialog.CntEd->setText(QStringLiteral("4"));
        const size_t before = shown.requests.size();
        shown.queueAnswer(platform::mrNo);
        EXPECT_FALSE(dialog.saveBtnClick());
        EXPECT_EQ(shown.requests.size(), before + 1);
        EXPECT_EQ(lastMessage(), question);
        keptOpen = dialog.result() != QDialog::Accepted;
        EXPECT_EQ(db().getItemField(keyId, "cnt"), "2") << "No writes nothing";
        EXPECT_EQ(db().getItemField(keyId, "total"), "3");
        EXPECT_TRUE(inventoryLines().isEmpty());
        shown.queueAnswer(platform::mrYes);
        EXPECT_TRUE(dialog.saveBtnClick());
        EXPECT_EQ(lastMessage(), question) << "asked again, and nothing after Yes";
        return dialog.result();
    };
    keys->Inventur1->trigger();
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(keys->editState(), csBrowsing);
    EXPECT_EQ(keys->KeyInventoryEd->text(), QStringLiteral("4"));
    EXPECT_EQ(keys->KeyTotalEd->text(), QStringLiteral("5"));
    QByteArrayList lines = inventoryLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("stock=4 / 5")) << lines[0].toStdString();

    // A count that fits the total (with the one copy out) asks nothing and keeps the total.
    const size_t before = shown.requests.size();
    keys->stockTakingRun = [](TIventurForm& dialog) {
        dialog.CntEd->setText(QStringLiteral("3"));
        (void)dialog.saveBtnClick();
        return dialog.result();
    };
    keys->Inventur1->trigger();
    EXPECT_EQ(shown.requests.size(), before);
    EXPECT_EQ(keys->KeyInventoryEd->text(), QStringLiteral("3"));
    EXPECT_EQ(keys->KeyTotalEd->text(), QStringLiteral("5"));
    ASSERT_NO_FATAL_FAILURE(loginAgain());
    EXPECT_EQ(mainDB().getItemField(keyId, "cnt"), "3");
    EXPECT_EQ(mainDB().getItemField(keyId, "total"), "5");
    lines = inventoryLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains("stock=3 / 5")) << lines[1].toStdString();
}

} // namespace
} // namespace clavora::test
