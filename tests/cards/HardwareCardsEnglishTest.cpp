// The doors, cylinders and cabinets cards and their dialogs speak English with the program's
// language file when the interface is English, and no English is left in the German one.
#include "cards/CardPagesUnit.h"
#include "cards/CardsFixture.h"
#include "cards/CategFormUnit.h"
#include "cards/DoorsCardServiceUnit.h"
#include "cards/DefectCylUnit.h"
#include "cards/FrameCabinetUnit.h"
#include "cards/FrameCylsUnit.h"
#include "cards/FrameDoors2Unit.h"
#include "cards/PinningFormUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100Win.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <optional>
#include <QPushButton>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Switches the program to English for the length of each test and looks for texts left in the
// wrong language. The checks join leftover texts into one string that must be empty, so a failure
// prints what was missed. One test builds the cards and dialogs singly, one switches a complete
// main form back and forth, and one goes through the units' text tables.
class HardwareCardsEnglishTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        // The optional delays the switch until the fixture is set up; a plain member would be
        // built before SetUp runs.
        m_english.emplace();
        ASSERT_TRUE(m_english->loaded());
    }
    void TearDown() override {
        // Goes before the fixture's own teardown, in the reverse order of SetUp.
        m_english.reset();
        CardsFixture::TearDown();
    }
    std::string missing(QObject* window) {
        return germanTextsLeft(window);
    }

    std::optional<TEnglishProgram> m_english;
};

TEST_F(HardwareCardsEnglishTest, TheCardsAndDialogsHaveEveryTextInEnglish) {
    TFrameDoors2 doors;
    doors.initFrame();
    EXPECT_EQ(missing(&doors), "");
    EXPECT_EQ(missing(doors.ListPopup), "");
    TCategForm categories;
    EXPECT_EQ(missing(&categories), "");
    TFrameCyls cyls;
    cyls.initFrame();
    EXPECT_EQ(missing(&cyls), "");
    EXPECT_EQ(missing(cyls.ListPopup), "");
    TPinningForm pinning;
    EXPECT_EQ(missing(&pinning), "");
    TCylindersCardService service;
    TDefectCylForm retire(service, item(rcCylinder, {{"n", "Z"}}));
    EXPECT_EQ(missing(&retire), "");
    TFrameCabinet cabinets;
    cabinets.initFrame();
    EXPECT_EQ(missing(&cabinets), "");
}

// A language change in either direction reaches every text of the three pages, the choice
// boxes and the captions set from code included.
TEST_F(HardwareCardsEnglishTest, ALanguageChangeReachesEveryText) {
    registerCardPages();
    TClavoForm form(nullptr, &shown);
    form.afterFormCreate1();
    ASSERT_TRUE(form.afterFormCreate2());
    form.resize(1200, 800);
    form.show();
    // The pages are created before the first switch, so that retextAll has widgets to change on
    // each of them.
    for (const int page : {pgDoors, pgCylinders, pgCabinets}) ASSERT_NE(form.createPageFrame(page), nullptr);
    auto* doors = dynamic_cast<TFrameDoors2*>(form.pageFrame(pgDoors));
    ASSERT_NE(doors, nullptr);
    form.goToPage(pgDoors, true);
    // The test starts in English, so this runs English to German, back to English and to German
    // once more. The last step shows that texts are still found after a round trip.
    for (const uint8_t lang : {kLangGerman, kLangEnglish, kLangGerman}) {
        SCOPED_TRACE(lang == kLangGerman ? "to German" : "to English");
        ASSERT_TRUE(form.retextAll(lang));
        EXPECT_EQ(otherLanguageTexts(GlobalLngEnv(), &form, lang).join(u'\n').toStdString(), "");
        // Having no text of the other language could also mean an empty caption, so one button is
        // checked for its exact text.
        EXPECT_EQ(doors->FloorPlanBtn->text(), lang == kLangGerman ? QStringLiteral("Grundriss") : QStringLiteral("Floor plan"));
    }
}

TEST_F(HardwareCardsEnglishTest, TheTextTablesAreInEnglish) {
    (void)FrameDoors2Unit::GetText(1); // the tables are made on first use
    (void)CategFormUnit::GetText(1);
    (void)FrameCylsUnit::GetText(1);
    (void)DefectCylUnit::GetText(1);
    (void)PinningFormUnit::GetText(1);
    (void)FrameCabinetUnit::GetText(1);
    const QStringList units{QStringLiteral("FrameDoors"), QStringLiteral("CategForm"),
                            QStringLiteral("FrameCyls"), QStringLiteral("DefectCyl"),
                            QStringLiteral("PinningForm")};
    QSet<QString> found;
    EXPECT_EQ(unitTextsStillInGerman(units, kLangEnglish, &found).join(u'\n').toStdString(), "");
    // Each unit must turn up in found; a name that matches no table would otherwise pass as having
    // no German texts.
    EXPECT_EQ(found.size(), units.size());
    EXPECT_EQ(FrameDoors2Unit::GetText(6).toStdString(), "A door with this name already exists.");
}

} // namespace
} // namespace clavora::test
