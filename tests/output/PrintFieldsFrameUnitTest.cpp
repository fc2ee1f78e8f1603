/*
 * Checks the choice and order of print fields, first in TPrintFieldsChoice and then through the
 * widgets of the frame. A field's code is its number combined with the kFieldTicked bit, and a
 * saved order is a list of such codes in base 32, separated by semicolons.
 */
#include "output/PrintFieldsFrameUnit.h"

#include "database/Base32Unit.h"

#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace clavora;

namespace {
QList<TPrintField> fields() {
    return {{QStringLiteral("Name"), 1 | kFieldTicked, false},
            {QStringLiteral("Raum"), 2, false},
            {QStringLiteral("Etage"), 3 | kFieldTicked, false},
            {QStringLiteral("Nummer"), 4, false}};
}
QString code(uint32_t c) {
    return QString::fromLatin1(IntToBase32(c, false));
}
// Writes a ticked field with a "+", so order and ticks can be compared in one list.
QStringList names(const TPrintFieldsChoice& c) {
    QStringList out;
    for (const TPrintField& f : c.items()) out << f.name + (f.ticked ? QStringLiteral("+") : QString());
    return out;
}
} // namespace

TEST(PrintFieldsChoiceTest, SavedOrdersPlaceAndTick) {
    struct Case {
        QString order;
        QStringList expected;
    };
    // A saved order replaces the default ticks. With "4 ticked; 2", Nummer and Raum come first,
    // then Name and Etage follow in their old order, now unticked. Parts that match no field, such
    // as 99, are skipped.
    const QList<Case> cases = {
        {QString(), {"Name+", "Raum", "Etage+", "Nummer"}},
        {code(4 | kFieldTicked) + QLatin1Char(';') + code(2), {"Nummer+", "Raum", "Name", "Etage"}},
        {code(99 | kFieldTicked) + QLatin1Char(';') + code(3 | kFieldTicked),
         {"Etage+", "Name", "Raum", "Nummer"}},
        {QStringLiteral("zz;;") + code(1), {"Name", "Raum", "Etage", "Nummer"}},
    };
    for (const Case& c : cases) {
        TPrintFieldsChoice choice;
        choice.setFields(fields(), c.order);
        EXPECT_EQ(names(choice), c.expected) << c.order.toStdString();
        EXPECT_FALSE(choice.saveEnabled);
    }
    // Reading right after filling from an order gives that order back.
    TPrintFieldsChoice choice;
    const QString order = code(3 | kFieldTicked) + QLatin1Char(';') + code(1) + QLatin1Char(';') + code(4) +
                          QLatin1Char(';') + code(2 | kFieldTicked);
    choice.setFields(fields(), order);
    EXPECT_EQ(choice.getFields(true).savedOrder, order);
    // With false, the codes hold just the ticked fields, in display order.
    EXPECT_EQ(choice.getFields(false).codes, (QList<uint32_t>{3 | kFieldTicked, 2 | kFieldTicked}));

    // Moving the first up or the last down changes nothing and leaves saving as it was.
    EXPECT_FALSE(choice.moveUp(0));
    EXPECT_FALSE(choice.moveDown(3));
    EXPECT_FALSE(choice.saveEnabled);
    // Etage changes places with Name, so the order becomes Name, Etage, Nummer, Raum, and the
    // ticks move with their fields.
    EXPECT_TRUE(choice.moveDown(0));
    EXPECT_TRUE(choice.saveEnabled);
    EXPECT_EQ(names(choice), (QStringList{"Name", "Etage+", "Nummer", "Raum+"}));
}

TEST(PrintFieldsFrameTest, ArrowsAndTicksEnableSaving) {
    TPrintFieldsFrame frame;
    frame.setFields(fields(), QString(), true);
    EXPECT_FALSE(frame.SaveBtn->isEnabled());
    ASSERT_EQ(frame.Box->count(), 4);
    frame.Box->setCurrentRow(2);
    frame.UpBtn->click();
    // The selection follows the moved field, so a second click would move the same one further.
    EXPECT_EQ(frame.Box->currentRow(), 1);
    EXPECT_EQ(frame.Box->item(1)->text(), QStringLiteral("Etage"));
    EXPECT_TRUE(frame.SaveBtn->isEnabled());
    // After the move, row 3 still holds Nummer, so code 4 joins the ticked ones at the end.
    frame.Box->item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(frame.getFields(false).codes,
              (QList<uint32_t>{1 | kFieldTicked, 3 | kFieldTicked, 4 | kFieldTicked}));
    frame.setFields(fields(), QString(), false);
    EXPECT_TRUE(frame.SavePanel->isHidden());
}
