// One-line fields and editable boxes narrower than their text show its beginning
// ("Verwaltung" as "Verwal", never "erwaltung"), whoever wrote the text; typing is not disturbed.
// A box to choose from shows the beginning of a choice too long for it and ends it with "…".
#include "shell/TextStartUnit.h"

#include "shell/FocusKeysUnit.h"
#include "support/DrawnTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

const QString kLong = QStringLiteral("Verwaltung und Technik, Geb\u00E4udemanagement Nord");

// The window active, as a user's window is (the focus counts only there).
void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) QApplication::setActiveWindow(window);
}

// Whether the field, drawn as it stands, shows the first letter of its text at its left.
bool showsBeginning(QLineEdit* field) {
    QCoreApplication::processEvents();
    (void)field->grab(); // the field places its text when it is drawn
    return field->cursorPosition() == 0 &&
           field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() <= field->contentsRect().left() + 6;
}

class TextStart : public ::testing::Test {
public:
    void SetUp() override {
        auto* row = new QHBoxLayout(&window);
        field = new QLineEdit(&window);
        box = new QComboBox(&window);
        box->setEditable(true);
        other = new QLineEdit(&window);
        for (QWidget* w :
             {static_cast<QWidget*>(field), static_cast<QWidget*>(box), static_cast<QWidget*>(other)}) {
            w->setFixedWidth(80);
            row->addWidget(w);
        }
        showTextStart(field);
        showTextStart(box);
        activate(&window);
        other->setFocus();
    }
    QWidget window;
    QLineEdit* field = nullptr;
    QComboBox* box = nullptr;
    QLineEdit* other = nullptr;
};

// Whatever the program writes, in whichever way, the beginning shows.
TEST_F(TextStart, TextTheProgramWritesShowsItsBeginning) {
    const struct {
        const char* how;
        std::function<QLineEdit*(TextStart&)> write;
    } cases[] = {
        {"field's text",
         [](TextStart& t) {
             t.field->setText(kLong);
             return t.field;
         }},
        {"same text again",
         [](TextStart& t) {
             t.field->setText(kLong);
             t.field->setText(kLong);
             return t.field;
         }},
        {"box's text",
         [](TextStart& t) {
             t.box->setEditText(kLong);
             return t.box->lineEdit();
         }},
        {"box's choice",
         [](TextStart& t) {
             t.box->addItems({QStringLiteral("a"), kLong});
             t.box->setCurrentIndex(1);
             return t.box->lineEdit();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QLineEdit* shown = c.write(*this);
        EXPECT_TRUE(showsBeginning(shown)) << "cursor at " << shown->cursorPosition();
    }
}

// Typing goes where the cursor is, also into a field without the focus (as a test's keys do);
// a field the user leaves shows its beginning again; a selection the program made stays.
TEST_F(TextStart, TypingStaysInOrderAndALeftFieldShowsItsBeginning) {
    QTest::keyClicks(field, QStringLiteral("Verwaltung"));
    EXPECT_EQ(field->text(), QStringLiteral("Verwaltung")) << "unfocused";
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(" Nord"));
    QCoreApplication::processEvents();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("Verwaltung Nor")) << "a cursor placed and typed at";
    QTest::keyClicks(box, QStringLiteral("Technik"));
    EXPECT_EQ(box->currentText(), QStringLiteral("Technik")) << "the box unfocused";

    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(" und Technik, Gebaeudemanagement"));
    EXPECT_EQ(field->text(), QStringLiteral("Verwaltung Nor und Technik, Gebaeudemanagement"));
    EXPECT_EQ(field->cursorPosition(), field->text().size()) << "the end in sight while typing";
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_FALSE(field->hasFocus());
    EXPECT_TRUE(showsBeginning(field)) << "left with Tab";

    field->setText(kLong);
    field->selectAll();
    EXPECT_EQ(field->selectedText(), kLong) << "the program's selection";
}

// Keys reach every other filter of the field, whichever was installed first, and edit a long
// text in its middle as in any one-line field: the cursor stays where the user typed, also
// after the moment's events, with the focus or without it (as a test's keys come).
TEST_F(TextStart, KeysReachOtherFiltersAndEditTheMiddleOfALongText) {
    struct KeyCounter final : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            // The keys themselves; a click with Shift or Ctrl presses those keys too.
            if (event->type() == QEvent::KeyPress) {
                const int k = static_cast<QKeyEvent*>(event)->key();
                presses += k != Qt::Key_Shift && k != Qt::Key_Control;
            }
            return false;
        }
        int presses = 0;
    };
    auto* watched = new QLineEdit(&window);
    watched->show();
    KeyCounter counter;
    watched->installEventFilter(&counter); // before the text start's own filter: it runs last
    showTextStart(watched);
    watched->setText(kLong);
    QTest::keyClicks(watched, QStringLiteral("Nord"));
    QTest::keyClick(watched, Qt::Key_Home);
    QTest::keyClick(watched, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(watched, Qt::Key_Delete);
    QTest::keyClick(watched, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(watched, Qt::Key_End);
    EXPECT_EQ(counter.presses, 9) << "every key press reaches the other filter";
    EXPECT_EQ(watched->text(), QStringLiteral("Nord") + kLong);
    EXPECT_EQ(watched->cursorPosition(), watched->text().size());

    using Keys = std::function<void(QLineEdit*)>;
    const auto typed = [](const char* text) {
        return [text](QLineEdit* f) { QTest::keyClicks(f, QString::fromLatin1(text)); };
    };
    const auto key = [](Qt::Key k, int times = 1, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        return [=](QLineEdit* f) {
            for (int i = 0; i < times; ++i) QTest::keyClick(f, k, mods);
        };
    };
    const struct {
        const char* what;
        std::vector<Keys> keys;
        QString text;
        int cursor;
        QString selected;
    } cases[] = {
        {"typed", {typed("XY")}, kLong.left(10) + QStringLiteral("XY") + kLong.mid(10), 12, {}},
        {"left twice, typed",
         {key(Qt::Key_Left, 2), typed("X")},
         kLong.left(8) + QStringLiteral("X") + kLong.mid(8),
         9,
         {}},
        {"home, typed", {key(Qt::Key_Home), typed("X")}, QStringLiteral("X") + kLong, 1, {}},
        {"end", {key(Qt::Key_End)}, kLong, int(kLong.size()), {}},
        {"selected to the right", {key(Qt::Key_Right, 3, Qt::ShiftModifier)}, kLong, 13, kLong.mid(10, 3)},
        {"selection typed over",
         {key(Qt::Key_Right, 3, Qt::ShiftModifier), typed("Z")},
         kLong.left(10) + QStringLiteral("Z") + kLong.mid(13),
         11,
         {}},
        {"typed, undone", {typed("XY"), key(Qt::Key_Z, 1, Qt::ControlModifier)}, kLong, 10, {}},
        {"backspace", {key(Qt::Key_Backspace, 2)}, kLong.left(8) + kLong.mid(10), 8, {}},
    };
    for (const bool focused : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (focused ? ", focused" : ", without the focus"));
            (focused ? field : other)->setFocus();
            ASSERT_EQ(field->hasFocus(), focused);
            field->setText(kLong);
            field->setCursorPosition(10);
            for (const Keys& k : c.keys) k(field);
            QCoreApplication::processEvents();
            EXPECT_EQ(field->text(), c.text);
            EXPECT_EQ(field->cursorPosition(), c.cursor);
            EXPECT_EQ(field->selectedText(), c.selected);
        }
    }
}

// Installed once for the application, every field made later shows its beginning too.
TEST(TextStartEverywhere, FieldsMadeLaterShowTheirBeginning) {
    installTextStarts();
    installTextStarts();
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* later = new QLineEdit(&window);
    later->setFixedWidth(80);
    row->addWidget(later);
    window.show();
    later->setText(kLong);
    EXPECT_TRUE(showsBeginning(later));
    EXPECT_EQ(
        qApp->findChildren<QObject*>(QStringLiteral("FieldsShowStart"), Qt::FindDirectChildrenOnly).size(),
        1);
}

// The program's style ends a choice wider than its box with "…" ("alle Firm…", never
// "alle Firme" cut at the arrow); a choice that fits stands whole.
TEST(ChoiceBoxes, AChoiceWiderThanItsBoxEndsWithAnEllipsis) {
    installKeyboardFocus();
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* box = new QComboBox(&window);
    box->addItems({QStringLiteral("alle Firmen"), kLong});
    row->addWidget(box);
    window.show();
    const QFontMetrics fm(box->font());
    for (const int width : {60, 100, 160, 400}) {
        for (const int choice : {0, 1}) {
            SCOPED_TRACE(testing::Message() << width << " px, choice " << choice);
            box->setFixedWidth(width);
            box->setCurrentIndex(choice);
            QCoreApplication::processEvents();
            EXPECT_EQ(cutTexts(box), QStringList());
            QString shown;
            for (const TDrawnText& t : drawnTexts(box)) shown += t.text;
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_TRUE(box->currentText().startsWith(shown.left(1))) << shown.toStdString();
            if (fm.horizontalAdvance(box->currentText()) + 60 < width) {
                EXPECT_EQ(shown, box->currentText()) << "whole where it fits";
            }
        }
    }
}

} // namespace
} // namespace clavora::test
