// The return-deadline page, the stock overview and the stock-taking dialog with the program's
// language file: every caption, hint, column title and text of their tables in English, and
// German again after the switch back.
#include "handover/DeadlinesServiceUnit.h"
#include "handover/FrameLimitsUnit.h"
#include "handover/IventurFormUnit.h"
#include "handover/KeyBoxUnit.h"
#include "handover/StockOverviewUnit.h"
#include "handover/StockTakingUnit.h"

#include "domain/DomainFixture.h"
#include "foundation/LngUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <optional>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Runs three windows in English against a database that holds a single key, then takes the
// deadline page back to German. The language is switched on in SetUp, before the test builds a
// window, so texts set during construction come out in English too. Each window is searched for
// leftover German first and then spot-checked for exact wording.
class DeadlinesStockEnglish : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        m_english.emplace();
        // A failure here ends SetUp before the key is made; googletest then skips the test body
        // but still runs TearDown.
        ASSERT_TRUE(m_english->loaded());
        key = item(rcKey, {{"n", "HS 1"}, {"cnt", "2"}, {"total", "3"}});
    }
    void TearDown() override {
        // Reverse order of SetUp: the language object goes while the base fixture still stands.
        m_english.reset();
        DomainFixture::TearDown();
    }
    std::string missing(QObject* window) {
        return germanTextsLeft(window);
    }

    // Optional, so that its life can begin after the base SetUp and end before the base TearDown.
    std::optional<TEnglishProgram> m_english;
    int64_t key = 0;
};

TEST_F(DeadlinesStockEnglish, ThePageTheOverviewAndTheDialogSpeakEnglish) {
    TFrameLimits page;
    page.initFrame();
    // The only key has no holder, so no deadline can be found and the empty-result notice checked
    // below applies.
    EXPECT_EQ(page.searchDeadlines(), 0);
    EXPECT_EQ(missing(&page), "");
    EXPECT_EQ(page.SeekLabel->text(), QStringLiteral("show expired return deadlines"));
    EXPECT_EQ(page.LimitsDaysCombo->itemText(1), QStringLiteral("for the next 7 days"));
    EXPECT_EQ(page.LimitsNoResultsPanel->text(), QStringLiteral("no overdue deadline found up to today"));

    TKeyBoxForm box;
    box.refillChoices();
    box.show();
    box.buildStockTable();
    EXPECT_EQ(missing(&box), "");
    EXPECT_EQ(box.windowTitle().trimmed(), QStringLiteral("Key and cylinder stock"));
    // One entry reads as one.
    EXPECT_TRUE(box.SumLabel->text().startsWith(QStringLiteral("1 entry found."))) << box.SumLabel->text().toStdString();

    TIventurForm dialog(key);
    EXPECT_EQ(missing(&dialog), "");
    EXPECT_EQ(dialog.SaveBtn->text(), QStringLiteral("Apply"));

    // Every text of the three units' tables has its English words.
    (void)deadlineHorizonTexts();
    (void)stockCategories(true);
    (void)IventurFormUnit::GetText(1);
    for (int i = 1; i <= 21; ++i) (void)KeyBoxUnit::GetText(i);
    QSet<QString> found;
    EXPECT_EQ(untranslatedTableEntries(
                  GlobalLngEnv(),
                  {QStringLiteral("FrameLimits"), QStringLiteral("KeyBox"), QStringLiteral("IventurForm")},
                  kLangEnglish, &found)
                  .join(u'\n')
                  .toStdString(),
              "");
    // An empty list of untranslated entries would also result if no table had been found, so all
    // three names must turn up.
    EXPECT_EQ(found.size(), 3);

    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    // The open page takes the new language through this call, without a new search.
    page.setTexts();
    EXPECT_EQ(page.SeekLabel->text(), QString::fromUtf16(u"zeige abgelaufene R\u00FCckgabefristen"));
    EXPECT_EQ(page.LimitsDaysCombo->itemText(0), QStringLiteral("bis heute"));
    EXPECT_EQ(page.LimitsNoResultsPanel->text(), FrameLimitsUnit::GetText(1)) << "the empty result's notice too";
    // The comparison with GetText(1) would also hold if both sides had stayed English; this rules
    // that out.
    EXPECT_NE(page.LimitsNoResultsPanel->text(), QStringLiteral("no overdue deadline found up to today"));
}

} // namespace
} // namespace clavora::test
