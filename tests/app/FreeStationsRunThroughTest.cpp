// A line of the lock list that no run frees (no run tag, another computer): the refused edit says
// what frees it, and the administrator frees it through Edit > Special functions > Workstations,
// in German and English; a user without the right finds the command greyed with the reason.
#include "app/RunThroughFixture.h"
#include "database/MiniDBUnit.h"
#include "domain/FreeStationsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "handover/FrameKeysUnit.h"
#include "shell/ToolsFormUnit.h"
#include "support/FolderDigest.h"
#include "support/LngTestSupport.h"
#include "support/LoginTestSupport.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace clavora::test {
namespace {

class FreeStationsRunThrough : public AdminRunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
    }
    QString wpi() const { return dir.filePath(QStringLiteral("Data.wpi")); }
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(FreeStationsRunThrough, TheAdministratorFreesALineNoRunFrees) {
    const int64_t key = item(rcKey, {{"n", "Tor"}});
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    clickTab(pgKeys);
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    keys->refreshList();
    ASSERT_TRUE(keys->gotoItem(key));
    const struct {
        uint8_t language;
        const char* page;
        const char* leftOver; // a word of the refusal that says the line may be left over
        const char* risk;     // a word of the question's risk
    } cases[] = {
        {kLangGerman, "Arbeitspl\u00E4tze", "\u00FCbrig", "\u00FCberschreibt"},
        {kLangEnglish, "Workstations", "left over", "overwrites"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        GlobalLngEnv()->setLanguage(c.language, c.language == kLangGerman ? kLangEnglish : kLangGerman);
        ASSERT_TRUE(test::writeAll(wpi(), "bernd@altpc=all\r\n"));

        // The edit is refused, saying what frees the line instead of "try again later".
        QTest::mouseClick(keys->EdBtn, Qt::LeftButton);
        EXPECT_FALSE(keys->isEditing());
        EXPECT_TRUE(lastMessage().contains(QString::fromUtf8(c.leftOver))) << lastMessage().toStdString();
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("bernd@altpc")));

        bool seen = false;
        whenModal<TSpecialDeleteForm>([&](TSpecialDeleteForm* f) {
            seen = true;
            EXPECT_EQ(f->pages()->tabText(TSpecialDeleteForm::pgWorkstations), QString::fromUtf8(c.page));
            QPushButton* button = f->button(QStringLiteral("FreeStationsBtn"));
            EXPECT_TRUE(button->isEnabled());
            EXPECT_FALSE(f->findChild<QLabel*>(QStringLiteral("FreeStationsReason"))->isVisibleTo(f));
            shown.queueAnswer(platform::mrYes);
            button->click();
            f->reject();
        });
        const size_t before = shown.requests.size();
        form()->runMenuCommand(QStringLiteral("SpecialFunctions1"));
        EXPECT_TRUE(seen);
        ASSERT_GE(shown.requests.size(), before + 2);
        const QString question = shown.requests[before].message;
        EXPECT_TRUE(question.contains(QStringLiteral("bernd@altpc")) &&
                    question.contains(QString::fromUtf8(c.risk)))
            << question.toStdString();
        EXPECT_EQ(test::readAll(wpi()), QByteArray()) << "the line went";

        QTest::mouseClick(keys->EdBtn, Qt::LeftButton);
        EXPECT_TRUE(keys->isEditing()) << "the record is free";
        keys->cancelEdit();
    }
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
}

TEST_F(FreeStationsRunThrough, WithoutTheRightTheCommandIsGreyedWithTheReason) {
    // An administrator besides the clerk: the clerk is not the one who keeps the users.
    (void)makeUserWithAllRights();
    const int64_t clerk = makeUser("Clerk", {{UserCanEditKeys, UaYesAll}, {UserCanEditSystems, UaYesAll}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_TRUE(test::writeAll(wpi(), "bernd@altpc=all\r\n"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(logInAs(clerk));
    ASSERT_TRUE(isLoggedIn());
    const QStringList before =
        test::folderDigest(dir.path(), QRegularExpression(QStringLiteral("\\.wp[fq]$|^Log/")));
    bool seen = false;
    whenModal<TSpecialDeleteForm>([&](TSpecialDeleteForm* f) {
        seen = true;
        EXPECT_FALSE(f->button(QStringLiteral("FreeStationsBtn"))->isEnabled());
        // The reason stands beside the button on its page (which need not be the page shown).
        const QLabel* reason = f->findChild<QLabel*>(QStringLiteral("FreeStationsReason"));
        EXPECT_FALSE(reason->isHidden());
        EXPECT_FALSE(reason->text().isEmpty());
        f->reject();
    });
    form()->runMenuCommand(QStringLiteral("SpecialFunctions1"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(freeStationEntries(db()), -1) << "refused where the freeing would start";
    EXPECT_EQ(test::readAll(wpi()), QByteArray("bernd@altpc=all\r\n"));
    EXPECT_EQ(test::folderDigest(dir.path(), QRegularExpression(QStringLiteral("\\.wp[fq]$|^Log/"))), before);
}

} // namespace
} // namespace clavora::test
