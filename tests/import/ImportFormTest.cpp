#include "import/ImportFormUnit.h"

#include "ImportFixture.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "import/ConcatCellsUnit.h"
#include "import/ImportProgressUnit.h"
#include "shell/ZoomUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QWindow>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace clavora::test {
namespace {

class ImportFormTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        PgmSet().DataPath = dir.path() + u'/';
    }
    void TearDown() override {
        ResetGlobalLngEnv();
        ReadUserLanguage();
        ImportFixture::TearDown();
    }
    ScopedPgmSet pgmSet;
};

TEST_F(ImportFormTest, ColumnListGridAndRunButtons) {
    TImportForm form;
    form.prepareImportForm();
    form.applyPreset(rcPerson);
    EXPECT_EQ(form.contentCombo()->currentData().toInt(), rcPerson);
    ASSERT_EQ(form.goodBox()->count(), 5);
    EXPECT_FALSE(form.checkBtn()->isEnabled()) << "no table yet";
    // The date formats in the reader's letters, kept as the program names them.
    auto* dates = form.findChild<QComboBox*>(QStringLiteral("DateFormatCombo"));
    ASSERT_NE(dates, nullptr);
    ASSERT_EQ(dates->count(), 3);
    const bool german = GlobalLngEnv() && GlobalLngEnv()->currentLanguage() == kLangGerman;
    EXPECT_EQ(dates->itemText(2), german ? QStringLiteral("JJJJ-MM-TT") : QStringLiteral("YYYY-MM-DD"));
    dates->setCurrentIndex(2);
    form.chooseSaveFile = [](const QString&, const QString&) { return QString(); };
    form.saveProfileClick(); // reads the choices, then cancelled
    EXPECT_EQ(form.session().setup.dateFormat, QStringLiteral("YYYY-MM-DD"));

    const QString file = fixturePath(QStringLiteral("import/persons.csv"));
    form.chooseOpenFile = [&](const QString&, const QString&) { return file; };
    QTest::mouseClick(form.openBtn(), Qt::LeftButton);
    EXPECT_EQ(form.fileEdit()->text(), file);
    EXPECT_EQ(form.grid()->rowCount(), 4);
    EXPECT_EQ(form.grid()->horizontalHeaderItem(0)->text(), QStringLiteral(" Name"));
    EXPECT_TRUE(form.checkBtn()->isEnabled());
    EXPECT_FALSE(form.importBtn()->isEnabled()) << "only a check opens the import";

    // Taking the last column away and adding "(ignorieren)" again.
    form.goodBox()->setCurrentRow(4);
    QTest::mouseClick(form.delBtn(), Qt::LeftButton);
    ASSERT_EQ(form.goodBox()->count(), 4);
    EXPECT_EQ(form.grid()->horizontalHeaderItem(4)->text(), u' ' + ImportUnit::GetText(7));
    form.stockBox()->setCurrentRow(form.stockBox()->count() - 1);
    QTest::mouseClick(form.addBtn(), Qt::LeftButton);
    EXPECT_EQ(form.goodBox()->item(4)->text(), ImportUnit::GetText(6));

    const auto boxesBefore = shown.requests.size();
    QTest::mouseClick(form.checkBtn(), Qt::LeftButton);
    EXPECT_TRUE(form.importBtn()->isEnabled()) << lastMessage().toStdString();
    EXPECT_EQ(findByName(rcPerson, QStringLiteral("Neu, Nina")), 0) << "the check made nobody";
    EXPECT_EQ(form.grid()->item(1, 0)->background().color(), QColor(0xE0, 0xFF, 0xE0))
        << "used cells are green";
    EXPECT_EQ(shown.requests.size(), boxesBefore) << "a check that went well shows no box";
    QTest::mouseClick(form.importBtn(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(shown.requests.size(), boxesBefore + 1) << "an import that went well says what it took";
    EXPECT_EQ(lastMessage(), ImportUnit::GetTextFmt(85, QStringLiteral("2"))) << "the blank row is no row";
    EXPECT_GT(findByName(rcPerson, QStringLiteral("Neu, Nina")), 0);
}

// At every zoom step, in both languages, the column and run buttons get at least the width of
// their captions, and the window grows with the font as far as the screen allows.
// A content the user may not import is refused when chosen, and the choice goes back to the
// content chosen before, with its columns; a content he may import is taken.
TEST_F(ImportFormTest, ARefusedContentGoesBackToTheOneChosenBefore) {
    userAuth().setAll(UaYesAll);
    userAuth().Rights[UserCanEditKeys] = UaAssignedCabinet; // keys in his own cabinets only
    TImportForm form;
    form.prepareImportForm();
    form.applyPreset(rcPerson);
    QComboBox* content = form.contentCombo();
    ASSERT_EQ(content->currentData().toInt(), rcPerson);
    const int columns = form.goodBox()->count();
    ASSERT_GT(columns, 0);
    const auto choose = [&](int cls) {
        const int at = content->findData(QVariant::fromValue<qlonglong>(cls));
        ASSERT_GE(at, 0);
        content->setCurrentIndex(at);
        emit content->activated(at);
    };
    const auto boxesBefore = shown.requests.size();
    ASSERT_NO_FATAL_FAILURE(choose(rcKey));
    EXPECT_EQ(shown.requests.size(), boxesBefore + 1) << "the refusal, once";
    EXPECT_EQ(lastMessage(), ImportUnit::GetText(88).arg(rightCaption(UserCanEditKeys)))
        << "naming the right";
    EXPECT_EQ(content->currentData().toInt(), rcPerson) << "the choice goes back";
    EXPECT_EQ(form.session().setup.contentClass, rcPerson);
    EXPECT_EQ(form.goodBox()->count(), columns) << "the columns of the content chosen before stay";

    ASSERT_NO_FATAL_FAILURE(choose(rcDoor));
    EXPECT_EQ(shown.requests.size(), boxesBefore + 1) << "no refusal";
    EXPECT_EQ(content->currentData().toInt(), rcDoor);
    EXPECT_EQ(form.session().setup.contentClass, rcDoor);
}

TEST_F(ImportFormTest, LargerZoomsCutNoCaptionAndGrowTheWindow) {
    TEnglishProgram english; // the language file loaded
    ASSERT_TRUE(english.loaded());
    QMainWindow main; // the window the program's zoom starts from
    gZoomer().initFromForm(&main);
    const int32_t normal = getZoomFontSize(gZoomer().ZoomInfo);
    const QSize base(kImportWindowWidth, kImportWindowHeight);
    // One window, made once and opened again after each change, as the program keeps it.
    TImportForm form;
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        GlobalLngEnv()->setLanguage(lang, kLangEnglish);
        for (const int32_t zoom : {normal, normal + 2, normal + 4, normal + 6}) {
            SCOPED_TRACE(testing::Message() << int(lang) << ", zoom " << zoom);
            gZoomer().setZoomFontSize(zoom, true);
            form.prepareImportForm();
            form.applyPreset(rcHandover);
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            for (QPushButton* b : {form.addBtn(), form.delBtn(), form.checkBtn(), form.importBtn()})
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            const QSize workArea = form.screen()->availableGeometry().size();
            EXPECT_GE(form.width(), std::min(zoomX(base.width()), workArea.width()));
            EXPECT_GE(form.height(), std::min(zoomY(base.height()), workArea.height()));
            form.hide();
        }
    }
    // The size itself: the normal size grown with the font, bounded by the work area, never
    // below what the content needs.
    EXPECT_EQ(importWindowSize(QSize(4000, 3000), {}), QSize(zoomX(base.width()), zoomY(base.height())));
    EXPECT_GT(zoomX(base.width()), base.width()) << "the zoom of the last step";
    EXPECT_EQ(importWindowSize({}, {}), QSize(zoomX(base.width()), zoomY(base.height())));
    EXPECT_EQ(importWindowSize(QSize(900, 700), {}), QSize(900, 700));
    EXPECT_EQ(importWindowSize(QSize(900, 700), QSize(1200, 500)), QSize(1200, 700));
    gZoomer().setZoomFontSize(normal, true);
    EXPECT_EQ(importWindowSize(QSize(4000, 3000), {}), base);
}

// On a small screen two steps larger the column lists stand whole beside the still empty
// table; where their captions need more than four fifths of the window (the German handovers
// at the test screen's font), the table keeps no more than the fifth and the lists start at
// their left edge.
TEST_F(ImportFormTest, TheColumnListsStandWholeOnASmallScreenTwoStepsLarger) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    QMainWindow main;
    gZoomer().initFromForm(&main);
    const int32_t normal = getZoomFontSize(gZoomer().ZoomInfo);
    gZoomer().setZoomFontSize(normal + 2, true);
    TImportForm form;
    int whole = 0;
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        GlobalLngEnv()->setLanguage(lang, kLangEnglish);
        for (const int kind : {rcKey, rcPerson, rcHandover}) {
            SCOPED_TRACE(testing::Message() << int(lang) << ", kind " << kind);
            form.prepareImportForm();
            form.applyPreset(kind);
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            QTest::qWait(20); // the scroll area takes its new width from the layout's next pass
            ASSERT_LE(form.width(), form.screen()->availableGeometry().width());
            const auto* cols = form.findChild<QScrollArea*>(QStringLiteral("ColsScroll"));
            const auto* grid = form.findChild<QTableWidget*>(QStringLiteral("Grid"));
            ASSERT_TRUE(cols && grid);
            const int needed = cols->widget()->minimumSizeHint().width();
            if (needed <= cols->viewport()->width()) {
                EXPECT_EQ(cols->horizontalScrollBar()->maximum(), 0);
                ++whole;
            } else {
                EXPECT_LE(grid->width(), form.width() / 5) << "lists " << cols->viewport()->width() << " of " << needed;
                EXPECT_EQ(cols->horizontalScrollBar()->value(), 0);
            }
            form.hide();
        }
    }
    EXPECT_GE(whole, 5) << "every kind but one stands whole";
    gZoomer().setZoomFontSize(normal, true);
}

// Enter in the field choice adds its entry, Delete in the column list removes the selected
// one; a used cell is green and, selected, white on blue; a check that went well shows no box,
// one that found a fault shows that fault alone.
TEST_F(ImportFormTest, KeysColoursAndTheWordAfterACheck) {
    TImportForm form;
    form.prepareImportForm();
    form.applyPreset(rcPerson);
    ASSERT_TRUE(form.loadTableFile(fixturePath(QStringLiteral("import/persons.csv")), false));
    const int columns = form.goodBox()->count();
    form.stockBox()->setCurrentRow(form.stockBox()->count() - 1);
    QTest::keyClick(form.stockBox(), Qt::Key_Return);
    ASSERT_EQ(form.goodBox()->count(), columns + 1);
    EXPECT_EQ(form.goodBox()->item(columns)->text(), ImportUnit::GetText(6));
    form.goodBox()->setCurrentRow(columns);
    QTest::keyClick(form.goodBox(), Qt::Key_Delete);
    EXPECT_EQ(form.goodBox()->count(), columns);
    EXPECT_TRUE(form.isVisible() || form.result() == 0) << "Enter did not close the window";

    const auto boxesBefore = shown.requests.size();
    QTest::mouseClick(form.checkBtn(), Qt::LeftButton);
    ASSERT_TRUE(form.importBtn()->isEnabled()) << lastMessage().toStdString();
    EXPECT_EQ(shown.requests.size(), boxesBefore);
    form.resize(1000, 640);
    form.show();
    form.grid()->selectRow(1);
    const QTableWidgetItem* used = form.grid()->item(1, 0);
    ASSERT_NE(used, nullptr);
    const QRect cell = form.grid()->visualItemRect(used);
    const QImage image = form.grid()->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(cell.right() - 2, cell.center().y()), QColor(0x00, 0x00, 0xFF));
    form.grid()->clearSelection();
    const QImage plain = form.grid()->viewport()->grab().toImage();
    EXPECT_EQ(plain.pixelColor(cell.right() - 2, cell.center().y()), QColor(0xE0, 0xFF, 0xE0));
    form.hide();

    // A table whose rows name no key system that exists: the check's own error is the word.
    const QString keys = dir.filePath(QStringLiteral("keys.csv"));
    ASSERT_TRUE(writeAll(keys, "Schl\xC3\xBC" "ssel;Schlie\xC3\x9F" "anlage\r\nK1;Unbekannt\r\n"));
    form.applyPreset(rcKey);
    form.session().setup.columns = columnsFromIds(QStringLiteral("147;152"));
    ASSERT_TRUE(form.loadTableFile(keys, false));
    const auto shownBefore = shown.requests.size();
    QTest::mouseClick(form.checkBtn(), Qt::LeftButton);
    ASSERT_EQ(shown.requests.size(), shownBefore + 1);
    EXPECT_EQ(lastMessage(), ImportUnit::GetTextFmt(22, QStringLiteral("2")) + u'\r' +
                                 ImportUnit::GetTextFmt(19, QStringLiteral("Unbekannt")));
    EXPECT_FALSE(form.importBtn()->isEnabled());
}

// The column list a command presets is cut to a narrower table, so that its first columns can be
// imported at once; a list the user changed stays whole. A file of 0 bytes is told as empty.
TEST_F(ImportFormTest, APresetColumnListFitsANarrowerTableAndAnEmptyFileIsTold) {
    TImportForm form;
    form.prepareImportForm();
    const QString two = dir.filePath(QStringLiteral("two.csv"));
    ASSERT_TRUE(writeAll(two, "Schl\xC3\xBC"
                              "ssel;Zusatz\r\nK77;Nord\r\n"));
    form.applyPreset(rcKey);
    ASSERT_EQ(form.goodBox()->count(), 5);
    ASSERT_TRUE(form.loadTableFile(two, false));
    EXPECT_EQ(form.goodBox()->count(), 2);
    ASSERT_EQ(form.session().setup.columns.size(), 2u);
    EXPECT_EQ(form.session().setup.columns[1].profileId(), 151);
    QTest::mouseClick(form.checkBtn(), Qt::LeftButton);
    EXPECT_TRUE(form.importBtn()->isEnabled()) << lastMessage().toStdString();

    form.applyPreset(rcKey);
    form.stockBox()->setCurrentRow(0);
    QTest::keyClick(form.stockBox(), Qt::Key_Return);
    ASSERT_EQ(form.session().setup.columns.size(), 6u);
    ASSERT_TRUE(form.loadTableFile(two, false));
    EXPECT_EQ(form.session().setup.columns.size(), 6u) << "a list the user changed is his";

    const QString empty = dir.filePath(QStringLiteral("empty.csv"));
    ASSERT_TRUE(writeAll(empty, QByteArray()));
    shown.requests.clear();
    EXPECT_FALSE(form.loadTableFile(empty, false));
    EXPECT_EQ(lastMessage(), ImportUnit::GetTextFmt(84, empty));
    EXPECT_EQ(form.grid()->rowCount() <= 1, true);
    EXPECT_FALSE(form.checkBtn()->isEnabled());

    // A text of the DOS code page ("Jäger, Jürgen" as 850 writes it: 0x84 and 0x81) is not taken
    // with wrong letters: the first byte Windows-1252 does not define is named with its line.
    const QString dos = dir.filePath(QStringLiteral("dos.csv"));
    ASSERT_TRUE(writeAll(dos, "Name;Abteilung\r\nJ\x84ger, J\x81rgen;Technik\r\n"));
    form.applyPreset(rcPerson);
    shown.requests.clear();
    EXPECT_FALSE(form.loadTableFile(dos, false));
    EXPECT_EQ(lastMessage(),
              ImportUnit::GetText(87).arg(QStringLiteral("2"), QStringLiteral("9"), QStringLiteral("0x81")) +
                  u'\r' + dos);
    EXPECT_TRUE(
        lastMessage().startsWith(QStringLiteral("Zeile 2, Byte 9: 0x81 ist kein Zeichen in Windows-1252.")));
    // Windows-1252 and UTF-8 texts with the same names load.
    for (const QByteArray& text : {QByteArray("Name;Abteilung\r\nJ\xE4ger, J\xFCrgen;Technik\r\n"),
                                   QByteArray("Name;Abteilung\r\nJ\xC3\xA4ger, J\xC3\xBCrgen;Technik\r\n")}) {
        ASSERT_TRUE(writeAll(dos, text));
        ASSERT_TRUE(form.loadTableFile(dos, false)) << lastMessage().toStdString();
        EXPECT_EQ(form.session().setup.cell(0, 2), QString::fromUtf8("J\xC3\xA4ger, J\xC3\xBCrgen"));
    }
}

// The hidden Big-Key entry; the window opened by the Big-Key command runs its step once, on
// the first activation.
// The window stands as an application window with its own taskbar button, and an unattended
// run shows it while it runs and takes it away, cleared, afterwards.
TEST_F(ImportFormTest, AnApplicationWindowThatStandsForAnUnattendedRun) {
    QMainWindow main;
    TImportForm form(&main);
    giveOwnTaskbarButton(&form);
    form.show();
    ASSERT_NE(form.windowHandle(), nullptr);
    EXPECT_EQ(form.windowHandle()->transientParent(), nullptr);
    EXPECT_FALSE(form.testAttribute(Qt::WA_QuitOnClose)) << "closing it never ends the program";
    form.hide();

    // What the window shows while the run goes on: its content and its table.
    bool visibleDuringRun = false;
    int contentShown = 0, rowsShown = 0;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!importForm().isVisible()) return;
        visibleDuringRun = true;
        contentShown = std::max(contentShown, importForm().contentCombo()->currentData().toInt());
        rowsShown = std::max(rowsShown, importForm().grid()->rowCount());
    });
    watch.start();
    // Without a login the window does not come up.
    shellGlobals().errorLogFile = dir.filePath(QStringLiteral("error.log"));
    EXPECT_FALSE(runAutoImport(dir.filePath(QStringLiteral("none.ipo")), true));
    EXPECT_FALSE(visibleDuringRun);

    db().setActingUserID(item(rcUser, {{"n", "admin"}}));
    ASSERT_TRUE(writeAll(dir.filePath(QStringLiteral("p.csv")), "Name;Firma\r\nKurz, Karl;Tarvo\r\n"));
    ASSERT_TRUE(writeAll(dir.filePath(QStringLiteral("auto.ipo")),
                         "DataFileName=p.csv\r\nContainsColumnHeader=1\r\nPrimaryContentClass=5\r\n"
                         "Fields=166;171;\r\n"));
    EXPECT_TRUE(runAutoImport(dir.filePath(QStringLiteral("auto.ipo")), true));
    watch.stop();
    EXPECT_TRUE(visibleDuringRun);
    EXPECT_EQ(contentShown, rcPerson) << "the profile's choices are shown";
    EXPECT_EQ(rowsShown, 2) << "and its table";
    EXPECT_GT(findByName(rcPerson, QStringLiteral("Kurz, Karl")), 0);
    EXPECT_FALSE(importForm().isVisible());
    EXPECT_TRUE(importForm().fileEdit()->text().isEmpty());
    freeImportForm();
}

// Minimising the import window minimises the program: a main window that is shown goes with it
// and comes back, in its state, when the window is restored; one that stepped aside for the
// import stays hidden and untouched.
TEST_F(ImportFormTest, MinimisingTakesTheMainWindowAlongOnlyWhenItIsShown) {
    struct Case {
        const char* what;
        bool mainShown;
        Qt::WindowStates mainState;
    };
    const Case cases[] = {
        {"main window hidden for the import", false, Qt::WindowNoState},
        {"main window shown", true, Qt::WindowNoState},
        {"main window shown maximised", true, Qt::WindowMaximized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMainWindow main;
        main.setWindowState(c.mainState);
        if (c.mainShown) main.show();
        TImportForm form(&main);
        giveOwnTaskbarButton(&form);
        form.show();
        form.setWindowState(form.windowState() | Qt::WindowMinimized);
        EXPECT_EQ(main.isVisible(), c.mainShown);
        EXPECT_EQ(bool(main.windowState() & Qt::WindowMinimized), c.mainShown);
        form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
        EXPECT_EQ(main.isVisible(), c.mainShown);
        EXPECT_EQ(main.windowState(), c.mainState);
        form.hide();
    }
}

TEST_F(ImportFormTest, TheBigKeyFlagIsClearedOnActivation) {
    TImportForm form;
    ASSERT_NE(form.action("ImportBigKey1"), nullptr);
    EXPECT_FALSE(form.action("ImportBigKey1")->isVisible());
    form.setBigKeyOnce(true);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &activate);
    EXPECT_FALSE(form.bigKeyOnce());
}

// The profile dialogs start at the profile loaded or saved last.
TEST_F(ImportFormTest, ProfileDialogsStartAtTheLastProfile) {
    TImportForm form;
    form.prepareImportForm();
    const QString profile = dir.filePath(QStringLiteral("persons.ipo"));
    ASSERT_TRUE(writeAll(profile, "PrimaryContentClass=5\r\nFields=166;169;\r\n"));
    QStringList starts;
    form.chooseOpenFile = [&](const QString&, const QString&) {
        starts << form.dialogStart();
        return profile;
    };
    form.chooseSaveFile = [&](const QString&, const QString&) {
        starts << form.dialogStart();
        return dir.filePath(QStringLiteral("copy.ipo"));
    };
    form.loadProfileClick();
    form.saveProfileClick();
    form.saveProfileClick();
    EXPECT_EQ(starts, QStringList({QString(), profile, dir.filePath(QStringLiteral("copy.ipo"))}));
}

TEST_F(ImportFormTest, JoinsTheLoadedTable) {
    TImportForm form;
    form.prepareImportForm();
    const QString file = dir.filePath(QStringLiteral("doors.csv"));
    ASSERT_TRUE(writeAll(file, "x;Door 1;Lobby\r\ny;Door 2;\r\n"));
    ASSERT_TRUE(form.loadTableFile(file, false));
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TConcatCellsForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->cellCombo()->setCurrentIndex(1);
        dialog->accept();
    });
    form.concatCellsClick();
    EXPECT_EQ(form.grid()->item(0, 1)->text(), QStringLiteral("Door 1 [Lobby]"));
    EXPECT_EQ(form.grid()->item(1, 1)->text(), QStringLiteral("Door 2"));
    // The dialog is made once and shows again with the choices of its last showing.
    TConcatCellsForm* first = form.concatForm();
    int shownIndex = -1;
    QTimer::singleShot(0, [&shownIndex] {
        auto* dialog = qobject_cast<TConcatCellsForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownIndex = dialog->cellCombo()->currentIndex();
        dialog->reject();
    });
    form.concatCellsClick();
    EXPECT_EQ(form.concatForm(), first);
    EXPECT_EQ(shownIndex, 1);
}

TEST_F(ImportFormTest, EveryCaptionIsInTheLanguageOfTheInterface) {
    ResetGlobalLngEnv();
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    for (const uint8_t lang : {kLangEnglish, kLangGerman}) {
        SetUserLanguage(lang, 2);
        GlobalLngEnv()->setLanguage(lang, kLangEnglish);
        TImportForm form;
        form.prepareImportForm();
        form.applyPreset(rcHandover);
        TConcatCellsForm join;
        for (QObject* window : {static_cast<QObject*>(&form), static_cast<QObject*>(&join)}) {
            QStringList texts =
                lang == kLangEnglish ? untranslatedFormTexts(GlobalLngEnv(), window, lang) : QStringList();
            texts += otherLanguageTexts(GlobalLngEnv(), window, lang);
            EXPECT_EQ(texts.join(u'\n').toStdString(), "") << int(lang);
        }
        if (lang == kLangEnglish) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Import table"));
            EXPECT_EQ(form.checkBtn()->text(), QStringLiteral("Check"));
            EXPECT_EQ(form.action("RemoveUnlistedPersons1")->text().remove(u'&'),
                      QStringLiteral("delete stored persons that are not in the import list"));
            EXPECT_EQ(form.goodBox()->item(0)->text(), QStringLiteral("Keys"));
            EXPECT_EQ(form.findChild<QMenu*>(QStringLiteral("File1"))->title().remove(u'&'), QStringLiteral("File"));
            EXPECT_EQ(form.headlinesCheck()->text(),
                      QStringLiteral("the 1st line of the file holds headings"));
            EXPECT_EQ(unitTextsStillInGerman({QStringLiteral("ImportUnit")}, lang).join(u'\n').toStdString(),
                      "");
        }
    }
}

} // namespace
} // namespace clavora::test
