/*
 * Clicks through the database export dialog and checks what it hands on, then checks that three
 * tool widgets follow the language and the zoom. The first fixture replaces the file choice by a
 * callback returning `target`; two tests also replace the writing through recordExports(), so a
 * click on SaveBtn runs the dialog's own decisions and ends in `calls`. The existing-target test
 * keeps the built-in exporter and looks at real files in `dir`. Tests call prepare() before they
 * use the dialog. The second fixture creates its widgets under German texts and changes the global
 * language and zoom afterwards.
 */
#include "ShellServicesFixture.h"

#include "domain/DBExportUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "shell/DBExportFormUnit.h"
#include "shell/OnlyThisHouseFormUnit.h"
#include "shell/ToolsFormUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <optional>

namespace clavora::test {
namespace {

struct ExportCall {
    QString file;
    // Needs more than eight bits: the marked-buildings case expects 256.
    uint16_t options;
    QString user;
    QString password;
};

// The dialog on a fixture database; the file choice is scripted.
class DBExportFormTest : public ShellServicesFixture {
protected:
    void SetUp() override {
        ShellServicesFixture::SetUp();
        userAuth().setAll(UaYesAll);
        // The id is kept because the option test marks and unmarks this building between its
        // cases.
        building = item(rcBuilding, {{"n", "Haus Nord"}});
        item(rcPerson, {{"n", "Anna Berg"}});
        // A failure here leaves SetUp() before the form exists; the test body is then skipped, and
        // TearDown() copes because reset() on an empty pointer does nothing.
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        form = std::make_unique<TDBExportForm>();
        // Reads `target` at the moment of the click, so a test can change it between two clicks on
        // the same form. An empty string plays the cancelled file choice.
        form->setTargetChooser([this](QWidget*) {
            ++choices;
            return target;
        });
    }
    void TearDown() override {
        // The form goes before the base fixture takes down what SetUp() had ready when the form
        // was made.
        form.reset();
        ShellServicesFixture::TearDown();
    }
    // Records the export instead of writing.
    void recordExports(TDBExportResult answer = TDBExportResult::Done) {
        // `answer` is captured by value because the callback runs long after recordExports() has
        // returned. The arguments are copied into `calls`, so they stay readable after the click.
        // A second call replaces the exporter but keeps the calls recorded so far.
        form->setExporter([this, answer](const QString& f, uint16_t o, const QString& u, const QString& p) {
            calls.push_back({f, o, u, p});
            return answer;
        });
    }

    int64_t building = 0;
    std::unique_ptr<TDBExportForm> form;
    // The directory need not exist as long as the exporter is a recorder; the test that really
    // writes sets a path inside `dir` first.
    QString target = QStringLiteral("/tmp/out/Data.ada");
    int choices = 0;
    std::vector<ExportCall> calls;
};

// One form serves all cases, so whatever a case leaves behind has to be set again or cleared by
// the next one. The expected sums show the bits: names 1, department 2, number 4 and remarks 8
// make 15 for all persons anonymised, and leaving the persons out gives 31 whatever the anonymise
// boxes say. A plain copy gives 0 although its four boxes are ticked, since the box above them is
// off.
TEST_F(DBExportFormTest, TheBoxesGiveTheOptionBitsHandedToTheExport) {
    recordExports();
    struct Case {
        const char* name;
        bool marked; // a building is marked for export (the choice follows it)
        // A pointer to member lets the table name a radio button without a form; it is bound to
        // the form inside the loop.
        QRadioButton* TDBExportForm::*persons;
        bool anonymize;
        bool names, dept, number, remarks;
        bool delUsers, newUser;
        int expected;
    } cases[] = {
        {"defaults", false, &TDBExportForm::WOPersonsRadio, true, true, true, true, true, false, false, 31},
        {"without persons, not anonymised", false, &TDBExportForm::WOPersonsRadio, false, false, false, false,
         false, false, false, 31},
        {"all persons, anonymised", false, &TDBExportForm::WithPersonsRadio, true, true, true, true, true,
         false, false, 15},
        {"all persons, names only", false, &TDBExportForm::WithPersonsRadio, true, true, false, false, false,
         false, false, 1},
        {"plain copy", false, &TDBExportForm::WithPersonsRadio, false, true, true, true, true, false, false,
         0},
        {"persons of the buildings", false, &TDBExportForm::OnlyHousePersonsRadio, true, false, true, false,
         true, false, false, 2 | 8 | 128},
        {"marked buildings", true, &TDBExportForm::WithPersonsRadio, false, false, false, false, false, false,
         false, 256},
        {"users", false, &TDBExportForm::WithPersonsRadio, false, false, false, false, false, true, true,
         32 | 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Toggles only when the state differs from the wanted one. The building starts unmarked,
        // is marked for the seventh case and unmarked again for the eighth. This has to come
        // before prepare(), after which the marked-buildings choice must match.
        if (c.marked != isMarkedForExport(building)) toggleExportBuilding(building);
        form->prepare();
        EXPECT_EQ(form->OnlyMarkedHousesRadio->isEnabled(), c.marked);
        EXPECT_EQ(form->OnlyMarkedHousesRadio->isChecked(), c.marked);
        (form.get()->*c.persons)->setChecked(true);
        form->AnoPersonsRadio->setChecked(c.anonymize);
        form->AnoNamesCheck->setChecked(c.names);
        form->AnoDeptCheck->setChecked(c.dept);
        form->AnoNrCheck->setChecked(c.number);
        form->AnoRemCheck->setChecked(c.remarks);
        form->DelUsersCheck->setChecked(c.delUsers);
        form->NewUserCheck->setChecked(c.newUser);
        // User and password are filled in every case, also where no new user is wanted: they are
        // expected in the call regardless of the option bits. The blanks around them must be gone
        // by then, so "  Gast " arrives as "Gast". setText() does not emit editingFinished, so
        // NewUserCheck keeps the value set just before.
        form->UserEd->setText(QStringLiteral("  Gast "));
        form->PWEd->setText(QStringLiteral(" geheim  "));
        // Leaves exactly one record per case, which the checks below read as calls[0].
        calls.clear();
        form->SaveBtn->click();
        // Has to be an ASSERT, because the next lines index into the vector.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].options, c.expected);
        EXPECT_EQ(calls[0].file, target);
        EXPECT_EQ(calls[0].user, QStringLiteral("Gast"));
        EXPECT_EQ(calls[0].password, QStringLiteral("geheim"));
        EXPECT_EQ(form->result(), QDialog::Accepted);
        // Takes back the Accepted of this case; otherwise the next case would pass its result
        // check even if its click did nothing.
        form->setResult(0);
    }
}

// Three clicks on one form stop at three different points: before the file choice, at the file
// choice, and at the exporter's answer. The counters carry over from step to step, so their order
// matters.
TEST_F(DBExportFormTest, NothingIsExportedWithoutAChoiceOrATarget) {
    recordExports();
    form->prepare();
    // "Anonymise" without any of its four boxes: the persons stay as they are, nothing written.
    form->WithPersonsRadio->setChecked(false);
    for (QCheckBox* b : {form->AnoNamesCheck, form->AnoDeptCheck, form->AnoNrCheck, form->AnoRemCheck})
        b->setChecked(false);
    form->SaveBtn->click();
    // The radio button was off before the click, so it is the click that selected it. No file was
    // asked for, hence `choices` is still 0.
    EXPECT_TRUE(form->WithPersonsRadio->isChecked());
    EXPECT_EQ(choices, 0);
    EXPECT_TRUE(calls.empty());

    // The file choice cancelled.
    form->AnoNamesCheck->setChecked(true);
    // The ticked names box now gives the anonymising something to do, so this click gets as far as
    // the chooser: `choices` goes to 1, while the empty name keeps the exporter from being called.
    target.clear();
    form->SaveBtn->click();
    EXPECT_EQ(choices, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(form->SaveBtn->isEnabled());

    // A refused export leaves the dialog open for another name.
    target = QStringLiteral("/tmp/out/x.ada");
    // Swaps in an exporter that refuses. The call is recorded, so `calls` grows to 1, but the
    // answer must keep the dialog from being accepted.
    recordExports(TDBExportResult::TargetExists);
    form->SaveBtn->click();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(form->SaveBtn->isEnabled());
    EXPECT_NE(form->result(), QDialog::Accepted);
}

TEST_F(DBExportFormTest, AnonymiseBoxAndUserFieldsDriveTheirBoxes) {
    form->prepare();
    EXPECT_EQ(form->StaticText->text(), DBExportUnit::GetText(4));
    form->AnoPersonsRadio->click(); // unticks
    for (QCheckBox* b : {form->AnoNamesCheck, form->AnoDeptCheck, form->AnoNrCheck, form->AnoRemCheck})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    form->AnoPersonsRadio->click();
    EXPECT_TRUE(form->AnoNrCheck->isEnabled());

    // Blanks count as an empty user name. The signal is emitted by hand because setText() does not
    // send it.
    form->UserEd->setText(QStringLiteral("   "));
    emit form->UserEd->editingFinished();
    EXPECT_FALSE(form->NewUserCheck->isChecked());
    // The user field still holds only blanks, so the password alone is enough to tick the box;
    // clearing it unticks the box again.
    form->PWEd->setText(QStringLiteral("x"));
    emit form->PWEd->editingFinished();
    EXPECT_TRUE(form->NewUserCheck->isChecked());
    form->PWEd->clear();
    emit form->PWEd->editingFinished();
    EXPECT_FALSE(form->NewUserCheck->isChecked());
}

// Runs the built-in exporter. With the default options the chosen "Copy.ada" becomes "Copy.adaX",
// so the check for an existing file has to look at the changed name, not at the one chosen.
TEST_F(DBExportFormTest, AnExistingTargetIsRefusedAndANewOneWritten) {
    AddLngText(GlobalLngEnv(), QStringLiteral("// exists;ID=111;\r\nDE=Die Datei %1 gibt es schon.\r\n"));
    const QString existing = dir.filePath(QStringLiteral("Copy.adaX"));
    {
        // The inner block closes the file before the click, so its bytes are on disk when the
        // export looks for it.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older export");
    }
    form->prepare(); // defaults: without persons, options 31, ".adaX"
    target = dir.filePath(QStringLiteral("Copy.ada"));
    form->SaveBtn->click();
    ASSERT_FALSE(shown.requests.empty());
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Copy.adaX"))) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().contains(DBExportUnit::GetText(2)));
    EXPECT_TRUE(form->SaveBtn->isEnabled());
    EXPECT_NE(form->result(), QDialog::Accepted);
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refusal must leave the older file's content untouched.
    EXPECT_EQ(f.readAll(), QByteArray("older export"));

    target = dir.filePath(QStringLiteral("Fresh.ada"));
    // The message of the refused export is still in the list, so the second click is judged by the
    // count not growing.
    const auto before = shown.requests.size();
    form->SaveBtn->click();
    EXPECT_EQ(shown.requests.size(), before) << lastMessage().toStdString();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Fresh.adaX"))));
    // Only the changed name may appear; a file under the chosen name would mean the ending was
    // added too late.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Fresh.ada"))));
}

// ---------------------------------------------------------------------------------------------
// The database tools' dialogs follow the language and the zoom.

class NoReturns final : public TKeyReturnService {
public:
    // Reports success without doing anything; TSpecialDeleteForm just needs a service to be
    // constructed with.
    bool returnKeyCopies(int64_t, const QString&) override { return true; }
    bool returnAllKeysOfPerson(int64_t, const QString&) override { return true; }
    int32_t returnHolderEntriesOfKey(int64_t, const QString&) override { return 0; }
};

class ToolDialogsLanguageZoomTest : public ShellServicesFixture {
protected:
    void SetUp() override {
        ShellServicesFixture::SetUp();
        // Each German line is paired with the English line below it, and a blank line ends the
        // pair.
        AddLngText(GlobalLngEnv(),
                   QStringLiteral("DE=Datenbank exportieren\r\nEN=Export database\r\n\r\n"
                                  "DE=Abbrechen\r\nEN=Cancel\r\n\r\n"
                                  "DE=Speichern unter ...\r\nEN=Save as ...\r\n\r\n"
                                  "DE=ohne Personen\r\nEN=without persons\r\n\r\n"
                                  "DE=Spezialfunktionen\r\nEN=Special functions\r\n\r\n"
                                  "DE=Automatisierung\r\nEN=Automation\r\n\r\n"
                                  "DE=alle Personen l\u00F6schen\r\nEN=delete all persons\r\n\r\n"
                                  "DE=nur T\u00FCren von diesem Geb\u00E4ude anzeigen\r\n"
                                  "EN=only doors of this building\r\n"));
        // Set before the widgets are created, so that they start with German texts.
        GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
        exportForm = std::make_unique<TDBExportForm>();
        toolsForm = std::make_unique<TSpecialDeleteForm>(services, returns);
        houseFrame = std::make_unique<TOnlyThisHouseFrame>();
    }
    void TearDown() override {
        houseFrame.reset();
        toolsForm.reset();
        exportForm.reset();
        ShellServicesFixture::TearDown();
    }

    // Declared before toolsForm, which receives it: members are destroyed in reverse order, so it
    // outlives the form.
    NoReturns returns;
    std::unique_ptr<TDBExportForm> exportForm;
    std::unique_ptr<TSpecialDeleteForm> toolsForm;
    std::unique_ptr<TOnlyThisHouseFrame> houseFrame;
};

TEST_F(ToolDialogsLanguageZoomTest, ALanguageChangeReTextsThem) {
    // Reads the seven texts afresh at each call, in the order of the English list below.
    auto texts = [this] {
        return QStringList{exportForm->windowTitle(),
                           exportForm->SaveBtn->text(),
                           exportForm->WOPersonsRadio->text(),
                           toolsForm->windowTitle(),
                           toolsForm->pages()->tabText(TSpecialDeleteForm::pgAutomation),
                           toolsForm->button(QStringLiteral("DeleteAllPersonsBtn"))->text(),
                           houseFrame->DoorsCheck->text()};
    };
    const QStringList german = texts();
    EXPECT_EQ(german[0], QStringLiteral("Datenbank exportieren"));
    // The typed text equals a translatable German entry on purpose: a re-texting that also went
    // through input fields would turn it into "without persons".
    exportForm->UserEd->setText(QStringLiteral("ohne Personen")); // typed, never translated

    GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    EXPECT_EQ(texts(), (QStringList{"Export database", "Save as ...", "without persons", "Special functions",
                                    "Automation", "delete all persons", "only doors of this building"}));
    EXPECT_EQ(exportForm->UserEd->text(), QStringLiteral("ohne Personen"));
    EXPECT_EQ(exportForm->CancelBtn->text(), QStringLiteral("Cancel"));

    // The way back must give the same seven texts, so the switch to English may not lose what is
    // needed to find the German ones.
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    EXPECT_EQ(texts(), german);
}

TEST_F(ToolDialogsLanguageZoomTest, AZoomChangesTheirFonts) {
    QWidget main;
    QFont f = main.font();
    f.setPointSize(10);
    main.setFont(f);
    // Makes 10 points the starting size, so the later 14 is a real change.
    gZoomer().initFromForm(&main);
    // Mixes windows with controls inside them, so a zoom that reached only the outer widgets would
    // fail.
    const std::vector<QWidget*> widgets{exportForm.get(),
                                        exportForm->SaveBtn,
                                        exportForm->WOPersonsRadio,
                                        toolsForm.get(),
                                        toolsForm->button(QStringLiteral("GSBtn")),
                                        houseFrame.get(),
                                        houseFrame->PersonsCheck};
    gZoomer().setZoomFontSize(14, false);
    for (QWidget* w : widgets) EXPECT_EQ(w->font().pointSize(), 14) << w->objectName().toStdString();
    gZoomer().setZoomFontSize(10, false);
    for (QWidget* w : widgets) EXPECT_EQ(w->font().pointSize(), 10) << w->objectName().toStdString();
}

} // namespace
} // namespace clavora::test
