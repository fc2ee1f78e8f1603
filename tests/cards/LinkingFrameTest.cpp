// The link frame: both-way and one-way links, hidden links kept, the parent question, refusals
// per target, the clipboard selection and the tab mark.
#include "cards/CardsFixture.h"
#include "support/FileSizeLimit.h"
#include "support/SecondProcess.h"
#include "cards/LinkingFrameUnit.h"
#include "shell/BasicsWinUnit.h"
#include "domain/UnitCV100Globals.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Works the link frame as a user would: choose a record and a partner kind, tick or untick
// entries, save, and read the links back from the database. edit() brings the frame into that
// state, check() changes a tick and saveLinks() writes the result. Around this the tests vary what
// can disturb it: a search that hides entries, a parent that is to be changed too, a record held
// elsewhere and a write that fails. Other tests resize the frame and check its geometry, its
// colours and the mark on a tab.
class LinkingFrameTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        frame.initFrame();
    }
    // Opens the frame's edit of the record's links of the kind.
    void edit(int64_t id, int kind, bool oneWay = false) {
        // The kind and the direction go in before the record, and startEdit comes last, when the
        // frame knows what it is to offer.
        frame.LinkClass = kind;
        frame.OneWay = oneWay;
        frame.setItem(id, 0);
        frame.setEditMode();
        frame.startEdit(0);
    }
    // Finds an entry by the record id kept in Qt::UserRole and gives null if the list does not
    // offer it. The list owns the entry and a refill can replace it, so look it up again instead
    // of keeping the pointer.
    QListWidgetItem* entry(int64_t id) {
        for (int i = 0; i < frame.CheckListBox->count(); ++i)
            if (frame.CheckListBox->item(i)->data(Qt::UserRole).toLongLong() == id)
                return frame.CheckListBox->item(i);
        return nullptr;
    }
    // A missing entry fails the test here and leaves this helper before the null pointer is used,
    // but the calling test goes on.
    void check(int64_t id, bool on) {
        QListWidgetItem* e = entry(id);
        ASSERT_NE(e, nullptr) << id;
        e->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Reads from the database, not from the frame's list, and follows one direction only; callers
    // ask a second time for the links back.
    std::vector<int64_t> links(int64_t id, int kind) {
        TItemList l;
        db().getItemLinks(id, kind, l);
        return ids(l);
    }
    TLinkingFrame frame;
};

TEST_F(LinkingFrameTest, CheckingAndUncheckingWritesLinksBothWays) {
    const int64_t key = item(rcKey, {{"n", "S1"}});
    const int64_t c1 = item(rcCylinder, {{"n", "Z1"}});
    const int64_t c2 = item(rcCylinder, {{"n", "Z2"}});
    ASSERT_EQ(db().saveDB(), rOk);
    edit(key, rcCylinder);
    ASSERT_EQ(frame.CheckListBox->count(), 2);
    check(c1, true);
    // rcKey is the class of the record itself, under which its partners link back; the partners'
    // class is in LinkClass.
    ASSERT_TRUE(frame.saveLinks(key, rcKey));
    EXPECT_EQ(links(key, rcCylinder), std::vector<int64_t>{c1});
    EXPECT_EQ(links(c1, rcKey), std::vector<int64_t>{key});
    EXPECT_TRUE(links(c2, rcKey).empty());
    EXPECT_FALSE(db().isModified());

    // The second round removes one link and adds another in a single save, and both ends of each
    // have to follow.
    edit(key, rcCylinder);
    check(c1, false);
    check(c2, true);
    ASSERT_TRUE(frame.saveLinks(key, rcKey));
    EXPECT_EQ(links(key, rcCylinder), std::vector<int64_t>{c2});
    EXPECT_TRUE(links(c1, rcKey).empty());
    EXPECT_EQ(links(c2, rcKey), std::vector<int64_t>{key});

    // Outside edit mode a save writes nothing; item 0 is refused.
    frame.setViewMode(true);
    // In view mode there is nothing to write and that counts as success, but id 0 gives false even
    // there.
    EXPECT_TRUE(frame.saveLinks(key, rcKey));
    EXPECT_FALSE(frame.saveLinks(0, rcKey));
}

TEST_F(LinkingFrameTest, SubGroupsAreLinkedOneWayAndARecordIsNeverItsOwnPartner) {
    const int64_t g = item(rcGroup, {{"n", "G"}});
    const int64_t sub = item(rcGroup, {{"n", "G-Unter"}});
    edit(g, rcGroup, true);
    // The group is of the kind it links to, so it would stand in its own list if the frame did not
    // leave it out.
    EXPECT_EQ(entry(g), nullptr);
    check(sub, true);
    ASSERT_TRUE(frame.saveLinks(g, rcGroup));
    EXPECT_EQ(links(g, rcGroup), std::vector<int64_t>{sub});
    EXPECT_TRUE(links(sub, rcGroup).empty());
}

TEST_F(LinkingFrameTest, LinksHiddenByTheSearchStay) {
    const int64_t key = item(rcKey, {{"n", "S1"}});
    const int64_t c1 = item(rcCylinder, {{"n", "Eingang"}});
    const int64_t c2 = item(rcCylinder, {{"n", "Keller"}});
    const int64_t c3 = item(rcCylinder, {{"n", "Kellerabgang"}});
    link(key, c1);
    link(key, c2);
    edit(key, rcCylinder);
    frame.SeekCombo->setEditText(QStringLiteral("Keller")); // refills: c1 is hidden
    EXPECT_EQ(entry(c1), nullptr);
    // c1 and c2 start linked. The search leaves c2 and c3, so one is unticked and one ticked while
    // c1 is out of sight.
    check(c2, false);
    check(c3, true);
    frame.CheckListBox->setCurrentItem(entry(c3));
    frame.SeekCombo->setEditText(QString()); // the marks and the selection survive the refill
    EXPECT_EQ(entry(c3)->checkState(), Qt::Checked);
    EXPECT_EQ(frame.CheckListBox->currentItem(), entry(c3));
    // The search is set again so that c1 is hidden during the save. If the save took just the
    // visible ticks as the whole list, c1 would be lost; expected are c1, kept, and c3, added.
    frame.SeekCombo->setEditText(QStringLiteral("Keller"));
    ASSERT_TRUE(frame.saveLinks(key, rcKey));
    std::vector<int64_t> now = links(key, rcCylinder);
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, (std::vector<int64_t>{c1, c3}));
}

// A seek box the frame does not offer (hidden) keeps no entry out of the check list.
TEST_F(LinkingFrameTest, AHiddenSeekBoxFiltersNothing) {
    const int64_t key = item(rcKey, {{"n", "S1"}});
    const int64_t c1 = item(rcCylinder, {{"n", "Eingang"}});
    const int64_t c2 = item(rcCylinder, {{"n", "Keller"}});
    edit(key, rcCylinder);
    frame.SeekCombo->setEditText(QStringLiteral("Keller"));
    ASSERT_EQ(entry(c1), nullptr);
    // The text stays in the box, so it is the hidden state that lifts the filter. It has to be the
    // box's own state: isVisible() is also false for a box in a window that was not shown.
    frame.SeekCombo->hide();
    frame.fillCheckList();
    EXPECT_NE(entry(c1), nullptr);
    EXPECT_NE(entry(c2), nullptr);
    EXPECT_TRUE(frame.SeekCombo->isEnabled());
    // Starting the edit again must not bring the filter back while the box is hidden.
    frame.startEdit(0);
    EXPECT_NE(entry(c1), nullptr);
}

// The building box offers "all buildings", "-" and the buildings; both first entries filter
// nothing. Typing into the middle of the search text keeps the caret where the key went.
TEST_F(LinkingFrameTest, TheBuildingBoxAndTheSearchBoxCaret) {
    const int64_t north = item(rcBuilding, {{"n", "Nord"}});
    const int64_t key = item(rcKey, {{"n", "S1"}});
    for (const char* n : {"Keller 1", "Keller 2", "Kellerabgang", "Eingang"}) item(rcCylinder, {{"n", n}});
    frame.fillHouseCombo();
    // Two fixed entries and one building; the 0 stored with the first two stands for no particular
    // building.
    ASSERT_EQ(frame.HouseCombo->count(), 3);
    EXPECT_EQ(frame.HouseCombo->itemText(0), UnitCV100::GetText(71));
    EXPECT_EQ(frame.HouseCombo->itemData(0).toLongLong(), 0);
    EXPECT_EQ(frame.HouseCombo->itemText(1), QStringLiteral("-"));
    EXPECT_EQ(frame.HouseCombo->itemData(1).toLongLong(), 0);
    EXPECT_EQ(frame.HouseCombo->itemData(2).toLongLong(), north);

    edit(key, rcCylinder);
    QLineEdit* seek = frame.SeekCombo->lineEdit();
    QTest::keyClicks(seek, QStringLiteral("Kellr"));
    // Position 4 lies between Kell and r. The typed e makes Keller and leaves the caret at 5; a
    // refill that set the text anew would put it at the end, 6.
    seek->setCursorPosition(4);
    QTest::keyClicks(seek, QStringLiteral("e"));
    EXPECT_EQ(frame.SeekCombo->currentText(), QStringLiteral("Keller"));
    EXPECT_EQ(seek->cursorPosition(), 5);
    EXPECT_EQ(frame.CheckListBox->count(), 3);
}

// A list narrower than its title: the title wraps onto a second line instead of being cut,
// and the search box and a check of the card go below it, each wide enough; a title that
// fits keeps them beside it; "check all" and "check none" stand one above the other where
// half the width would cut them. In view and in edit mode, with and without the check.
TEST_F(LinkingFrameTest, ATitleWiderThanTheListWrapsAndTheBoxesGoBelowIt) {
    QCheckBox side(QStringLiteral("detailed"), frame.TopPanel);
    frame.WithHouseFilter = true;
    frame.TitleLabel->setText(QStringLiteral("Schl\u00FCssel passt zu den T\u00FCren ..."));
    // Measured with the title's own font, so that the widths below mean the same whatever font the
    // platform gives.
    const int titleW = frame.TitleLabel->fontMetrics().horizontalAdvance(frame.TitleLabel->text());
    struct Case {
        int width;
        bool withSide;
        bool beside; // search box and check beside the title
    };
    // At 600 more than the title there is room for the boxes beside it, at 40 more they have to go
    // below, and at three quarters the title itself no longer fits on one line.
    const Case cases[] = {
        {titleW + 600, true, true}, {titleW + 600, false, true}, {titleW + 40, true, false},
        {titleW * 3 / 4, false, false}, {titleW * 3 / 4, true, false},
    };
    for (const Case& c : cases)
        for (const bool editing : {false, true}) {
            SCOPED_TRACE(testing::Message() << "width " << c.width << (c.withSide ? ", check" : "")
                                            << (editing ? ", editing" : ""));
            frame.TitleSide = c.withSide ? &side : nullptr;
            side.setVisible(c.withSide);
            if (editing) frame.setEditMode();
            else frame.setViewMode(true);
            frame.resize(c.width, 300);
            // Qt holds a hidden widget's resize event back until it is shown, so the layout is run
            // by hand.
            frame.frameResize();
            QLabel* title = frame.TitleLabel;
            const QRect inside(QPoint(0, 0), frame.size());
            EXPECT_TRUE(inside.contains(title->geometry())) << title->width();
            if (title->wordWrap()) {
                EXPECT_GE(title->height(), title->heightForWidth(title->width()));
                EXPECT_GT(title->height(), title->fontMetrics().height()) << "two lines";
            } else {
                EXPECT_GE(title->width(), titleW);
            }
            std::vector<QWidget*> boxes;
            if (editing) boxes = {frame.SeekCombo, frame.HouseCombo};
            if (c.withSide) boxes.push_back(&side);
            for (QWidget* b : boxes) {
                EXPECT_TRUE(inside.contains(b->geometry())) << b->metaObject()->className();
                EXPECT_FALSE(b->geometry().intersects(title->geometry())) << b->metaObject()->className();
                // A box counts as beside the title if its top lies above the title's lower edge.
                // The building box is expected below it in every case.
                EXPECT_EQ(b->y() < title->y() + title->height(), c.beside && b != frame.HouseCombo)
                    << b->metaObject()->className();
                for (QWidget* other : boxes)
                    EXPECT_TRUE(other == b || !b->geometry().intersects(other->geometry()));
            }
            EXPECT_TRUE(!editing || frame.SeekCombo->width() >= 100) << frame.SeekCombo->width();
            EXPECT_TRUE(!c.withSide || side.width() >= side.sizeHint().width());
            if (editing) {
                for (QPushButton* b : {frame.SelectAllBtn, frame.SelectNoneBtn}) {
                    // The size hint is the width the full caption needs, so a narrower button
                    // would cut it.
                    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
                    EXPECT_GE(b->y(), frame.CheckListBox->y() + frame.CheckListBox->height());
                    EXPECT_LE(b->y() + b->height(), frame.height());
                }
                EXPECT_FALSE(frame.SelectAllBtn->geometry().intersects(frame.SelectNoneBtn->geometry()));
            }
            // Both lists are checked in both modes, so the one not in use must keep clear of the
            // head as well.
            EXPECT_GE(frame.CheckListBox->y(), frame.TopPanel->height());
            EXPECT_GE(frame.Listbox->y(), frame.TopPanel->height());
        }
}

// At its least height the frame shows its head, the list's first three rows and
// the buttons under it, whatever the width (a wrapped title, boxes on lines of their own) and
// the mode; a change of mode asks the layout around for the new room.
TEST_F(LinkingFrameTest, AtItsLeastHeightTheListShowsThreeRows) {
    frame.WithHouseFilter = true;
    frame.TitleLabel->setText(QStringLiteral("Schl\u00FCssel passt zu den T\u00FCren ..."));
    for (int i = 0; i < 8; ++i) frame.Listbox->addItem(QStringLiteral("T\u00FCr %1").arg(i));
    const int titleW = frame.TitleLabel->fontMetrics().horizontalAdvance(frame.TitleLabel->text());
    frame.show(); // the lists' viewports follow their sizes
    // mView and mEditable are both view mode, without and with editing offered; mEditing works on
    // the check list.
    enum TMode { mView, mEditable, mEditing };
    for (const int width : {titleW + 600, titleW + 40, titleW * 3 / 4, 90})
        for (const TMode mode : {mView, mEditable, mEditing}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", mode " << int(mode));
            if (mode == mEditing) frame.setEditMode();
            else frame.setViewMode(mode == mEditable);
            frame.resize(width, 600);
            frame.frameResize();
            const int least = frame.minimumHeight();
            // QWidget does not go below its minimum height, so asking for 0 gives exactly the
            // least one.
            frame.resize(width, 0);
            EXPECT_EQ(frame.height(), least);
            // A second pass at this small height must not arrive at another minimum, or the frame
            // would grow or shrink with repeated layouts.
            frame.frameResize();
            EXPECT_EQ(frame.minimumHeight(), least) << "the least height follows the width only";
            QListWidget* list = mode == mEditing ? frame.CheckListBox : frame.Listbox;
            // For an empty list sizeHintForRow gives -1, and the font's height plus 2 counts
            // instead.
            const int row = std::max(list->fontMetrics().height() + 2, list->sizeHintForRow(0));
            // Two pixels may be missing: with rows of 20 the viewport needs at least 58.
            EXPECT_GE(list->viewport()->height(), 3 * row - 2);
            EXPECT_GE(list->y(), frame.TopPanel->height());
            std::vector<QWidget*> below;
            if (mode == mEditing) below = {frame.SelectAllBtn, frame.SelectNoneBtn};
            if (mode == mEditable) below = {frame.EdPanel};
            for (QWidget* b : below) {
                EXPECT_GE(b->y(), list->y() + list->height()) << b->metaObject()->className();
                EXPECT_LE(b->y() + b->height(), frame.height()) << b->metaObject()->className();
            }
        }
    // A frame in a layout: its change of mode reaches the panel around it.
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    // Without margins the panel's least height is that of the frame, which the last check relies
    // on.
    layout->setContentsMargins(0, 0, 0, 0);
    TLinkingFrame inPanel(&panel);
    inPanel.initFrame();
    layout->addWidget(&inPanel);
    inPanel.setViewMode(false);
    panel.resize(300, 400);
    panel.show();
    // Layouts react to a changed minimum through posted events, so these have to run before the
    // hint is read.
    QCoreApplication::processEvents();
    const int viewing = panel.minimumSizeHint().height();
    inPanel.setEditMode();
    QCoreApplication::processEvents();
    EXPECT_GT(panel.minimumSizeHint().height(), viewing) << "the check buttons and the search box need room";
    EXPECT_EQ(panel.minimumSizeHint().height(), inPanel.minimumHeight());
}

// The read-only list tells by its colour whether its links can be edited.
TEST_F(LinkingFrameTest, AnEditableListIsPaleYellow) {
    frame.setViewMode(true);
    EXPECT_EQ(frame.Listbox->palette().color(QPalette::Base), bgrColor(kInputColor));
    frame.setViewMode(false);
    EXPECT_EQ(frame.Listbox->palette().color(QPalette::Base), bgrColor(kViewColor));
}

TEST_F(LinkingFrameTest, TheParentQuestionAndARefusalPerTarget) {
    const int64_t parent = item(rcBuilding, {{"n", "Haus"}});
    const int64_t child = item(rcBuilding, {{"n", "Fl\u00FCgel"}});
    db().linkParentChild(parent, child);
    const int64_t lone = item(rcBuilding, {{"n", "Einzeln"}});
    const int64_t person = item(rcPerson, {{"n", "Anna"}});
    ASSERT_EQ(db().saveDB(), rOk);

    // Without parent and children: no question.
    edit(lone, rcPerson);
    check(person, true);
    ASSERT_TRUE(frame.saveLinks(lone, rcBuilding));
    EXPECT_TRUE(shown.requests.empty());

    // "No": only the record itself.
    edit(child, rcPerson);
    check(person, true);
    // The answer is prepared first because the question comes up inside saveLinks.
    no();
    ASSERT_TRUE(frame.saveLinks(child, rcBuilding));
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(links(parent, rcPerson).empty());
    EXPECT_EQ(links(child, rcPerson), std::vector<int64_t>{person});

    // "Yes" while the other workstation edits the parent: the parent is refused (shown), the
    // child is still written.
    const int64_t second = item(rcPerson, {{"n", "Bert"}});
    ASSERT_EQ(db().saveDB(), rOk);
    openOther();
    asOther([&] { otherHeld = mainDB().reserveForEdit(parent, false); });
    ASSERT_TRUE(otherHeld);
    edit(child, rcPerson);
    check(second, true);
    yes();
    // The targets are the parent's children, then the parent: the last one was refused.
    EXPECT_FALSE(frame.saveLinks(child, rcBuilding));
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    EXPECT_TRUE(links(parent, rcPerson).empty());
    // A false from saveLinks does not mean that nothing was written: the child now has Anna and
    // Bert although the call failed.
    EXPECT_EQ(links(child, rcPerson).size(), 2u);
}

TEST_F(LinkingFrameTest, APartnerHeldByARealSecondProcessIsRefusedTheRestWritten) {
    const int64_t parent = item(rcBuilding, {{"n", "Haus"}});
    const int64_t child = item(rcBuilding, {{"n", "Fl\u00FCgel"}});
    db().linkParentChild(parent, child);
    const int64_t person = item(rcPerson, {{"n", "Anna"}});
    ASSERT_EQ(db().saveDB(), rOk);
    SecondProcess other(QStringLiteral("card_write_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                                    QStringLiteral("hold"), QString::number(parent)});
    ASSERT_EQ(other.line(), "held");
    edit(child, rcPerson);
    check(person, true);
    yes();
    EXPECT_FALSE(frame.saveLinks(child, rcBuilding));
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    EXPECT_EQ(other.finish(), 0);

    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    TItemList l;
    fresh.getItemLinks(child, rcPerson, l);
    EXPECT_EQ(ids(l), std::vector<int64_t>{person}) << "the free target is in the file";
    // l still holds the person from the call before, so an empty result also needs getItemLinks to
    // start the list afresh.
    fresh.getItemLinks(parent, rcPerson, l);
    EXPECT_TRUE(ids(l).empty()) << "the held one is not";
    fresh.getItemLinks(person, rcBuilding, l);
    EXPECT_EQ(ids(l), std::vector<int64_t>{child}) << "both ways";
}

TEST_F(LinkingFrameTest, ALinkSaveThatFailsMidwayLeavesFileAndImageAsTheyWere) {
    for (int i = 0; i < 200; ++i) item(rcPerson, {{"n", QByteArray("Person ") + QByteArray::number(i)}});
    const int64_t key = item(rcKey, {{"n", "S1"}});
    const int64_t cyl = item(rcCylinder, {{"n", "Z1"}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = fileBytes();
    edit(key, rcCylinder);
    check(cyl, true);
    // Starts as true, so that the check below can pass only if saveLinks really returned false.
    bool saved = true;
    {
        // The 200 persons make the file larger than 2048 bytes, so the write stops inside it.
        ScopedFileSizeLimit limit(2048);
        ASSERT_TRUE(limit.ok());
        saved = frame.saveLinks(key, rcKey);
    }
    EXPECT_FALSE(saved) << "a failed save is never reported as success";
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(links(key, rcCylinder).empty()) << "the image has no link the file lacks";
    EXPECT_TRUE(links(cyl, rcKey).empty());
    EXPECT_FALSE(db().isModified());
}

TEST_F(LinkingFrameTest, TheClipboardTicksEntriesByLockingNumber) {
    const int64_t key = item(rcKey, {{"n", "S1"}});
    const int64_t c1 = item(rcCylinder, {{"n", "Z1"}, {"k603", "A1"}});
    const int64_t c2 = item(rcCylinder, {{"n", "Z2"}, {"k603", "B2"}});
    const int64_t c3 = item(rcCylinder, {{"n", "Z3"}});
    const int64_t c4 = item(rcCylinder, {{"n", "Z4"}, {"k603", "a1"}});
    link(key, c2);
    edit(key, rcCylinder);
    // The lines are trimmed, so this offers A1 and X9. The blank line must not match c3, which has
    // no number, and X9 belongs to no entry.
    QGuiApplication::clipboard()->setText(QStringLiteral("  A1  \r\n\r\nX9\n"));
    frame.selectByClipboardLockNumbers();
    EXPECT_EQ(entry(c1)->checkState(), Qt::Checked);
    EXPECT_EQ(entry(c2)->checkState(), Qt::Checked); // never unticked
    EXPECT_EQ(entry(c3)->checkState(), Qt::Unchecked);
    EXPECT_EQ(entry(c4)->checkState(), Qt::Unchecked); // case counts

    // Blanks hold no number at all, so the frame answers with a message.
    QGuiApplication::clipboard()->setText(QStringLiteral("   "));
    frame.selectByClipboardLockNumbers();
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(150));

    // One flag per entry, in the order given. B2 has to match as a whole, so B does not, and the
    // empty entry is not matched by what follows the line break.
    EXPECT_EQ(
        matchLockNumbers(QStringLiteral("B2\n"), {QStringLiteral("B2"), QString(), QStringLiteral("B")}),
        (std::vector<bool>{true, false, false}));
}

TEST_F(LinkingFrameTest, TheTabCaptionIsMarkedOnce) {
    struct Case {
        QString caption;
        bool links;
        QString expected;
    };
    const QString b = QStringLiteral(" \u2022");
    // The mark is added once and taken off again; a caption that is already right stays as it is.
    const Case cases[] = {
        {QStringLiteral("T\u00FCren"), true, QStringLiteral("T\u00FCren") + b},
        {QStringLiteral("T\u00FCren") + b, true, QStringLiteral("T\u00FCren") + b},
        {QStringLiteral("T\u00FCren") + b, false, QStringLiteral("T\u00FCren")},
        {QStringLiteral("T\u00FCren"), false, QStringLiteral("T\u00FCren")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markedTabCaption(c.caption, c.links), c.expected) << c.caption.toStdString();

    // In a tab sheet, showing the links marks the page's tab.
    const int64_t key = item(rcKey, {{"n", "S1"}});
    const int64_t door = item(rcDoor, {{"n", "T1"}});
    QTabWidget tabs;
    auto* page = new QWidget;
    tabs.addTab(page, QStringLiteral("T\u00FCren"));
    // The page is the frame's parent and sits in the tab widget, so the frame has a way up to its
    // tab.
    auto* inTab = new TLinkingFrame(page);
    inTab->initFrame();
    inTab->LinkClass = rcDoor;
    inTab->setItem(key, 0);
    inTab->setViewMode(false);
    inTab->showLinks();
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("T\u00FCren"));
    link(key, door);
    inTab->showLinks();
    // The second call must neither repeat the mark nor add the door to the list again.
    inTab->showLinks();
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("T\u00FCren") + b);
    EXPECT_EQ(inTab->Listbox->count(), 1);
}

} // namespace
} // namespace clavora::test
