// The table import reached from the real main window's menu: a persons table loaded, checked
// and imported, and the window in English.
#include "app/RunThroughFixture.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UserAuthUnit.h"
#include "import/ImportFixture.h"
#include "import/ImportFormUnit.h"
#include "import/ImportHooksInstallUnit.h"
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

class ImportRunThrough : public RunThroughFixture {
protected:
    void SetUp() override {
        RunThroughFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(loadShippedFieldDefinitions());
        installImportHooks();
    }
    void TearDown() override {
        freeImportForm();
        resetFieldDefinitions();
        RunThroughFixture::TearDown();
    }
    void withImportWindow(const char* command, const std::function<void(TImportForm&)>& inside) {
        withModalWindow<TImportForm>(command, inside);
    }
    int32_t countUsers() {
        TItemList all;
        db().fillActiveItemsOfClass(rcUser, all);
        return all.count();
    }
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(ImportRunThrough, PersonsAreImportedFromTheMainMenu) {
    (void)makeUserWithAllRights();
    const int64_t meier = item(rcPerson, {{"n", "Meier"}});
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    withImportWindow("ImportPersons1", [&](TImportForm& w) {
        EXPECT_FALSE(form()->isVisible()) << "the main window steps aside";
        w.chooseOpenFile = [](const QString&, const QString&) {
            return fixturePath(QStringLiteral("import/persons.csv"));
        };
        QTest::mouseClick(w.openBtn(), Qt::LeftButton);
        EXPECT_EQ(w.grid()->rowCount(), 4);
        QTest::mouseClick(w.checkBtn(), Qt::LeftButton);
        ASSERT_TRUE(w.importBtn()->isEnabled()) << lastMessage().toStdString();
        QTest::mouseClick(w.importBtn(), Qt::LeftButton);
        EXPECT_FALSE(w.isVisible()) << "a successful import closes the window";
    });
    EXPECT_TRUE(form()->isVisible());
    EXPECT_EQ(db().getItemFieldW(meier, "Abt"), QStringLiteral("Technik"));
    // Opened again, the window has forgotten the table but keeps the columns.
    withImportWindow("ImportPersons1", [&](TImportForm& w) {
        EXPECT_TRUE(w.fileEdit()->text().isEmpty());
        EXPECT_EQ(w.grid()->rowCount(), 0);
        EXPECT_FALSE(w.checkBtn()->isEnabled());
    });
}

// The table import window stands in for the hidden main window: closing it by its cancel
// button brings the main window back and never ends the program.
TEST_F(ImportRunThrough, CancellingTheWindowKeepsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    bool mainHidden = false;
    const int lastClosed = lastWindowClosedDuring([&] {
        withImportWindow("ImportTransfer1", [&](TImportForm& w) {
            mainHidden = !form()->isVisible();
            // Minimised and restored, the window leaves the main window that stepped aside alone.
            w.setWindowState(w.windowState() | Qt::WindowMinimized);
            EXPECT_FALSE(form()->isVisible());
            EXPECT_FALSE(form()->windowState() & Qt::WindowMinimized);
            w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
            auto* cancel = w.findChild<QPushButton*>(QStringLiteral("EscBtn"));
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

TEST_F(ImportRunThrough, TheWindowSpeaksEnglish) {
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    withImportWindow("ImportTransfer1", [&](TImportForm& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral(" Import table"));
        EXPECT_EQ(w.importBtn()->text(), QStringLiteral("Run import"));
        EXPECT_EQ(w.contentCombo()->currentData().toInt(), rcHandover);
        EXPECT_EQ(w.goodBox()->count(), 9);
        // The mapping dialogs' titles.
        QStringList titles;
        w.chooseOpenFile = [&](const QString& title, const QString&) {
            titles << title;
            return QString();
        };
        w.chooseSaveFile = w.chooseOpenFile;
        w.findChild<QAction*>(QStringLiteral("LoadProfile1"))->trigger();
        w.findChild<QAction*>(QStringLiteral("SaveProfile1"))->trigger();
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Load field mapping ..."), QStringLiteral("Save field mapping as ...")}));
    });
    // A check that went well says nothing; one that meets a day its month does not have names
    // the line, in English.
    QFile one(dir.filePath(QStringLiteral("one.csv")));
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    one.write("Name;Abteilung;Nr.;Firma;Ort\r\nMeier;Technik;17;Tarvo;\r\n");
    one.close();
    withImportWindow("ImportPersons1", [&](TImportForm& w) {
        w.chooseOpenFile = [&](const QString&, const QString&) { return one.fileName(); };
        QTest::mouseClick(w.openBtn(), Qt::LeftButton);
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
        w.session().setup.columns = columnsFromIds(QStringLiteral("195;191;188"));
        w.chooseOpenFile = [&](const QString&, const QString&) { return handovers.fileName(); };
        QTest::mouseClick(w.openBtn(), Qt::LeftButton);
        shown.queueAnswer(platform::mrOk);
        QTest::mouseClick(w.checkBtn(), Qt::LeftButton);
        EXPECT_FALSE(w.importBtn()->isEnabled());
        EXPECT_TRUE(shown.shown.contains(QStringLiteral("Error in line 2\rNo or faulty date. (31.02.2025)")))
            << shown.shown.join(u'|').toStdString();
    });
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
}

// A users file through the real window: the content "Users", its columns chosen from the list,
// the file opened, checked and imported. Rows of users that do not exist are refused and shown
// so; the import updates those that exist and says what it did; no user is made. In English too.
TEST_F(ImportRunThrough, AUsersFileWithUnknownUsersSaysWhatItRefusesAndDid) {
    const int64_t anna = makeUserWithAllRights();
    const int64_t clerk = makeLoginUser(db(), "Clerk", QStringLiteral("pw"));
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    const auto writeFile = [this](const char* name, const char* rows) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("Name;Vorlage\r\n") + rows);
        return f.fileName();
    };
    const QString unknown =
        writeFile("unknown.csv", "Bob;Clerk\r\nG\xC3\xB6ran \xC3\x98rsted;Clerk\r\nCarla;Anna\r\n");
    const QString mixed = writeFile("mixed.csv", "Clerk;Anna\r\nBob;Anna\r\n");
    const QColor notTaken(0xFF, 0xE0, 0xE0), taken(0xE0, 0xFF, 0xE0);
    const auto rowColour = [](TImportForm& w, int gridRow) {
        return w.grid()->item(gridRow, 0)->background().color();
    };
    const int32_t users = countUsers();
    // Chooses the content and its two columns as a user does, opens the file and checks it.
    QStringList columns{QStringLiteral("Name"), QStringLiteral("Vorlage")};
    const auto openAndCheck = [&](TImportForm& w, const QString& file) {
        const int usersEntry = w.contentCombo()->findData(rcUser);
        ASSERT_GE(usersEntry, 0);
        w.contentCombo()->setCurrentIndex(usersEntry);
        emit w.contentCombo()->activated(usersEntry);
        for (const QString& field : columns) {
            const QList<QListWidgetItem*> found = w.stockBox()->findItems(field, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << field.toStdString();
            w.stockBox()->setCurrentItem(found.front());
            QTest::mouseClick(w.addBtn(), Qt::LeftButton);
        }
        w.chooseOpenFile = [file](const QString&, const QString&) { return file; };
        QTest::mouseClick(w.openBtn(), Qt::LeftButton);
        QTest::mouseClick(w.checkBtn(), Qt::LeftButton);
    };

    // None of the three exists: the check names and paints each row refused, the import says
    // it updated nobody.
    withImportWindow("ImportNew1", [&](TImportForm& w) {
        ASSERT_NO_FATAL_FAILURE(openAndCheck(w, unknown));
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
        ASSERT_TRUE(w.importBtn()->isEnabled());
        QTest::mouseClick(w.importBtn(), Qt::LeftButton);
        EXPECT_TRUE(
            lastMessage().startsWith(QStringLiteral("Kein Benutzer wurde aktualisiert.\r\r"
                                                    "Diese Zeilen wurden abgelehnt und nicht importiert:\r"
                                                    "Fehler in Zeile 2: Den Benutzer \"Bob\"")))
            << lastMessage().toStdString();
        EXPECT_EQ(shown.requests.back().type, platform::DialogType::Warning);
    });
    EXPECT_EQ(countUsers(), users) << "no user is made";

    withImportWindow("ImportNew1", [&](TImportForm& w) {
        ASSERT_NO_FATAL_FAILURE(openAndCheck(w, mixed));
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
    EXPECT_EQ(setUserAuthsArray(clerk, db().getItemField(clerk, "rg")),
              setUserAuthsArray(anna, db().getItemField(anna, "rg")))
        << "Clerk took Anna's rights";

    // English.
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
    columns = QStringList{QStringLiteral("Name"), QStringLiteral("Template")};
    withImportWindow("ImportNew1", [&](TImportForm& w) {
        ASSERT_NO_FATAL_FAILURE(openAndCheck(w, mixed));
        EXPECT_EQ(lastMessage(),
                  QStringLiteral("These lines are refused and will not be imported:\r"
                                 "Error in line 3: User \"Bob\" does not exist; users are made on the "
                                 "users card."));
        QTest::mouseClick(w.importBtn(), Qt::LeftButton);
        EXPECT_TRUE(
            lastMessage().startsWith(QStringLiteral("1 user was updated.\r\rThese lines were refused and not "
                                                    "imported:\rError in line 3: User \"Bob\"")))
            << lastMessage().toStdString();
    });
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
}

} // namespace
} // namespace clavora::test
