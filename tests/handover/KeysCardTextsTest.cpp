// The keys card's and the transfer page's text tables speak English with the program's
// language file when the interface is English, and German again after the switch back.
#include "foundation/LngUnit.h"
#include "handover/TransferPageUnit.h"
#include "handover/CabInLinesUnit.h"
#include "handover/KeysCardTextsUnit.h"
#include "support/LngTestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Every test starts from a reset language environment with English chosen and the program's
// language file loaded. TearDown resets the environment and reads the user's language again, so
// that the English choice does not reach the tests that follow.
class KeysCardTexts : public ::testing::Test {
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

TEST_F(KeysCardTexts, EveryNumberedTextIsTranslated) {
    // One text of each of the five units is asked for before the search below goes through them by
    // name.
    FrameKeysUnit::GetText(1);
    KeyHoldersUnit::GetText(1);
    StampedKeysFrameUnit::GetText(1);
    CabInFrameUnit::GetText(1);
    TTransferPageController::text(1);
    const QStringList units{QStringLiteral("FrameKeys"), QStringLiteral("KeyHolders"),
                            QStringLiteral("StampedKeysFrame"), QStringLiteral("CabInFrame"),
                            QStringLiteral("FrameTransfer")};
    QSet<QString> found;
    // The search returns the texts that are still German, joined into one string, so a failure
    // prints them. An empty result would also come from units that were not found; that is why the
    // size of found is compared with the number of units.
    EXPECT_EQ(unitTextsStillInGerman(units, kLangEnglish, &found).join(u'\n').toStdString(), "");
    EXPECT_EQ(found.size(), units.size());
    EXPECT_EQ(FrameKeysUnit::GetTextFmt(6, QStringLiteral("HS 1")).toStdString(),
              "Really delete key \"HS 1\"?");
    EXPECT_EQ(
        StampedKeysFrameUnit::GetTextFmt2(8, QStringLiteral("001"), QStringLiteral("012")).toStdString(),
        "Make the identifiers 001 to 012?");
    // What a booking found changed at another workstation, in English.
    EXPECT_EQ(TTransferPageController::text(34)
                  .arg(QStringLiteral("HS 1"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("-1"))
                  .toStdString(),
              "HS 1: stock now 0 instead of 1, after the booking -1.");
    EXPECT_EQ(FrameKeysUnit::GetText(1).toStdString(),
              "This key has been deleted in the meantime\rand can no longer be edited.");
    // Only the chosen language changes here, the file is not loaded again: a text asked for after
    // the switch has to be German.
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    EXPECT_EQ(CabInFrameUnit::GetText(7),
              QString::fromUtf16(u"Ein Schrank ist mehrfach ausgew\u00E4hlt worden."));
}

} // namespace
} // namespace clavora::test
