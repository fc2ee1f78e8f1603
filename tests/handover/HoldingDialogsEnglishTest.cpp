// The holding details, barcode and double-lock dialogs with the program's language file: every
// caption, hint and status text in English.
#include "BookingFixture.h"
#include "foundation/LngUnit.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/DoubleLockFormUnit.h"
#include "handover/FristEdUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <optional>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Opens the three dialogs with the English texts loaded and looks for German left in them. The
// texts are loaded after the base fixture is set up and dropped before it is torn down. Within the
// test, missing() searches a whole window, and single captions are then compared word for word.
class HoldingDialogsEnglish : public BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        m_english.emplace();
        ASSERT_TRUE(m_english->loaded());
    }
    void TearDown() override {
        m_english.reset();
        BookingFixture::TearDown();
    }
    // Returns the German texts still found below the window, empty if there are none. Comparing
    // with "" makes a failure print them.
    std::string missing(QObject* window) {
        return germanTextsLeft(window);
    }

    // Optional, so that the language lives from SetUp to TearDown and not as long as the fixture
    // object.
    std::optional<TEnglishProgram> m_english;
};

TEST_F(HoldingDialogsEnglish, TheThreeDialogsSpeakEnglish) {
    ASSERT_TRUE(order(tmIssue, 1, person).execute());
    // The clone outlives the temporary list. item(0) exists because the issue above was asserted.
    const auto holding = createOwnersInfoList(db(), key, person, false)->item(0)->clone();
    const bool saved = showFristEdForm(holding.get(), nullptr, [&](TFristEdForm& form) {
        form.show();
        EXPECT_EQ(missing(&form), "");
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Holding details"));
        EXPECT_EQ(form.FristLabel->text(), QStringLiteral("Deadline:"));
        EXPECT_EQ(form.FristEd->toolTip(), QStringLiteral("Return deadline / reminder date"));
        // Ends the dialog without saving, hence the false below.
        return 2;
    });
    EXPECT_FALSE(saved);
    (void)showBarcodeForm(0, nullptr, [&](TBarcodeForm& form) {
        form.BarcodeEd->setText(QStringLiteral("123"));
        EXPECT_EQ(missing(&form), "");
        EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Enter a barcode."));
        EXPECT_EQ(form.GotoBtn->text(), QStringLiteral("Go to ..."));
        return 2;
    });
    showDoubleLockForm(key, nullptr, [&](TDoubleLockForm& form) {
        EXPECT_EQ(missing(&form), "");
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Double lock"));
        EXPECT_EQ(form.AddKeyBtn->text(), QStringLiteral("Add from basket"));
        // Only the beginning is compared, so the rest of the sentence may change freely.
        EXPECT_TRUE(form.StaticText->text().startsWith(QStringLiteral("One person"))) << form.StaticText->text().toStdString();
        return 2;
    });
}

} // namespace
} // namespace clavora::test
