// The table import reached from the real main window's menu: a persons table loaded, checked
// and imported, and the window in English.
#include "app/MenuLetters.h"
#include "app/RunThroughFixture.h"
#include "cards/FrameLoginUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "import/ImportFixture.h"
#include "import/ImportFormUnit.h"
#include "import/BookingUnit.h"
#include "import/ImportHooksInstallUnit.h"
#include "import/ImportProgressUnit.h"
#include "domain/UnitCV100KeySystems.h"
#include "support/FolderDigest.h"
#include "support/LoginTestSupport.h"
#include "support/LngTestSupport.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace clavora::test {
namespace {

// Runs the table import against the real main window and a data folder of its own. The import
// window object outlives a single showing: a test can set its session before the menu command
// opens it, and a later showing still finds the earlier columns. That is why the fixture frees it
// explicitly after each test.
class ImportRunThrough : public RunThroughFixture {
protected:
    // The base fixture comes first, then the field definitions, then the hooks, so the hooks are
    // installed on an environment that is already complete.
    void SetUp() override {
        RunThroughFixture::SetUp();
        // A fatal failure inside a helper leaves only that helper. The macro makes SetUp return as
        // well, so no hooks are installed when the definitions did not load.
        ASSERT_NO_FATAL_FAILURE(loadShippedFieldDefinitions());
        installImportHooks();
    }
    void TearDown() override {
        // The window goes before the field definitions and before the base fixture, the reverse of
        // the order in SetUp. Its kept session would otherwise carry the content and columns of
        // one test into the next.
        freeImportForm();
        resetFieldDefinitions();
        RunThroughFixture::TearDown();
    }
    // Opens the window through the named menu command and runs the callback while it is open. An
    // ASSERT in the callback returns from the callback and not from the test, so the lines after
    // the call still run. Tests that depend on the callback having run set a flag in it and check
    // that flag afterwards.
    void withImportWindow(const char* command, const std::function<void(TImportForm&)>& inside) {
        withModalWindow<TImportForm>(command, inside);
    }
    // Counts the active users afresh on each call, so comparing a count from before an import with
    // one after it shows whether a user was made.
    int32_t countUsers() {
        TItemList all;
        db().fillActiveItemsOfClass(rcUser, all);
        return all.count();
    }
    // Initialised when the fixture object is built, thus before SetUp runs. The directory is a
    // member of the base class and so already exists when its path is read here.
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

// Follows the order the window asks for: open a file, check it, import it. The check button is off
// without a table, and the import is pressed only after a check that enabled it.
TEST_F(ImportRunThrough, PersonsAreImportedFromTheMainMenu) {
    (void)makeUserWithAllRights();
    // Made with a name and no department. The id is kept so that the department found after the
    // import can be read from this same record, which shows an update and not a second Meier.
    const int64_t meier = item(rcPerson, {{"n", "Meier"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    withImportWindow("ImportPersons1", [&](TImportForm& w) {
        EXPECT_FALSE(form()->isVisible()) << "the main window steps aside";
        // Takes the place of the file chooser and has to be set before the open button is clicked,
        // because the click asks it for the path straight away.
        w.chooseOpenFile = [](const QString&, const QString&) {
            return fixturePath(QStringLiteral("import/persons.csv"));
        };
        QTest::mouseClick(w.openBtn(), Qt::LeftButton);
        EXPECT_EQ(w.grid()->rowCount(), 4);
        QTest::mouseClick(w.checkBtn(), Qt::LeftButton);
        // Stops the callback if the check refused the table, and prints the last message as the
        // reason. Without this, the click below would hit a disabled button and the later failures
        // would not say why.
        ASSERT_TRUE(w.importBtn()->isEnabled()) << lastMessage().toStdString();
        QTest::mouseClick(w.importBtn(), Qt::LeftButton);
        EXPECT_FALSE(w.isVisible()) << "a successful import closes the window";
    });
    EXPECT_TRUE(form()->isVisible());
    // Read through the id from before the import: the row for Meier went into the existing person.
    EXPECT_EQ(db().getItemFieldW(meier, "Abt"), QStringLiteral("Technik"));
    // Opened again, the window has forgotten the table but keeps the columns.
    withImportWindow("ImportPersons1", [&](TImportForm& w) {
        EXPECT_TRUE(w.fileEdit()->text().isEmpty());
        EXPECT_EQ(w.grid()->rowCount(), 0);
        // With the table gone there is nothing to check, so the button has to be off again until a
        // file is opened.
        EXPECT_FALSE(w.checkBtn()->isEnabled());
    });
}

// The table import window stands in for the hidden main window: closing it by its cancel
// button brings the main window back and never ends the program.
TEST_F(ImportRunThrough, CancellingTheWindowKeepsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    // Set inside the callback and tested at the end. If the window never opened, no window would
    // have closed either and the count of 0 would prove nothing; this flag then stays false and
    // fails the test.
    bool mainHidden = false;
    // By default Qt ends an application when its last visible window closes. With the main window
    // hidden, the import window could be that last one, so the whole showing, including the cancel
    // click, is watched for that signal.
    const int lastClosed = lastWindowClosedDuring([&] {
        withImportWindow("ImportTransfer1", [&](TImportForm& w) {
            mainHidden = !form()->isVisible();
            // Minimised and restored, the window leaves the main window that stepped aside alone.
            w.setWindowState(w.windowState() | Qt::WindowMinimized);
            // Minimising one window must neither bring the hidden main window back nor minimise
            // it. The state is changed by setting and clearing a single flag, so the other window
            // flags stay as they were.
            EXPECT_FALSE(form()->isVisible());
            EXPECT_FALSE(form()->windowState() & Qt::WindowMinimized);
            w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
            auto* cancel = w.findChild<QPushButton*>(QStringLiteral("EscBtn"));
            // findChild gives null when no child bears the name, and the click below needs a real
            // button.
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton);
            EXPECT_FALSE(w.isVisible());
        });
    });
    EXPECT_EQ(lastClosed, 0) << "closing the window would have ended the program";
    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(form()->isVisible());
    EXPECT_FALSE(form()->windowState() & Qt::WindowMinimized) << "the main window comes back, not minimised";
}

// Covers captions, messages and menu letters in one run. The language is switched while no import
// window is open, and each part opens the window anew, so the captions checked are those the
// window shows after the switch.
TEST_F(ImportRunThrough, TheWindowSpeaksEnglish) {
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    withImportWindow("ImportTransfer1", [&](TImportForm& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Import table"));
        EXPECT_EQ(w.importBtn()->text(), QStringLiteral("Run import"));
        // This menu command comes with its content already chosen, so the test need not pick it
        // from the box.
        EXPECT_EQ(w.contentCombo()->currentData().toInt(), rcHandover);
        EXPECT_EQ(w.goodBox()->count(), 9);
        // The mapping dialogs' titles.
        QStringList titles;
        // Records the title it is called with and names no file, so the two menu actions get as
        // far as asking and neither loads nor saves a mapping.
        w.chooseOpenFile = [&](const QString& title, const QString&) {
            titles << title;
            return QString();
        };
        // The same recorder serves for saving. The actions are triggered one after the other, so
        // the list holds the load title first and the save title second.
        w.chooseSaveFile = w.chooseOpenFile;
        w.findChild<QAction*>(QStringLiteral("LoadProfile1"))->trigger();
        w.findChild<QAction*>(QStringLiteral("SaveProfile1"))->trigger();
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Load field mapping ..."), QStringLiteral("Save field mapping as ...")}));
    });
    // A check that went well says nothing; one that meets a day its month does not have names
    // the line, in English.
    QFile one(dir.filePath(QStringLiteral("one.csv")));
    // Opened without the text flag, so the bytes, line ends included, are written just as the
    // literal gives them.
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    one.write("Name;Abteilung;Nr.;Firma;Ort\r\nMeier;Technik;17;Tarvo;\r\n");
    // Closing writes out the buffered bytes; the window opens the file by name later and has to
    // find it complete.
    one.close();
    withImportWindow("ImportPersons1", [&](TImportForm& w) {
        w.chooseOpenFile = [&](const QString&, const QString&) { return one.fileName(); };
        QTest::mouseClick(w.openBtn(), Qt::LeftButton);
        // The number of boxes before the check. An equal number afterwards is the proof of
        // silence, which looking at the last message could not give, since that may stem from an
        // earlier step.
        const auto before = shown.requests.size();
        QTest::mouseClick(w.checkBtn(), Qt::LeftButton);
        EXPECT_TRUE(w.importBtn()->isEnabled());
        EXPECT_EQ(shown.requests.size(), before);
    });
    QFile handovers(dir.filePath(QStringLiteral("handovers.csv")));
    ASSERT_TRUE(handovers.open(QIODevice::WriteOnly));
    handovers.write("Person;Key;Date\r\nMeier;K1;31.02.2025\r\n");
    handovers.close();
    withImportWindow("ImportTransfer1", [&](TImportForm& w) {
        // Sets the mapping straight in the session instead of picking fields from the list: three
        // ids for the three columns of the table, in the table's order. It has to stand before the
        // check, which reads the cells by it.
        w.session().setup.columns = columnsFromIds(QStringLiteral("195;191;188"));
        w.chooseOpenFile = [&](const QString&, const QString&) { return handovers.fileName(); };
        QTest::mouseClick(w.openBtn(), Qt::LeftButton);
        // The answer is queued before the click because the box is asked and answered while the
        // click is still being handled.
        shown.queueAnswer(platform::mrOk);
        QTest::mouseClick(w.checkBtn(), Qt::LeftButton);
        EXPECT_FALSE(w.importBtn()->isEnabled());
        // The list is searched for an entry equal to the whole text, not for a part of it, so the
        // line break between the line number and the reason must match too.
        EXPECT_TRUE(shown.shown.contains(QStringLiteral("Error in line 2\rNo or faulty date. (31.02.2025)")))
            << shown.shown.join(u'|').toStdString();
    });
    // Every title and item of its menu has a letter of its own, in both languages.
    for (const uint8_t lang : {kLangEnglish, kLangGerman}) {
        // The cast makes the trace print a number; a uint8_t would be printed as a character.
        SCOPED_TRACE(int(lang));
        GlobalLngEnv()->setLanguage(lang, lang == kLangGerman ? kLangEnglish : kLangGerman);
        withImportWindow("ImportTransfer1", [&](TImportForm& w) {
            // An empty list means no clash. The texts of the faults are printed on failure, so the
            // menu entry concerned can be found without a debugger.
            const QStringList faults = menuLetterFaults(w.findChild<QMenuBar*>());
            EXPECT_TRUE(faults.isEmpty()) << faults.join(u'|').toStdString();
            // In Qt the ampersand marks the letter that opens the menu with Alt. It is part of the
            // title and so part of the comparison.
            EXPECT_EQ(w.findChild<QMenu*>(QStringLiteral("Options1"))->title(),
                      lang == kLangGerman ? QStringLiteral("&Optionen") : QStringLiteral("&Options"));
        });
    }
    // The language environment is global and outlives the test, so German is set again for
    // whatever runs next.
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
}

// A users file through the real window: the content "Users", its columns chosen from the list,
// the file opened, checked and imported. Rows of users that do not exist are refused and shown
// so; the import updates those that exist and says what it did; no user is made. In English too.
TEST_F(ImportRunThrough, AUsersFileWithUnknownUsersSaysWhatItRefusesAndDid) {
    // Anna has all rights and serves as the template; Clerk is the existing user whose rights the
    // import replaces. The last check of the German part compares the two.
    const int64_t anna = makeUserWithAllRights();
    const int64_t clerk = makeLoginUser(db(), "Clerk", QStringLiteral("pw"));
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    // Puts the heading before the given rows and returns the path. The local QFile closes when the
    // lambda returns, so the file is complete by the time a caller uses the name.
    const auto writeFile = [this](const char* name, const char* rows) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("Name;Vorlage\r\n") + rows);
        return f.fileName();
    };
    // The bytes are UTF-8; the grid check on the second user shows that they are read as such.
    // Carla names a template that exists and is refused all the same, because it is the user in
    // the first column who must exist.
    const QString unknown =
        writeFile("unknown.csv", "Bob;Clerk\r\nG\xC3\xB6ran \xC3\x98rsted;Clerk\r\nCarla;Anna\r\n");
    // One row of each kind: Clerk exists and is updated from Anna, Bob does not exist and is
    // refused.
    const QString mixed = writeFile("mixed.csv", "Clerk;Anna\r\nBob;Anna\r\n");
    const QColor notTaken(0xFF, 0xE0, 0xE0), taken(0xE0, 0xFF, 0xE0);
    const auto rowColour = [](TImportForm& w, int gridRow) {
        return w.grid()->item(gridRow, 0)->background().color();
    };
    // Taken once before the imports, so both later comparisons measure against the same starting
    // point.
    const int32_t users = countUsers();
    // Chooses the content and its two columns as a user does, opens the file and checks it.
    QStringList columns{QStringLiteral("Name"), QStringLiteral("Vorlage")};
    // Holds the column names by reference, so assigning a new list further down switches it to the
    // English field names. Its ASSERTs leave only this lambda, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const auto openAndCheck = [&](TImportForm& w, const QString& file) {
        const int usersEntry = w.contentCombo()->findData(rcUser);
        ASSERT_GE(usersEntry, 0);
        w.contentCombo()->setCurrentIndex(usersEntry);
        // Setting the index in code does not send activated, which Qt reserves for a choice by the
        // user. It is emitted by hand so that the window reacts as it would to a real choice.
        emit w.contentCombo()->activated(usersEntry);
        for (const QString& field : columns) {
            const QList<QListWidgetItem*> found = w.stockBox()->findItems(field, Qt::MatchExactly);
            // Exactly one entry must bear the name: none would leave nothing to add, and two would
            // make the choice ambiguous.
            ASSERT_EQ(found.size(), 1) << field.toStdString();
            w.stockBox()->setCurrentItem(found.front());
            QTest::mouseClick(w.addBtn(), Qt::LeftButton);
        }
        // Captures the path by value because the window keeps the function after this lambda has
        // returned, when the reference parameter may no longer be valid.
        w.chooseOpenFile = [file](const QString&, const QString&) { return file; };
        QTest::mouseClick(w.openBtn(), Qt::LeftButton);
        QTest::mouseClick(w.checkBtn(), Qt::LeftButton);
    };

    // None of the three exists: the check names and paints each row refused, the import says
    // it updated nobody.
    withImportWindow("ImportNew1", [&](TImportForm& w) {
        ASSERT_NO_FATAL_FAILURE(openAndCheck(w, unknown));
        // The heading and three users make four grid rows.
        ASSERT_EQ(w.grid()->rowCount(), 4);
        EXPECT_EQ(w.grid()->item(2, 0)->text(), QStringLiteral("Göran Ørsted"));
        EXPECT_EQ(lastMessage(),
                  QStringLiteral("Diese Zeilen werden abgelehnt und nicht importiert:\r"
                                 "Fehler in Zeile 2: Den Benutzer \"Bob\" gibt es nicht; Benutzer werden "
                                 "auf der Karteikarte Benutzer angelegt.\r"
                                 "Fehler in Zeile 3: Den Benutzer \"Göran Ørsted\" gibt es nicht; Benutzer "
                                 "werden auf der Karteikarte Benutzer angelegt.\r"
                                 "Fehler in Zeile 4: Den Benutzer \"Carla\" gibt es nicht; Benutzer werden "
                                 "auf der Karteikarte Benutzer angelegt."));
        for (int row = 1; row <= 3; ++row) EXPECT_EQ(rowColour(w, row), notTaken) << row;
        // Refused users do not block the import, even when no row is left to take. This differs
        // from a row that needs a right the user lacks, which turns the button off.
        ASSERT_TRUE(w.importBtn()->isEnabled());
        QTest::mouseClick(w.importBtn(), Qt::LeftButton);
        EXPECT_TRUE(
            lastMessage().startsWith(QStringLiteral("Kein Benutzer wurde aktualisiert.\r\r"
                                                    "Diese Zeilen wurden abgelehnt und nicht importiert:\r"
                                                    "Fehler in Zeile 2: Den Benutzer \"Bob\"")))
            << lastMessage().toStdString();
        // An import that updated nobody is reported as a warning, though the run itself came to
        // its end.
        EXPECT_EQ(shown.requests.back().type, platform::DialogType::Warning);
    });
    EXPECT_EQ(countUsers(), users) << "no user is made";

    withImportWindow("ImportNew1", [&](TImportForm& w) {
        ASSERT_NO_FATAL_FAILURE(openAndCheck(w, mixed));
        // Grid row 1 is Clerk and grid row 2 is Bob: the colours are given row by row, so one
        // refusal does not stain the rest.
        EXPECT_EQ(rowColour(w, 1), taken);
        EXPECT_EQ(rowColour(w, 2), notTaken);
        QTest::mouseClick(w.importBtn(), Qt::LeftButton);
        EXPECT_FALSE(w.isVisible()) << "the import went through";
        EXPECT_TRUE(lastMessage().startsWith(
            QStringLiteral("1 Benutzer wurde aktualisiert.\r\r"
                           "Diese Zeilen wurden abgelehnt und nicht importiert:\r"
                           "Fehler in Zeile 3: Den Benutzer \"Bob\" gibt es nicht;")))
            << lastMessage().toStdString();
    });
    EXPECT_EQ(countUsers(), users);
    // Each field is decoded with the id of its own user and the resulting rights are compared,
    // because the stored text is also written with the user's id.
    EXPECT_EQ(setUserAuthsArray(clerk, db().getItemField(clerk, "rg")),
              setUserAuthsArray(anna, db().getItemField(anna, "rg")))
        << "Clerk took Anna's rights";

    // English.
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    // The field list shows the names in the current language, so the search needs Template now.
    // The file keeps its German heading and still imports, since the columns are assigned by
    // choice and not by heading.
    columns = QStringList{QStringLiteral("Name"), QStringLiteral("Template")};
    withImportWindow("ImportNew1", [&](TImportForm& w) {
        ASSERT_NO_FATAL_FAILURE(openAndCheck(w, mixed));
        EXPECT_EQ(lastMessage(),
                  QStringLiteral("These lines are refused and will not be imported:\r"
                                 "Error in line 3: User \"Bob\" does not exist; users are made on the "
                                 "users card."));
        // Clerk already has Anna's rights from the German run and is counted as updated
        // nevertheless: the number tells the rows taken, not the values changed.
        QTest::mouseClick(w.importBtn(), Qt::LeftButton);
        EXPECT_TRUE(
            lastMessage().startsWith(QStringLiteral("1 user was updated.\r\rThese lines were refused and not "
                                                    "imported:\rError in line 3: User \"Bob\"")))
            << lastMessage().toStdString();
    });
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
}

// A KWD file of two key systems through File › Import › Import KWD file …: everything goes into
// the first key system, and the closing box names the second with its line and the cylinder and
// key lines after it, before the skipped lines; no second key system is made. In both languages.
TEST_F(ImportRunThrough, AKwdFileOfTwoKeySystemsNamesTheSecondInTheClosingBox) {
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    const QString file = fixturePath(QStringLiteral("import/plan-two-key-systems.kwd"));
    // The chooser for this command is set globally and not on a window. It refers to the local
    // path, so it is taken back before the test ends.
    setImportFileChooser([&](const QString&, const QString&) { return file; });
    // The change log shows after each import: closed as a user does.
    int logs = 0;
    // The change log opens while the triggered command is still running, so the test cannot close
    // it in sequence. The timer ticks in the event loop that runs meanwhile and does it from
    // there.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Looks through all top-level widgets every 20 ms. The test for visibility keeps a viewer
        // that is already closed from being counted again on a later tick.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<TBookingForm*>(w); viewer && viewer->isVisible()) {
                ++logs;
                viewer->EscBtn->click();
            }
    });
    closer.start();
    // The German text starts with the tail of the paragraph before the note, so the comparison of
    // the ending also fixes that the note follows it directly, before the skipped line.
    const struct {
        uint8_t lang;
        QString note;
    } languages[] = {
        {kLangGerman,
         QStringLiteral("angleichen zu k\u00F6nnen.\r\r"
                        "Die KWD-Datei nennt mehr als eine Schlie\u00DFanlage; importiert wird in die erste, "
                        "\"Anlage Nord\":\r"
                        "Zeile 9: die weitere Schlie\u00DFanlage \"Anlage S\u00FCd\" wurde nicht angelegt; die "
                        "Zeilen danach (Zylinder: 1, Schl\u00FCssel: 1) kamen in \"Anlage Nord\".\r\r"
                        "Eine Zeile der KWD-Datei wurde \u00FCbersprungen:\r"
                        "Zeile 7: die Felder 201 und 202 (Feld 1 und 2 nach der Satzart \"D\") sind leer, und Feld "
                        "212 (Feld 12) gibt keine Anzahl: die Zeile nennt keinen Zylinder.")},
        {kLangEnglish,
         QStringLiteral("The KWD file names more than one key system; everything is imported into the first, "
                        "\"Anlage Nord\":\r"
                        "Line 9: the further key system \"Anlage S\u00FCd\" was not made; the lines after it "
                        "(cylinders: 1, keys: 1) went into \"Anlage Nord\".\r\r"
                        "One line of the KWD file was skipped:\r"
                        "Line 7: fields 201 and 202 (fields 1 and 2 after the record kind \"D\") are empty, and "
                        "field 212 (field 12) gives no number: the line names no cylinder.")},
    };
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    for (const auto& l : languages) {
        SCOPED_TRACE(int(l.lang));
        GlobalLngEnv()->setLanguage(l.lang, l.lang == kLangGerman ? kLangEnglish : kLangGerman);
        const auto boxes = shown.shown.size();
        const int before = logs;
        // The enabled state is brought up to date first, since the next lines rely on it.
        form()->updateMenuStates();
        QAction* action = form()->menuAction(QStringLiteral("ImportKWD1"));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        // Exactly one further box per import. On failure only the boxes added in this round are
        // printed.
        ASSERT_EQ(shown.shown.size(), boxes + 1) << shown.shown.mid(boxes).join(u'|').toStdString();
        EXPECT_TRUE(shown.shown.back().endsWith(l.note)) << shown.shown.back().toStdString();
        EXPECT_EQ(logs, before + 1) << "the change log";
        EXPECT_TRUE(form()->isVisible());
    }
    closer.stop();
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    setImportFileChooser(nullptr);
    // The same file has now been imported twice, once per language. One key system and two
    // cylinders show that the second run found the existing records instead of doubling them.
    TItemList systems;
    db().fillActiveItemsOfClass(rcKeySystem, systems);
    ASSERT_EQ(systems.count(), 1);
    EXPECT_EQ(db().getItemFieldW(systems.get(0), "n"), QStringLiteral("Anlage Nord"));
    TItemList cylinders;
    db().fillActiveItemsOfClass(rcCylinder, cylinders);
    EXPECT_EQ(cylinders.count(), 2) << "'t Hof and Tor S\u00FCd, made once";
    // Includes the cylinder that stands after the second key system's line: it must carry the same
    // key system as the first system's own record.
    for (const int64_t id : cylinders)
        EXPECT_EQ(db().getItemKeySystem(id), db().getItemKeySystem(systems.get(0))) << db().getItemFieldW(id, "n").toStdString();
}

// A user who may edit doors and nothing else: File › Import › Custom import … opens the window
// for him as "Import doors …" does. The content an earlier showing kept (keys) gives way to none;
// keys, when he chooses them, are refused with the refusal of the right before anything is
// written, and the choice stays; doors, chosen, checked and imported, go in. In English too.
TEST_F(ImportRunThrough, ADoorsOnlyUserImportsDoorsThroughTheCustomImport) {
    (void)makeUserWithAllRights();
    const int64_t doorman = makeLoginUser(db(), "Pf\u00F6rtner", QStringLiteral("tor"));
    // Everything is denied first and one right granted afterwards, so a refusal further down
    // cannot be due to a right left over from the helper that made the user.
    TUserAuthsArray doorsOnly{};
    doorsOnly.fill(UaNo);
    doorsOnly[UserCanEditDoors] = UaYesAll;
    db().setItemField(doorman, "rg", rightsToString(doorman, doorsOnly));
    db().releaseCurrentItem();
    ASSERT_EQ(db().saveDB(), rOk);
    QFile doors(dir.filePath(QStringLiteral("doors.csv")));
    ASSERT_TRUE(doors.open(QIODevice::WriteOnly));
    // A table of one column: the heading and two doors, in UTF-8.
    doors.write("T\xC3\xBCr\r\nPforte\r\nLager\r\n");
    doors.close();
    const auto countDoors = [this] {
        TItemList all;
        db().fillActiveItemsOfClass(rcDoor, all);
        return all.count();
    };
    startProgram();
    ASSERT_NE(loginPage(), nullptr);
    // The login is done by picking the name, because the user with all rights exists too and must
    // not be the one logged in.
    loginPage()->loginNameCombo()->setCurrentIndex(
        loginPage()->loginNameCombo()->findText(QStringLiteral("Pf\u00F6rtner")));
    logIn(QStringLiteral("tor"));
    ASSERT_TRUE(isLoggedIn());
    const auto choose = [](TImportForm& w, int content) {
        const int entry = w.contentCombo()->findData(content);
        ASSERT_GE(entry, 0);
        w.contentCombo()->setCurrentIndex(entry);
        emit w.contentCombo()->activated(entry);
    };
    // The second round uses other door names. The doors of the first round are still there, and
    // rows naming them again would not raise the number of doors by two.
    const struct {
        uint8_t lang;
        QString doorColumn;
        QStringList doors;
    } languages[] = {{kLangGerman, QStringLiteral("T\u00FCr"), {QStringLiteral("Pforte"), QStringLiteral("Lager")}},
                     {kLangEnglish, QStringLiteral("Door"), {QStringLiteral("Pforte 2"), QStringLiteral("Lager 2")}}};
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    for (const auto& l : languages) {
        SCOPED_TRACE(int(l.lang));
        GlobalLngEnv()->setLanguage(l.lang, l.lang == kLangGerman ? kLangEnglish : kLangGerman);
        if (l.lang == kLangEnglish) {
            ASSERT_TRUE(doors.open(QIODevice::WriteOnly | QIODevice::Truncate));
            doors.write("Door\r\nPforte 2\r\nLager 2\r\n");
            doors.close();
        }
        // An earlier showing left the keys chosen.
        importForm().session().setup.contentClass = rcKey;
        const int32_t before = countDoors();
        // Shows that the window really opened. A command refused beforehand would skip the
        // callback and all its checks.
        bool opened = false;
        withImportWindow("ImportNew1", [&](TImportForm& w) {
            opened = true;
            EXPECT_FALSE(form()->isVisible()) << "the main window steps aside";
            EXPECT_EQ(w.contentCombo()->currentData().toInt(), 0) << "the kept keys give way";
            const auto boxes = shown.requests.size();
            // Choosing the content raises the refusal at once, before a file is opened. The next
            // line therefore expects exactly one box more than before.
            ASSERT_NO_FATAL_FAILURE(choose(w, rcKey));
            ASSERT_EQ(shown.requests.size(), boxes + 1);
            EXPECT_EQ(shown.requests.back().type, platform::DialogType::Error);
            EXPECT_EQ(lastMessage(), ImportUnit::GetText(82).arg(rightCaption(UserCanEditKeys)))
                << "the refusal names the right";
            // The box falls back to no content, so what the user sees agrees with what the window
            // would import.
            EXPECT_EQ(w.contentCombo()->currentData().toInt(), 0) << "the refused content is not taken";
            ASSERT_NO_FATAL_FAILURE(choose(w, rcDoor));
            EXPECT_EQ(w.contentCombo()->currentData().toInt(), rcDoor);
            const QList<QListWidgetItem*> found = w.stockBox()->findItems(l.doorColumn, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            w.stockBox()->setCurrentItem(found.front());
            QTest::mouseClick(w.addBtn(), Qt::LeftButton);
            w.chooseOpenFile = [&](const QString&, const QString&) { return doors.fileName(); };
            QTest::mouseClick(w.openBtn(), Qt::LeftButton);
            QTest::mouseClick(w.checkBtn(), Qt::LeftButton);
            ASSERT_TRUE(w.importBtn()->isEnabled()) << lastMessage().toStdString();
            QTest::mouseClick(w.importBtn(), Qt::LeftButton);
            EXPECT_FALSE(w.isVisible()) << "the import went through";
        });
        EXPECT_TRUE(opened);
        EXPECT_TRUE(form()->isVisible());
        // Two rows, two doors in each round: 2 after the German one and 4 after the English one,
        // if none existed before.
        EXPECT_EQ(countDoors(), before + 2);
        for (const QString& name : l.doors) EXPECT_NE(db().findItemByName(name, rcDoor, 0), 0) << name.toStdString();
    }
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);

    // Who may write none of the contents is refused before the window, with the right's refusal.
    userAuth().setAll(UaNo);
    // Qt ignores trigger on a disabled action, so the box expected below also shows that the
    // command stays enabled and gives its refusal itself.
    const auto boxes = shown.requests.size();
    form()->updateMenuStates();
    form()->menuAction(QStringLiteral("ImportNew1"))->trigger();
    ASSERT_EQ(shown.requests.size(), boxes + 1);
    EXPECT_TRUE(lastMessage().startsWith(UnitCV100::GetText(42))) << lastMessage().toStdString();
    EXPECT_TRUE(form()->isVisible());
}

// A doors-only user imports doors through "Türen importieren ..." with a building column that
// names an existing and a new building: the window greys "Gebäude erzeugen" and says which right
// it needs, the check names the row of the new building with the class and the missing right
// and goes on, and an import run stops at that row, the door of the existing building written
// and no building made. In German and in English.
TEST_F(ImportRunThrough, ADoorsOnlyUserImportsDoorsButMakesNoBuilding) {
    (void)makeUserWithAllRights();
    const int64_t doorman = makeUser("Pf\u00F6rtner", {{UserCanEditDoors, UaYesAll}});
    // The id is kept to check that the imported door is linked to this building and not to a new
    // one of the same name.
    const int64_t north = item(rcBuilding, {{"n", "Werk Nord"}});
    ASSERT_EQ(db().saveDB(), rOk);
    const auto countBuildings = [this] {
        TItemList all;
        db().fillActiveItemsOfClass(rcBuilding, all);
        return all.count();
    };
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(doorman));
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    // In each table the first row names the existing building and the second a new one. The
    // English table writes it in small letters, so that round also shows that the name is found
    // regardless of case.
    const struct {
        uint8_t lang;
        const char* table;
        QString door, newDoor, newBuilding, hint, refusal;
    } languages[] = {
        {kLangGerman, "T\xC3\xBCr;Geb\xC3\xA4ude\r\nPforte;Werk Nord\r\nLager;Neubau\r\n", QStringLiteral("Pforte"),
         QStringLiteral("Lager"), QStringLiteral("Neubau"),
         QStringLiteral("Nur mit dem Recht \"Geb\u00E4ude / Schlie\u00DFanlagen\""),
         QStringLiteral("Geb\u00E4ude \"Neubau\" m\u00FCsste angelegt werden; dazu fehlt Ihnen das Recht "
                        "\"Geb\u00E4ude / Schlie\u00DFanlagen\".")},
        {kLangEnglish, "Door;Building\r\nGate;werk nord\r\nStore;Annex\r\n", QStringLiteral("Gate"),
         QStringLiteral("Store"), QStringLiteral("Annex"),
         QStringLiteral("Only with the right \"Buildings / key systems\""),
         QStringLiteral("Building \"Annex\" would have to be created; you lack the right \"Buildings / key "
                        "systems\" for it.")},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(int(l.lang));
        GlobalLngEnv()->setLanguage(l.lang, l.lang == kLangGerman ? kLangEnglish : kLangGerman);
        QFile table(dir.filePath(QStringLiteral("doors.csv")));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
        table.write(l.table);
        table.close();
        // Taken anew in each round, before the window opens, so the comparison covers the check
        // and the import run together.
        const int32_t buildings = countBuildings();
        withImportWindow("ImportDoors1", [&](TImportForm& w) {
            QAction* houses = w.action("canCreateHouses1");
            ASSERT_NE(houses, nullptr);
            // Both states matter: the option must be off, and the user must not be able to switch
            // it on. The option for doors, which he may make, is on.
            EXPECT_FALSE(houses->isEnabled());
            EXPECT_FALSE(houses->isChecked());
            EXPECT_EQ(houses->toolTip(), l.hint);
            EXPECT_TRUE(w.action("canCreateDoors1")->isEnabled());
            EXPECT_TRUE(w.action("canCreateDoors1")->isChecked());
            // The door and building columns of the table.
            w.session().setup.columns = columnsFromIds(QStringLiteral("135;136"));
            w.chooseOpenFile = [&](const QString&, const QString&) { return table.fileName(); };
            QTest::mouseClick(w.openBtn(), Qt::LeftButton);
            ASSERT_EQ(w.grid()->rowCount(), 3);
            QTest::mouseClick(w.checkBtn(), Qt::LeftButton);
            // A missing right blocks the import button, in contrast to an unknown user in a users
            // file, which is merely left out.
            EXPECT_FALSE(w.importBtn()->isEnabled());
            EXPECT_EQ(shown.requests.back().type, platform::DialogType::Error);
            EXPECT_EQ(lastMessage(), ImportUnit::GetText(53) + QStringLiteral("\r\r") +
                                         ImportUnit::GetTextFmt(22, QStringLiteral("3")) + QStringLiteral(": ") +
                                         l.refusal)
                << lastMessage().toStdString();
            // An import run (as after a check of another table) stops at that row.
            w.importBtnClick();
            EXPECT_TRUE(w.isVisible()) << "the import did not go through";
            EXPECT_TRUE(lastMessage().contains(l.refusal)) << lastMessage().toStdString();
            // Besides the refusal, the message of the stopped run holds a text of its own, which
            // the check alone does not show.
            EXPECT_TRUE(lastMessage().contains(ImportUnit::GetText(60))) << lastMessage().toStdString();
        });
        EXPECT_TRUE(form()->isVisible());
        EXPECT_EQ(countBuildings(), buildings) << "no building was made";
        EXPECT_EQ(db().findItemByName(l.newBuilding, rcBuilding, 0), 0);
        // The run writes row by row: the door before the stop remains, and the door of the refused
        // row is looked up below and must not exist.
        const int64_t door = db().findItemByName(l.door, rcDoor, 0);
        ASSERT_NE(door, 0) << "the door of the existing building is imported";
        EXPECT_EQ(db().getOnlyLinkedItem(door, rcBuilding), north);
        EXPECT_EQ(db().findItemByName(l.newDoor, rcDoor, 0), 0);
    }
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
}

// A user who may only issue and take back keys (all cabinets) imports handovers of existing keys
// to existing persons through "Schlüsselübergaben importieren ..." and through the custom
// import; a row that would make a person is refused naming the persons right, and nothing of it
// is written. In German and in English.
TEST_F(ImportRunThrough, AnIssueAndReturnUserImportsHandovers) {
    (void)makeUserWithAllRights();
    const int64_t clerk = makeUser("Ausgabe", {{UserCanKeyIssue, UaYesAll}, {UserCanKeyReturn, UaYesAll}});
    const int64_t meier = item(rcPerson, {{"n", "Meier"}});
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank A"}});
    // Three copies, all in the cabinet, are enough for one handover per language with one left
    // over.
    const int64_t k1 = item(rcKey, {{"n", "K1"}, {"cnt", "3"}, {"total", "3"}});
    keptInCabinet(k1, cabinet, "3");
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(clerk));
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    // The language and the way in change together: the German run uses the handover command, the
    // English one the custom import, where the content may still have to be chosen.
    const struct {
        uint8_t lang;
        const char* command;
        const char* table;
        QString imported, refused;
    } runs[] = {
        {kLangGerman, "ImportTransfer1", "Person;Schl\xC3\xBCssel;Datum\r\nMeier;K1;01.03.2025\r\n",
         QStringLiteral("1 Zeile wurde importiert."),
         QStringLiteral("\"Neumann\" m\u00FCsste angelegt werden; dazu fehlt Ihnen das Recht \"Personen\".")},
        {kLangEnglish, "ImportNew1", "Person;Key;Date\r\nMeier;K1;02.03.2025\r\n",
         QStringLiteral("1 row was imported."),
         QStringLiteral("\"Neumann\" would have to be created; you lack the right \"Persons\" for it.")},
    };
    int32_t issued = 0;
    for (const auto& r : runs) {
        SCOPED_TRACE(int(r.lang));
        GlobalLngEnv()->setLanguage(r.lang, r.lang == kLangGerman ? kLangEnglish : kLangGerman);
        QFile table(dir.filePath(QStringLiteral("handovers.csv")));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
        table.write(r.table);
        table.close();
        bool opened = false;
        withImportWindow(r.command, [&](TImportForm& w) {
            opened = true;
            // The handover command arrives with the content set and skips this block; the custom
            // import goes through the choice as a user would.
            if (w.contentCombo()->currentData().toInt() != rcHandover) {
                const int entry = w.contentCombo()->findData(rcHandover);
                ASSERT_GE(entry, 0);
                w.contentCombo()->setCurrentIndex(entry);
                emit w.contentCombo()->activated(entry);
            }
            ASSERT_EQ(w.contentCombo()->currentData().toInt(), rcHandover) << lastMessage().toStdString();
            w.session().setup.columns = columnsFromIds(QStringLiteral("195;191;188"));
            w.chooseOpenFile = [&](const QString&, const QString&) { return table.fileName(); };
            QTest::mouseClick(w.openBtn(), Qt::LeftButton);
            QTest::mouseClick(w.checkBtn(), Qt::LeftButton);
            ASSERT_TRUE(w.importBtn()->isEnabled()) << lastMessage().toStdString();
            QTest::mouseClick(w.importBtn(), Qt::LeftButton);
            EXPECT_FALSE(w.isVisible()) << "the import went through";
        });
        ASSERT_TRUE(opened);
        EXPECT_EQ(lastMessage(), r.imported);
        ++issued;
        // One copy leaves per run: 3 - 1 = 2 after the German import, 3 - 2 = 1 after the English
        // one.
        EXPECT_EQ(db().getItemFieldInt(k1, "cnt"), 3 - issued);
        EXPECT_TRUE(db().isLinkedTo(meier, rcKey, k1));

        // A row naming a person that does not exist: refused, naming the persons right.
        ASSERT_TRUE(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
        table.write("Person;Key;Date\r\nNeumann;K1;03.03.2025\r\n");
        table.close();
        // The wait queue of the access lock aside, every file as it was.
        const QRegularExpression queue(QStringLiteral("\\.wpq$"));
        // Taken after the table was rewritten, so the test's own change to the folder is already
        // contained in it and does not count as a difference.
        const FolderDigest before = folderDigest(dir.path(), queue);
        withImportWindow("ImportTransfer1", [&](TImportForm& w) {
            w.session().setup.columns = columnsFromIds(QStringLiteral("195;191;188"));
            QAction* persons = w.action("canCreatePersons1");
            ASSERT_NE(persons, nullptr);
            EXPECT_FALSE(persons->isEnabled()) << "persons are made with the persons right only";
            w.chooseOpenFile = [&](const QString&, const QString&) { return table.fileName(); };
            QTest::mouseClick(w.openBtn(), Qt::LeftButton);
            QTest::mouseClick(w.checkBtn(), Qt::LeftButton);
            EXPECT_FALSE(w.importBtn()->isEnabled());
            EXPECT_TRUE(lastMessage().endsWith(r.refused)) << lastMessage().toStdString();
            // The handler is called directly because a click on the disabled button would do
            // nothing. The refusal thus has to come from the import itself, not from the state of
            // the button.
            w.importBtnClick();
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(lastMessage().contains(r.refused)) << lastMessage().toStdString();
        });
        // Covers both attempts, the check and the import run: neither may leave a trace in a data
        // file.
        EXPECT_EQ(folderDigest(dir.path(), queue), before) << "the refused row writes nothing";
    }
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
}

// A doors-only user's door table names the door's building and key system: an existing key
// system is written into the door; a row that would make a building and a key system is refused
// naming both and the right, and writes neither. In German and in English.
TEST_F(ImportRunThrough, ADoorsImportWritesTheDoorsKeySystem) {
    (void)makeUserWithAllRights();
    const int64_t doorman = makeUser("Pf\u00F6rtner", {{UserCanEditDoors, UaYesAll}});
    (void)item(rcBuilding, {{"n", "Hauptbau"}});
    // The name is set in memory and written out before the program starts, so the import meets a
    // key system that already exists and needs no right to make one.
    shellGlobals().keySystemNames[1] = QStringLiteral("Anlage Nord");
    ASSERT_TRUE(saveKeySystemNames());
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(doorman));
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    // The good table names existing records, in small letters in English; the bad one names a
    // building and a key system that are both new, so the refusal has to list two items for one
    // row.
    const struct {
        uint8_t lang;
        // The literal is broken after the last byte of the sharp s because a hex escape takes in
        // all hex digits that follow, and the next letter, a, is one.
        const char* good;
        const char* bad;
        QString door, refused;
    } languages[] = {
        {kLangGerman,
         "T\xC3\xBCr;Geb\xC3\xA4ude;Schlie\xC3\x9F"
         "anlage\r\nNeue T\xC3\xBCr 1;Hauptbau;Anlage Nord\r\n",
         "T\xC3\xBCr;Geb\xC3\xA4ude;Schlie\xC3\x9F"
         "anlage\r\nT9;Neubau;Anlage Ost\r\n",
         QStringLiteral("Neue T\u00FCr 1"),
         QStringLiteral("Geb\u00E4ude \"Neubau\" m\u00FCsste angelegt werden; dazu fehlt Ihnen das Recht "
                        "\"Geb\u00E4ude / "
                        "Schlie\u00DF"
                        "anlagen\". Schlie\u00DF"
                        "anlage \"Anlage Ost\" m\u00FCsste angelegt werden; dazu "
                        "fehlt Ihnen das Recht \"Geb\u00E4ude / Schlie\u00DF"
                        "anlagen\".")},
        {kLangEnglish, "Door;Building;Key system\r\nNew door 2;hauptbau;anlage nord\r\n",
         "Door;Building;Key system\r\nT10;Annex;Anlage West\r\n", QStringLiteral("New door 2"),
         QStringLiteral(
             "Building \"Annex\" would have to be created; you lack the right \"Buildings / key systems\" "
             "for it. Key system \"Anlage West\" would have to be created; you lack the right \"Buildings "
             "/ key systems\" for it.")},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(int(l.lang));
        GlobalLngEnv()->setLanguage(l.lang, l.lang == kLangGerman ? kLangEnglish : kLangGerman);
        QFile table(dir.filePath(QStringLiteral("doors.csv")));
        // Writes the table, then opens, checks and, if it is expected to pass, imports it. For a
        // table expected to fail it stops after the check and compares the refusal.
        const auto importTable = [&](const char* bytes, bool passes) {
            ASSERT_TRUE(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
            table.write(bytes);
            table.close();
            withImportWindow("ImportDoors1", [&](TImportForm& w) {
                w.session().setup.columns = columnsFromIds(QStringLiteral("135;136;317"));
                w.chooseOpenFile = [&](const QString&, const QString&) { return table.fileName(); };
                QTest::mouseClick(w.openBtn(), Qt::LeftButton);
                QTest::mouseClick(w.checkBtn(), Qt::LeftButton);
                ASSERT_EQ(w.importBtn()->isEnabled(), passes) << lastMessage().toStdString();
                if (passes) QTest::mouseClick(w.importBtn(), Qt::LeftButton);
                // The window closes after a successful import and stays open after a refused
                // check, so its visibility must be the opposite of the expected result.
                EXPECT_EQ(w.isVisible(), !passes);
                if (!passes) {
                    EXPECT_TRUE(lastMessage().endsWith(l.refused)) << lastMessage().toStdString();
                }
            });
        };
        // The good table runs first, so its changes are already contained in the digest taken
        // below and the comparison concerns the bad table alone.
        ASSERT_NO_FATAL_FAILURE(importTable(l.good, true));
        const int64_t door = db().findItemByName(l.door, rcDoor, 0);
        ASSERT_NE(door, 0);
        // The name is looked up from the number stored for the door. In the English round the
        // table says anlage nord and the door still gets the existing system.
        EXPECT_EQ(keySystemName(db().getItemKeySystem(door)), QStringLiteral("Anlage Nord"));
        // The wait queue of the access lock and the table the test writes aside, every file as it was.
        const QRegularExpression queue(QStringLiteral("\\.wpq$|^doors\\.csv$"));
        const FolderDigest before = folderDigest(dir.path(), queue);
        // The names are also held in memory, where a change would not show in the files, so they
        // are compared separately.
        const auto names = shellGlobals().keySystemNames;
        ASSERT_NO_FATAL_FAILURE(importTable(l.bad, false));
        const FolderDigest after = folderDigest(dir.path(), queue);
        // The difference is printed on failure, which names the files concerned instead of two
        // long lists.
        EXPECT_EQ(after, before) << "the refused row writes nothing\n"
                                 << folderDigestDifference(before, after).toStdString();
        EXPECT_TRUE(shellGlobals().keySystemNames == names);
    }
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
}

} // namespace
} // namespace clavora::test
