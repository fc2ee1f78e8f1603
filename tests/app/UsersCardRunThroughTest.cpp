// The users card through the real main window: a new user's rights dialog in both languages,
// and the login key's removal in a session that only looks at a past state.
#include "app/RunThroughFixture.h"
#include "cards/AuthorisationsFormUnit.h"
#include "cards/FrameUsersUnit.h"
#include "cards/UsersCardServiceUnit.h"
#include "domain/UnitCV100Passwords.h"
#include "shell/LoginSessionUnit.h"
#include "support/LngTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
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
    // Clicks "Berechtigungen ..." and reads the choice shown in every box of the dialog; the
    // dialog is cancelled.
    QStringList rightsShown(TFrameUsers* users) {
        QStringList shownChoices;
        bool seen = false;
        QTimer::singleShot(0, form(), [&] {
            auto* dialog = qobject_cast<TAuthorisationsForm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            for (int row = 0; row < kAuthorisationRows; ++row)
                shownChoices << dialog->box(row)->currentText();
            QTest::mouseClick(dialog->EscBtn, Qt::LeftButton);
        });
        QTest::mouseClick(users->AuthorisationsBtn, Qt::LeftButton);
        EXPECT_TRUE(seen);
        return shownChoices;
    }
    std::optional<ScopedPgmParams> params{
        std::in_place, QStringList{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

// A user made on the card has no rights stored: every box of his rights dialog says "Nein" (in
// English "No"), as the rights that apply to him, never a blank box.
TEST_F(UsersCardRunThrough, ANewUsersRightsDialogShowsNoInEveryBoxInBothLanguages) {
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    TFrameUsers* users = usersCard();
    ASSERT_NE(users, nullptr);
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(users->editState(), csNew);
    QTest::keyClicks(users->UserNameEd, QStringLiteral("Neu"));
    users->UserPW1Ed->clear();
    users->UserPW2Ed->clear();
    QTest::keyClicks(users->UserPW1Ed, QStringLiteral("Neu1"));
    QTest::keyClicks(users->UserPW2Ed, QStringLiteral("Neu1"));
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(users->editState(), csBrowsing);
    ASSERT_EQ(users->UserNameEd->text(), QStringLiteral("Neu"));

    EXPECT_EQ(rightsShown(users), QStringList(kAuthorisationRows, QStringLiteral("Nein")));
    EXPECT_EQ(users->editState(), csBrowsing) << "the cancelled dialog ends the edit it started";

    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    EXPECT_EQ(rightsShown(users), QStringList(kAuthorisationRows, QStringLiteral("No")));
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
}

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

    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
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
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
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

// A new user typed with the keyboard alone: Tab goes from the remark on to the password fields,
// which take the password (not the remark); Ctrl+Tab types a TAB into the remark, and
// Shift+Tab goes back the same way.
TEST_F(UsersCardRunThrough, TabLeadsFromTheRemarkToThePasswords) {
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    TFrameUsers* users = usersCard();
    ASSERT_NE(users, nullptr);
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(users->editState(), csNew);
    const auto typed = [this](const QString& text) { QTest::keyClicks(form()->focusWidget(), text); };
    const auto tab = [this](Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(form()->focusWidget(), Qt::Key_Tab, m);
    };
    ASSERT_EQ(form()->focusWidget(), users->UserNameEd);
    typed(QStringLiteral("Bruno"));
    tab();
    typed(QStringLiteral("Bruno Brandt"));
    tab();
    ASSERT_EQ(form()->focusWidget(), users->UserRemMemo);
    typed(QStringLiteral("Hausmeister"));
    tab(Qt::ControlModifier);
    typed(QStringLiteral("Nord"));
    tab();
    ASSERT_EQ(form()->focusWidget(), users->UserPW1Ed);
    typed(QStringLiteral("Secret12"));
    tab();
    ASSERT_EQ(form()->focusWidget(), users->UserPW2Ed);
    typed(QStringLiteral("Secret12"));
    tab(Qt::ShiftModifier);
    EXPECT_EQ(form()->focusWidget(), users->UserPW1Ed);
    tab(Qt::ShiftModifier);
    EXPECT_EQ(form()->focusWidget(), users->UserRemMemo);
    EXPECT_EQ(users->UserRemMemo->toPlainText(), QStringLiteral("Hausmeister\tNord"));
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(users->editState(), csBrowsing);

    const int64_t bruno = users->currentItem();
    ASSERT_NE(bruno, 0);
    EXPECT_EQ(db().getItemField(bruno, "n"), "Bruno");
    EXPECT_FALSE(QString::fromUtf8(db().getItemField(bruno, "r")).contains(QStringLiteral("Secret")));
    EXPECT_EQ(hashPassword(QStringLiteral("Secret12"), db().getItemField(bruno, "pw")),
              db().getItemField(bruno, "pw2"));
}

} // namespace
} // namespace clavora::test
