// The keys card and its identified-copies window with the program's language file: every
// caption, hint, menu entry and column title in English, and back in German after the switch.
#include "KeysCardFixture.h"
#include "foundation/LngUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/StampedKeysFrameUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <optional>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class KeysCardEnglish : public KeysCardFixture {
protected:
    void SetUp() override {
        KeysCardFixture::SetUp();
        m_english.emplace();
        ASSERT_TRUE(m_english->loaded());
    }
    void TearDown() override {
        m_english.reset();
        KeysCardFixture::TearDown();
    }
    std::string missing(QObject* window) {
        return germanTextsLeft(window);
    }

    std::optional<TEnglishProgram> m_english;
};

TEST_F(KeysCardEnglish, TheCardAndItsWindowSpeakEnglish) {
    const int64_t key = savedKey(QStringLiteral("HS 1"), 2, cab);
    TFrameKeys card;
    card.initFrame();
    card.refreshList();
    card.showItem(key);
    EXPECT_EQ(missing(&card), "");
    EXPECT_EQ(card.NewBtn->text(), QStringLiteral("New"));
    EXPECT_EQ(card.TransferBtn->text(), QStringLiteral("Issue"));
    EXPECT_EQ(card.KeyStampBtn->text(), QStringLiteral("Identifiers"));
    EXPECT_EQ(card.KeyReturnBtn->text(), QStringLiteral("Return"));
    EXPECT_EQ(card.AvailLabel->text(), QStringLiteral("available"));
    EXPECT_EQ(card.OwnersGrid->horizontalHeaderItem(0)->text(), QStringLiteral("Holder"));
    // The key list's own entries, without the dots the other cards' entries carry.
    EXPECT_EQ(card.Ed1->text(), QStringLiteral("Edit entry"));
    EXPECT_EQ(card.PrintList1->text(), QStringLiteral("Print list"));
    TStampedKeysFrame window;
    window.refill(key);
    EXPECT_EQ(missing(&window), "");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Key copies with identifier"));

    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    card.setTexts();
    EXPECT_EQ(card.TransferBtn->text(), QStringLiteral("Ausgeben"));
    EXPECT_EQ(card.KeyReturnBtn->text(), QString::fromUtf16(u"R\u00FCcknahme"));
    EXPECT_EQ(card.Ed1->text(), QString::fromUtf16(u"Eintrag \u00E4ndern"));
    EXPECT_EQ(card.PrintList1->text(), QStringLiteral("Liste drucken"));
}

} // namespace
} // namespace clavora::test
