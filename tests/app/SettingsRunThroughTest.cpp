// The settings page opened from the real main window: a changed setting reaches the file when
// the page closes, and the print templates open the page on its template page.
#include "admin/AdminHooksInstallUnit.h"
#include "admin/SettingsFrameUnit.h"
#include "app/RunThroughFixture.h"
#include "database/HolderUnit.h"
#include "admin/SettingsUnit.h"
#include "foundation/IniPathsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "support/doubles/RecordingProcessLauncher.h"
#include "shell/WindowFrameUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace clavora::test {
namespace {

class SettingsRunThrough : public RunThroughFixture {
protected:
    void SetUp() override {
        RunThroughFixture::SetUp();
        installAdminHooks();
    }
    void TearDown() override {
        installAdminHooks(nullptr);
        RunThroughFixture::TearDown();
    }
    bool answer(const QString& command, const std::function<void(TWindowFrame*, TSettingsFrame*)>& act) {
        return answerWindow<TSettingsFrame>([&] { form()->runMenuCommand(command); }, act);
    }
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(SettingsRunThrough, SettingsPageStoresOnCloseAndTemplatesOpenTheirPage) {
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());

    ASSERT_TRUE(answer(QStringLiteral("Settings1"), [](TWindowFrame* w, TSettingsFrame* f) {
        EXPECT_EQ(f->currentPage(), 0);
        f->PwLenEd->setText(QStringLiteral("9"));
        f->MinStoreKeysCheck->setChecked(true);
        f->ListBox->setCurrentRow(2);
        EXPECT_EQ(f->PageControl->currentWidget()->objectName(), QStringLiteral("ExtrasSheet3"));
        f->AutoLoginMakeBtn->click();
        EXPECT_TRUE(f->autoLoginEd->text().startsWith(QStringLiteral("autoLogin="))) << "shown once";
        w->CancelBtn->click();
    }));
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    const int64_t settings = fresh.getSettingsItemID(false);
    ASSERT_GT(settings, 0);
    EXPECT_EQ(fresh.getItemField(settings, "PwLen"), "9");
    EXPECT_EQ(fresh.getItemField(settings, "MinStkKeys"), "1");

    ASSERT_TRUE(answer(QStringLiteral("SettingsPrintTemplates1"), [](TWindowFrame* w, TSettingsFrame* f) {
        EXPECT_EQ(f->PageControl->currentWidget()->objectName(), QStringLiteral("TemplatesSheet4"));
        f->ListBox->setCurrentRow(2);
        EXPECT_FALSE(f->autoLoginEd->text().startsWith(QStringLiteral("autoLogin="))) << "not shown again";
        EXPECT_TRUE(f->AutoLoginRevokeBtn->isEnabled());
        w->CancelBtn->click();
    }));
}

// A new persons term shows at once: on the persons tab and as the name of a person holding a
// key; the default comes back when the term is emptied.
TEST_F(SettingsRunThrough, TheNewPersonsTermShowsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    const QString before = form()->pageControl()->tabText(pgPersons);
    ASSERT_TRUE(takePersonsTerms(QStringLiteral("Mitarbeiter"), QStringLiteral("Bereich")));
    EXPECT_EQ(form()->pageControl()->tabText(pgPersons).trimmed(), QStringLiteral("Mitarbeiter"));
    EXPECT_EQ(gOwnerTypeNames[owAPerson], QStringLiteral("Mitarbeiter"));
    ASSERT_TRUE(takePersonsTerms(QString(), QString()));
    EXPECT_EQ(form()->pageControl()->tabText(pgPersons), before);
}

TEST_F(SettingsRunThrough, DatabaseChoiceRefusesABackupFolderAndStartsAnewOnAnEmptyOne) {
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    QTemporaryDir other;
    ASSERT_TRUE(QDir().mkpath(other.path() + QStringLiteral("/exe")));
    ASSERT_TRUE(QDir().mkpath(other.path() + QStringLiteral("/Backup/Data")));
    ASSERT_TRUE(QDir().mkpath(other.path() + QStringLiteral("/Neu")));
    ScopedIniRoots roots(TIniRoots{other.path() + QStringLiteral("/exe/"), QString(), QString()});
    ResetIniStores();
    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scoped(launcher);

    // Picks the folder in the folder dialog once it is open.
    auto choose = [&](const QString& folder) {
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(openCommonDialog());
            if (!dialog || !dialog->isVisible()) return;
            poll.stop();
            // The folder opened and nothing selected in it: the folder is the choice (a
            // selection would wait for the dialog's file list, which loads in the background).
            dialog->setDirectory(folder);
            static_cast<QDialog*>(dialog)->accept();
        });
        poll.start();
        form()->runMenuCommand(QStringLiteral("SelDBFile1"));
        poll.stop();
    };
    choose(other.path() + QStringLiteral("/Backup/Data"));
    EXPECT_TRUE(launcher.requests.empty());
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Backup"))) << lastMessage().toStdString();

    choose(other.path() + QStringLiteral("/Neu"));
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_TRUE(launcher.requests[0].arguments.contains(QStringLiteral("DataPath=") + other.path() +
                                                        QStringLiteral("/Neu")))
        << launcher.requests[0].arguments.join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace clavora::test
