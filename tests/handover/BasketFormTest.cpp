// The basket window on the offscreen platform: its place beside the main window, the grid's
// marks and edits passed to the logic, the panels of an action, and every text in English.
#include "handover/BasketFormUnit.h"

#include "BookingFixture.h"
#include "foundation/LngUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "support/ColumnFit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <optional>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

TEST(BasketPlacement, TheBasketStandsWhereThereIsRoomElseOverTheMainWindow) {
    const QRect area(0, 0, 1600, 1000);
    struct Case {
        const char* name;
        QRect main;
        QRect basket;
        int mainLeft; // where the main window goes
    };
    const Case cases[] = {
        {"room on the right", QRect(0, 0, 900, 700), QRect(901, 60, 690, 500), 0},
        {"right room wider than the basket", QRect(0, 0, 600, 700), QRect(601, 60, 830, 500), 0},
        {"room on the left", QRect(800, 0, 700, 700), QRect(-1, 60, 800, 500), 800},
        {"the main window moves left", QRect(400, 100, 900, 700), QRect(1, 160, 830, 500), -1},
        {"no room at all", QRect(0, 0, 1600, 1000), QRect(758, 60, 830, 500), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBasketPlacement p = placeBasketWindow(area, c.main, 500);
        if (c.mainLeft >= 0) {
            EXPECT_EQ(p.mainWindow, c.main);
        } else {
            EXPECT_LT(p.mainWindow.left(), c.main.left());
            EXPECT_GE(p.mainWindow.left(), area.left());
            EXPECT_GE(p.basket.left(), p.mainWindow.right());
            EXPECT_LE(p.basket.right(), area.right());
            continue;
        }
        EXPECT_EQ(p.basket.top(), c.basket.top()) << "60 below the main window's top";
        EXPECT_EQ(p.basket.width(), c.basket.width());
        if (c.main.left() > 700) {
            EXPECT_EQ(p.basket.right(), c.main.left() - 2) << "ends left of the main window";
        } else if (std::string(c.name) == "no room at all") {
            EXPECT_EQ(p.basket.right(), c.main.right() - 12 - 1);

        } else {
            EXPECT_EQ(p.basket.left(), c.main.right() + 2);
            EXPECT_LE(p.basket.right(), area.right());
        }
    }
    // A main window wider than 1350 on a screen wider than 1950 is first made 1350 wide (and at
    // most 1130 high), leaving 830 free on its right for the basket.
    struct Fit {
        const char* name;
        QRect area, main, mainAfter, basket;
    };
    const Fit fits[] = {
        {"maximised on a wide screen", QRect(0, 0, 2560, 1400), QRect(0, 0, 2560, 1400),
         QRect(0, 0, 1350, 1130), QRect(1351, 60, 830, 500)},
        {"wide, moved left to leave room", QRect(0, 0, 2400, 1000), QRect(600, 100, 1500, 800),
         QRect(220, 100, 1350, 800), QRect(1571, 160, 820, 500)},
        {"not wider than 1350: only moved", QRect(0, 0, 2400, 1000), QRect(900, 0, 1350, 900),
         QRect(900, 0, 1350, 900), QRect(69, 60, 830, 500)},
        {"screen too narrow to fit", QRect(0, 0, 1900, 1000), QRect(0, 0, 1800, 1000),
         QRect(0, 0, 1800, 1000), QRect(957, 60, 830, 500)},
    };
    for (const Fit& f : fits) {
        SCOPED_TRACE(f.name);
        const TBasketPlacement p = placeBasketWindow(f.area, f.main, 500);
        EXPECT_EQ(p.mainWindow, f.mainAfter);
        EXPECT_EQ(p.basket, f.basket);
    }

    // On a small screen the overlapping basket stays inside the work area.
    const TBasketPlacement small = placeBasketWindow(QRect(0, 0, 900, 700), QRect(0, 0, 700, 700), 500);
    EXPECT_EQ(small.basket.left(), 0);
    EXPECT_EQ(small.basket.width(), 830);
}

// However tall the basket and wherever the main window stands, the basket's bottom and its
// buttons stay inside the work area, and it is never taller than the area.
TEST(BasketPlacement, TheBasketStandsWholeInTheWorkArea) {
    const struct {
        const char* name;
        QRect area, main;
        int height;
        int top, wantedHeight;
    } cases[] = {
        {"fits below the main window's top", QRect(0, 0, 1600, 1000), QRect(0, 0, 900, 700), 500, 60, 500},
        {"would reach below the screen", QRect(0, 0, 1600, 1000), QRect(0, 300, 900, 700), 800, 200, 800},
        {"taller than the screen", QRect(0, 0, 1600, 1000), QRect(0, 100, 900, 700), 1300, 0, 1000},
        {"work area below a panel", QRect(0, 40, 1600, 960), QRect(0, 500, 900, 500), 900, 100, 900},
        {"overlapping on a small screen", QRect(0, 0, 900, 700), QRect(0, 200, 700, 500), 600, 100, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TBasketPlacement p = placeBasketWindow(c.area, c.main, c.height);
        EXPECT_EQ(p.basket.top(), c.top);
        EXPECT_EQ(p.basket.height(), c.wantedHeight);
        EXPECT_LE(p.basket.bottom(), c.area.bottom());
        EXPECT_GE(p.basket.top(), c.area.top());
    }
}

class BasketWindow : public BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        key2 = item(rcKey, {{"n", "K2"}, {"cnt", "5"}, {"total", "5"}});
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        basketTable().clear();
        basketTable().addItem(key, QString(), 0, false, 0);
        basketTable().addItem(key2, QString(), 0, false, 0);
    }
    int64_t key2 = 0;
};

TEST_F(BasketWindow, TheGridsMarksAndEditsReachTheLogic) {
    TBasketForm form(nullptr);
    form.refreshFromTable();
    ASSERT_EQ(form.model()->rowCount(), 2);
    EXPECT_EQ(form.model()->headerData(bcQuantity, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Menge"));
    EXPECT_FALSE(form.DelBtn->isEnabled());
    form.Grid->selectRow(1);
    EXPECT_EQ(form.controller().markedRows(), (std::vector<int32_t>{2}));
    EXPECT_TRUE(form.DelBtn->isEnabled());

    // A key's quantity only as a whole number of 0 or more; the entry column not at all.
    const QModelIndex qty = form.model()->index(0, bcQuantity);
    EXPECT_TRUE(form.model()->flags(qty) & Qt::ItemIsEditable);
    EXPECT_FALSE(form.model()->flags(form.model()->index(0, bcEntry)) & Qt::ItemIsEditable);
    EXPECT_FALSE(form.model()->setData(qty, QStringLiteral("-1"), Qt::EditRole));
    EXPECT_TRUE(form.model()->setData(qty, QStringLiteral("3"), Qt::EditRole));
    EXPECT_EQ(basketTable().cell(1, bcQuantity), QStringLiteral("3"));

    // An action hides the other panels and shows its own; cancel brings them back.
    form.show();
    QTest::mouseClick(form.ModeToPersonBtn, Qt::LeftButton);
    EXPECT_TRUE(form.IssuePanel->isVisible());
    EXPECT_FALSE(form.ButtonsPanel->isVisible() || form.TopPanel->isVisible() || form.CabinetPanel->isVisible());
    EXPECT_TRUE(form.OverviewForAllCheck->isVisible());
    QTest::mouseClick(form.PrintSingleCheck, Qt::LeftButton);
    EXPECT_FALSE(form.PrintOverviewCheck->isChecked()) << "the boxes exclude each other";
    QTest::mouseClick(form.ModeToPersonBtn, Qt::LeftButton); // hidden: nothing
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(form.IssuePanel->isVisible());
    EXPECT_TRUE(form.ButtonsPanel->isVisible());

    // Removing the marked row.
    QTest::mouseClick(form.DelBtn, Qt::LeftButton);
    EXPECT_EQ(basketTable().itemCount(), 1);
    EXPECT_EQ(form.model()->rowCount(), 1);
    EXPECT_TRUE(form.controller().markedRows().empty());
}

// The entry of a key with a long name stands whole beside the room the window has to spare,
// after the first fill and after a later one that brings a longer name; the last column ends at
// the grid's right edge.
TEST_F(BasketWindow, TheEntryColumnShowsEveryNameWholeWhereTheWindowHasRoom) {
    TBasketForm form(nullptr);
    form.resize(1100, 420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto rightEdge = [&] {
        return form.Grid->columnViewportPosition(kBasketColumns - 1) + form.Grid->columnWidth(kBasketColumns - 1);
    };
    for (const char* name : {"Schl\xC3\xBCssel 19978 Hauptgeb\xC3\xA4ude Nordfl\xC3\xBCgel Treppenhaus West",
                             "Schl\xC3\xBCssel 19979 Hauptgeb\xC3\xA4ude Nordfl\xC3\xBCgel Treppenhaus West, Haupteingang"}) {
        SCOPED_TRACE(name);
        const int64_t longKey = item(rcKey, {{"n", name}, {"cnt", "2"}, {"total", "2"}});
        basketTable().addItem(longKey, QString(), 0, false, 0);
        form.refreshFromTable();
        QCoreApplication::processEvents();
        EXPECT_EQ(cutColumns(form.Grid, {bcEntry}, 10000), "");
        EXPECT_EQ(rightEdge(), form.Grid->viewport()->width());
    }
}

TEST_F(BasketWindow, AnEmptyBasketHidesWhenItLosesTheFocus) {
    TBasketForm form(nullptr);
    form.show();
    QEvent away(QEvent::WindowDeactivate);
    QApplication::sendEvent(&form, &away);
    EXPECT_TRUE(form.isVisible()) << "rows are kept in view";
    basketTable().clear();
    QApplication::sendEvent(&form, &away);
    EXPECT_FALSE(form.isVisible());
}

// The basket stays on top of the main window; a dialog that opens inside the main window (the
// loan overview after an issue, a message) would lie under it. The basket makes way while the
// dialog is open and comes back where it stood, unless it was closed meanwhile.
TEST_F(BasketWindow, TheBasketMakesWayForADialogInTheMainWindow) {
    QMainWindow main;
    auto* content = new TContentForm(&main);
    main.setCentralWidget(content);
    main.setGeometry(0, 0, 1350, 900);
    main.show();
    TBasketForm form(&main);
    form.showForm();
    ASSERT_TRUE(form.isVisible());
    const QRect placed = form.geometry();

    QPointer<TWindowFrame> dialog = content->newWindowFrame(true);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(content->dialogShown());
    EXPECT_FALSE(form.isVisible()) << "out of the dialog's way";
    // A second dialog on the same backdrop changes nothing.
    QPointer<TWindowFrame> nested = content->newWindowFrame(true);
    EXPECT_FALSE(form.isVisible());
    delete nested.data();
    dialog->removeBackdrop();
    EXPECT_FALSE(content->dialogShown());
    EXPECT_TRUE(form.isVisible()) << "back when the dialog went";
    EXPECT_EQ(form.geometry(), placed);
    delete dialog.data();

    // Closed while the dialog is open (the basket emptied by its action): it stays closed.
    dialog = content->newWindowFrame(true);
    EXPECT_FALSE(form.isVisible());
    form.hideForm();
    dialog->removeBackdrop();
    EXPECT_FALSE(form.isVisible());
    delete dialog.data();

    // Asked for while a dialog is open: it comes once the dialog has gone.
    dialog = content->newWindowFrame(true);
    form.showForm();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.yieldsToDialog());
    dialog->removeBackdrop();
    EXPECT_TRUE(form.isVisible());
    delete dialog.data();

    // A dialog without backdrop (no wait of the main window) leaves the basket in place.
    dialog = content->newWindowFrame(false);
    EXPECT_TRUE(form.isVisible());
    delete dialog.data();
}

class BasketWindowEnglish : public BasketWindow {
protected:
    void SetUp() override {
        BasketWindow::SetUp();
        m_english.emplace();
        ASSERT_TRUE(m_english->loaded());
    }
    void TearDown() override {
        m_english.reset();
        BasketWindow::TearDown();
    }
    std::string missing(QObject* window) {
        return germanTextsLeft(window);
    }

    std::optional<TEnglishProgram> m_english;
};

TEST_F(BasketWindowEnglish, TheWindowAndItsMessagesSpeakEnglish) {
    TBasketForm form(nullptr);
    retranslateBasket();
    form.setTexts();
    EXPECT_EQ(missing(&form), "");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Remembered records / basket"));
    EXPECT_EQ(form.ApplyBtn->text(), QStringLiteral("Apply"));
    EXPECT_EQ(form.ModeToBunchBtn->text(), QStringLiteral("attach to a key bunch"));
    EXPECT_EQ(form.model()->headerData(bcCopyId, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("ID"));
    EXPECT_EQ(form.model()->headerData(bcQuantity, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Quantity"));
    for (const TBasketMode mode : {bmIssueToPerson, bmAttachToBunch, bmTakeBack}) {
        form.controller().startMode(mode);
        form.updateButtons();
        EXPECT_EQ(missing(&form), "") << int(mode);
    }
    EXPECT_EQ(form.PrintOverviewCheck->text(), QStringLiteral("Return protocol"));
    // Every message of the basket has its English words.
    (void)basketText(1);
    QSet<QString> found;
    EXPECT_EQ(unitTextsStillInGerman({QStringLiteral("BasketForm")}, kLangEnglish, &found).join(u'\n').toStdString(), "");
    EXPECT_TRUE(found.contains(QStringLiteral("BasketForm")));
}

} // namespace
} // namespace clavora::test
