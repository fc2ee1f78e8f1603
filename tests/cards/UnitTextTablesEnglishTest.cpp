// The numbered text tables of the cards and of the main window's units speak English with the
// program's language file when the interface is English.
#include "cards/AuthorisationsModelUnit.h"
#include "cards/BuildingsCardServiceUnit.h"
#include "cards/GroupsCardServiceUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/RecordCardServiceUnit.h"
#include "domain/MassDeleteUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "shell/ContactFormUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/SeekUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "support/LngTestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class UnitTextTablesEnglish : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGlobalLngEnv();
        SetUserLanguage(kLangEnglish, 2);
        ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
        GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    }
    void TearDown() override {
        ResetGlobalLngEnv();
        ReadUserLanguage();
    }
};

TEST_F(UnitTextTablesEnglish, EveryNumberedTextOfTheUnitsIsTranslated) {
    // A unit's table is built on its first text.
    AuthorisationsFormUnit::GetText(1);
    FrameBuildings2Unit::GetText(1);
    FrameGroupsUnit::GetText(1);
    LinkingFrameUnit::GetText(1);
    FrameMotherUnit::GetText(1);
    FrameLogin::GetText(1);
    ContactForm::GetText(5);
    SeekUnit::GetText(1);
    const QStringList units{QStringLiteral("AuthorisationsForm"), QStringLiteral("FrameBuildings"),
                            QStringLiteral("FrameGroups"),        QStringLiteral("LinkingFrame"),
                            QStringLiteral("FrameMother"),        QStringLiteral("FrameLogin"),
                            QStringLiteral("ContactUnit"),        QStringLiteral("SeekUnit")};
    QSet<QString> found;
    EXPECT_EQ(unitTextsStillInGerman(units, kLangEnglish, &found).join(u'\n').toStdString(), "");
    EXPECT_EQ(found.size(), units.size());
    // Line breaks and placeholders stay where they are.
    EXPECT_EQ(FrameBuildings2Unit::GetTextFmt(6, QStringLiteral("A")).toStdString(),
              "Really delete building \"A\"?");
    EXPECT_EQ(LinkingFrameUnit::GetTextFmt(1, QStringLiteral("Doors")).toStdString(),
              "Should the links to: Doors\rbe carried over to all mother/daughter records?");
    EXPECT_EQ(FrameGroupsUnit::GetText(1).toStdString(),
              "This group has been deleted in the meantime\rand can no longer be edited.");
    // German stays German, the line break where it was.
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    EXPECT_EQ(SeekUnit::GetText(3).toStdString(), "Fundstelle");
    EXPECT_EQ(LinkingFrameUnit::GetTextFmt(1, QStringLiteral("T\u00FCren")),
              QString::fromUtf16(
                  u"Sollen die Verkn\u00FCpfungen zu: T\u00FCren\rauf alle Mutter-/Tochter-Datens\u00E4tze "
                  u"\u00FCbertragen werden?"));
}

// The tables of the shell and the units below it: their texts end up in messages and captions
// of every window, so each one needs its English line in the language file.
TEST_F(UnitTextTablesEnglish, EveryNumberedTextOfTheSharedTablesIsTranslated) {
    UnitCV100::GetText(1);
    Unit1::GetText(1);
    UnitCV100Win::GetText(1);
    MassDeleteUnit::specialDeleteText(1);
    const QStringList units{QStringLiteral("UnitCV100"), QStringLiteral("Unit1"), QStringLiteral("UnitCV100Win"),
                            QStringLiteral("SpecialDelete")};
    QSet<QString> found;
    EXPECT_EQ(unitTextsStillInGerman(units, kLangEnglish, &found).join(u'\n').toStdString(), "");
    EXPECT_EQ(found.size(), units.size());
    // The messages a new user meets first.
    EXPECT_EQ(UnitCV100::GetText(31).toStdString(), "Please enter a name or choose Cancel");
    EXPECT_EQ(UnitCV100::GetText(119).toStdString(), "Please change the name!");
    EXPECT_EQ(UnitCV100Win::GetText(1).toStdString(),
              "The entry form is not in edit mode.\rPlease click \"Edit\" or \"New\" first.");
    EXPECT_EQ(UnitCV100Win::GetText(2).toStdString(), "own key system");
    EXPECT_EQ(UnitCV100::GetText(56).toStdString(), "System");
    EXPECT_EQ(Unit1::GetText(34).toStdString(),
              "Do you want to make a sandbox, that is a temporary copy\rof your database?");
    // And back in German.
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    EXPECT_EQ(UnitCV100::GetText(56), QStringLiteral("Anlage"));
    EXPECT_EQ(UnitCV100Win::GetText(2), QStringLiteral("eigene Anlage"));
}

} // namespace
} // namespace clavora::test
