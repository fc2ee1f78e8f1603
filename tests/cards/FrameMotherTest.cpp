// The record card base through a small test card for locking groups: the letter commands,
// editing with its reservation, delete and duplicate, the read-only typing message.
#include "cards/CardsFixture.h"
#include "cards/FrameMotherUnit.h"
#include "cards/ListingFrameUnit.h"
#include "shell/ShellServicesFixture.h"
#include "shell/UnitCV100WinServices.h"

#include <QAction>
#include <functional>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// A card with one field: the name.
class TTestCard final : public TFrameMother {
public:
    explicit TTestCard(QWidget* parent = nullptr)
        : TFrameMother(pgGroups, std::make_unique<TRecordCardService>(rcGroup, UserCanEditSystems), parent) {
        NameEdit = new QLineEdit(EdContent);
        watchReadOnlyTyping(NameEdit);
        setViewMode();
    }
    void showItem(int64_t id) override {
        TFrameMother::showItem(id);
        NameEdit->setText(QString::fromUtf8(mainDB().getItemField(id, "n")));
    }
    void clearCard() override {
        TFrameMother::clearCard();
        NameEdit->clear();
    }
    void setViewMode() override {
        TFrameMother::setViewMode();
        NameEdit->setReadOnly(true);
    }
    void setEditMode() override {
        TFrameMother::setEditMode();
        NameEdit->setReadOnly(false);
    }
    TCardSaveRequest readCard() override { return {0, NameEdit->text(), {}, {}}; }
    QLineEdit* NameEdit = nullptr;
};

class FrameMotherTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        group = item(rcGroup, {{"n", "Gruppe A"}});
        ASSERT_EQ(db().saveDB(), rOk);
        card = std::make_unique<TTestCard>();
        card->show();
        card->refreshList();
        ASSERT_TRUE(card->gotoItem(group));
    }
    void TearDown() override {
        card.reset();
        CardsFixture::TearDown();
    }
    int64_t group = 0;
    std::unique_ptr<TTestCard> card;
};

TEST_F(FrameMotherTest, LetterCommandsEditSaveNewAndDuplicate) {
    EXPECT_EQ(card->currentItem(), group);
    EXPECT_EQ(card->selectedItemId(), group);

    // "E": the edit holds the record at this workstation.
    ASSERT_TRUE(card->letterCommand(QLatin1Char('E')));
    EXPECT_EQ(card->editState(), csEditing);
    EXPECT_TRUE(card->holdsReservation());
    EXPECT_FALSE(card->gotoItem(0)); // no going elsewhere while editing
    EXPECT_EQ(card->currentItem(), group);
    EXPECT_FALSE(card->letterCommand(QLatin1Char('E'))); // disabled while editing

    // "S": saved, browsing again, the reservation given back.
    QTest::keyClicks(card->NameEdit, QStringLiteral(" neu"));
    ASSERT_TRUE(card->letterCommand(QLatin1Char('S')));
    EXPECT_EQ(card->editState(), csBrowsing);
    EXPECT_FALSE(card->holdsReservation());
    EXPECT_EQ(db().getItemField(group, "n"), "Gruppe A neu");
    EXPECT_EQ(journalLines("a=Ren").size(), 1);

    // "N": a new record, saved with its journal line.
    ASSERT_TRUE(card->letterCommand(QLatin1Char('N')));
    EXPECT_EQ(card->editState(), csNew);
    EXPECT_EQ(card->currentItem(), 0);
    QTest::keyClicks(card->NameEdit, QStringLiteral("Gruppe B"));
    ASSERT_TRUE(card->letterCommand(QLatin1Char('S')));
    const int64_t made = card->currentItem();
    EXPECT_NE(made, 0);
    EXPECT_EQ(card->ListingFrame->ListBox->count(), 2);
    EXPECT_EQ(journalLines("a=New").size(), 1);

    // "D": the copy is shown and edited.
    ASSERT_TRUE(card->letterCommand(QLatin1Char('D')));
    EXPECT_NE(card->currentItem(), made);
    EXPECT_EQ(card->editState(), csEditing);
    card->cancelEdit();
    EXPECT_EQ(card->editState(), csBrowsing);
    EXPECT_FALSE(card->holdsReservation());
    EXPECT_EQ(card->ListingFrame->ListBox->count(), 3);

    // Other letters, and a hidden button, are not taken (the shell beeps).
    EXPECT_FALSE(card->letterCommand(QLatin1Char('X')));
    card->EdBtn->hide();
    EXPECT_FALSE(card->letterCommand(QLatin1Char('E')));
}

// A new record starts from the file as it is now: after another station saved, every page
// shows the file's state, not only this card; without such a save no page is refilled.
TEST_F(FrameMotherTest, ANewRecordAfterAnotherStationsSaveRefreshesEveryPage) {
    shellGlobals().currentUserName = QStringLiteral("Tester");
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    FakePage* persons = host.page(pgPersons);
    services.refreshAllTabs(false);
    struct Case {
        bool savedElsewhere;
        int refills;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.savedElsewhere);
        if (c.savedElsewhere) {
            TMiniDB other;
            ASSERT_TRUE(other.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
            ASSERT_TRUE(other.setItemField(group, "n", "Gruppe X"));
            ASSERT_EQ(other.saveDB(), rOk);
            (void)other.closeDB();
        }
        const int before = persons->refreshed;
        ASSERT_TRUE(card->newRecord());
        EXPECT_EQ(persons->refreshed - before, c.refills);
        card->cancelEdit();
    }
    EXPECT_EQ(db().getItemField(group, "n"), "Gruppe X");
    setShellServices(nullptr);
}

TEST_F(FrameMotherTest, AnEditElsewhereRefusesTheEditAndTheDeleteNamingTheStation) {
    openOther();
    asOther([&] { otherHeld = mainDB().reserveForEdit(group, false); });
    ASSERT_TRUE(otherHeld);
    EXPECT_FALSE(card->letterCommand(QLatin1Char('E')) && card->isEditing());
    EXPECT_EQ(card->editState(), csBrowsing);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    yes();
    const QByteArray before = fileBytes();
    QTest::mouseClick(card->KillBtn, Qt::LeftButton);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(card->currentItem(), group);
}

TEST_F(FrameMotherTest, DeleteAnsweredNoWritesNothingAndYesClearsTheCard) {
    const QByteArray before = fileBytes();
    no();
    QTest::mouseClick(card->KillBtn, Qt::LeftButton);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(card->currentItem(), group);
    EXPECT_TRUE(journalLines("a=Del").isEmpty());

    yes();
    QTest::mouseClick(card->KillBtn, Qt::LeftButton);
    EXPECT_EQ(card->currentItem(), 0);
    EXPECT_EQ(card->ListingFrame->ListBox->count(), 0);
    EXPECT_EQ(journalLines("a=Del").size(), 1);

    // With deleted entries shown, the record can be made active again.
    card->setShowDeleted(true);
    EXPECT_EQ(card->ListingFrame->ListBox->count(), 1);
    ASSERT_TRUE(card->gotoItem(group));
    EXPECT_EQ(card->reactivateShownRecord().status, TCardStatus::Ok);
    EXPECT_TRUE(db().isItemActive(group));

    // Delete without a record: the card is cleared and nothing asked.
    card->clearCard();
    shown.requests.clear();
    EXPECT_EQ(card->deleteShownRecord().status, TCardStatus::NoRecord);
    EXPECT_TRUE(shown.requests.empty());
}

TEST_F(FrameMotherTest, TypingIntoAReadOnlyFieldTellsTheCardIsNotEditing) {
    struct Case {
        Qt::Key key;
        char text;
        bool message;
    };
    const Case cases[] = {{Qt::Key_A, 'a', true},
                          {Qt::Key_7, '7', true},
                          {Qt::Key_Space, ' ', true},
                          {Qt::Key_Minus, '-', false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        shown.requests.clear();
        QTest::keyClick(card->NameEdit, c.text);
        EXPECT_EQ(!shown.requests.empty(), c.message);
        if (c.message) {
            EXPECT_EQ(lastMessage(), UnitCV100Win::GetText(1));
        }
    }
    // While editing the same keys are typed.
    ASSERT_TRUE(card->startEdit());
    shown.requests.clear();
    QTest::keyClick(card->NameEdit, 'a');
    EXPECT_TRUE(shown.requests.empty());
    card->cancelEdit();
    EXPECT_EQ(card->NameEdit->text(), QStringLiteral("Gruppe A")); // typed values discarded
}

TEST_F(FrameMotherTest, TheListAndTheEditPanelGrowWithTheFrame) {
    const int listWidth = card->ListingFrame->width();
    const int panelWidth = card->EdPanel->width();
    card->resize(card->width() + 100, card->height() + 50);
    EXPECT_EQ(card->ListingFrame->width(), listWidth + 40);
    EXPECT_EQ(card->EdPanel->width(), panelWidth + 60);
    EXPECT_EQ(card->EdPanel->x(), card->ListingFrame->x() + card->ListingFrame->width() + 4);
    EXPECT_EQ(card->ListingFrame->height(), card->height());
}

TEST_F(FrameMotherTest, TheCardMenusHideItemHidesThePagesTab) {
    FakeHost host;
    host.current = pgGroups;
    host.before = pgBuildings;
    TShellServices services{shown, host};
    setShellServices(&services);
    ASSERT_TRUE(card->Hide1->isEnabled());
    card->Hide1->trigger();
    EXPECT_FALSE(host.isTabVisible(pgGroups));
    EXPECT_EQ(host.current, pgBuildings) << "the page before is shown";
    card->Hide1->trigger(); // hidden already: nothing more
    EXPECT_FALSE(host.isTabVisible(pgGroups));
    setShellServices(nullptr);
}

// Moving through the list with the keyboard shows each reached record as a click does; Return
// shows the selected one; while the card edits, nothing moves the card away from its record.
TEST_F(FrameMotherTest, KeyboardMovesInTheListShowTheRecord) {
    const int64_t b = item(rcGroup, {{"n", "Gruppe B"}});
    const int64_t c = item(rcGroup, {{"n", "Gruppe C"}});
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();
    ASSERT_TRUE(card->gotoItem(group));
    QListWidget* list = card->ListingFrame->ListBox;
    list->setFocus();
    struct Step {
        const char* what;
        std::function<void()> press;
        int64_t shown;
    };
    const Step steps[] = {
        {"Down", [list] { QTest::keyClick(list, Qt::Key_Down); }, b},
        {"Down again", [list] { QTest::keyClick(list, Qt::Key_Down); }, c},
        {"Up", [list] { QTest::keyClick(list, Qt::Key_Up); }, b},
        {"typed letters", [list] { QTest::keyClicks(list, QStringLiteral("Gruppe C")); }, c},
        // Ctrl+Home and Ctrl+End mark their row and show it, as Home and End do.
        {"Ctrl+Home", [list] { QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier); }, group},
        {"Ctrl+End", [list] { QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier); }, c},
        // Ctrl+Up and Ctrl+Down likewise move the card with the cursor.
        {"Ctrl+Up", [list] { QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier); }, b},
        {"Ctrl+Down", [list] { QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier); }, c},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.press();
        EXPECT_EQ(card->currentItem(), s.shown);
        EXPECT_EQ(card->NameEdit->text(), QString::fromUtf8(db().getItemField(s.shown, "n")));
    }
    // Return shows the selected record as the file has it now.
    db().setItemField(c, "n", "Gruppe C2");
    ASSERT_EQ(db().saveDB(), rOk);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(card->NameEdit->text(), QStringLiteral("Gruppe C2"));
    // A fill by code is no move of the user; an edit keeps its record.
    card->refreshList();
    EXPECT_EQ(card->currentItem(), c);
    ASSERT_TRUE(static_cast<TPageFrame&>(*card).letterCommand(QLatin1Char('E')));
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(card->currentItem(), c);
    EXPECT_TRUE(card->isEditing());
}

// While no row is marked (the list just got the focus, or nothing is current), the first arrow
// or page key marks the cursor's row (the first when there is none) and shows it, as a click
// would; Home and End go to their row. A list of one row answers every one of them.
TEST_F(FrameMotherTest, TheFirstMoveInAListWithoutAMarkedRowShowsARecord) {
    const int64_t b = item(rcGroup, {{"n", "Gruppe B"}});
    const int64_t c = item(rcGroup, {{"n", "Gruppe C"}});
    ASSERT_EQ(db().saveDB(), rOk);
    QListWidget* list = card->ListingFrame->ListBox;
    enum Start { noCursor, cursorUnmarked };
    struct Case {
        const char* what;
        bool oneRow;
        Start start;
        Qt::Key key;
        int64_t shown; // 0: the group of the fixture
    } cases[] = {
        {"one row, Down", true, noCursor, Qt::Key_Down, 0},
        {"one row, Up", true, noCursor, Qt::Key_Up, 0},
        {"one row, Home", true, noCursor, Qt::Key_Home, 0},
        {"one row, End", true, noCursor, Qt::Key_End, 0},
        {"one row under the cursor, Down", true, cursorUnmarked, Qt::Key_Down, 0},
        {"one row under the cursor, Page Down", true, cursorUnmarked, Qt::Key_PageDown, 0},
        {"three rows, Down", false, noCursor, Qt::Key_Down, 0},
        {"three rows, End", false, noCursor, Qt::Key_End, c},
        {"three rows, the cursor on the second, Down", false, cursorUnmarked, Qt::Key_Down, b},
        {"three rows, the cursor on the second, Home", false, cursorUnmarked, Qt::Key_Home, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        card->ListingFrame->SeekCombo->setEditText(k.oneRow ? QStringLiteral("Gruppe A") : QString());
        card->refreshList();
        card->clearCard();
        ASSERT_EQ(list->count(), k.oneRow ? 1 : 3);
        list->clearSelection();
        list->setCurrentItem(nullptr);
        if (k.start == cursorUnmarked)
            list->selectionModel()->setCurrentIndex(list->model()->index(k.oneRow ? 0 : 1, 0),
                                                    QItemSelectionModel::NoUpdate);
        ASSERT_EQ(card->currentItem(), 0);
        list->setFocus();
        QTest::keyClick(list, k.key);
        const int64_t expected = k.shown ? k.shown : group;
        EXPECT_EQ(card->currentItem(), expected);
        EXPECT_EQ(card->selectedItemId(), expected);
    }
}

// The search box leads on to what it found: a single hit is shown at once, Enter and Down go
// into the list (Down keeps the typed text). The card never keeps a record the list no longer
// shows: a search without it empties the card.
TEST_F(FrameMotherTest, TheSearchBoxLeadsToItsHitsAndTheCardShowsOnlyListedRecords) {
    (void)item(rcGroup, {{"n", "Gruppe B"}});
    const int64_t cellar = item(rcGroup, {{"n", "Keller"}});
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();
    ASSERT_TRUE(card->gotoItem(group));
    QListWidget* list = card->ListingFrame->ListBox;
    QLineEdit* seek = card->ListingFrame->SeekCombo->lineEdit();
    ASSERT_NE(seek, nullptr);
    seek->setFocus();
    QTest::keyClicks(seek, QStringLiteral("Kel"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(card->currentItem(), cellar) << "the one hit, not the record shown before";
    QTest::keyClick(seek, Qt::Key_Return);
    EXPECT_EQ(card->window()->focusWidget(), list);
    EXPECT_EQ(card->currentItem(), cellar);

    seek->setFocus();
    seek->clear();
    QTest::keyClicks(seek, QStringLiteral("Gruppe"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(card->currentItem(), 0) << "the record shown is not in the list";
    QTest::keyClick(seek, Qt::Key_Down);
    EXPECT_EQ(seek->text(), QStringLiteral("Gruppe"));
    EXPECT_EQ(card->window()->focusWidget(), list);
    EXPECT_EQ(card->currentItem(), group);
    seek->setFocus();
    QTest::keyClicks(seek, QStringLiteral("xyz"));
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(card->currentItem(), 0);
    // On the empty card a search that finds one record shows it as well.
    seek->clear();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(card->currentItem(), 0);
    QTest::keyClicks(seek, QStringLiteral("Kel"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(card->currentItem(), cellar) << "the one hit, also on an empty card";
}

// Several rows marked (Shift+arrows, Shift+click, Ctrl+click): the card shows the row under
// the cursor, never the row the marking began at; a Ctrl+click that unmarks the cursor's row
// moves the cursor to the nearest row still marked, and the card shows that one.
TEST_F(FrameMotherTest, WithSeveralRowsMarkedTheCardShowsTheCursorsRow) {
    std::vector<int64_t> g{group};
    for (const char* n : {"Gruppe B", "Gruppe C", "Gruppe D", "Gruppe E"})
        g.push_back(item(rcGroup, {{"n", n}}));
    ASSERT_EQ(db().saveDB(), rOk);
    card->ListingFrame->setMultiSelect(true);
    card->refreshList();
    QListWidget* list = card->ListingFrame->ListBox;
    const auto rowOf = [list](int64_t id) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toLongLong() == id) return list->item(i);
        return static_cast<QListWidgetItem*>(nullptr);
    };
    const auto click = [list, rowOf](int64_t id, Qt::KeyboardModifiers m) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, m, list->visualItemRect(rowOf(id)).center());
    };
    ASSERT_TRUE(card->gotoItem(g[0]));
    list->setFocus();
    struct Step {
        const char* what;
        std::function<void()> act;
        int64_t shown;
        int marked;
    };
    const Step steps[] = {
        {"Shift+Down", [&] { QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier); }, g[1], 2},
        {"Shift+Down again", [&] { QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier); }, g[2], 3},
        {"Shift+Up", [&] { QTest::keyClick(list, Qt::Key_Up, Qt::ShiftModifier); }, g[1], 2},
        {"Ctrl+click a row", [&] { click(g[4], Qt::ControlModifier); }, g[4], 3},
        {"Ctrl+click unmarks the cursor's row", [&] { click(g[4], Qt::ControlModifier); }, g[1], 2},
        {"Ctrl+click unmarks a row above", [&] { click(g[0], Qt::ControlModifier); }, g[1], 1},
        // The range runs from the row clicked last, as in every list of the desktop.
        {"Shift+click", [&] { click(g[3], Qt::ShiftModifier); }, g[3], 4},
        {"a plain click", [&] { click(g[2], Qt::NoModifier); }, g[2], 1},
        {"Ctrl+End", [&] { QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier); }, g[4], 1},
        {"Ctrl+Home", [&] { QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier); }, g[0], 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(card->currentItem(), s.shown);
        EXPECT_EQ(card->NameEdit->text(), QString::fromUtf8(db().getItemField(s.shown, "n")));
        EXPECT_EQ(card->ListingFrame->markedCount(), s.marked);
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toLongLong(), s.shown) << "the cursor's row";
        EXPECT_TRUE(list->currentItem()->isSelected());
    }
}

// Edit, delete, duplicate and reactivate act on the record shown. While other rows are marked
// they say so first; Cancel leaves the record and the marks as they were, and so does going on
// and then No on the command's own question; going on and carrying the command out acts on
// the one record and leaves only its row marked. One marked row is not asked about.
TEST_F(FrameMotherTest, AOneRecordCommandWithSeveralRowsMarkedSaysSo) {
    const int64_t b = item(rcGroup, {{"n", "Gruppe B"}});
    const int64_t c = item(rcGroup, {{"n", "Gruppe C"}});
    ASSERT_EQ(db().saveDB(), rOk);
    card->ListingFrame->setMultiSelect(true);
    QListWidget* list = card->ListingFrame->ListBox;
    const auto markAllShowing = [&](int64_t id) {
        card->refreshList();
        ASSERT_TRUE(card->gotoItem(id));
        list->selectAll();
        ASSERT_GE(card->ListingFrame->markedCount(), 3);
    };
    struct Case {
        const char* what;
        std::function<bool()> run; // whether the command acted
        const char* caption;
        int extraAnswers; // the command's own questions answered Yes
    };
    const Case cases[] = {
        {"edit", [&] { return card->startEdit(); }, "\u00C4ndern", 0},
        {"duplicate", [&] { return card->duplicateRecord() != 0; }, "Duplizieren", 0},
        {"delete", [&] { return card->deleteShownRecord().ok(); }, "L\u00F6schen", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        markAllShowing(b);
        const int marked = card->ListingFrame->markedCount();
        const QByteArray before = fileBytes();
        shown.requests.clear();
        shown.queueAnswer(platform::mrCancel);
        EXPECT_FALSE(k.run());
        ASSERT_EQ(shown.requests.size(), 1u);
        EXPECT_EQ(shown.requests[0].message.toStdString(),
                  (QStringLiteral("In der Liste sind %1 Zeilen markiert.\r\"").arg(marked) +
                   QString::fromUtf8(k.caption) +
                   QStringLiteral("\" gilt nur f\u00FCr den angezeigten Datensatz: Gruppe B"))
                      .toStdString());
        EXPECT_EQ(fileBytes(), before) << "nothing written";
        EXPECT_EQ(card->currentItem(), b);
        EXPECT_EQ(card->ListingFrame->markedCount(), marked) << "the marks stay";
        EXPECT_FALSE(card->isEditing());

        if (k.extraAnswers > 0) {
            shown.requests.clear();
            yes();
            shown.queueAnswer(platform::mrNo);
            EXPECT_FALSE(k.run());
            EXPECT_EQ(shown.requests.size(), 2u);
            EXPECT_EQ(fileBytes(), before) << "nothing written after No";
            EXPECT_EQ(card->currentItem(), b);
            EXPECT_EQ(card->ListingFrame->markedCount(), marked) << "the marks stay after No";
        }

        shown.requests.clear();
        yes();
        for (int i = 0; i < k.extraAnswers; ++i) yes();
        EXPECT_TRUE(k.run());
        EXPECT_EQ(shown.requests.size(), size_t(1 + k.extraAnswers));
        EXPECT_LE(card->ListingFrame->markedCount(), 1) << "only the row acted on stays marked";
        if (card->isEditing()) card->cancelEdit();
    }
    EXPECT_FALSE(db().isItemActive(b)) << "the delete took the shown record only";
    EXPECT_TRUE(db().isItemActive(group) && db().isItemActive(c));

    // One marked row: no question.
    card->refreshList();
    ASSERT_TRUE(card->gotoItem(c));
    shown.requests.clear();
    EXPECT_TRUE(card->startEdit());
    EXPECT_TRUE(shown.requests.empty());
    card->cancelEdit();
}

} // namespace
} // namespace clavora::test
