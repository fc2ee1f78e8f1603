// The settings page opened from the real main window: a changed setting reaches the file when
// the page closes, and the print templates open the page on its template page.
#include "admin/AdminHooksInstallUnit.h"
#include "admin/SettingsFrameUnit.h"
#include "app/RunThroughFixture.h"
#include "app/WindowLooks.h"
#include "database/HolderUnit.h"
#include "admin/SettingsUnit.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/IniPathsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "support/LayoutFaults.h"
#include "support/LngFormTestSupport.h"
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
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

namespace clavora::test {
namespace {

class SettingsRunThrough : public AdminRunThroughFixture {
protected:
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

// The settings opened by the menu of a main window on a small screen two zoom steps larger or
// on a scaled one, in German and English: every page stands whole inside the main window, its
// rows wrapping or its fields narrower; neither the window nor a page scrolls sideways.
TEST_F(SettingsRunThrough, EveryPageStandsWholeOnSmallAndScaledScreens) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    auto* content = form()->findChild<TContentForm*>();
    ASSERT_NE(content, nullptr);
    QStringList found;
    for (const TLook& look : kLooks) {
        SCOPED_TRACE(look.name);
        ASSERT_TRUE(applyWindowLook(*form(), look));
        ASSERT_TRUE(answer(QStringLiteral("Settings1"), [&](TWindowFrame* w, TSettingsFrame* f) {
            {
                // It opens at the top of its first page, its scroll bar there too.
                settleLook();
                const auto* scroll = f->findChild<QScrollArea*>(QStringLiteral("PageScroll"));
                const int bar = scroll->verticalScrollBar()->value();
                const int shownFrom = -f->PageControl->y();
                if (bar != 0 || shownFrom != 0)
                    found << QStringLiteral("%1: opens with its scroll bar at %2 px, the page shown from %3 px")
                                 .arg(QString::fromLatin1(look.name))
                                 .arg(bar)
                                 .arg(shownFrom);
            }
            for (int page = 0; page < f->ListBox->count(); ++page) {
                f->ListBox->setCurrentRow(page);
                settleLook();
                QStringList faults = layoutFaults(w) + sidewaysScrolling(w);
                if (!content->rect().contains(w->geometry())) faults << QStringLiteral("beyond the main window");
                // No room to scroll to below what the page shown asks for (a longer page's height).
                const auto* scroll = f->findChild<QScrollArea*>(QStringLiteral("PageScroll"));
                const QWidget* shown = f->PageControl->currentWidget();
                const int asks = std::max({shown->sizeHint().height(), shown->minimumSizeHint().height(),
                                           shown->hasHeightForWidth()
                                               ? shown->heightForWidth(scroll->viewport()->width())
                                               : 0});
                const int range = scroll->verticalScrollBar()->maximum();
                if (range > std::max(0, asks - scroll->viewport()->height()) + 4)
                    faults << QStringLiteral("scrolls %1 px below a page asking %2 px in %3 px")
                                  .arg(range)
                                  .arg(asks)
                                  .arg(scroll->viewport()->height());
                if (!faults.isEmpty())
                    found << QStringLiteral("%1, %2:\n    %3")
                                 .arg(QString::fromLatin1(look.name), f->ListBox->item(page)->text(),
                                      faults.join(QStringLiteral("\n    ")));
            }
            w->CancelBtn->click();
        }));
    }
    form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// A new persons term shows at once: on the persons tab and as the name of a person holding a
// key; the default comes back when the term is emptied.
TEST_F(SettingsRunThrough, TheNewPersonsTermShowsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    const QString before = form()->pageControl()->tabText(pgPersons);
    ASSERT_EQ(takePersonsTerms(QStringLiteral("Mitarbeiter"), QStringLiteral("Bereich")), TTermsTake::Taken);
    EXPECT_EQ(form()->pageControl()->tabText(pgPersons).trimmed(), QStringLiteral("Mitarbeiter"));
    EXPECT_EQ(gOwnerTypeNames[owAPerson], QStringLiteral("Mitarbeiter"));
    ASSERT_EQ(takePersonsTerms(QString(), QString()), TTermsTake::Taken);
    EXPECT_EQ(form()->pageControl()->tabText(pgPersons), before);
}

// The persons tab renamed by the user shows its word, also where the data folder has a persons
// term.
TEST_F(SettingsRunThrough, ARenamedPersonsTabKeepsItsWordBesideAPersonsTerm) {
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    // A German interface (the stored words are per language).
    AddLngText(GlobalLngEnv(),
               QStringLiteral("// old version;ID=117;\r\nDE=Alte Version\r\nEN=Old version\r\n"));
    ASSERT_TRUE(form()->retextAll(kLangGerman));
    ASSERT_TRUE(writeClassWords(rcPerson, interfaceLanguageCode(), QStringLiteral("Kraft"),
                                QStringLiteral("Kraefte")))
        << interfaceLanguageCode().toStdString();
    ASSERT_TRUE(form()->retextAll(kLangGerman));
    EXPECT_EQ(form()->pageControl()->tabText(pgPersons).trimmed(), QStringLiteral("Kraefte"));
    ASSERT_EQ(takePersonsTerms(QStringLiteral("Mitarbeiter"), QStringLiteral("Bereich")), TTermsTake::Taken);
    EXPECT_EQ(form()->pageControl()->tabText(pgPersons).trimmed(), QStringLiteral("Kraefte"));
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
            // The folder itself, with nothing selected in it: a selection by path would wait for
            // the file model's thread to list the parent folder.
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
    ASSERT_EQ(launcher.requests.size(), 1u) << lastMessage().toStdString();
    EXPECT_TRUE(launcher.requests[0].arguments.contains(QStringLiteral("DataPath=") + other.path() +
                                                        QStringLiteral("/Neu")))
        << launcher.requests[0].arguments.join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace clavora::test
