// The numbered text tables of the cards and of the main window's units speak English with the
// program's language file when the interface is English.
#include "cards/AuthorisationsModelUnit.h"
#include "cards/BuildingsCardServiceUnit.h"
#include "cards/GroupsCardServiceUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/RecordCardServiceUnit.h"
#include "foundation/LngUnit.h"
#include "shell/ContactFormUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/SeekUnit.h"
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

} // namespace
} // namespace clavora::test
