// The link of a person to a further database, through the real main window: the dialog's
// enabling and focus, a path that is neither file nor folder, the jump with a path holding
// blanks, OK on an unchanged link, and removing the link.
#include "app/RunThroughFixture.h"
#include "cards/FramePersons2Unit.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "platform/ProcessLauncher.h"
#include "shell/ExtraDbLinkFormUnit.h"
#include "support/FolderDigest.h"
#include "support/doubles/RecordingProcessLauncher.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace clavora::test {
namespace {

using platform::RecordingProcessLauncher;
using platform::ScopedProcessLauncher;

class ExtraDbLinkRunThrough : public RunThroughFixture {
protected:
    void SetUp() override {
        RunThroughFixture::SetUp();
        PgmSet().ExePath = QStringLiteral("/opt/clavora/clavora");
        ASSERT_TRUE(further.isValid());
        QDir().mkpath(further.filePath(QStringLiteral("Filiale Ost")));
        furtherFile = further.filePath(QStringLiteral("Filiale Ost/Data Ost.ada"));
        QFile f(furtherFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x01\r\nLastID=0\r\n");
        f.close();
        furtherFile = QFileInfo(furtherFile).canonicalFilePath();
    }
    // Opens the dialog from the menu for the shown person; act runs while it waits.
    bool inDialog(const std::function<void(TWindowFrame*, TExtraDbLinkFrame*)>& act) {
        form()->updateMenuStates();
        QAction* action = form()->menuAction(QStringLiteral("LinkToExtraDB1"));
        EXPECT_TRUE(action && action->isVisible() && action->isEnabled());
        return answerWindow<TExtraDbLinkFrame>([&] { form()->runMenuCommand(QStringLiteral("LinkToExtraDB1")); },
                                               act);
    }
    QString link(int64_t person) {
        (void)db().reloadDB();
        return db().getItemFieldW(person, "otherDB");
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    QTemporaryDir further;
    QString furtherFile;
    RecordingProcessLauncher launcher;
    ScopedProcessLauncher scopedLauncher{launcher};
};

TEST_F(ExtraDbLinkRunThrough, APersonIsLinkedJumpedFromAndUnlinked) {
    const int64_t meier = item(rcPerson, {{"n", "Meier"}});
    startAsAdmin();
    clickShownTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(meier);

    // No link yet: the path is to be typed; the jump waits for three characters.
    bool typed = false;
    EXPECT_TRUE(inDialog([&](TWindowFrame* w, TExtraDbLinkFrame* f) {
        EXPECT_TRUE(f->DSLabel->text().endsWith(QStringLiteral(": Meier"))) << f->DSLabel->text().toStdString();
        EXPECT_EQ(w->title(), QStringLiteral("Zu einer weiteren Datenbank springen"));
        EXPECT_EQ(w->OkBtn->text(), QStringLiteral("Datenbank aufrufen"));
        EXPECT_TRUE(f->PathEd->hasFocus());
        EXPECT_FALSE(w->OkBtn->isEnabled());
        EXPECT_FALSE(f->RemoveBtn->isEnabled());
        QTest::keyClicks(f->PathEd, QStringLiteral(" /x"));
        EXPECT_FALSE(w->OkBtn->isEnabled()) << "two characters after trimming";
        QTest::keyClicks(f->PathEd, QStringLiteral("y"));
        EXPECT_TRUE(w->OkBtn->isEnabled());
        // Neither a file nor a folder: told, nothing started, the dialog stays.
        shown.requests.clear();
        QTest::mouseClick(w->OkBtn, Qt::LeftButton);
        EXPECT_EQ(lastMessage(), GetLngTextCr(7));
        EXPECT_TRUE(w->waiting());
        EXPECT_TRUE(launcher.requests.empty());
        // A path with blanks around and inside it.
        f->PathEd->setText(QStringLiteral("  ") + furtherFile + QStringLiteral(" "));
        typed = true;
        QTest::mouseClick(w->OkBtn, Qt::LeftButton);
    }));
    ASSERT_TRUE(typed);
    ASSERT_EQ(launcher.requests.size(), 1u);
    const QStringList args = launcher.requests[0].arguments;
    ASSERT_EQ(args.size(), 4) << args.join(u'|').toStdString();
    EXPECT_EQ(args[0], QStringLiteral("window=small"));
    EXPECT_EQ(args[1], QStringLiteral("datafile=") + furtherFile) << "one argument, blanks and all";
    EXPECT_TRUE(args[2].startsWith(QStringLiteral("autoLogin=")));
    EXPECT_EQ(args[3], QStringLiteral("multistart"));
    EXPECT_EQ(link(meier), furtherFile) << "stored trimmed";

    // With the link: the jump is the focused button; OK on the unchanged path writes nothing.
    const QStringList before = folderDigest(dir.path(), QRegularExpression(QStringLiteral("^Temp|InstanceTemp")));
    launcher.requests.clear();
    EXPECT_TRUE(inDialog([&](TWindowFrame* w, TExtraDbLinkFrame* f) {
        EXPECT_EQ(f->PathEd->text(), furtherFile);
        EXPECT_TRUE(w->OkBtn->hasFocus());
        EXPECT_TRUE(w->OkBtn->isEnabled());
        EXPECT_TRUE(f->RemoveBtn->isEnabled());
        QTest::mouseClick(w->OkBtn, Qt::LeftButton);
    }));
    EXPECT_EQ(launcher.requests.size(), 1u);
    const QStringList after = folderDigest(dir.path(), QRegularExpression(QStringLiteral("^Temp|InstanceTemp")));
    EXPECT_EQ(before, after) << folderDigestDifference(before, after).toStdString();

    // Removing closes the dialog without a jump.
    launcher.requests.clear();
    EXPECT_TRUE(inDialog([&](TWindowFrame*, TExtraDbLinkFrame* f) { QTest::mouseClick(f->RemoveBtn, Qt::LeftButton); }));
    EXPECT_TRUE(launcher.requests.empty());
    EXPECT_EQ(link(meier), QString());
}

} // namespace
} // namespace clavora::test
