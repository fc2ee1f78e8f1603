// The print-or-export dialog's further ways out: signing on a pad, Word templates, the template
// editor it opens, and the window of the receipts' print templates.
#include "PdfProbeSupport.h"
#include "output/AfterPdfUnit.h"
#include "output/HtmlEditorFrameUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/KeyListPrintUnit.h"
#include "output/OfficeConvertUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/PrintTemplatesFrameUnit.h"
#include "output/RecordListPrintUnit.h"
#include "output/RecordTablesUnit.h"
#include "output/SignPadUnit.h"
#include "output/TableUnit.h"
#include "output/TemplateSolutionUnit.h"
#include "output/WordDocUnit.h"
#include "output/wkHtmlToXDynamic.h"

#include "domain/DomainFixture.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "platform/Registry.h"
#include "support/TestPaths.h"
#include "platform/SignPadPrograms.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace clavora {
namespace {

// Where configurePad enters the pad program, in the registry's local machine hive.
const QString kSignotecKey = QStringLiteral("SOFTWARE\\signotec\\signoSign2");

// Answers the window frames of a content form as they come up: handle gets the window that
// waits on top.
class WindowScript {
public:
    // The print calls under test block in a dialog's own event loop, so the answers have to come
    // from a timer. Create the script before the call that opens the window. The handler is called
    // again for as long as a window stays open and waiting, which the tests use to see a dialog a
    // second time.
    WindowScript(TContentForm& form, std::function<void(TWindowFrame*)> handle) : m_form(form), m_handle(std::move(handle)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_form, [this] {
            TWindowFrame* w = m_form.topWindowFrame();
            // A window that is not yet visible or not yet waiting is left for a later tick, ten
            // milliseconds on.
            if (!w || !w->waiting() || !w->isVisible()) return;
            // Handled outside this timer's slot, so that the timer fires again in the nested
            // loop of a window the handler opens.
            m_timer.stop();
            // The window may be gone by the time the posted call runs, so it is held by a QPointer
            // and tested again there.
            QTimer::singleShot(0, &m_form, [this, window = QPointer<TWindowFrame>(w)] {
                // Restarted before the handler and not after it, since the handler may not return
                // until a window it opened has been closed.
                m_timer.start();
                if (window && window->waiting()) m_handle(window);
            });
        });
        m_timer.start();
    }

private:
    // Held by reference, so the form has to outlive the script. In these tests it is a member of
    // the fixture.
    TContentForm& m_form;
    std::function<void(TWindowFrame*)> m_handle;
    // Stops when the script goes out of scope, so a test that loops over cases can use a new
    // script in each round.
    QTimer m_timer;
};

// Sets up what the print dialogs reach outside the database: data folder, configuration folder,
// registry, user rights and the opening of files. All of these are redirected or granted here and
// handed back in TearDown.
class PrintOutputTest : public test::DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        PgmSet().DataPath = dir.path() + u'/';
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Points the configuration at the test's temporary folder, so the tests do not depend on
        // the settings of the person running them.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        // Two files in the temporary folder serve as the user's and the machine's registry.
        m_registry.emplace(platform::RegistryFiles{dir.filePath(QStringLiteral("user.ini")),
                                                   dir.filePath(QStringLiteral("machine.ini")), true});
        // The list of pad programs may have been looked up before, so it is dropped once the
        // registry has been exchanged.
        forgetSignPadPrograms();
        userAuth().Rights[UserCanPrint] = UaYesAll;
        userAuth().Rights[UserCanTextSettings] = UaYesAll;
        // Records the target instead of starting a viewer, and reports success so that the caller
        // goes on as if the file had been opened.
        m_previousOpener = setUrlOpener([this](const QString& target, bool) {
            opened << target;
            return true;
        });
        form.resize(1200, 900);
        // A child window is visible only within a visible parent, and WindowScript skips windows
        // that are not.
        form.show();
    }
    void TearDown() override {
        resetTableOutputRoutes();
        resetListColumnSets();
        resetFieldDefinitions();
        // The opener captures this fixture, so it has to be replaced before the fixture goes away.
        setUrlOpener(m_previousOpener);
        userAuth().Rights[UserCanPrint] = UaNotDef;
        userAuth().Rights[UserCanTextSettings] = UaNotDef;
        forgetSignPadPrograms();
        // Ends the redirected registry while the folder with its files still exists; the base
        // class is torn down last.
        m_registry.reset();
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        DomainFixture::TearDown();
    }
    // An assertion in a helper leaves just the helper, which is why the callers wrap this in
    // ASSERT_NO_FATAL_FAILURE. The lookup is forgotten at the end so that the new entry is
    // noticed.
    void configurePad() {
        platform::Registry reg(platform::RegistryHive::LocalMachine);
        ASSERT_TRUE(reg.openKey(kSignotecKey, true));
        ASSERT_TRUE(reg.writeString(QString(), test::helperPath(QStringLiteral("standin_pad_helper"))));
        forgetSignPadPrograms();
    }
    // A Word template for lists: the fixture receipt with the title and list placeholders.
    QString listWordTemplate() {
        TWordDocument doc;
        EXPECT_TRUE(doc.open(test::fixturePath(QStringLiteral("output/ReceiptTemplate.docx"))));
        // replaceText returns the number of replacements. Exactly 1 shows that the fixture
        // document still holds the text these tests build on.
        EXPECT_EQ(doc.replaceText(QStringLiteral("Key receipt"), QStringLiteral("List: #Title#")), 1);
        EXPECT_EQ(doc.replaceText(QStringLiteral("#KeyList#"), QStringLiteral("#KeyTable#")), 1);
        const QString file = dir.filePath(QStringLiteral("PrintTemplates/List.docx"));
        // The PrintTemplates folder does not exist yet in the new data folder.
        QDir().mkpath(QFileInfo(file).absolutePath());
        EXPECT_TRUE(doc.saveAs(file));
        return file;
    }
    // Stores a template for a record kind and output type. Without a Word file it stays an HTML
    // template.
    int64_t storeTemplate(uint8_t kind, int32_t type, const QString& name, const QString& wordFile) {
        TTemplateSolutionRec rec;
        // Presets the record for its kind and type, so the name and the Word file are set after
        // it.
        initTemplateRec(rec, kind, type);
        rec.name = name;
        if (!wordFile.isEmpty()) {
            rec.useWord = QStringLiteral("1");
            rec.wordFileName = wordFile;
        }
        EXPECT_TRUE(storeTemplateRec(rec));
        // The id is read after storing, and the tests compare it with the entry chosen in the
        // dialog.
        return rec.id;
    }
    void loadFields() {
        QFile fields(test::sourceRootDir() + QStringLiteral("/System/Fields.csv"));
        EXPECT_TRUE(fields.open(QIODevice::ReadOnly));
        EXPECT_EQ(fieldDefinitions().parse(fieldsTextToUtf8(fields.readAll())), TFieldsParse::ok);
    }
    // The doors' list print of two doors, "Lager" shown, both listed.
    TRecordListPrint doorList() {
        // The field definitions are loaded first, as the columns of the list depend on them.
        // TearDown resets them.
        loadFields();
        const int64_t lager = item(rcDoor, {{"n", "Lager"}});
        const int64_t buero = item(rcDoor, {{"n", "B\xC3\xBCro"}});
        // Comes after both doors have been created, so that the cache takes them in.
        db().rebuildTextCache();
        TRecordListPrint request;
        request.cls = rcDoor;
        request.shown = lager;
        // Listed in another order than created, and with one door that is not the shown one.
        request.listed = {buero, lager};
        request.shownChoice = QStringLiteral("nur die angezeigte T\u00FCr");
        request.listedChoice = QStringLiteral("die in der Liste angezeigten T\u00FCren");
        request.failureText = QStringLiteral("Err #54r");
        return request;
    }

    TContentForm form;
    // The files the program asked to open, in order. Tests clear it before the step they want to
    // watch.
    QStringList opened;
    // One inner list per table row, the first holding the column headings.
    const QList<QStringList> rows = {{"Gebäude", "Ort"}, {"Haus A", "Nord"}, {"Haus B", "Süd"}};

private:
    QByteArray m_oldConfig;
    // Optional, so that the redirection can begin in SetUp and end at a chosen point of TearDown.
    std::optional<platform::ScopedRegistryFiles> m_registry;
    TUrlOpener m_previousOpener;
};

TEST_F(PrintOutputTest, SigningIsTickedOnlyWhereAPadProgramIs) {
    // The row without a pad has to stay first: configurePad writes to the test's registry, and the
    // entry remains there for the later rows.
    const struct {
        bool pad, allowSigning, setting;
        bool padTicked, autostartTicked;
    } cases[] = {
        {false, true, true, false, false}, // no pad program: neither box ticked, neither can be
        {true, true, true, true, true},
        {true, false, true, false, true}, // the caller does not sign: offered, not ticked
        {true, true, false, false, true}, // the program's setting is off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pad << c.allowSigning << c.setting);
        if (c.pad) {
            ASSERT_NO_FATAL_FAILURE(configurePad());
        }
        shellGlobals().sigPadEnabled = c.setting;
        TPrintOrder order;
        TPrintSelectFrame* frame = nullptr;
        // Builds the dialog without waiting in it, so its boxes can be inspected directly. The
        // frame is handed back through the last argument.
        QPointer<TWindowFrame> window = createPrintSelectWindow(&form, order, c.allowSigning, &frame);
        ASSERT_TRUE(window);
        // The boxes stand there either way.
        EXPECT_FALSE(frame->SignPadCheck->isHidden());
        EXPECT_FALSE(frame->SignAutostartCheck->isHidden());
        EXPECT_EQ(frame->SignPadCheck->isChecked(), c.padTicked);
        EXPECT_EQ(frame->SignAutostartCheck->isChecked(), c.autostartTicked);
        // They can be ticked only where there is a pad to sign on, and only for a PDF; going
        // to another file kind and back does not offer them without one.
        for (QRadioButton* kind : {frame->WordRadio, frame->PdfRadio}) {
            // Word comes first and PDF second, so the way back to PDF is tested too. The loop ends
            // with PDF chosen, which is the state that inputs() reads below.
            kind->setChecked(true);
            const bool offered = c.pad && kind == frame->PdfRadio;
            EXPECT_EQ(frame->SignPadCheck->isEnabled(), offered);
            EXPECT_EQ(frame->SignAutostartCheck->isEnabled(), offered);
        }
        const TPrintSelectInputs in = frame->inputs();
        // Disabling a box on the way through Word must not clear its tick. The third row also
        // shows that the two ticks are independent: autostart stays on while signing is off.
        EXPECT_EQ(in.signPad, c.padTicked);
        EXPECT_EQ(in.signAutostart, c.autostartTicked);
        // Each case removes its window, so the next one starts with none on the form.
        delete window.data();
    }
    // The setting is global and was switched off by the last row.
    shellGlobals().sigPadEnabled = true;
}

// The print dialog keeps the zoom the user chose, also while it is open where it is higher than
// the screen (its window frame scrolls it), and leaves it as it was when it goes.
TEST_F(PrintOutputTest, ThePrintDialogLeavesTheUsersZoomAsItWas) {
    gZoomer().initFromForm(&form);
    // Resets the zoom from a destructor, so that it also happens when an assertion leaves the test
    // early.
    struct ZoomReset {
        ~ZoomReset() { resetZoomEnvironment(); }
    } reset;
    ASSERT_NE(form.screen(), nullptr);
    const int workHeight = form.screen()->availableGeometry().height();
    for (const int userZoom : {16, 6}) {
        SCOPED_TRACE(userZoom);
        gZoomer().setZoomFontSize(userZoom, false);
        if (userZoom == 16) {
            // The large zoom tests the scrolled dialog only when the zoomed height reaches that of
            // the screen. On a taller screen the test stops here with a message.
            ASSERT_GE(zoomY(722), workHeight) << "the screen is too high for this test";
        }
        // The second round shows whether closing the first dialog left a changed zoom behind.
        for (int round = 0; round < 2; ++round) {
            TPrintOrder order;
            QPointer<TWindowFrame> window = createPrintSelectWindow(&form, order, false, nullptr);
            ASSERT_TRUE(window);
            EXPECT_EQ(getZoomFontSize(gZoomer().ZoomInfo), userZoom) << "the open dialog keeps the zoom";
            delete window.data();
            // Lets work that was posted while the window closed run before the zoom is read again.
            QCoreApplication::processEvents();
            EXPECT_EQ(getZoomFontSize(gZoomer().ZoomInfo), userZoom) << round;
        }
    }
}

TEST_F(PrintOutputTest, AListSignedOnThePadOffersTheSignedCopyAndDeletesBoth) {
    ASSERT_NO_FATAL_FAILURE(configurePad());
    // The pad program is a real process: the test awaits its signed copy on the system clock.
    platform::SystemClock system;
    platform::ScopedClock systemClock(system);
    QString shownFile, pdf;
    QStringList seen;
    // Queued before the dialogs open, because the question comes up while DeleteBtn->click() is
    // still running.
    shown.queueAnswer(platform::mrYes); // delete although it was signed
    // The two dialogs come one after the other, and the script tells them apart by the frame they
    // contain.
    WindowScript script(form, [&](TWindowFrame* w) {
        if (auto* f = w->findChild<TPrintSelectFrame*>()) {
            seen << QStringLiteral("select");
            EXPECT_FALSE(f->SignPadCheck->isHidden());
            f->SignPadCheck->setChecked(true);
            // Without autostart the print returns at once, so the after-PDF dialog is already open
            // while the pad program is still working.
            f->SignAutostartCheck->setChecked(false);
            w->OkBtn->click();
        } else if (auto* a = w->findChild<TAfterPDFFrame*>()) {
            seen << QStringLiteral("after");
            pdf = a->logic().order().pdfFile;
            // The print did not wait: the user signs while the dialog is up.
            EXPECT_EQ(waitForSignedPdf(pdf, 120000, nullptr), TSignWait::Signed);
            // The dialog hands out its order as const, but pdfToShow() needs a mutable one, hence
            // the cast.
            shownFile = const_cast<TPrintOrder&>(a->logic().order()).pdfToShow();
            a->DeleteBtn->click();
        }
    });
    ASSERT_TRUE(printTableRows(rows, QStringLiteral("Gebäude"), &form));
    EXPECT_EQ(seen, (QStringList{"select", "after"}));
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(shownFile, signedPdfName(pdf)) << "the signed copy is the one offered";
    EXPECT_TRUE(opened.isEmpty()) << "a PDF handed to the pad is not opened besides";
    // The helper program writes its arguments one per line into a file beside the PDF; the first
    // has to be the full path.
    EXPECT_EQ(test::readAll(pdf + QStringLiteral(".args")).split('\n').first(), pdf.toUtf8()) << "the PDF is the one argument";
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(QFile::exists(signedPdfName(pdf)));
    ASSERT_FALSE(shown.requests.empty());
    // The dialog deletes the PDF and its signed copy, but not the helper's argument file.
    QFile::remove(pdf + QStringLiteral(".args"));
}

TEST_F(PrintOutputTest, AListGoesThroughAWordTemplateAsDocxOrAsPdf) {
    const QString word = listWordTemplate();
    // Stored for plain tables, with the path in its data-folder form. The dialog is expected to
    // choose this template by itself, which the handler checks by its id.
    const int64_t id = storeTemplate(kPlainTableKind, tmList, QStringLiteral("Liste Word"), ToDataPathPlaceholder(word));
    // The converter is a global setting. It points to a helper program for this test and is
    // emptied again at the end.
    setConverterProgram(test::helperPath(QStringLiteral("fake_converter_helper")));
    const struct {
        bool chooseWord;
        const char* extension;
    } cases[] = {{true, ".docx"}, {false, ".pdf"}};
    for (const auto& c : cases) {
        opened.clear();
        // The checks on the file sit in the handler. This flag shows that the after-PDF dialog
        // really came up and that they ran.
        bool checked = false;
        WindowScript script(form, [&](TWindowFrame* w) {
            if (auto* f = w->findChild<TPrintSelectFrame*>()) {
                EXPECT_EQ(f->TemplateCombo->currentData().toLongLong(), id);
                if (c.chooseWord) f->WordRadio->setChecked(true);
                w->OkBtn->click();
            } else if (auto* a = w->findChild<TAfterPDFFrame*>()) {
                const QString file = a->logic().order().pdfFile;
                EXPECT_TRUE(file.endsWith(QLatin1String(c.extension))) << file.toStdString();
                if (c.chooseWord) {
                    // The document has to be read in the handler, because the delete button below
                    // removes it.
                    TWordDocument doc;
                    EXPECT_TRUE(doc.open(file));
                    EXPECT_TRUE(doc.findText(QStringLiteral("List: Gebäude")));
                    EXPECT_TRUE(doc.findText(QStringLiteral("Haus B")));
                    // The placeholder must be gone, replaced by the table, and not merely have the
                    // rows written beside it.
                    EXPECT_FALSE(doc.findText(QStringLiteral("#KeyTable#")));
                } else {
                    EXPECT_TRUE(test::readAll(file).startsWith("%PDF-"));
                }
                checked = true;
                a->DeleteBtn->click();
            }
        });
        ASSERT_TRUE(printTableRows(rows, QStringLiteral("Gebäude"), &form));
        EXPECT_TRUE(checked);
        // Unlike a PDF that goes to the pad, a finished document is opened, and just once.
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened.first().endsWith(QLatin1String(c.extension)));
    }
    setConverterProgram(QString());
}

// The doors' list takes the same way as any list: through the doors' Word template as a Word
// document or a PDF made from it, then the after-PDF dialog.
TEST_F(PrintOutputTest, ADoorListGoesThroughItsWordTemplateAndTheAfterPdfDialog) {
    const TRecordListPrint request = doorList();
    // Stored under the door class and not as a plain table, so this also checks that the dialog
    // looks up templates by the kind of record listed.
    const int64_t id = storeTemplate(rcDoor, tmList, QStringLiteral("T\u00FCren Word"), listWordTemplate());
    setConverterProgram(test::helperPath(QStringLiteral("fake_converter_helper")));
    const struct {
        bool chooseWord;
        const char* extension;
    } cases[] = {{true, ".docx"}, {false, ".pdf"}};
    for (const auto& c : cases) {
        opened.clear();
        // Set anew in each round, so the comparison below proves that each dialog came up once and
        // in this order.
        QStringList seen;
        WindowScript script(form, [&](TWindowFrame* w) {
            if (auto* f = w->findChild<TPrintSelectFrame*>()) {
                seen << QStringLiteral("select");
                EXPECT_EQ(f->TemplateCombo->currentData().toLongLong(), id) << "the doors' template";
                if (c.chooseWord) f->WordRadio->setChecked(true);
                w->OkBtn->click();
            } else if (auto* a = w->findChild<TAfterPDFFrame*>()) {
                seen << QStringLiteral("after");
                const QString file = a->logic().order().pdfFile;
                EXPECT_TRUE(file.endsWith(QLatin1String(c.extension))) << file.toStdString();
                if (c.chooseWord) {
                    TWordDocument doc;
                    EXPECT_TRUE(doc.open(file));
                    EXPECT_TRUE(doc.findText(QStringLiteral("B\u00FCro")));
                    EXPECT_TRUE(doc.findText(QStringLiteral("Lager")));
                } else {
                    EXPECT_TRUE(test::readAll(file).startsWith("%PDF-"));
                }
                a->DeleteBtn->click();
            }
        });
        ASSERT_TRUE(printRecordListWithDialog(request, &form)) << c.extension;
        EXPECT_EQ(seen, (QStringList{"select", "after"})) << c.extension;
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened.first().endsWith(QLatin1String(c.extension)));
    }
    setConverterProgram(QString());
}

// The doors' list with the default entry prints the shipped list page: the office's head with
// the date, the heading and the doors.
TEST_F(PrintOutputTest, ADoorListWithTheDefaultEntryPrintsTheShippedListPage) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    const TRecordListPrint request = doorList();
    QString text;
    WindowScript script(form, [&](TWindowFrame* w) {
        if (auto* f = w->findChild<TPrintSelectFrame*>()) {
            // The value 0 stands for the default entry, as opposed to the id of a stored template.
            EXPECT_EQ(f->TemplateCombo->currentData().toLongLong(), 0);
            w->OkBtn->click();
        } else if (auto* a = w->findChild<TAfterPDFFrame*>()) {
            // Read before the button is clicked, since that deletes the PDF.
            text = test::run(test::tool("pdftotext"), {"-layout", a->logic().order().pdfFile, "-"});
            a->DeleteBtn->click();
        }
    });
    EXPECT_TRUE(printRecordListWithDialog(request, &form)) << lastMessage().toStdString();
    for (const QString& part : {QStringLiteral("T\u00FCren"), QStringLiteral("B\u00FCro"), QStringLiteral("Lager")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
}

// The shipped list page has the office's line with the date, and every page's head shows the
// date: the line leaves it out, so that each page shows today's date once, for every kind of
// list (keys, doors, persons) and whether the list is short (the converter's way) or long (the
// own engine's); a head without the date leaves the line's date on the first page.
TEST_F(PrintOutputTest, EveryPageOfAListShowsTodaysDateOnce) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    loadFields();
    installReceiptOutput();
    ScopedPgmSet keep;
    PgmSet().PgmFolder = test::sourceRootDir(); // the shipped list page
    // The office's name from the settings record appears in the line on the first page, which is
    // checked below.
    db().setItemFieldW(db().getSettingsItemID(true), "MandantName", QStringLiteral("Stadtwerke Nord"));
    // One row above the limit, the smallest list that goes through the own engine.
    constexpr size_t kLong = kLongDocumentRows + 1;
    TKeyListPrint keys;
    std::vector<int64_t> doors, persons;
    for (size_t i = 1; i <= kLong; ++i) {
        const QByteArray n = QByteArray::number(qulonglong(i));
        keys.listedKeys.push_back(item(rcKey, {{"n", "S-" + n}, {"total", "1"}}));
        doors.push_back(item(rcDoor, {{"n", "Raum " + n}}));
        // The persons appear in a short case only, so 80 of them are enough.
        if (i <= 80) persons.push_back(item(rcPerson, {{"n", "Roth, Eva " + n}}));
    }
    db().rebuildTextCache();
    // Made with the program's own date functions, so the text matches what the list prints.
    const QString today = PackedDateToText(GetLocalPackedDate());
    const struct {
        const char* name;
        uint8_t cls;
        size_t rows;
        const char* headerRight;
        // How often today's date may appear on the first page and on each later one. With "[date]"
        // in the head it is once everywhere. With an empty head the office's line still gives one
        // on the first page, and the later pages have none.
        qsizetype firstPage, laterPages;
    } cases[] = {
        {"a short key list", rcKey, 80, "[date]", 1, 1},
        {"a long key list", rcKey, kLong, "[date]", 1, 1},
        {"a long key list whose head has no date", rcKey, kLong, "", 1, 0},
        {"a short door list", rcDoor, 80, "[date]", 1, 1},
        {"a long door list", rcDoor, kLong, "[date]", 1, 1},
        {"a short persons list", rcPerson, 80, "[date]", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ownEngine = c.rows > size_t(kLongDocumentRows);
        // Short lists need the external converter. Without it these cases are passed over, while
        // the long ones still run.
        if (!ownEngine && checkConverterFile(kDefaultHtmlToPdfConverter) != cfOk) continue;
        TPrintOrder order;
        order.orderKind = c.cls;
        order.transType = tmList;
        order.outputFormat = kOutputPdf;
        order.headerRight = QString::fromLatin1(c.headerRight);
        if (c.cls == rcKey) {
            // Shortened on a copy, as later cases need the full number of keys.
            TKeyListPrint list = keys;
            list.listedKeys.resize(c.rows);
            order.whatOption = kKeyListListed;
            ASSERT_EQ(runKeyListOutput(list, order), rOk) << lastMessage().toStdString();
        } else {
            // The record lists' own way: the order's list page filled with the table.
            TRecordListPrint request;
            request.cls = c.cls;
            request.listed = c.cls == rcDoor ? doors : persons;
            request.listed.resize(c.rows);
            order.whatOption = 1; // the listed records
            const TTableCols* columns = recordListColumns(c.cls);
            ASSERT_NE(columns, nullptr);
            bool written = false;
            // Builds the table of the listed records and hands it to the function given here,
            // which takes the place of the dialog.
            ASSERT_EQ(runRecordListOutput(request, order, *columns,
                                          [&written](TTable& table, TPrintOrder& o) {
                                              // The template has to be settled before the table is
                                              // written, because the writing fills that template.
                                              resolveListTemplate(o);
                                              TTableOutput out = writeTableThroughOrder(table, QString::fromUtf8(table.title), o, nullptr);
                                              // Noted outside the function so that the test can
                                              // check it after the call has returned.
                                              written = out.written;
                                              return out;
                                          }),
                      rOk);
            ASSERT_TRUE(written) << lastMessage().toStdString();
        }
        QStringList pages = test::run(test::tool("pdftotext"), {"-layout", order.pdfFile, "-"}).split(u'\f');
        // pdftotext ends each page with a form feed, so splitting leaves an empty piece after the
        // last page.
        pages.removeIf([](const QString& page) { return page.trimmed().isEmpty(); });
        // With a single page the loop over the later pages would check nothing.
        ASSERT_GE(pages.size(), 2);
        EXPECT_TRUE(pages.first().contains(QStringLiteral("Stadtwerke Nord"))) << pages.first().toStdString();
        EXPECT_EQ(pages.first().count(today), c.firstPage) << pages.first().toStdString();
        for (qsizetype p = 1; p < pages.size(); ++p) {
            EXPECT_EQ(pages[p].count(today), c.laterPages) << p << "\n" << pages[p].toStdString();
        }
    }
}

// A long table's print lets the table go once its PDF is written: while the after-PDF dialog
// waits, the rows that made the document are gone. A print the user cancels keeps the table.
TEST_F(PrintOutputTest, ATablePrintedLetsItsRowsGoBeforeTheAfterPdfDialogWaits) {
    const auto makeTable = [](TTable& table) {
        TTableRow* head = table.addRow();
        head->rowKind = rkHeader;
        head->setCellText(0, "Datum");
        head->setCellText(1, "Vorgang");
        // One row above kLongDocumentRows, besides the heading, so that the table counts as long.
        for (int r = 1; r <= kLongDocumentRows + 1; ++r) {
            TTableRow* row = table.addRow();
            // The day runs from 1 to 28 and starts over: row 27 gives 28 and row 28 gives 1.
            row->setCellText(0, "2026-12-" + QByteArray::number(1 + r % 28));
            row->setCellText(1, "Ausgabe " + QByteArray::number(r));
        }
    };
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "printed" : "cancelled");
        TTable table;
        makeTable(table);
        const int32_t rows = table.Count();
        // Stays -1 when the after-PDF dialog does not come up, which tells that apart from an
        // empty table with 0 rows.
        int32_t rowsWhileWaiting = -1;
        bool pdfWritten = false;
        WindowScript script(form, [&](TWindowFrame* w) {
            if (w->findChild<TPrintSelectFrame*>()) {
                (ok ? w->OkBtn : w->CancelBtn)->click();
            } else if (auto* a = w->findChild<TAfterPDFFrame*>()) {
                // Counted while the dialog waits, because a count after the call could not show
                // when the rows were released.
                rowsWhileWaiting = table.Count();
                pdfWritten = test::readAll(a->logic().order().pdfFile).startsWith("%PDF-");
                a->DeleteBtn->click();
            }
        });
        // The result doubles as the expected value: true when printed, false when cancelled.
        EXPECT_EQ(printTable(table, QStringLiteral("Journal"), &form), ok) << lastMessage().toStdString();
        if (ok) {
            EXPECT_TRUE(pdfWritten);
            EXPECT_EQ(rowsWhileWaiting, 0) << "the table that held the document is gone";
            EXPECT_EQ(table.Count(), 0);
        } else {
            EXPECT_EQ(rowsWhileWaiting, -1);
            EXPECT_EQ(table.Count(), rows) << "nothing written: the caller's table stays whole";
        }
    }
}

TEST_F(PrintOutputTest, WordWithoutAWordTemplateKeepsTheDialogOpen) {
    int selects = 0;
    WindowScript script(form, [&](TWindowFrame* w) {
        auto* f = w->findChild<TPrintSelectFrame*>();
        if (!f) return;
        // After the refusal the same dialog is still waiting, so the script is called for it
        // again. That second call is the proof looked for, and it ends the test with Cancel.
        if (++selects == 1) {
            f->WordRadio->setChecked(true);
            w->OkBtn->click();
        } else {
            w->CancelBtn->click();
        }
    });
    EXPECT_FALSE(printTableRows(rows, QStringLiteral("Gebäude"), &form));
    EXPECT_EQ(selects, 2) << "the dialog stayed open after the refusal";
    ASSERT_FALSE(shown.requests.empty());
    // Looks at the first message, the refusal, and compares it with the language file so that the
    // wording may change there.
    EXPECT_EQ(shown.requests.front().message, GetLngText(282));
}

// A list with templates of its own (the doors' list): "Vorlage bearbeiten ..." opens the
// editor, whose "Vorschau" makes the list with the template as it stands in the editor; the
// template saved there is chosen in the dialog and the list printed with it.
TEST_F(PrintOutputTest, TheTemplateButtonOpensTheEditorWhosePreviewAndPrintUseTheNewTemplate) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    const TRecordListPrint request = doorList();
    const auto pdfText = [](const QString& pdf) { return test::run(test::tool("pdftotext"), {"-layout", pdf, "-"}); };
    QStringList seen;
    int64_t chosen = -1;
    QString previewText, printedText;
    // The editor opens on top of the print dialog and the script always gets the topmost window.
    // The order of "seen" therefore follows the user's way through the windows.
    WindowScript script(form, [&](TWindowFrame* w) {
        if (auto* e = w->findChild<THtmlEditorFrame*>()) {
            seen << QStringLiteral("editor");
            e->NameEd->setText(QStringLiteral("Meine Liste"));
            e->SynEdit1->setPlainText(
                QStringLiteral("<html><body><h1>Eigene <!doc.title /></h1><!list /></body></html>"));
            EXPECT_TRUE(e->PreviewBtn->isEnabled()) << "the list's output routine previews";
            // Cleared right before the click, so that the one file found afterwards has to be the
            // preview.
            opened.clear();
            e->PreviewBtn->click();
            if (opened.size() == 1) previewText = pdfText(opened.first());
            // Stores the new template and closes the editor, which brings the print dialog to the
            // top again.
            w->OkBtn->click();
        } else if (auto* f = w->findChild<TPrintSelectFrame*>()) {
            seen << QStringLiteral("select");
            // On the first visit the editor is opened. On the second, with the editor closed, the
            // new template must already be chosen, and the list is printed.
            if (seen.size() == 1) {
                ASSERT_TRUE(f->TemplateEdBtn->isEnabled());
                f->TemplateEdBtn->click();
            } else {
                chosen = f->TemplateCombo->currentData().toLongLong();
                EXPECT_EQ(f->TemplateCombo->currentText(), QStringLiteral("Meine Liste"));
                opened.clear();
                w->OkBtn->click();
            }
        } else if (auto* a = w->findChild<TAfterPDFFrame*>()) {
            seen << QStringLiteral("after");
            printedText = pdfText(a->logic().order().pdfFile);
            a->DeleteBtn->click();
        }
    });
    EXPECT_TRUE(printRecordListWithDialog(request, &form));
    EXPECT_EQ(seen, (QStringList{"select", "editor", "select", "after"}));
    // Preview and print have to show the same things: the heading from the template, with the
    // list's title in place of its tag, and both doors.
    for (const QString& text : {previewText, printedText})
        for (const QString& part : {QStringLiteral("Eigene T\u00FCren"), QStringLiteral("Lager"), QStringLiteral("B\u00FCro")})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    TItemList ids;
    listTemplateIds(rcDoor, tmList, ids);
    ASSERT_EQ(ids.count(), 1);
    // The dialog chose the stored template itself and not just an entry of the same name.
    EXPECT_EQ(chosen, ids.get(0));
    TTemplateSolutionRec stored;
    loadTemplateRec(stored, ids.get(0));
    EXPECT_TRUE(stored.html.contains(QStringLiteral("<h1>Eigene <!doc.title /></h1>")));
}

// The keys card's list: the editor opened from its print dialog previews the listed keys with
// the template as it stands in the editor.
TEST_F(PrintOutputTest, TheKeyListsEditorPreviewsTheListedKeysWithItsTemplate) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    loadFields();
    installReceiptOutput();
    const int64_t key = item(rcKey, {{"n", "S-4711"}, {"total", "3"}});
    db().rebuildTextCache();
    TKeyListPrint list;
    list.listedKeys = {key};
    // The list keeps a pointer to this variable, so it has to live until the print call has
    // returned.
    int64_t remembered = 0;
    list.rememberedTemplate = &remembered;
    QString previewText;
    bool previewed = false;
    WindowScript script(form, [&](TWindowFrame* w) {
        if (auto* e = w->findChild<THtmlEditorFrame*>()) {
            e->NameEd->setText(QStringLiteral("Schl\u00FCssel kurz"));
            e->SynEdit1->setPlainText(QStringLiteral("<html><body><h1>Vorschau-Liste</h1><!list /></body></html>"));
            opened.clear();
            e->PreviewBtn->click();
            previewed = opened.size() == 1;
            if (previewed) previewText = test::run(test::tool("pdftotext"), {"-layout", opened.first(), "-"});
            w->OkBtn->click();
        } else if (auto* f = w->findChild<TPrintSelectFrame*>()) {
            // Once the preview has been made, or when the button is disabled, the dialog is
            // cancelled. The test therefore ends in either case.
            if (!previewed && f->TemplateEdBtn->isEnabled())
                f->TemplateEdBtn->click();
            else
                w->CancelBtn->click();
        }
    });
    // False because the script cancels the dialog; the preview alone does not count as a print.
    EXPECT_FALSE(printKeyListOf(list, &form));
    ASSERT_TRUE(previewed) << lastMessage().toStdString();
    for (const QString& part : {QStringLiteral("Vorschau-Liste"), QStringLiteral("S-4711")})
        EXPECT_TRUE(previewText.contains(part)) << part.toStdString() << "\n" << previewText.toStdString();
}

// A key list that cannot be printed says in words what failed, in one box, with no error number:
// a document that could not be made (no converter; the loader names the converter first), no
// field ticked, no key in the list.
TEST_F(PrintOutputTest, AKeyListThatCannotBePrintedSaysWhyInWords) {
    loadFields();
    installReceiptOutput();
    const int64_t key = item(rcKey, {{"n", "S-4711"}, {"total", "3"}});
    db().rebuildTextCache();
    // Fetches the German wording through the language environment, so that the expected text takes
    // the same way as the one in the box.
    const auto translated = [](const char* german) {
        return TranslateText(GlobalLngEnv(), QString::fromUtf8(german), kLangGerman).Text;
    };
    const struct {
        const char* name;
        bool noConverter;
        bool noField;
        bool noKey;
        QString message; // the last box begins with it
        size_t boxes; // 0: not counted
    } cases[] = {
        // The loader's own box with the converter's path comes first (also as the dialog opens).
        {"no converter", true, false, false, translated("Das PDF-Dokument konnte nicht erstellt werden."), 0},
        {"no field ticked", false, true, false, translated("Es ist kein Feld zum Drucken gew\u00E4hlt."), 1},
        {"no key listed", false, false, true, translated("Die Liste enth\u00E4lt keine Schl\u00FCssel zum Drucken."), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row without fields hides the columns of the shared set, so it is built anew for the
        // following row.
        resetListColumnSets();
        // Names a file that does not exist, so no converter can be started. An empty path goes
        // back to the default.
        setHtmlToPdfConverterPath(c.noConverter ? dir.filePath(QStringLiteral("no-converter")) : QString());
        if (c.noField) {
            // The program hands out the column set as const. The test changes the shared object
            // itself, because the print reads the same one.
            auto* columns = const_cast<TTableCols*>(keyListColumns());
            ASSERT_NE(columns, nullptr);
            for (int32_t i = 0; i < columns->Count(); ++i)
                if (TTableCol* col = columns->item(i)) col->hidden = true;
        }
        TKeyListPrint list;
        if (!c.noKey) list.listedKeys = {key};
        WindowScript script(form, [&](TWindowFrame* w) {
            if (w->findChild<TPrintSelectFrame*>()) w->OkBtn->click();
        });
        // The boxes are counted per case, so those of the previous case are removed.
        shown.requests.clear();
        EXPECT_FALSE(printKeyListOf(list, &form));
        if (c.boxes > 0) {
            EXPECT_EQ(shown.requests.size(), c.boxes) << lastMessage().toStdString();
        }
        EXPECT_TRUE(lastMessage().startsWith(c.message)) << lastMessage().toStdString();
        for (const auto& box : shown.requests) {
            EXPECT_FALSE(box.message.contains(QStringLiteral("Err #"))) << box.message.toStdString();
            // The general sentence must not appear beside the specific reason.
            EXPECT_FALSE(box.message.contains(translated("Die Schl\u00FCsselliste konnte nicht gedruckt werden.")))
                << "the failure is told once";
        }
    }
    // The path is global and would otherwise reach the next test if the last row had set it.
    setHtmlToPdfConverterPath(QString());
}

// Closing the editor with its close box and answering "Yes" to "Save changes?" saves the
// template; the dialog's list then holds it and has it chosen.
TEST_F(PrintOutputTest, ATemplateSavedOnClosingIsInTheDialogsList) {
    const TRecordListPrint request = doorList();
    QStringList seen;
    QStringList listed;
    QString chosenName;
    WindowScript script(form, [&](TWindowFrame* w) {
        if (auto* e = w->findChild<THtmlEditorFrame*>()) {
            seen << QStringLiteral("editor");
            e->NameEd->setText(QStringLiteral("Beim Schlie\u00DFen"));
            e->SynEdit1->setPlainText(QStringLiteral("<html><body><h1>Zu</h1><!list /></body></html>"));
            // Has to be queued before closeWith(), since the question is asked during that call.
            shown.queueAnswer(platform::mrYes); // "Save changes?"
            w->closeWith(11);
        } else if (auto* f = w->findChild<TPrintSelectFrame*>()) {
            seen << QStringLiteral("select");
            if (seen.size() == 1) {
                f->TemplateEdBtn->click();
            } else {
                // Collected while the dialog is open, because the combo box goes away with it.
                for (int i = 0; i < f->TemplateCombo->count(); ++i) listed << f->TemplateCombo->itemText(i);
                chosenName = f->TemplateCombo->currentText();
                w->CancelBtn->click();
            }
        }
    });
    EXPECT_FALSE(printRecordListWithDialog(request, &form));
    EXPECT_EQ(seen, (QStringList{"select", "editor", "select"}));
    EXPECT_TRUE(listed.contains(QStringLiteral("Beim Schlie\u00DFen"))) << listed.join(u'|').toStdString();
    EXPECT_EQ(chosenName, QStringLiteral("Beim Schlie\u00DFen"));
    ASSERT_FALSE(shown.requests.empty());
    // Shows that the template was saved because the question was answered, and not silently.
    EXPECT_EQ(shown.requests.back().type, platform::DialogType::Confirmation) << "the question was asked";
}

TEST_F(PrintOutputTest, TheTemplateButtonAsksTheRight) {
    userAuth().Rights[UserCanTextSettings] = UaNo;
    TPrintOrder order;
    TPrintSelectFrame frame(order);
    // Called directly on a frame without a window, so a missing check of the right would show as
    // an editor on the form.
    frame.templateEdBtnClick();
    EXPECT_EQ(form.topWindowFrame(), nullptr) << "no editor without the right";
    EXPECT_FALSE(shown.requests.empty()) << "the refusal is shown";
}

TEST_F(PrintOutputTest, TheReceiptTemplatesAreEditedRowByRow) {
    // A template of its own for returns only, so exactly one row of the window differs from the
    // built-in choice.
    const int64_t own = storeTemplate(4, tmReturn, QStringLiteral("Rücknahme kurz"), QString());
    // Fills the hook behind the settings page used below; without it there is just a message, as
    // the last test shows.
    installOutputHooks();
    QStringList seen;
    WindowScript script(form, [&](TWindowFrame* w) {
        if (auto* e = w->findChild<THtmlEditorFrame*>()) {
            seen << QStringLiteral("editor ") + w->title();
            EXPECT_EQ(e->NameEd->text(), QStringLiteral("Rücknahme kurz"));
            e->SynEdit1->setPlainText(QStringLiteral("<html><body>Zur\u00FCck: <!item.name /></body></html>"));
            w->OkBtn->click();
        } else if (auto* t = w->findChild<TPrintTemplatesFrame*>()) {
            seen << QStringLiteral("templates");
            // On the second visit the editor has been closed and the window is on top again, so it
            // is cancelled to let the call return.
            if (seen.size() > 1) {
                w->CancelBtn->click();
                return;
            }
            ASSERT_EQ(t->TemplateBtns.size(), 7);
            // The value 0 stands for the built-in template. Only row 3, the one for returns, holds
            // the stored one.
            for (int row = 0; row < 7; ++row)
                EXPECT_EQ(t->chosenTemplate(row), row == 3 ? own : 0) << row;
            EXPECT_EQ(t->TemplateCombos[0]->currentText(), GetLngText(214)) << "the built-in template";
            t->TemplateBtns[3]->click();
        }
    });
    // The menu's way until the settings page exists: its template page is this window.
    adminHooks().showSettingsPage(&form, true);
    EXPECT_EQ(seen, (QStringList{"templates", "editor Druckvorlage: Schl\u00FCsselr\u00FCcknahme", "templates"}));
    TTemplateSolutionRec stored;
    // Read back from the database, so the check covers the saving and not just the editor's text.
    loadTemplateRec(stored, own);
    EXPECT_TRUE(stored.html.contains(QStringLiteral("Zur\u00FCck:")));
    // Takes the hooks away again. They are global, and the next test expects that none are
    // installed.
    installOutputHooks(std::unique_ptr<TOutputHooks>());
}

TEST_F(PrintOutputTest, WithoutTheOutputTheSettingsPageIsNotThereYet) {
    adminHooks().showSettingsPage(&form, true);
    EXPECT_EQ(form.topWindowFrame(), nullptr);
    // One message takes the place of the window, so the menu entry is not simply without effect.
    ASSERT_EQ(shown.requests.size(), 1u);
}

} // namespace
} // namespace clavora
