// The doors, cylinders and cabinets cards and their dialogs speak English with the program's
// language file when the interface is English, and no English is left in the German one.
#include "cards/CardsFixture.h"
#include "cards/CategFormUnit.h"
#include "cards/DoorsCardServiceUnit.h"
#include "cards/DefectCylUnit.h"
#include "cards/FrameCabinetUnit.h"
#include "cards/FrameCylsUnit.h"
#include "cards/FrameDoors2Unit.h"
#include "cards/PinningFormUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class HardwareCardsEnglishTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        ResetGlobalLngEnv();
        SetUserLanguage(kLangEnglish, 2);
        ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
        GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    }
    void TearDown() override {
        ResetGlobalLngEnv();
        ReadUserLanguage();
        CardsFixture::TearDown();
    }
    std::string missing(QObject* window) {
        QStringList left = untranslatedFormTexts(GlobalLngEnv(), window, kLangEnglish);
        left += otherLanguageTexts(GlobalLngEnv(), window, kLangEnglish);
        return left.join(u'\n').toStdString();
    }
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
    EXPECT_EQ(found.size(), units.size());
    EXPECT_EQ(FrameDoors2Unit::GetText(6).toStdString(), "A door with this name already exists.");
}

} // namespace
} // namespace clavora::test
