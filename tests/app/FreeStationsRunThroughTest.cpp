// A line of the lock list that no run frees (no run tag, another computer): the refused edit says
// what frees it, and the administrator frees it through Edit > Special functions > Workstations,
// in German and English, with No the answer of Enter; a user without the right finds the command
// greyed with the reason.
#include "app/RunThroughFixture.h"
#include "database/MiniDBUnit.h"
#include "domain/FreeStationsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "handover/FrameKeysUnit.h"
#include "shell/ToolsFormUnit.h"
#include "shell/WidgetPresenter.h"
#include "support/FolderDigest.h"
#include "support/LngTestSupport.h"
#include "support/LoginTestSupport.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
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

// The question through the real box, answered with the keyboard: No has the focus and is the
// default, so Enter as it opens leaves the lock list as it was; Tab or Left reaches Yes, and
// Enter there frees the line.
TEST_F(FreeStationsRunThrough, EnterAnswersNoAndTheKeyboardReachesYes) {
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    WidgetPresenter widgets;
    platform::ScopedPresenter use(widgets);
    const auto md5 = [this] {
        return QCryptographicHash::hash(test::readAll(wpi()), QCryptographicHash::Md5).toHex();
    };
    const struct {
        const char* keys;
        std::vector<Qt::Key> before; // pressed before Enter
        bool frees;
    } cases[] = {
        {"Enter", {}, false},
        {"Tab, Enter", {Qt::Key_Tab}, true},
        {"Left, Enter", {Qt::Key_Left}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(test::writeAll(wpi(), "bernd@altpc=all\r\n"));
        const QByteArray before = md5();
        QString focusedAtOpen, pressed;
        bool closedByEnter = false;
        whenModal<TSpecialDeleteForm>([&](TSpecialDeleteForm* f) {
            whenModal<TMessageDialog>([&](TMessageDialog* d) {
                const auto focused = [d] { return qobject_cast<QPushButton*>(d->focusWidget()); };
                if (QPushButton* b = focused()) focusedAtOpen = b->text() + QLatin1String(b->isDefault() ? "*" : "");
                for (const Qt::Key key : c.before) QTest::keyClick(d->focusWidget(), key);
                if (QPushButton* b = focused()) pressed = b->text();
                // The box that tells the line was freed comes next.
                if (c.frees)
                    whenModal<TMessageDialog>([](TMessageDialog* told) { told->done(platform::mrOk); });
                QTest::keyClick(d->focusWidget(), Qt::Key_Return);
                closedByEnter = !d->isVisible();
                if (d->isVisible()) d->done(platform::mrNone);
            });
            f->button(QStringLiteral("FreeStationsBtn"))->click();
            f->reject();
        });
        form()->runMenuCommand(QStringLiteral("SpecialFunctions1"));
        // The captions Yes and No in the program's language.
        const QString yes = MsgDlgUnit::GetText(5), no = MsgDlgUnit::GetText(6);
        EXPECT_EQ(focusedAtOpen, no + u'*') << "No has the focus and is the default";
        EXPECT_EQ(pressed, c.frees ? yes : no);
        EXPECT_TRUE(closedByEnter);
        if (c.frees) {
            EXPECT_EQ(test::readAll(wpi()), QByteArray()) << "the line went";
        } else {
            EXPECT_EQ(md5(), before) << "Enter freed nothing";
        }
    }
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
