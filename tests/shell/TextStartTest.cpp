// One-line fields and editable boxes narrower than their text show its beginning
// ("Verwaltung" as "Verwal", never "erwaltung"), whoever wrote the text; typing is not disturbed.
// A box to choose from shows the beginning of a choice too long for it and ends it with "…".
#include "shell/TextStartUnit.h"

#include "shell/FocusKeysUnit.h"
#include "support/DrawnTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <functional>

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
