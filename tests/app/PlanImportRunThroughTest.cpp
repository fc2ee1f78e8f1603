// The planning-file imports from the real main window's menu, in German and in English: an XML
// plan and a KWD plan imported, the closing notice, the KWD journal in its viewer, and the
// journal chosen again through the viewer command.
#include "app/RunThroughFixture.h"
#include "domain/UserAuthUnit.h"
#include "import/BookingUnit.h"
#include "import/ImportBookingUnit.h"
#include "import/ImportHooksInstallUnit.h"
#include "import/ImportProgressUnit.h"
#include "platform/Presenter.h"
#include "support/LngFormTestSupport.h"
#include "support/LoginTestSupport.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace clavora::test {
namespace {

class PlanImportRunThrough : public RunThroughFixture {
protected:
    void SetUp() override {
        RunThroughFixture::SetUp();
        installImportHooks();
    }
    void TearDown() override {
        setImportFileChooser(nullptr);
        setJournalFileChooser(nullptr);
        installImportHooks(nullptr);
        RunThroughFixture::TearDown();
    }
    // Closes the journal viewer whenever it shows, noting its heading, button and first cells.
    void closeViewerWhenShown() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* viewer = qobject_cast<TBookingForm*>(w);
                if (!viewer || !viewer->isVisible()) continue;
                viewerTexts << viewer->windowTitle() << viewer->Label1->text() << viewer->EscBtn->text()
                            << (viewer->Grid->item(1, 3) ? viewer->Grid->item(1, 3)->text() : QString());
                viewer->EscBtn->click();
            }
        });
        m_timer.start();
    }
    int64_t cylinderNamed(const QString& name) {
        (void)db().reloadDB();
        TItemList all;
        db().fillActiveItemsOfClass(rcCylinder, all);
        for (const int64_t id : all)
            if (db().getItemFieldW(id, "n") == name) return id;
        return 0;
    }
    void importBoth(const QString& language) {
        (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
        ASSERT_EQ(db().saveDB(), rOk);
        startProgram();
        logIn(QStringLiteral("secret"));
        ASSERT_TRUE(isLoggedIn());
        QString next = fixturePath(QStringLiteral("import/plan-portier-lower.xml"));
        setImportFileChooser([&](const QString& title, const QString&) {
            titles << title;
            return next;
        });
        form()->runMenuCommand(QStringLiteral("ImportXML1"));
        const int64_t k5 = cylinderNamed(QStringLiteral("K5"));
        ASSERT_NE(k5, 0) << language.toStdString();
        EXPECT_EQ(db().getItemField(k5, "ccnt"), "4");
        closing << lastMessage();

        next = fixturePath(QStringLiteral("import/plan-comma.kwd"));
        closeViewerWhenShown();
        form()->runMenuCommand(QStringLiteral("ImportKWD1"));
        EXPECT_NE(cylinderNamed(QStringLiteral("T\u00FCr 1")), 0);

        // The viewer command shows the saved journal again.
        setJournalFileChooser([&](const QString& folder) {
            const QStringList files = QDir(folder).entryList({QStringLiteral("*.csv")});
            return files.isEmpty() ? QString() : QDir(folder).filePath(files.first());
        });
        form()->runMenuCommand(QStringLiteral("ImportShowBooking1"));
        m_timer.stop();
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    QTimer m_timer;
    QStringList viewerTexts;
    QStringList closing;
    QStringList titles;
};

TEST_F(PlanImportRunThrough, BothPlansImportInGerman) {
    ASSERT_NO_FATAL_FAILURE(importBoth(QStringLiteral("de")));
    EXPECT_TRUE(closing.first().startsWith(QStringLiteral("Die Datei wurde verarbeitet.")));
    const QStringList once{QStringLiteral("Buchungen"), QStringLiteral("\u00C4nderungsprotokoll"),
                           QStringLiteral("Fenster schlie\u00DFen"), QStringLiteral("T\u00FCr 1")};
    EXPECT_EQ(viewerTexts, once + once) << "after the import and from the viewer command";
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Importieren"), QStringLiteral("KWD importieren")}));
}

TEST_F(PlanImportRunThrough, BothPlansImportInEnglish) {
    TEnglishProgram program;
    ASSERT_TRUE(program.loaded());
    ASSERT_NO_FATAL_FAILURE(importBoth(QStringLiteral("en")));
    EXPECT_TRUE(closing.first().startsWith(QStringLiteral("The file was processed.")));
    ASSERT_EQ(viewerTexts.size(), 8);
    EXPECT_EQ(viewerTexts.mid(0, 3),
              (QStringList{QStringLiteral("Bookings"), QStringLiteral("Change log"), QStringLiteral("Close window")}));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Import"), QStringLiteral("Import KWD")}));
}

} // namespace
} // namespace clavora::test
