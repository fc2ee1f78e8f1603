// Tab and the focus in every window: Tab leaves multi-line fields and grids (Ctrl+Tab types a
// TAB where text is typed), a closed choice box finds the whole typed text, and the focus wears
// a frame that the default button does not, on every kind of control.
#include "shell/FocusKeysUnit.h"

#include "support/TypedSearch.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Pixels of the focus frame's colour in the widget's picture.
int focusPixels(QWidget* w) {
    const QImage picture = w->grab().toImage();
    const QRgb wanted = focusFrameColor().rgb();
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) n += picture.pixel(x, y) == wanted;
    return n;
}

// The window active, as a user's window is (the focus counts only there).
void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) QApplication::setActiveWindow(window);
}

TEST(FocusKeysTest, TabLeavesFieldsAndGridsAndCtrlTabTypesATab) {
    installKeyboardFocus();
    struct Case {
        const char* what;
        std::function<QWidget*(QWidget*)> make;
        // What the field holds after Ctrl+Tab ("" where it takes no TAB).
        QString afterCtrlTab;
    };
    const Case cases[] = {
        {"multi-line field", [](QWidget* p) { return new QPlainTextEdit(QStringLiteral("a"), p); },
         QStringLiteral("a\t")},
        {"rich text field", [](QWidget* p) { return new QTextEdit(QStringLiteral("a"), p); },
         QStringLiteral("a\t")},
        {"read-only field",
         [](QWidget* p) {
             auto* e = new QPlainTextEdit(QStringLiteral("a"), p);
             e->setReadOnly(true);
             return e;
         },
         QStringLiteral("a")},
        {"grid", [](QWidget* p) { return new QTableWidget(3, 3, p); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog window;
        auto* before = new QLineEdit(&window);
        QWidget* field = c.make(&window);
        auto* after = new QLineEdit(&window);
        auto* row = new QHBoxLayout(&window);
        for (QWidget* w : {static_cast<QWidget*>(before), field, static_cast<QWidget*>(after)})
            row->addWidget(w);
        activate(&window);
        if (auto* grid = qobject_cast<QTableWidget*>(field)) grid->setCurrentCell(0, 0);
        field->setFocus();
        const auto text = [field] {
            if (auto* e = qobject_cast<QPlainTextEdit*>(field)) return e->toPlainText();
            if (auto* e = qobject_cast<QTextEdit*>(field)) return e->toPlainText();
            return QString();
        };
        if (auto* e = qobject_cast<QPlainTextEdit*>(field)) e->moveCursor(QTextCursor::End);
        if (auto* e = qobject_cast<QTextEdit*>(field)) e->moveCursor(QTextCursor::End);
        QTest::keyClick(field, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(text(), c.afterCtrlTab);
        EXPECT_EQ(window.focusWidget(), field);
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(window.focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(window.focusWidget(), field);
        QTest::keyClick(field, Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(window.focusWidget(), before);
        EXPECT_EQ(text(), c.afterCtrlTab) << "Tab typed nothing";
    }
}

// Yes is the default button, No has the focus: only No wears the focus frame, and Yes wears it
// once the focus is there.
TEST(FocusKeysTest, TheFocusFrameDiffersFromTheDefaultButtonsFrame) {
    installKeyboardFocus();
    QDialog window;
    auto* yes = new QPushButton(QStringLiteral("Ja"), &window);
    auto* no = new QPushButton(QStringLiteral("Nein"), &window);
    auto* row = new QHBoxLayout(&window);
    row->addWidget(yes);
    row->addWidget(no);
    yes->setDefault(true);
    activate(&window);
    no->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(no->hasFocus());
    EXPECT_EQ(focusPixels(yes), 0) << "the default button without the focus";
    EXPECT_GT(focusPixels(no), 20);
    yes->setFocus(Qt::TabFocusReason);
    EXPECT_GT(focusPixels(yes), 20);
    EXPECT_EQ(focusPixels(no), 0);
}

// A tab row that Tab reaches frames its current tab while it has the focus, and only then.
TEST(FocusKeysTest, ATabRowWithTheFocusFramesItsCurrentTab) {
    installKeyboardFocus();
    QDialog window;
    auto* field = new QLineEdit(&window);
    auto* tabs = new QTabBar(&window);
    tabs->addTab(QStringLiteral("Schl\u00FCssel"));
    tabs->addTab(QStringLiteral("Personen"));
    tabs->setCurrentIndex(1);
    auto* row = new QHBoxLayout(&window);
    row->addWidget(field);
    row->addWidget(tabs);
    activate(&window);
    field->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focusPixels(tabs), 0);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(tabs->hasFocus());
    const int marked = focusPixels(tabs);
    EXPECT_GT(marked, 20);
    // The frame stands on the current tab, not on the others.
    const QRect current = tabs->tabRect(1);
    const QImage picture = tabs->grab().toImage();
    int outside = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            outside += picture.pixel(x, y) == focusFrameColor().rgb() && !current.contains(x, y);
    EXPECT_EQ(outside, 0);
}

// One-line fields, choice boxes (closed and typed into) and number fields show the focus with the
// same dashed frame as the buttons, not the style's thin outline; without the focus, no frame.
TEST(FocusKeysTest, FieldsAndChoiceBoxesWearTheFocusFrame) {
    installKeyboardFocus();
    QDialog window;
    auto* field = new QLineEdit(QStringLiteral("Anna"), &window);
    auto* choice = new QComboBox(&window);
    choice->addItems({QStringLiteral("Staff 1"), QStringLiteral("Staff 2")});
    auto* typed = new QComboBox(&window);
    typed->setEditable(true);
    auto* number = new QSpinBox(&window);
    auto* row = new QHBoxLayout(&window);
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(choice),
                       static_cast<QWidget*>(typed), static_cast<QWidget*>(number)})
        row->addWidget(w);
    activate(&window);
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(choice),
                       static_cast<QWidget*>(typed), static_cast<QWidget*>(number)}) {
        SCOPED_TRACE(w->metaObject()->className());
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(w->hasFocus());
        EXPECT_GT(focusPixels(w), 20);
        for (QWidget* other : window.findChildren<QWidget*>()) {
            if (other != w && !w->isAncestorOf(other) && !other->isAncestorOf(w) && other->isVisible()) {
                EXPECT_EQ(focusPixels(other), 0) << other->metaObject()->className();
            }
        }
    }
}

// Typed into a closed choice box, "Staff 2" finds Staff 2: the blank goes on with the search
// instead of opening the list; Space alone still opens it.
TEST(FocusKeysTest, AClosedChoiceBoxFindsTheWholeTypedText) {
    installKeyboardFocus();
    // Each case on a box of its own: a search goes on for the toolkit's interval.
    struct Case {
        QString typed;
        QString found;
        bool listOpen;
    };
    const Case cases[] = {{QStringLiteral("Staff 2"), QStringLiteral("Staff 2"), false},
                          {QStringLiteral("Staff 1"), QStringLiteral("Staff 1"), false},
                          {QStringLiteral("Staffe"), QStringLiteral("Staffel"), false},
                          {QStringLiteral(" "), QStringLiteral("Bauer"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QDialog window;
        auto* box = new QComboBox(&window);
        box->addItems({QStringLiteral("Bauer"), QStringLiteral("Staff 1"), QStringLiteral("Staff 2"),
                       QStringLiteral("Staffel")});
        (new QHBoxLayout(&window))->addWidget(box);
        activate(&window);
        box->setFocus();
        typeAsOneSearch(box, c.typed);
        EXPECT_EQ(box->view()->isVisible(), c.listOpen);
        EXPECT_EQ(box->currentText(), c.found);
        box->hidePopup();
    }
}

} // namespace
} // namespace clavora::test
