#include "shell/ScrollingFormUnit.h"

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// A form of twelve fields over a button row, as the program's forms are built.
struct TallForm {
    QDialog form;
    std::vector<QLineEdit*> fields;
    QPushButton* ok = nullptr;
    QVBoxLayout* layout = new QVBoxLayout(&form);
    TallForm() {
        for (int i = 0; i < 12; ++i) {
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(QStringLiteral("Feld %1").arg(i), &form));
            fields.push_back(new QLineEdit(&form));
            row->addWidget(fields.back());
            layout->addLayout(row);
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        ok = new QPushButton(QStringLiteral("OK"), &form);
        buttons->addWidget(ok);
        layout->addLayout(buttons);
    }
};

TEST(ScrollingForm, TheBodyScrollsTheButtonRowStaysInSightAndTheTabOrderHolds) {
    TallForm f;
    const int tallBefore = f.form.minimumSizeHint().height();
    TContentScrollArea* scroll = scrollFormBody(f.layout, QStringLiteral("BodyScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->objectName(), QStringLiteral("BodyScroll"));
    for (QLineEdit* e : f.fields) EXPECT_TRUE(scroll->widget()->isAncestorOf(e));
    EXPECT_FALSE(scroll->isAncestorOf(f.ok));
    // The form now gives way below what its fields need; the scroll area still asks for all.
    EXPECT_LT(f.form.minimumSizeHint().height(), tallBefore);
    EXPECT_GE(scroll->sizeHint().height(), scroll->widget()->sizeHint().height());

    f.form.resize(300, 200);
    f.form.show();
    EXPECT_TRUE(f.ok->isVisible());
    EXPECT_LE(f.ok->geometry().bottom(), f.form.height());
    EXPECT_LT(scroll->viewport()->height(), scroll->widget()->height());
    // Tab walks the fields in their order, then to the button.
    QWidget* w = f.fields.front();
    for (size_t i = 1; i < f.fields.size(); ++i) {
        w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
        EXPECT_EQ(w, f.fields[i]) << i;
    }
    w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
    EXPECT_EQ(w, f.ok);
}

TEST(ScrollingForm, ItemsInTheMiddleScrollInTheirPlace) {
    TallForm f;
    TContentScrollArea* scroll = scrollFormItems(f.layout, QStringLiteral("Middle"), 2, 10, 0);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(f.layout->count(), 2 + 1 + 2 + 1);
    EXPECT_EQ(f.layout->itemAt(2)->widget(), scroll);
    EXPECT_FALSE(scroll->isAncestorOf(f.fields[1]));
    EXPECT_TRUE(scroll->isAncestorOf(f.fields[2]));
    EXPECT_TRUE(scroll->isAncestorOf(f.fields[9]));
    EXPECT_FALSE(scroll->isAncestorOf(f.fields[10]));
}

// Whether the control stands in the part of the area the user sees.
bool inSight(const QScrollArea& area, const QWidget& control) {
    const QRect at(control.mapTo(area.viewport(), QPoint(0, 0)), control.size());
    return area.viewport()->rect().contains(at);
}

// The control that takes the focus from the keyboard is scrolled into sight, also when the focus
// comes from outside the area (Tab from the button row, a focus set by code).
TEST(ScrollingForm, TheFocusedFieldIsScrolledIntoSight) {
    TallForm f;
    TContentScrollArea* scroll = scrollFormBody(f.layout, QStringLiteral("BodyScroll"));
    f.form.resize(300, 200);
    f.form.show();
    f.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    struct Step {
        const char* what;
        std::function<void()> move;
        QLineEdit* expected;
    } steps[] = {
        {"focus set on the last field", [&] { f.fields.back()->setFocus(Qt::OtherFocusReason); },
         f.fields.back()},
        {"Tab from the button back to the first field",
         [&] {
             f.ok->setFocus(Qt::TabFocusReason);
             QTest::keyClick(f.ok, Qt::Key_Tab);
         },
         f.fields.front()},
        {"Shift+Tab from the button to the last field",
         [&] {
             f.ok->setFocus(Qt::TabFocusReason);
             QTest::keyClick(f.ok, Qt::Key_Tab, Qt::ShiftModifier);
         },
         f.fields.back()},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.move();
        ASSERT_EQ(QApplication::focusWidget(), s.expected);
        EXPECT_TRUE(inSight(*scroll, *s.expected));
    }
}

// A form that goes while a field of its scrolling body has the focus: the focus leaving it is no
// more followed by the area going with it.
TEST(ScrollingForm, AFormDeletedWithTheFocusInItsBodyGoesQuietly) {
    auto f = std::make_unique<TallForm>();
    ASSERT_NE(scrollFormBody(f->layout, QStringLiteral("BodyScroll")), nullptr);
    f->form.show();
    f->form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f->form));
    f->fields[5]->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), f->fields[5]);
    f.reset();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

// One new scroll area for a body: the body keeps its own background, and a control wider than
// the area fills it from its beginning.
TEST(ScrollingForm, ABodyKeepsItsBackgroundAndAWideControlItsBeginning) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* body = new QWidget;
    body->setAutoFillBackground(true);
    auto* bodyLayout = new QVBoxLayout(body);
    auto* wide = new QLineEdit(body);
    wide->setMinimumWidth(900);
    bodyLayout->addWidget(wide);
    TContentScrollArea* scroll = newScrollingBody(&window, body, QStringLiteral("Wide"));
    layout->addWidget(scroll);
    EXPECT_EQ(scroll->widget(), body);
    EXPECT_TRUE(body->autoFillBackground());
    EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    wide->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), wide->x());
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    window.setFocus();
    wide->setFocus(Qt::OtherFocusReason);
    EXPECT_LE(scroll->horizontalScrollBar()->value(), wide->x());
}

// Plain scroll areas, one inside the other (a card's field panel inside the page area): the
// field Shift+Tab reaches from a button outside both stands whole in sight in each, and a
// field taken by a click leaves both where they are.
TEST(ScrollingForm, NestedAreasFollowTheFocusInnerFirst) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* outer = new QScrollArea(&window);
    outer->setWidgetResizable(true);
    outer->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    page->setMinimumHeight(600);
    auto* inner = new QScrollArea(page);
    inner->setWidgetResizable(true);
    inner->setFocusPolicy(Qt::NoFocus);
    inner->setFixedHeight(400);
    pageLayout->addStretch(1);
    pageLayout->addWidget(inner);
    auto* fields = new QWidget;
    auto* fieldsLayout = new QVBoxLayout(fields);
    std::vector<QLineEdit*> edits;
    for (int i = 0; i < 30; ++i) {
        edits.push_back(new QLineEdit(fields));
        fieldsLayout->addWidget(edits.back());
    }
    inner->setWidget(fields);
    outer->setWidget(page);
    followFocusIn(*outer);
    followFocusIn(*inner);
    layout->addWidget(outer);
    auto* after = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(after);
    window.resize(300, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    after->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
    QLineEdit* last = edits.back();
    ASSERT_EQ(QApplication::focusWidget(), last);
    for (QScrollArea* area : {inner, outer}) {
        const QRect at(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
        EXPECT_TRUE(area->viewport()->rect().contains(at)) << at.y() << " in " << area->viewport()->height();
    }

    const int innerAt = inner->verticalScrollBar()->value();
    const int outerAt = outer->verticalScrollBar()->value();
    QTest::mouseClick(edits.front(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), edits.front());
    EXPECT_EQ(inner->verticalScrollBar()->value(), innerAt);
    EXPECT_EQ(outer->verticalScrollBar()->value(), outerAt);
}

// Tab and Shift+Tab through fields side by side in an area narrower than they are, each field
// full of text (its cursor at its end): each one that fits the area stands whole in sight, the
// one wider than the area fills it from its beginning, and the area's own scrolling to the
// text cursor moves neither away.
TEST(ScrollingForm, TabLeavesEachFieldWholeInSightOrFillingTheArea) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* area = new TFocusScrollArea(&window);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    followFocusIn(*area);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    std::vector<QLineEdit*> fields;
    for (const int width : {200, 700, 200}) {
        auto* e = new QLineEdit(QString(120, u'W'), row);
        e->setFixedWidth(width);
        rowLayout->addWidget(e);
        fields.push_back(e);
    }
    area->setWidget(row);
    layout->addWidget(area);
    auto* after = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(after);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const int room = area->viewport()->width();
    ASSERT_LT(room, 700);

    const auto expectShown = [&](QLineEdit* field) {
        const QRect at(field->mapTo(area->viewport(), QPoint(0, 0)), field->size());
        if (field->width() <= room)
            EXPECT_TRUE(area->viewport()->rect().contains(at)) << at.x() << " in " << room;
        else
            EXPECT_EQ(at.x(), 0) << "the beginning of a field " << field->width() << " wide in " << room;
    };
    fields.front()->setFocus(Qt::TabFocusReason);
    for (size_t i = 1; i < fields.size(); ++i) {
        SCOPED_TRACE("Tab to field " + std::to_string(i));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), fields[i]);
        expectShown(fields[i]);
    }
    after->setFocus(Qt::TabFocusReason);
    for (size_t i = fields.size(); i-- > 0;) {
        SCOPED_TRACE("Shift+Tab to field " + std::to_string(i));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), fields[i]);
        expectShown(fields[i]);
    }
}

TEST(ScrollingForm, AWindowKeepsWithinItsRoomButNotBelowItsLeastSize) {
    struct Case {
        QSize wanted, least, room, expected;
    } cases[] = {
        {{760, 420}, {300, 200}, {640, 400}, {640, 400}},
        {{500, 300}, {300, 200}, {640, 400}, {500, 300}},
        {{760, 420}, {700, 450}, {640, 400}, {700, 450}},
        {{760, 420}, {300, 200}, {}, {760, 420}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sizeWithinRoom(c.wanted, c.least, c.room), c.expected)
            << c.wanted.width() << "x" << c.wanted.height();
}

// A window opened over another fits with its frame into the other's work area and stands centred
// over it; one whose least size is larger keeps its top-left corner in the area.
TEST(ScrollingForm, AWindowFitsIntoTheWorkAreaCentredOverIt) {
    struct Case {
        QRect area;
        QSize wanted, least;
        QMargins frame;
        QRect expected;
    };
    const Case cases[] = {
        // room enough: the wanted size, centred
        {{0, 30, 800, 570}, {600, 400}, {300, 200}, {}, {100, 115, 600, 400}},
        // too large for the area under a menu bar: as large as the area, its top at the area's
        {{0, 30, 800, 570}, {1008, 644}, {300, 200}, {}, {0, 30, 800, 570}},
        // the frame counted: title bar and borders inside the area too
        {{100, 110, 640, 450}, {1008, 644}, {300, 200}, {4, 24, 4, 4}, {104, 134, 632, 422}},
        // too wide only: as wide as the area, its own height, centred in height
        {{0, 30, 800, 570}, {1008, 400}, {300, 200}, {}, {0, 115, 800, 400}},
        // a least size larger than the area: the corner in the area
        {{100, 110, 300, 200}, {700, 450}, {400, 250}, {}, {100, 110, 400, 250}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rectInWorkArea(c.area, c.wanted, c.least, c.frame), c.expected)
            << c.wanted.width() << "x" << c.wanted.height() << " in " << c.area.width() << "x"
            << c.area.height();
}

// A dialog over a main window away from the screen's corner stands under the main window's menu
// bar, inside its central part, at the size it would like where that fits and no larger than
// the part where it does not; it keeps that place when shown.
TEST(ScrollingForm, ADialogIsPlacedInsideTheMainWindowUnderItsMenuBar) {
    QMainWindow main;
    main.menuBar()->addMenu(QStringLiteral("Datei"));
    main.setCentralWidget(new QWidget(&main));
    main.setGeometry(100, 80, 500, 360);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QWidget* central = main.centralWidget();
    const QRect area(central->mapToGlobal(QPoint(0, 0)), central->size());
    EXPECT_EQ(workAreaOfWindow(main), area);
    EXPECT_GE(area.top(), main.menuBar()->mapToGlobal(QPoint(0, main.menuBar()->height())).y());

    QDialog orphan;
    orphan.resize(200, 100);
    placeInParentWorkArea(orphan, {300, 200});
    EXPECT_EQ(orphan.size(), QSize(200, 100)) << "no window to open over: left as it is";
    for (const QSize wanted : {QSize(300, 200), QSize(1008, 644)}) {
        SCOPED_TRACE(wanted.width());
        TallForm f;
        f.form.setParent(&main, f.form.windowFlags());
        scrollFormBody(f.layout, QStringLiteral("Scroll"));
        placeInParentWorkArea(f.form, wanted);
        f.form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
        const QRect r = f.form.frameGeometry();
        EXPECT_TRUE(area.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_EQ(f.form.size(),
                  wanted.boundedTo(area.size().shrunkBy(f.form.windowHandle()->frameMargins())));
        EXPECT_TRUE(f.form.rect().contains(f.ok->geometry())) << "the button row in sight";
        f.form.setParent(nullptr);
    }
}

// A list among other controls in a low window keeps its title row and three rows in sight (a
// table, a plain list, a tree), also after its font grows and a grid's rows with it.
TEST(ScrollingForm, AListGivenTheHeightForThreeRowsShowsThem) {
    struct Case {
        const char* kind;
        std::function<QAbstractItemView*(QWidget*)> make;
        int titleRow; // a title row above the rows, 0 for none
    };
    const Case cases[] = {
        {"table",
         [](QWidget* p) {
             auto* t = new QTableWidget(12, 3, p);
             t->verticalHeader()->setDefaultSectionSize(22);
             return t;
         },
         1},
        {"list",
         [](QWidget* p) {
             auto* l = new QListWidget(p);
             for (int i = 0; i < 12; ++i) l->addItem(QStringLiteral("Eintrag %1").arg(i));
             return l;
         },
         0},
        {"tree",
         [](QWidget* p) {
             auto* t = new QTreeWidget(p);
             for (int i = 0; i < 12; ++i) new QTreeWidgetItem(t, {QStringLiteral("Zweig %1").arg(i)});
             return t;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QDialog form;
        auto* layout = new QVBoxLayout(&form);
        for (int i = 0; i < 6; ++i) layout->addWidget(new QLineEdit(&form));
        QAbstractItemView* list = c.make(&form);
        layout->addWidget(list);
        const auto rowHeight = [&] {
            if (auto* t = qobject_cast<QTableView*>(list)) return t->verticalHeader()->defaultSectionSize();
            return list->sizeHintForRow(0);
        };
        const auto rowsInSight = [&] { return list->viewport()->height() / std::max(rowHeight(), 1); };
        // A larger font (a zoom step): a grid's rows are set after its font.
        const auto zoomIn = [&](int points, int gridRow) {
            QFont larger = form.font();
            larger.setPointSize(larger.pointSize() + points);
            form.setFont(larger);
            if (auto* t = qobject_cast<QTableView*>(list))
                t->verticalHeader()->setDefaultSectionSize(gridRow);
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
            form.resize(300, 120);
            QCoreApplication::processEvents();
        };
        form.show();
        // Squeezed at a larger font, a list alone gets what is left after the fields.
        zoomIn(6, 34);
        EXPECT_LT(rowsInSight(), 3) << "the fault shows without the rule";

        keepThreeRowsInSight(list);
        form.resize(300, 120);
        QCoreApplication::processEvents();
        EXPECT_GE(rowsInSight(), 3);
        EXPECT_EQ(list->minimumHeight(), threeRowsHeight(list));
        zoomIn(4, 44);
        EXPECT_GE(rowsInSight(), 3);
        if (c.titleRow) {
            EXPECT_GT(threeRowsHeight(list), 3 * rowHeight() + list->fontMetrics().height());
        }
    }
}

} // namespace
} // namespace clavora::test
