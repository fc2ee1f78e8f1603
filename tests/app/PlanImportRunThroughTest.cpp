// The planning-file imports from the real main window's menu, in German and in English: an XML
// plan and a KWD plan imported, the wait panel's save step, the closing notice, the KWD journal
// in its viewer (titled and headed as the menu command names it, headings in the interface's
// language, key numbers without the closing ";", columns that hold their texts after Ctrl+End)
// and in its file (the key numbers as stored), and the journal chosen again through the viewer
// command.
#include "app/RunThroughFixture.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "import/BookingUnit.h"
#include "import/ImportBookingUnit.h"
#include "import/ImportHooksInstallUnit.h"
#include "import/ImportProgressUnit.h"
#include "shell/WaitPanelUnit.h"
#include "platform/Presenter.h"
#include "support/LngFormTestSupport.h"
#include "support/LoginTestSupport.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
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
    // Closes the journal viewer whenever it shows, noting its heading, button and first cells,
    // its heading row, the positions of its keys, and whether every column still holds its
    // texts after a click into the grid and Ctrl+End.
    void closeViewerWhenShown() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* viewer = qobject_cast<TBookingForm*>(w);
                if (!viewer || !viewer->isVisible()) continue;
                viewerTexts << viewer->windowTitle() << viewer->Label1->text() << viewer->EscBtn->text()
                            << viewer->shownText(1, 3);
                headings.clear();
                keyPositions.clear();
                for (int c = 1; c < 7; ++c) headings << viewer->shownText(0, c);
                for (int line = 1; line < viewer->shownLineCount(); ++line)
                    if (viewer->shownText(line, 1) == wordKey().Text)
                        keyPositions << viewer->shownText(line, 2);
                QTableWidget* grid = viewer->Grid;
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualItemRect(grid->item(0, 2)).center());
                QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
                // The grid's own measure of each column, over every line.
                grid->horizontalHeader()->setResizeContentsPrecision(-1);
                for (int c = 0; c < grid->columnCount() - 1; ++c) {
                    const int widest = std::max(grid->horizontalHeader()->sectionSizeHint(c),
                                                static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c));
                    if (grid->columnWidth(c) < widest) cutColumns << c;
                }
                viewer->EscBtn->click();
            }
        });
        m_timer.start();
    }
    // Notes the wait panels' messages and whether their bar stood short of its end, whenever
    // messages run.
    void watchWaitPanels() {
        m_panelTimer.setInterval(0);
        QObject::connect(&m_panelTimer, &QTimer::timeout, [this] {
            for (TWaitPanel* panel : form()->findChildren<TWaitPanel*>()) {
                const QProgressBar* bar = panel->progressBar();
                const QString seen =
                    panel->messageLabel()->text() +
                    (bar && bar->value() < bar->maximum() ? QStringLiteral(" [short]") : QString());
                if (panelTexts.isEmpty() || panelTexts.last() != seen) panelTexts << seen;
            }
        });
        m_panelTimer.start();
    }
    // The lines of the journal file the import saved.
    QStringList savedJournal() const {
        const QDir folder(importJournalFolder(dir.path()));
        const QStringList files = folder.entryList({QStringLiteral("*.csv")});
        if (files.size() != 1) return {};
        QFile file(folder.filePath(files.first()));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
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
        ASSERT_NO_FATAL_FAILURE(startAndLogIn());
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
        watchWaitPanels();
        const qsizetype boxesBefore = shown.shown.size();
        form()->runMenuCommand(QStringLiteral("ImportKWD1"));
        m_panelTimer.stop();
        kwdBoxes = shown.shown.mid(boxesBefore);
        EXPECT_NE(cylinderNamed(QStringLiteral("T\u00FCr 1")), 0);
        journalFile = savedJournal();

        // The viewer command shows the saved journal again.
        setJournalFileChooser([&](const QString& folder) {
            const QStringList files = QDir(folder).entryList({QStringLiteral("*.csv")});
            return files.isEmpty() ? QString() : QDir(folder).filePath(files.first());
        });
        form()->runMenuCommand(QStringLiteral("ImportShowBooking1"));
        m_timer.stop();
    }

    // What both languages show alike: the key numbers, each key's without the closing ";" in
    // the window, no column cut after Ctrl+End, the file's key lines with the numbers as stored
    // and the type in the language of the interface.
    void expectJournalWithoutStraySeparators(const QString& key, const QString& cylinder) {
        EXPECT_EQ(keyPositions, (QStringList{QStringLiteral("101;102"), QStringLiteral("201")}));
        EXPECT_EQ(cutColumns, QList<int>()) << "after Ctrl+End every column holds its texts";
        ASSERT_EQ(journalFile.size(), 6);
        for (int line = 1; line < 4; ++line)
            EXPECT_TRUE(journalFile[line].startsWith(cylinder + u'\t')) << journalFile[line].toStdString();
        EXPECT_EQ(journalFile.mid(4),
                  (QStringList{key + QStringLiteral("\t101;102;\tSchl\u00FCssel A\t6\t+6\t6"),
                               key + QStringLiteral("\t201;\tGruppenschl\u00FCssel\t1\t+1\t1")}));
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    QTimer m_timer;
    QTimer m_panelTimer;
    QStringList viewerTexts;
    QStringList headings;
    QStringList keyPositions;
    QList<int> cutColumns;
    QStringList panelTexts;
    QStringList journalFile;
    QStringList closing;
    QStringList kwdBoxes; // the boxes the KWD import showed
    QStringList titles;
};

TEST_F(PlanImportRunThrough, BothPlansImportInGerman) {
    ASSERT_NO_FATAL_FAILURE(importBoth(QStringLiteral("de")));
    EXPECT_TRUE(closing.first().startsWith(QStringLiteral("Die Datei wurde verarbeitet.")));
    // The key line of an unknown closing, named once, in the KWD import's closing box.
    const QStringList kinds{QStringLiteral("Unbekannte Satzart \"X\" gefunden.\rBitte senden Sie Ihre KWD-Datei zur "
                                           "Pr\u00FCfung an TARVO.\rDer Import wird trotzdem fortgesetzt."),
                            QStringLiteral("Auftr\u00E4ge werden nicht importiert")};
    ASSERT_EQ(kwdBoxes.size(), 3) << kwdBoxes.join(u'|').toStdString();
    EXPECT_EQ(kwdBoxes.mid(0, 2), kinds);
    EXPECT_TRUE(kwdBoxes[2].startsWith(QStringLiteral("Die Datei wurde verarbeitet.")));
    EXPECT_TRUE(kwdBoxes[2].endsWith(QStringLiteral(
        "\r\rEine Zeile der KWD-Datei wurde \u00FCbersprungen:\rZeile 19, Feld 317 (Feld 17 nach der Satzart "
        "\"K\"): die Schlie\u00DFung \"X9\" von \"Fremd\" steht nicht in der Datei.")))
        << kwdBoxes[2].toStdString();
    const QStringList once{QStringLiteral("\u00C4nderungsprotokoll"), QStringLiteral("\u00C4nderungsprotokoll"),
                           QStringLiteral("Fenster schlie\u00DFen"), QStringLiteral("T\u00FCr 1")};
    EXPECT_EQ(viewerTexts, once + once) << "after the import and from the viewer command";
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Importieren"), QStringLiteral("KWD importieren")}));
    EXPECT_EQ(headings, (QStringList{"Typ", "Position", "Bezeichnung", "Neu", "Buchung", "Gesamt"}));
    EXPECT_TRUE(panelTexts.contains(QStringLiteral("Die Datenbank wird gespeichert. [short]")))
        << panelTexts.join(u'|').toStdString();
    EXPECT_TRUE(panelTexts.contains(QStringLiteral("Das \u00C4nderungsprotokoll wird erstellt. [short]")))
        << "the closing step, a stretch of its own: " << panelTexts.join(u'|').toStdString();
    ASSERT_NO_FATAL_FAILURE(
        expectJournalWithoutStraySeparators(QStringLiteral("Schl\u00FCssel"), QStringLiteral("Zylinder")));
    EXPECT_EQ(journalFile.first(), QStringLiteral("Typ\tPosition\tBezeichnung\tNeu\tBuchung\tGesamt"));
}

TEST_F(PlanImportRunThrough, BothPlansImportInEnglish) {
    TEnglishProgram program;
    ASSERT_TRUE(program.loaded());
    ASSERT_NO_FATAL_FAILURE(importBoth(QStringLiteral("en")));
    EXPECT_TRUE(closing.first().startsWith(QStringLiteral("The file was processed.")));
    ASSERT_EQ(kwdBoxes.size(), 3) << kwdBoxes.join(u'|').toStdString();
    EXPECT_TRUE(kwdBoxes[2].startsWith(QStringLiteral("The file was processed.")));
    EXPECT_TRUE(kwdBoxes[2].endsWith(QStringLiteral(
        "\r\rOne line of the KWD file was skipped:\rLine 19, field 317 (field 17 after the record kind \"K\"): "
        "the closing \"X9\" of \"Fremd\" is not in the file.")))
        << kwdBoxes[2].toStdString();
    ASSERT_EQ(viewerTexts.size(), 8);
    EXPECT_EQ(viewerTexts.mid(0, 3), (QStringList{QStringLiteral("Change log"), QStringLiteral("Change log"),
                                                  QStringLiteral("Close window")}))
        << "the window is titled and headed as the menu command that opens it names it (\"Show change logs\")";
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Import"), QStringLiteral("Import KWD")}));
    EXPECT_EQ(headings, (QStringList{"Type", "Position", "Name", "New", "Booking", "Total"}));
    EXPECT_TRUE(panelTexts.contains(QStringLiteral("The database is being saved. [short]")))
        << panelTexts.join(u'|').toStdString();
    EXPECT_TRUE(panelTexts.contains(QStringLiteral("The change log is being made. [short]")))
        << panelTexts.join(u'|').toStdString();
    ASSERT_NO_FATAL_FAILURE(expectJournalWithoutStraySeparators(QStringLiteral("Key"), QStringLiteral("Cylinder")));
    EXPECT_EQ(journalFile.first(), QStringLiteral("Type\tPosition\tName\tNew\tBooking\tTotal"))
        << "the file's headings in the language of the interface";
}

} // namespace
} // namespace clavora::test
