// The output's windows reached from the real main window's menu: a file linked to the shown
// building and its linked-files window, and a receipt's print template changed in the template
// editor through the print-templates window.
#include "admin/AdminHooksInstallUnit.h"
#include "app/RunThroughFixture.h"
#include "cards/FrameBuildings2Unit.h"
#include "cards/FramePersons2Unit.h"
#include "database/ItemListUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UserAuthUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/HtmlEditorFrameUnit.h"
#include "output/LinkedFilesFrameUnit.h"
#include "output/LinkedFilesUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintTemplatesFrameUnit.h"
#include "output/TableUnit.h"
#include "output/TemplateSolutionUnit.h"
#include "output/WordDocUnit.h"
#include "cards/FramePersons2Unit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "support/LoginTestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QApplication>
#include <QPointer>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <functional>

namespace clavora::test {
namespace {

// Drives the output windows as a user would, from the main form's menu commands and the persons
// card, and checks what they store. A command returns only after the windows it opened are closed,
// so the answering must be armed before it: a polling timer hands the waiting frame on top to the
// test's handler, which notes what it sees and clicks a button. Records, templates and hooks are
// set up before the login. The values noted by the handler are checked once the command is back.
// Global hooks a test replaces, such as the file chooser or the URL opener, are put back at its
// end.
class OutputRunThrough : public RunThroughFixture {
protected:
    // Answers every window frame of the main window that waits on top.
    void answerWindows(std::function<void(TWindowFrame*)> handle) {
        m_answer.setInterval(20);
        QObject::connect(&m_answer, &QTimer::timeout, form(), [this, handle] {
            TContentForm* content = form()->findChild<TContentForm*>();
            TWindowFrame* w = content ? content->topWindowFrame() : nullptr;
            // A tick that finds nothing to answer does nothing, and the next one looks again 20 ms
            // later. A frame already built but not yet shown or waiting is thus left until it is
            // ready for a click.
            if (!w || !w->waiting() || !w->isVisible()) return;
            // Outside this timer's slot, so that it fires again in a window the handler opens.
            m_answer.stop();
            // The window may be closed or destroyed between the tick and this deferred call, hence
            // the guarded pointer and the second look at waiting().
            QTimer::singleShot(0, form(), [this, handle, window = QPointer<TWindowFrame>(w)] {
                // Restarted before the handler runs, because a click in it may open another window
                // and stay there until that one is answered. The handler can therefore be entered
                // again while an earlier call is unfinished, and it gets the same window again for
                // as long as that waits on top.
                m_answer.start();
                if (window && window->waiting()) handle(window);
            });
        });
        m_answer.start();
    }
    void stopAnswering() {
        m_answer.stop();
        // Stopping alone would keep the old handler connected, and with it references to the
        // caller's locals. The next answerWindows() would then run both handlers on every tick.
        m_answer.disconnect();
    }

    // Initialised after the base class, so the fixture's dir already exists when its path is put
    // into the parameter.
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    QTimer m_answer;
};

TEST_F(OutputRunThrough, AFileIsLinkedToTheShownBuildingAndListed) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const int64_t house = item(rcBuilding, {{"n", "Haus Nord"}});
    ASSERT_EQ(db().saveDB(), rOk);
    // The file to link lies in a folder of its own, apart from the data path.
    QTemporaryDir outside;
    const QString contract = QDir(outside.path()).filePath(QStringLiteral("Vertrag Nord.pdf"));
    ASSERT_TRUE(writeAll(contract, "%PDF-1.4\n%%EOF\n"));
    installOutputHooks();
    QStringList titles;
    // Takes the place of the file dialog: it notes the title it was asked with and returns the
    // contract. The chooser found before is kept, since the lambda refers to locals of this test.
    const TChooseFile previous = setLinkedFileChooser([&](const QString& title) {
        titles << title;
        return contract;
    });
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    clickShownTab(pgBuildings);
    auto* buildings = card<TFrameBuildings2>(pgBuildings);
    ASSERT_NE(buildings, nullptr);
    buildings->showItem(house);

    QStringList listed;
    answerWindows([&](TWindowFrame* w) {
        auto* files = w->findChild<TLinkedFilesFrame*>();
        // Other windows are passed over without being closed; a command that opened one would go
        // on waiting.
        if (!files) return;
        EXPECT_TRUE(w->OkBtn->isHidden());
        EXPECT_TRUE(w->title().endsWith(QStringLiteral("Haus Nord")));
        const QAbstractItemModel* grid = files->grid()->model();
        // Column 2 holds the file names. The names are copied out here because the grid belongs to
        // a window that the next click closes.
        for (int r = 0; r < grid->rowCount(); ++r) listed << grid->index(r, 2).data().toString();
        w->CancelBtn->click();
    });
    form()->runMenuCommand(QStringLiteral("AddLinkedFile1"));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_TRUE(titles.first().endsWith(QStringLiteral("Haus Nord")));
    EXPECT_TRUE(listed.contains(QStringLiteral("Vertrag Nord.pdf"))) << listed.join(u',').toStdString();

    // Shown again without adding: the same file, once.
    listed.clear();
    // The handler armed above is still at work and fills the cleared list again. The chooser must
    // not be asked this time, so titles stays at one entry.
    form()->runMenuCommand(QStringLiteral("ShowLinkedFiles1"));
    stopAnswering();
    EXPECT_EQ(listed.count(QStringLiteral("Vertrag Nord.pdf")), 1);
    EXPECT_EQ(titles.size(), 1);
    (void)db().reloadDB();
    // A new model on the reloaded database, so the link has to come from the stored data and not
    // from what the window still held.
    TLinkedFilesModel model(db(), house);
    model.refresh();
    TTable table;
    model.fillTable(table);
    EXPECT_EQ(table.Count(), 2) << "the header and the one file";
    setLinkedFileChooser(previous);
}

// A file linked to the person shown on the persons card through the main menu: the card's file
// field names it as soon as the linked-files window is closed.
TEST_F(OutputRunThrough, AFileLinkedToAPersonThroughTheMenuShowsOnThePersonsCard) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const int64_t eva = item(rcPerson, {{"n", "Eva"}});
    ASSERT_EQ(db().saveDB(), rOk);
    QTemporaryDir outside;
    const QString contract = QDir(outside.path()).filePath(QStringLiteral("Vertrag Eva.pdf"));
    ASSERT_TRUE(writeAll(contract, "%PDF-1.4\n%%EOF\n"));
    installOutputHooks();
    const TChooseFile previous = setLinkedFileChooser([&](const QString&) { return contract; });
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    clickShownTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(eva);
    // Empty before the command, so the name found later can come only from the link made here.
    EXPECT_TRUE(persons->FileEd->text().isEmpty());

    // The expectation inside the handler would pass unnoticed if no window came up; this flag
    // proves that it ran.
    bool windowSeen = false;
    answerWindows([&](TWindowFrame* w) {
        if (!w->findChild<TLinkedFilesFrame*>()) return;
        windowSeen = true;
        EXPECT_TRUE(persons->FileEd->text().isEmpty()) << "named once the window is closed";
        w->CancelBtn->click();
    });
    form()->runMenuCommand(QStringLiteral("AddLinkedFile1"));
    stopAnswering();
    EXPECT_TRUE(windowSeen);
    EXPECT_EQ(persons->FileEd->text(), QStringLiteral("Vertrag Eva.pdf"));
    EXPECT_TRUE(persons->FileEd->toolTip().endsWith(QStringLiteral("Vertrag Eva.pdf")))
        << persons->FileEd->toolTip().toStdString();
    setLinkedFileChooser(previous);
}

// From the settings' page of print templates, as the menu opens it.
TEST_F(OutputRunThrough, AReceiptTemplateIsChangedAndSaved) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    installOutputHooks();
    installAdminHooks();
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());

    QStringList seen;
    // Set on the first visit to the templates window, so that the editor's branch can check that
    // this very window is hidden meanwhile.
    QPointer<TWindowFrame> settings;
    answerWindows([&](TWindowFrame* w) {
        if (auto* e = w->findChild<THtmlEditorFrame*>()) {
            seen << QStringLiteral("editor");
            // Over the main window, in place of the settings window.
            EXPECT_EQ(w->parentWidget(), form()->findChild<TContentForm*>());
            EXPECT_TRUE(settings && settings->isHidden());
            EXPECT_TRUE(e->HtmlRadio->isChecked());
            EXPECT_TRUE(e->SynEdit1->toPlainText().contains(QStringLiteral("<body"), Qt::CaseInsensitive))
                << "a new template starts from the shipped one";
            e->NameEd->setText(QStringLiteral("Ausgabe kurz"));
            e->SynEdit1->setPlainText(QStringLiteral("<html><body><p>Ausgegeben: <!item.name /></p></body></html>"));
            w->OkBtn->click();
        } else if (auto* t = w->findChild<TPrintTemplatesFrame*>()) {
            seen << QStringLiteral("templates");
            settings = w;
            // The visit is already counted here: size 1 is the first one, which opens the editor
            // from within this handler call. The editor adds the second entry, and the templates
            // window on top again makes the third, where the combo is checked and the window
            // closed.
            if (seen.size() == 1) {
                t->TemplateBtns[2]->click(); // "Schlüsselausgabe"
            } else {
                EXPECT_EQ(t->TemplateCombos[2]->currentText(), QStringLiteral("Ausgabe kurz"));
                w->CancelBtn->click();
            }
        }
    });
    // An editor outside the main window would wait unseen: it is noted and closed.
    bool outside = false;
    // answerWindows() looks only below the content form, so a separate top-level editor would
    // never reach its handler and the menu command would not return.
    QTimer stray;
    stray.setInterval(50);
    QObject::connect(&stray, &QTimer::timeout, form(), [&outside] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<TWindowFrame*>(top); w && w->waiting() && w->findChild<THtmlEditorFrame*>()) {
                outside = true;
                w->CancelBtn->click();
            }
    });
    stray.start();
    form()->runMenuCommand(QStringLiteral("SettingsPrintTemplates1"));
    stray.stop();
    stopAnswering();
    EXPECT_FALSE(outside) << "the editor opened outside the main window";
    EXPECT_EQ(seen, (QStringList{"templates", "editor", "templates"}));
    TItemList ids;
    listTemplateIds(rcKey, tmIssue, ids);
    ASSERT_EQ(ids.count(), 1);
    TTemplateSolutionRec stored;
    // Read back by its id, so the check is on the stored record and not on the editor's widgets.
    loadTemplateRec(stored, ids.get(0));
    EXPECT_EQ(stored.name, QStringLiteral("Ausgabe kurz"));
    EXPECT_TRUE(stored.html.contains(QStringLiteral("Ausgegeben:")));
    installAdminHooks(nullptr);
}

// The persons' list saved twice through the after-PDF dialog's "Speichern unter ...": first as a
// PDF, then as a Word document. The save dialog offers each document's own kind under its own
// name: the Word file ends in ".docx", is one, and the PDF saved before stays as it was.
TEST_F(OutputRunThrough, AWordDocumentIsSavedAsOneAfterAPdf) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    (void)item(rcPerson, {{"n", "Meier, Hans"}});
    // A Word template of the persons' list.
    TWordDocument doc;
    ASSERT_TRUE(doc.open(fixturePath(QStringLiteral("output/ReceiptTemplate.docx"))));
    // The returned count of 1 makes sure that the placeholder was there and was replaced once;
    // with 0 the list would be printed from an unchanged receipt.
    ASSERT_EQ(doc.replaceText(QStringLiteral("Key receipt"), QStringLiteral("List: #Title#")), 1);
    ASSERT_EQ(doc.replaceText(QStringLiteral("#KeyList#"), QStringLiteral("#KeyTable#")), 1);
    const QString wordFile = dir.filePath(QStringLiteral("PrintTemplates/Personen.docx"));
    QDir().mkpath(QFileInfo(wordFile).absolutePath());
    ASSERT_TRUE(doc.saveAs(wordFile));
    TTemplateSolutionRec rec;
    // Both templates are made for the same record class and mode, so the print window offers them
    // side by side and the handler picks one by its name.
    initTemplateRec(rec, rcPerson, tmList);
    rec.name = QStringLiteral("Personen Word");
    rec.useWord = QStringLiteral("1");
    rec.wordFileName = wordFile;
    ASSERT_TRUE(storeTemplateRec(rec));
    TTemplateSolutionRec html;
    initTemplateRec(html, rcPerson, tmList);
    html.name = QStringLiteral("Personen HTML");
    html.html = QStringLiteral("<html><body><h1>Personen</h1><!list /></body></html>");
    ASSERT_TRUE(storeTemplateRec(html));
    ASSERT_EQ(db().saveDB(), rOk);
    QFile fields(sourceRootDir() + QStringLiteral("/System/Fields.csv"));
    ASSERT_TRUE(fields.open(QIODevice::ReadOnly));
    ASSERT_EQ(fieldDefinitions().parse(fieldsTextToUtf8(fields.readAll())), TFieldsParse::ok);
    installOutputHooks();
    setUrlOpener([](const QString&, bool) { return true; });
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    clickShownTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);

    // A folder of its own, so that the file count at the end covers just the saved copies.
    const QString saved = dir.filePath(QStringLiteral("Ablage"));
    ASSERT_TRUE(QDir().mkpath(saved));
    struct Seen {
        QStringList filters;
        QString proposed;
        QStringList buttons;
    };
    QStringList savedNames;
    // PDF first, then Word: savedNames[0] is the PDF and savedNames[1] the Word file in the checks
    // after the loop.
    for (const bool word : {false, true}) {
        SCOPED_TRACE(word ? "Word" : "PDF");
        Seen seen;
        QTimer chooser;
        chooser.setInterval(20);
        QObject::connect(&chooser, &QTimer::timeout, form(), [&] {
            auto* d = qobject_cast<QFileDialog*>(openCommonDialog());
            if (!d || !d->isVisible()) return;
            // Stopped at the first sight of the dialog, so that it is answered once although
            // accept is only queued.
            chooser.stop();
            seen.filters = d->nameFilters();
            seen.proposed = QFileInfo(d->selectedFiles().value(0)).fileName();
            d->setDirectory(saved);
            d->selectFile(seen.proposed); // the name offered, into the folder chosen
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        });
        // While the save dialog is open, the after-PDF window can still be the one on top and the
        // answer timer is running again. Without this flag the handler would click "save as" a
        // second time from inside the first click.
        bool inAfter = false;
        answerWindows([&](TWindowFrame* w) {
            if (auto* f = w->findChild<TPrintSelectFrame*>()) {
                f->TemplateCombo->setCurrentIndex(f->TemplateCombo->findText(word ? rec.name : html.name));
                (word ? f->WordRadio : f->PdfRadio)->setChecked(true);
                w->OkBtn->click();
            } else if (auto* a = w->findChild<TAfterPDFFrame*>(); a && !inAfter) {
                inAfter = true;
                seen.buttons = {a->OpenFileBtn->text(), a->DeleteBtn->text()};
                // Must run before the click below, which comes back only when the save dialog is
                // closed.
                chooser.start();
                a->CopyToBtn->click(); // the save dialog runs and is answered
                chooser.stop();
                a->DeleteBtn->click();
            }
        });
        EXPECT_TRUE(persons->printListOf(false)) << lastMessage().toStdString();
        stopAnswering();
        chooser.stop();
        EXPECT_EQ(seen.filters, QStringList{word ? QStringLiteral("Word (*.docx)") : QStringLiteral("PDF (*.pdf)")});
        EXPECT_TRUE(seen.proposed.endsWith(word ? QStringLiteral(".docx") : QStringLiteral(".pdf")))
            << seen.proposed.toStdString();
        // Both button texts must name PDF in the first pass and must not in the second.
        for (const QString& text : seen.buttons) EXPECT_EQ(text.contains(QStringLiteral("PDF")), !word) << text.toStdString();
        savedNames << seen.proposed;
    }
    ASSERT_EQ(savedNames.size(), 2);
    QFile pdf(QDir(saved).filePath(savedNames[0]));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF")) << "the earlier PDF stays a PDF";
    QFile docx(QDir(saved).filePath(savedNames[1]));
    ASSERT_TRUE(docx.open(QIODevice::ReadOnly)) << QDir(saved).entryList(QDir::Files).join(u'|').toStdString();
    // A .docx file is a ZIP archive, and those begin with the letters PK; a PDF saved under the
    // Word name would fail here.
    EXPECT_TRUE(docx.readAll().startsWith("PK")) << "a Word document";
    // One file from each pass: a count of 1 would mean that the second save replaced the first.
    EXPECT_EQ(QDir(saved).entryList(QDir::Files).size(), 2);
    setUrlOpener({});
}

} // namespace
} // namespace clavora::test
