// The users card through the real main window: the login key's removal in a session that only
// looks at a past state.
#include "app/RunThroughFixture.h"
#include "cards/FrameUsersUnit.h"
#include "cards/UsersCardServiceUnit.h"
#include "shell/LoginSessionUnit.h"
#include "support/LngTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace clavora::test {
namespace {

class UsersCardRunThrough : public RunThroughFixture {
protected:
    TFrameUsers* usersCard() {
        if (!form()->isTabVisible(pgUsers)) form()->runMenuCommand(QStringLiteral("ViewUsers1"));
        clickShownTab(pgUsers);
        return card<TFrameUsers>(pgUsers);
    }
    std::optional<ScopedPgmParams> params{
        std::in_place, QStringList{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

// The view of a past state writes nothing: the users card offers no removal of a login key
// there, and a removal asked for anyway says why, not that a right or another workstation
// stands in the way. The same card in a session that writes offers it.
TEST_F(UsersCardRunThrough, APastStateOffersNoRemovalOfALoginKey) {
    const int64_t anna = makeUserWithAllRights();
    db().setActingUserID(anna);
    ASSERT_FALSE(makeAutoLoginKey(anna).isEmpty());
    db().setActingUserID(0);
    ASSERT_EQ(db().saveDB(), rOk);
    const QString snapshot = dir.filePath(QStringLiteral("snap.ada"));
    ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("Data.ada")), snapshot));

    startProgram();
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    TFrameUsers* users = usersCard();
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(users->currentItem(), anna);
    EXPECT_TRUE(users->LoginKeyRemoveBtn->isVisible()) << "a session that writes offers it";
    closeProgram();

    params.reset();
    params.emplace(QStringList{QStringLiteral("datapath=") + dir.path(),
                               QStringLiteral("datafile=") + snapshot, QStringLiteral("window=small")});
    shellGlobals().timeTravelMode = true;
    shellGlobals().timeTravelDate = QDateTime::currentDateTime();
    shellGlobals().readOnly = true;
    startProgram();
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    ASSERT_EQ(db().loadState(), lsTimeTravel);
    users = usersCard();
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(users->currentItem(), anna);
    ASSERT_TRUE(users->users().hasLoginKey(anna));
    EXPECT_FALSE(users->LoginKeyRemoveBtn->isVisible());
    const QByteArray before = [&] {
        QFile f(snapshot);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_FALSE(users->users().removeLoginKey(anna));
    EXPECT_EQ(lastMessage(), FrameUsersUnit::GetText(16));
    EXPECT_TRUE(users->users().hasLoginKey(anna));
    QFile after(snapshot);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

} // namespace
} // namespace clavora::test
