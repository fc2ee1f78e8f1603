// Closing the main window and logging out with a card in edit mode or a dialog open: nothing
// typed is thrown away without a question, and a forced logout (the machine going to sleep)
// closes every dialog.
#include "cards/CardPagesUnit.h"
#include "cards/FrameBuildings2Unit.h"
#include "cards/FrameLoginUnit.h"
#include "domain/DomainFixture.h"

#include "database/HistoryUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/AppTermination.h"
#include "shell/ContentFormUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/LoginTestSupport.h"

#include <optional>

namespace clavora::test {
namespace {

class MainWindowClose : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        settings.emplace(dir.path());
        setHistoryDataFolder(PgmSet().DataPath);
        setHistoryDatabase(&db());
        (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
        ASSERT_EQ(db().saveDB(), rOk);
        registerCardPages();
        form.emplace(nullptr, &shown);
        form->afterFormCreate1();
        ASSERT_TRUE(form->goToLogin(true));
        auto* page = dynamic_cast<TFrameLogin*>(form->pageFrame(pgLogin));
        ASSERT_NE(page, nullptr);
        QTest::keyClicks(page->loginPWEd(), QStringLiteral("secret"));
        QTest::mouseClick(page->loginOkBtn(), Qt::LeftButton);
        ASSERT_TRUE(isLoggedIn());
    }
    void TearDown() override {
        form.reset();
        platform::setApplicationTerminating(false);
        setHistoryDatabase(nullptr);
        DomainFixture::TearDown();
        settings.reset();
    }
    TContentForm& content() { return *qobject_cast<TContentForm*>(form->mainWidget()); }
    // A dialog of the content window, open without waiting.
    TWindowFrame* openDialog() {
        TWindowFrame* w = content().newWindowFrame(false);
        w->resize(300, 200);
        w->show();
        content().bringWindowFrameToTop(w);
        return w;
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    std::optional<ScopedProgramSettings> settings;
    std::optional<TClavoForm> form;
};

TEST_F(MainWindowClose, ACardInEditModeKeepsTheWindowOpen) {
    form->goToPage(pgBuildings, true);
    auto* buildings = dynamic_cast<TFrameBuildings2*>(form->pageFrame(pgBuildings));
    ASSERT_NE(buildings, nullptr);
    ASSERT_TRUE(buildings->letterCommand(u'N'));
    ASSERT_TRUE(buildings->isEditing());
    QTest::keyClicks(buildings->BuildingNameEd, QStringLiteral("Haus West"));
    form->goToPage(pgKeys, true);
    const size_t before = shown.requests.size();

    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(platform::applicationTerminating());
    EXPECT_EQ(shown.requests.size(), before + 1) << "the user is told to finish the input";
    EXPECT_EQ(form->currentPage(), pgBuildings) << "the card in edit mode is shown";
    EXPECT_TRUE(buildings->isEditing());
    EXPECT_EQ(buildings->BuildingNameEd->text(), QStringLiteral("Haus West"));
    EXPECT_TRUE(isLoggedIn());

    // Saved, the window closes.
    ASSERT_TRUE(buildings->letterCommand(u'S'));
    ASSERT_FALSE(buildings->isEditing());
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(platform::applicationTerminating());
}

TEST_F(MainWindowClose, AForcedLogoutClosesEveryDialogANormalOneIsStoppedByARefusingOne) {
    TWindowFrame* asking = openDialog();
    int asked = 0;
    asking->OnCloseQuery = [&](TWindowFrame*, int, bool& canClose) {
        ++asked;
        canClose = false;
    };
    TWindowFrame* plain = openDialog();

    // A normal logout asks the dialogs: the refusing one keeps the user logged in.
    EXPECT_FALSE(form->logoutUser(false));
    EXPECT_TRUE(isLoggedIn());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(asking->isVisible());
    EXPECT_FALSE(plain->isVisible()) << "the one that may close is closed";

    // The machine goes to sleep: every dialog closes without a question.
    EXPECT_TRUE(form->logoutUser(true));
    EXPECT_FALSE(isLoggedIn());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(asking->isVisible());
    EXPECT_EQ(asking->result(), kResultClosed);
    EXPECT_EQ(form->currentPage(), pgLogin);
}

} // namespace
} // namespace clavora::test
