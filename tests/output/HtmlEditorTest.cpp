/*
 * Drives the template editor at three levels: its logic without widgets, its frame, and the whole
 * window with its dialogs. The logic loads a stored template into editable fields, collects them
 * back into a record and saves what differs; the frame fills the same fields from its controls,
 * and the window asks the logic whether it may close. A print order shared by these parts carries
 * the template kind and receives the saved template. Tests of the window block while it is open,
 * so their steps are queued on timers beforehand. Files lie in two temporary folders, one serving
 * as the data folder and one outside it.
 */
#include "output/HtmlEditorFrameUnit.h"
#include "output/HtmlEditorLogicUnit.h"
#include "output/OfficeConvertUnit.h"
#include "support/TestSupport.h"

#include "domain/DomainFixture.h"
#include "foundation/ProcessUtilsUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WidgetPresenter.h"
#include "shell/WindowFrameUnit.h"
#include "support/FileSizeLimit.h"
#include "support/LayoutFaults.h"
#include "support/TestPaths.h"
#include "output/OutputQuittungUnit.h"
#include "shell/BasicsWinUnit.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace clavora {
namespace {

class HtmlEditorTest : public test::DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        PgmSet().DataPath = dir.path() + u'/';
        order.orderKind = 4;
        order.transType = tmIssue;
    }
    // Stores a template under the same kind and transaction as the order above, so an editor
    // opened for that order fits it. The id is filled in by the save and returned to the test.
    int64_t storedTemplate(const QString& name, const QString& html) {
        TTemplateSolutionRec rec;
        initTemplateRec(rec, 4, tmIssue);
        rec.name = name;
        rec.html = html;
        EXPECT_TRUE(storeTemplateRec(rec));
        return rec.id;
    }

    ScopedPgmSet pgmSet;
    TPrintOrder order;
    QTemporaryDir outside;
};

// The line ends are CR LF on purpose: the editor widget works with LF alone, and the frame test
// checks that this does not count as a change.
const QString kGood = QStringLiteral("<html>\r\n<body>[doc.title]</body>\r\n</html>");

TEST(HtmlEditorChecksTest, StructureAndMargins) {
    // Both html and body must be opened and closed, in upper or lower case. A head without a body
    // is not enough, and neither is blank text.
    const struct {
        const char* html;
        bool ok;
    } texts[] = {{"<HTML><Body>x</BODY></html>", true},
                 {"<html><head></head><p>x</p></html>", false},
                 {"<body>x</body></html>", false},
                 {"<html><body>x</body>", false},
                 {"  \r\n\t", false},
                 {"", false}};
    for (const auto& c : texts) EXPECT_EQ(THtmlEditorLogic::checkHtmlStructure(QString::fromUtf8(c.html)), c.ok) << c.html;

    // Valid margins are 0 to 99, with blanks around them permitted. The number is not limited to
    // that range: "100" is invalid yet reads as 100, while "abc" and "-1" both give -1.
    const struct {
        const char* text;
        bool valid;
        int stored;
    } margins[] = {{"0", true, 0}, {"99", true, 99}, {"100", false, 100}, {"abc", false, -1}, {"-1", false, -1},
                   {"", false, -1}, {" 12 ", true, 12}};
    for (const auto& c : margins) {
        EXPECT_EQ(THtmlEditorLogic::marginValid(QString::fromUtf8(c.text)), c.valid) << c.text;
        EXPECT_EQ(THtmlEditorLogic::marginNumber(QString::fromUtf8(c.text)), c.stored) << c.text;
    }
}

TEST_F(HtmlEditorTest, WordFileStatesFollowTheFile) {
    const QString inside = dir.filePath(QStringLiteral("PrintTemplates/in.docx"));
    QDir().mkpath(QFileInfo(inside).absolutePath());
    test::writeAll(inside, "x");
    const QString out = QDir(outside.path()).filePath(QStringLiteral("out.docx"));
    test::writeAll(out, "x");
    // A relative name is treated like none. A missing file with a full path still has a folder to
    // show, and only the existing file outside the data folder can be moved. The full path and the
    // "*DataPath*" form of the inner file give the same state.
    const struct {
        QString file;
        int label1, label2;
        bool folder, move;
    } cases[] = {
        {QString(), 210, 211, false, false},
        {QStringLiteral("relative.docx"), 210, 211, false, false},
        {QDir(outside.path()).filePath(QStringLiteral("missing.docx")), 215, 212, true, false},
        {out, 212, 213, true, true},
        {inside, 216, 0, true, false},
        {QStringLiteral("*DataPath*/PrintTemplates/in.docx"), 216, 0, true, false},
    };
    // With a working converter the file inside the data folder needs no second label, hence 0. The
    // same file is asked about again further down with a converter that does not exist.
    setConverterProgram(test::helperPath(QStringLiteral("fake_converter_helper")));
    for (const auto& c : cases) {
        const TWordFileInfo info = THtmlEditorLogic::wordFileInfo(c.file);
        EXPECT_EQ(info.label1, c.label1) << c.file.toStdString();
        EXPECT_EQ(info.label2, c.label2) << c.file.toStdString();
        EXPECT_EQ(info.showFolderEnabled, c.folder) << c.file.toStdString();
        EXPECT_EQ(info.moveEnabled, c.move) << c.file.toStdString();
    }
    // Without the office converter the file inside the data folder is marked unusable.
    setConverterProgram(QDir(outside.path()).filePath(QStringLiteral("no-converter")));
    EXPECT_EQ(THtmlEditorLogic::wordFileInfo(inside).label2, 208);
    // The converter is a setting of the whole process and would otherwise carry over into later
    // tests.
    setConverterProgram(QString());
}

TEST_F(HtmlEditorTest, MovingAWordFileNeverReplacesOne) {
    const QString out = QDir(outside.path()).filePath(QStringLiteral("receipt.docx"));
    test::writeAll(out, "mine");
    const QString target = dir.filePath(QStringLiteral("PrintTemplates/receipt.docx"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    test::writeAll(target, "theirs");
    // An empty result means that nothing was moved. The target keeps its content, and the message
    // names it so the user knows which file is in the way.
    EXPECT_EQ(THtmlEditorLogic::moveWordFileIntoDataFolder(out), QString());
    EXPECT_TRUE(lastMessage().contains(target)) << "the target is named";
    EXPECT_EQ(test::readAll(target), "theirs");
    QFile::remove(target);
    // With the target gone the same call succeeds. It returns the name in its "*DataPath*" form,
    // which does not depend on where the data folder lies on a given workstation.
    EXPECT_EQ(THtmlEditorLogic::moveWordFileIntoDataFolder(out), QStringLiteral("*DataPath*/PrintTemplates/receipt.docx"));
    EXPECT_EQ(test::readAll(target), "mine");
    EXPECT_FALSE(QFileInfo::exists(out));
}

// "Datei verschieben" with the template held on another workstation: the save is refused, so
// the file goes back where the stored template finds it; once free, it moves and is saved.
TEST_F(HtmlEditorTest, MovingTheWordFileWhenTheSaveIsRefusedPutsItBack) {
    const int64_t id = storedTemplate(QStringLiteral("Mine"), kGood);
    const QString own = QDir(outside.path()).filePath(QStringLiteral("own.docx"));
    test::writeAll(own, "word");
    THtmlEditorLogic logic(order);
    TEditorFields f = logic.loadTemplate(id);
    f.wordMode = true;
    f.wordFile = own;
    holdElsewhere(id);
    // The refused call returns the path it was given, so the fields go on naming a file that
    // exists. Had the file stayed in the data folder, the name would lead nowhere.
    EXPECT_EQ(logic.moveWordFileAndSave(f), own);
    releaseElsewhere();
    EXPECT_TRUE(QFileInfo::exists(own));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("PrintTemplates/own.docx"))));
    TTemplateSolutionRec stored;
    loadTemplateRec(stored, id);
    EXPECT_TRUE(stored.wordFileName.isEmpty());

    // The same fields are used again, which shows that the refused attempt did not alter them.
    EXPECT_EQ(logic.moveWordFileAndSave(f), QStringLiteral("*DataPath*/PrintTemplates/own.docx"));
    loadTemplateRec(stored, id);
    EXPECT_EQ(stored.wordFileName, QStringLiteral("*DataPath*/PrintTemplates/own.docx"));
    EXPECT_EQ(test::readAll(dir.filePath(QStringLiteral("PrintTemplates/own.docx"))), "word");
    EXPECT_FALSE(QFileInfo::exists(own));
}

TEST_F(HtmlEditorTest, LoadCollectAndSave) {
    THtmlEditorLogic logic(order);
    TEditorFields f = logic.loadTemplate(0);
    EXPECT_EQ(f.name, QStringLiteral("Eigene Vorlage"));
    EXPECT_TRUE(THtmlEditorLogic::checkHtmlStructure(f.html)) << "a new template starts from the default text";
    // Loading alone must not count as a change, otherwise closing an untouched new template would
    // ask about saving.
    EXPECT_FALSE(logic.differsFromStored(f));
    f.name = QStringLiteral("Issue <special>");
    // A margin that is no number goes through collect as -1 and comes back as the default 16,
    // while the valid left margin is kept as typed.
    f.top = QStringLiteral("abc");
    f.left = QStringLiteral("5");
    const TTemplateSolutionRec rec = logic.collect(f);
    EXPECT_EQ(rec.margins.left, QStringLiteral("5"));
    EXPECT_EQ(rec.margins.top, QStringLiteral("16")) << "not a number: stored as -1, read as the default";
    ASSERT_TRUE(logic.saveIfChanged(rec));
    // A new template starts with id 0 and gets its real id from the save. The print order has to
    // take it over at once, or it would go on working with the unsaved record.
    ASSERT_GT(logic.current().id, 0);
    EXPECT_EQ(order.templateRec.id, logic.current().id) << "the print order takes the saved template";

    // A second logic object loads by id, so the comparison runs against what was stored and not
    // against the fields still held above. The angle brackets in the name must survive the way
    // there and back.
    THtmlEditorLogic again(order);
    const TEditorFields back = again.loadTemplate(logic.current().id);
    EXPECT_EQ(back.name, QStringLiteral("Issue <special>"));
    EXPECT_EQ(back.left, QStringLiteral("5"));
    EXPECT_FALSE(again.differsFromStored(back));
}

// The editor opens the template as the file has it, and its save writes only what the user
// changed: another workstation's change of another field, saved while the editor was open, stays.
TEST_F(HtmlEditorTest, ASaveKeepsAnotherStationsChangeOfAFieldLeftAlone) {
    const int64_t id = storedTemplate(QStringLiteral("Ausgabe"), kGood);
    ASSERT_GT(id, 0);
    // A second set of globals stands for the other workstation. While it is in use, mainDB() is
    // that station's database, opened on the same folder the first time it is needed.
    TShellGlobals second;
    const auto otherStationSets = [&](const char* field, const QString& value) {
        TUseShellGlobals use(second);
        // The name is changed for the write, so that it counts as another station's, and set back
        // afterwards, so that the editor's save runs under its own again.
        setStationName("OTHER@HOST");
        if (!mainDB().isLoaded()) {
            ASSERT_TRUE(mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        }
        (void)mainDB().reloadDB();
        mainDB().setItemFieldW(id, field, value);
        ASSERT_TRUE(mainDB().flushCacheAndSaveDB());
        setStationName(kOwnStation);
    };
    // This change is saved before the editor opens, so loading has to fetch the newer name from
    // the file. The two further down are saved while the fields are already loaded.
    otherStationSets("n", QStringLiteral("Ausgabe neu"));

    THtmlEditorLogic logic(order);
    TEditorFields f = logic.loadTemplate(id);
    EXPECT_EQ(f.name, QStringLiteral("Ausgabe neu")) << "the editor shows the file, not an older image";
    otherStationSets("MarginTop", QStringLiteral("30"));
    otherStationSets("n", QStringLiteral("Ausgabe drei"));
    f.left = QStringLiteral("5");
    f.html = QStringLiteral("<html>\r\n<body>[doc.list]</body>\r\n</html>");
    // The fields still hold the old name and the old top margin. Since the user touched neither,
    // the save writes only the left margin and the text, and both values of the other station
    // survive.
    ASSERT_TRUE(logic.saveIfChanged(logic.collect(f)));

    EXPECT_EQ(db().getItemFieldW(id, "MarginTop"), QStringLiteral("30")) << "the other station's margin stays";
    EXPECT_EQ(db().getItemFieldW(id, "n"), QStringLiteral("Ausgabe drei")) << "and its name";
    EXPECT_EQ(db().getItemFieldW(id, "MarginLeft"), QStringLiteral("5"));
    TTemplateSolutionRec stored;
    loadTemplateRec(stored, id);
    EXPECT_TRUE(stored.html.contains(QStringLiteral("[doc.list]")));
    {
        // The second database is closed while its globals are in use; outside this block mainDB()
        // would be the first station's.
        TUseShellGlobals use(second);
        (void)mainDB().closeDB();
    }
}

TEST_F(HtmlEditorTest, ClosingAsksAndRefusesAsTheTextNeeds) {
    const int64_t id = storedTemplate(QStringLiteral("Mine"), kGood);
    // OK is judged by the text and asks nothing: a missing name, html or body refuses, and an
    // empty text is filled with the default. Any other way of closing asks only when something
    // changed, and then the answer decides.
    const struct {
        const char* what;
        int result;
        QString name;
        QString html;
        int answer; // 0: no question expected
        TCloseDecision decision;
    } cases[] = {
        {"unchanged, closed", 11, QStringLiteral("Mine"), kGood, 0, TCloseDecision::Close},
        {"changed, closed, No", 11, QStringLiteral("Other"), kGood, platform::mrNo, TCloseDecision::Close},
        {"changed, closed, Yes", 11, QStringLiteral("Other"), kGood, platform::mrYes, TCloseDecision::CloseAndSave},
        {"OK without name", 1, QStringLiteral("  "), kGood, 0, TCloseDecision::Refuse},
        {"OK without body", 1, QStringLiteral("Mine"), QStringLiteral("<html></html>"), 0, TCloseDecision::Refuse},
        {"OK without html", 1, QStringLiteral("Mine"), QStringLiteral("<body>x</body></html>"), 0, TCloseDecision::Refuse},
        {"OK, empty text gets the default", 1, QStringLiteral("Mine"), QString(), 0, TCloseDecision::CloseAndSave},
        // Closed otherwise than by OK with a change: asked, and Cancel (Escape) keeps it open.
        {"changed, closed, Cancel", 11, QStringLiteral("Other"), kGood, platform::mrCancel, TCloseDecision::Refuse},
        {"changed, Cancel button, No", 2, QStringLiteral("Other"), kGood, platform::mrNo, TCloseDecision::Close},
        {"changed, Cancel button, Cancel", 2, QStringLiteral("Other"), kGood, platform::mrCancel, TCloseDecision::Refuse},
        {"unchanged, Cancel button", 2, QStringLiteral("Mine"), kGood, 0, TCloseDecision::Close},
    };
    for (const auto& c : cases) {
        // A fresh object per case keeps a decision from depending on the one before, since the
        // logic holds the loaded template it compares with.
        THtmlEditorLogic logic(order);
        TEditorFields f = logic.loadTemplate(id);
        f.name = c.name;
        f.html = c.html;
        const size_t asked = shown.requests.size();
        if (c.answer) shown.queueAnswer(c.answer);
        EXPECT_EQ(logic.closeQuery(c.result, f), c.decision) << c.what;
        // A refusal may show a message of its own, so a new request alone proves no question; its
        // type has to be a confirmation too.
        const bool question = shown.requests.size() > asked && shown.requests.back().type == platform::DialogType::Confirmation;
        EXPECT_EQ(question, c.answer != 0) << c.what;
    }
}

TEST_F(HtmlEditorTest, DeletingATemplateAsksFirst) {
    const int64_t id = storedTemplate(QStringLiteral("Mine"), kGood);
    THtmlEditorLogic logic(order);
    logic.loadTemplate(id);
    // The answer is queued before the call because the question is asked and answered inside it.
    // With No the record stays active, and the question must have named the template.
    shown.queueAnswer(platform::mrNo);
    EXPECT_FALSE(logic.deleteTemplate());
    EXPECT_TRUE(db().isItemActive(id));
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Mine")));
    shown.queueAnswer(platform::mrYes);
    EXPECT_TRUE(logic.deleteTemplate());
    EXPECT_FALSE(db().isItemActive(id));
}

TEST_F(HtmlEditorTest, ThePreviewRunsTheOutputWithTheEditedTemplateAndPutsTheOrderBack) {
    THtmlEditorLogic logic(order);
    TEditorFields f = logic.loadTemplate(0);
    order.outputMode = 1;
    QString seen;
    int seenMode = 0;
    bool seenOwnMargins = false;
    // The callback takes down the order's state while the output runs. During a preview the order
    // carries the edited text, mode 3 and its own margins; afterwards it is back at mode 1 without
    // them.
    order.onOutput = [&](TPrintOrder& o) {
        seen = o.templateRec.htmlText;
        seenMode = o.outputMode;
        seenOwnMargins = o.ownMargins;
        return rOk;
    };
    f.html = QStringLiteral("<html><body>edited</body></html>");
    EXPECT_TRUE(logic.preview(f));
    EXPECT_EQ(seen, f.html);
    EXPECT_EQ(seenMode, 3);
    EXPECT_TRUE(seenOwnMargins);
    EXPECT_EQ(order.outputMode, 1);
    EXPECT_FALSE(order.ownMargins);

    // Emptied so that a value from the first preview cannot hide that the second one produced no
    // output.
    seen.clear();
    f.html = QStringLiteral("<p>no frame</p>");
    EXPECT_FALSE(logic.preview(f));
    EXPECT_TRUE(seen.isEmpty()) << "a text without its frame is not previewed";
}

TEST_F(HtmlEditorTest, TheFrameShowsTheModeAndColoursBadMargins) {
    const int64_t id = storedTemplate(QStringLiteral("Mine"), kGood);
    THtmlEditorFrame frame(order);
    frame.loadTemplate(id);
    // The frame has to be shown first: isVisible() is false for a child of a hidden window,
    // whatever its own state.
    frame.show();
    EXPECT_TRUE(frame.HtmlRadio->isChecked());
    EXPECT_TRUE(frame.SynEdit1->isVisible());
    EXPECT_FALSE(frame.WordFilePanel->isVisible());
    EXPECT_FALSE(frame.MarginsPanel->isVisible());
    // The widget gives back LF line ends, so the expected text is converted. The comparison with
    // the stored record has to ignore this difference, or opening a template would already count
    // as editing it.
    EXPECT_EQ(frame.SynEdit1->toPlainText(), QString(kGood).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_FALSE(frame.logic().differsFromStored(frame.fields())) << "line ends alone are no change";
    QTest::mouseClick(frame.ViewMarginsBtn, Qt::LeftButton);
    EXPECT_TRUE(frame.MarginsPanel->isVisible());
    // 100 is just above the permitted 99 and turns the field red; a valid number takes the style
    // away completely.
    frame.MarginTopEd->setText(QStringLiteral("100"));
    EXPECT_TRUE(frame.MarginTopEd->styleSheet().contains(QStringLiteral("#FF0000")));
    frame.MarginTopEd->setText(QStringLiteral("12"));
    EXPECT_TRUE(frame.MarginTopEd->styleSheet().isEmpty());

    QTest::mouseClick(frame.WordFileRadio, Qt::LeftButton);
    EXPECT_TRUE(frame.WordFilePanel->isVisible());
    EXPECT_FALSE(frame.SynEdit1->isVisible());
    EXPECT_FALSE(frame.ShowFolderBtn->isEnabled()) << "no usable path";
    EXPECT_TRUE(frame.fields().wordMode);
    EXPECT_GT(frame.SynEdit1->gutterWidth(), 0);
}

// On a narrow window the rows of controls go on to further lines: the frame needs no more
// width than its widest control, and nothing is cut or drawn over another; on a wide one the
// name, the buttons and both choices keep to one line each.
TEST_F(HtmlEditorTest, TheRowsWrapOnANarrowFrameAndStayWholeOnAWideOne) {
    struct Case {
        const char* what;
        bool word;
        int width;
        bool oneLineEach;
    };
    const Case cases[] = {
        {"the source, narrow", false, 420, false},
        {"the Word file, narrow", true, 420, false},
        {"the source, wide", false, 1400, true},
        {"the Word file, wide", true, 1400, true},
    };
    const int64_t id = storedTemplate(QStringLiteral("Mine"), kGood);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        THtmlEditorFrame frame(order);
        frame.loadTemplate(id);
        frame.show();
        QTest::mouseClick(c.word ? frame.WordFileRadio : frame.HtmlRadio, Qt::LeftButton);
        // The margins row is opened in source mode so that its controls take part in the layout
        // check too.
        if (!c.word) QTest::mouseClick(frame.ViewMarginsBtn, Qt::LeftButton);
        EXPECT_LE(frame.minimumSizeHint().width(), c.width);
        // Wrapped rows need more height at a small width, so the height is asked from the layout
        // for exactly this width, with 600 as the least.
        frame.resize(c.width, std::max(600, frame.layout()->totalHeightForWidth(c.width)));
        // Lets the resize and the new layout take effect before any geometry is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(test::layoutFaults(&frame), QStringList());
        // Controls of different heights share a row when their centres do. Two centres 3 pixels
        // apart count as one line for a control 24 high, where the bound is 12. Geometry is
        // relative to the parent, so both controls must have the same one.
        const auto sameLine = [](const QWidget* a, const QWidget* b) {
            return std::abs(a->geometry().center().y() - b->geometry().center().y()) < a->height() / 2;
        };
        const bool oneLine = sameLine(frame.NameEd, frame.NewBtn) && sameLine(frame.NewBtn, frame.PlaceholdersBtn) &&
                             sameLine(frame.WordFileRadio, frame.HtmlRadio) &&
                             (!c.word || sameLine(frame.SelectWordFileBtn, frame.SaveDefaultFileAsBtn));
        EXPECT_EQ(oneLine, c.oneLineEach);
        if (c.oneLineEach) {
            // QRect::right() is the last pixel inside, hence the - 1: at a parent width of 1400
            // and a margin of 9 the button ends at 1390.
            EXPECT_EQ(frame.PlaceholdersBtn->geometry().right(), frame.NameEd->parentWidget()->width() - 1 -
                                                                  frame.layout()->contentsMargins().right())
                << "the buttons keep to the right edge";
        }
    }
}

// Switching to Word mode without a usable file proposes the kind's form template; a file that
// is set stays.
TEST_F(HtmlEditorTest, WordModeProposesTheFormTemplateWhenNoFileIsSet) {
    const QString form = dir.filePath(QStringLiteral("PrintTemplates/Ausgabe.docx"));
    QDir().mkpath(QFileInfo(form).absolutePath());
    test::writeAll(form, "x");
    shellGlobals().formTemplates[1] = form; // the issue receipt's
    const int64_t id = storedTemplate(QStringLiteral("Mine"), kGood);
    THtmlEditorFrame frame(order);
    frame.loadTemplate(id);
    frame.show();
    // The proposal is made on the switch to Word mode, so the test has to start from source mode.
    ASSERT_TRUE(frame.HtmlRadio->isChecked());
    QTest::mouseClick(frame.WordFileRadio, Qt::LeftButton);
    EXPECT_EQ(frame.FilenameEd->text(), QStringLiteral("*DataPath*/PrintTemplates/Ausgabe.docx"));
    EXPECT_TRUE(frame.ShowFolderBtn->isEnabled());

    // This file is never created. Going to source mode and back must still keep it, so a full path
    // counts as set even when nothing lies there.
    const QString own = QDir(outside.path()).filePath(QStringLiteral("own.docx"));
    frame.FilenameEd->setText(own);
    QTest::mouseClick(frame.HtmlRadio, Qt::LeftButton);
    QTest::mouseClick(frame.WordFileRadio, Qt::LeftButton);
    EXPECT_EQ(frame.FilenameEd->text(), own) << "a full path is kept";
}

TEST_F(HtmlEditorTest, TheWindowClosesOnlyWithASoundTemplate) {
    const int64_t id = storedTemplate(QStringLiteral("Mine"), kGood);
    // Without the program's window the editor does not open as a loose window.
    const auto looseWindows = [] {
        // Counts window frames that are top-level windows; one embedded in the form is not among
        // them.
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<TWindowFrame*>(w) != nullptr;
        return n;
    };
    bool loose = false;
    // The check is queued before the call, so it would run inside the call's event loop if the
    // editor did open a loose window. If the call returns at once, the processEvents() below runs
    // it.
    QTimer::singleShot(0, [&] { loose = looseWindows() > 0; });
    EXPECT_EQ(showHtmlEditor(nullptr, id, order, QStringLiteral("Issue")), kResultClosed);
    QCoreApplication::processEvents();
    EXPECT_FALSE(loose);
    EXPECT_EQ(looseWindows(), 0);

    TContentForm form;
    form.resize(900, 700);
    form.show();
    int result = -1;
    QTimer poll;
    poll.setInterval(20);
    // The editor's window is ready once it waits for its result, which happens inside the blocking
    // call below; hence the polling. The timer stops first so that the steps run only once.
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        TWindowFrame* window = form.topWindowFrame();
        if (window && window->waiting()) {
            poll.stop();
            auto* editor = window->findChild<THtmlEditorFrame*>();
            ASSERT_NE(editor, nullptr);
            editor->SynEdit1->setPlainText(QStringLiteral("<p>broken</p>"));
            window->closeWith(1); // refused: no frame around the text
            EXPECT_TRUE(window->waiting());
            editor->SynEdit1->setPlainText(QStringLiteral("<html><body>fixed</body></html>"));
            // After the refusal the same window is still waiting, so a repaired text can be
            // confirmed in it. This second attempt lets the blocking call return with 1.
            window->closeWith(1);
        }
    });
    poll.start();
    result = showHtmlEditor(&form, id, order, QStringLiteral("Issue"));
    poll.stop();
    EXPECT_EQ(result, 1);
    // Loaded anew from the database, the text shows that the accepted close has also saved it.
    THtmlEditorLogic logic(order);
    EXPECT_EQ(logic.loadTemplate(id).html, QStringLiteral("<html><body>fixed</body></html>"));
}

// The editor on the real dialogs: Escape in the editor asks "Save changes?" for a changed
// template, and Escape on that question keeps the editor open with the change; No closes it
// without saving. Enter on a button of the editor presses that button; after the preview the
// keys reach the editor again.
TEST_F(HtmlEditorTest, EscapeOnTheSaveQuestionKeepsTheEditorAndEnterPressesItsButtons) {
    const int64_t id = storedTemplate(QStringLiteral("Mine"), kGood);
    WidgetPresenter widgets;
    // Real dialogs take the place of the fixture's recorder, because focus and key handling are
    // what is tested here.
    platform::ScopedPresenter useWidgets(widgets);
    int previews = 0;
    order.onOutput = [&previews](TPrintOrder&) {
        ++previews;
        return rOk;
    };
    TContentForm form;
    form.resize(900, 700);
    form.show();
    // Returns null when no message dialog is the active modal window, which the callers use to
    // tell whether a question is open.
    const auto question = [] { return qobject_cast<TMessageDialog*>(QApplication::activeModalWidget()); };
    QStringList seen;
    bool openAfterEscape = false, nameSelectedByEnter = false, escapeAfterPreviewAsked = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        TWindowFrame* window = form.topWindowFrame();
        if (!window || !window->waiting() || question()) return;
        poll.stop();
        auto* editor = window->findChild<THtmlEditorFrame*>();
        ASSERT_NE(editor, nullptr);
        // Enter on the focused "New template" presses it (the name is chosen for typing).
        editor->NewBtn->setFocus();
        QTest::keyClick(editor->NewBtn, Qt::Key_Return);
        nameSelectedByEnter = editor->NameEd->hasSelectedText() && window->waiting();
        // This is the change the question depends on; without it Escape would close the editor at
        // once.
        editor->NameEd->setText(QStringLiteral("Neu"));
        // Escape in the editor: the question; Escape on it: the editor stays.
        QTimer::singleShot(0, [&] {
            TMessageDialog* d = question();
            ASSERT_NE(d, nullptr);
            for (QPushButton* b : d->buttons()) seen << b->text();
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
        });
        QTest::keyClick(editor->NameEd, Qt::Key_Escape);
        openAfterEscape = window->waiting() && editor->NameEd->text() == QStringLiteral("Neu");
        // The preview disables the window a moment; Escape afterwards still asks.
        QTest::mouseClick(editor->PreviewBtn, Qt::LeftButton);
        // The second reply is No, which ends the question and then the editor. It runs only if
        // Escape still reaches the editor after the preview.
        QTimer::singleShot(0, [&] {
            TMessageDialog* d = question();
            escapeAfterPreviewAsked = d != nullptr;
            if (d) QTest::mouseClick(d->button(platform::mrNo), Qt::LeftButton);
        });
        // The key goes to whatever has the focus now and not to a chosen field, so the test
        // notices when the preview fails to give the focus back.
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : editor, Qt::Key_Escape);
    });
    poll.start();
    const int result = showHtmlEditor(&form, id, order, QStringLiteral("Issue"));
    poll.stop();
    EXPECT_TRUE(nameSelectedByEnter);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein"), QStringLiteral("Abbrechen")}));
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(escapeAfterPreviewAsked);
    // Escape counts as Cancel for the caller, also when a question came in between.
    EXPECT_EQ(result, kResultCancel);
    THtmlEditorLogic logic(order);
    EXPECT_EQ(logic.loadTemplate(id).name, QStringLiteral("Mine")) << "nothing saved";
}

// "Standard-Vorlage speichern unter ..." on a fresh data folder: no form template is set, the
// default Word template the program ships is copied under the chosen name (its extension
// added) and becomes the template's file.
TEST_F(HtmlEditorTest, SavingTheDefaultWordTemplateAsWorksOnAFreshDataFolder) {
    // The shipped templates are looked up below the program folder, which is pointed at the source
    // tree for this test.
    PgmSet().PgmFolder = test::sourceRootDir();
    const QString shipped = getDefaultTemplateFile(tmIssue, true, true);
    ASSERT_FALSE(shipped.isEmpty());
    THtmlEditorFrame frame(order);
    frame.loadTemplate(0);
    frame.show();
    QString suggested;
    // Stands in for the save dialog: it keeps the suggested name and answers with one that has no
    // extension, so that adding ".docx" is left to the code under test.
    frame.chooseSaveFile = [&](const QString& s) {
        suggested = s;
        return dir.filePath(QStringLiteral("Meine Ausgabe"));
    };
    QTest::mouseClick(frame.WordFileRadio, Qt::LeftButton);
    ASSERT_TRUE(frame.SaveDefaultFileAsBtn->isEnabled());
    QTest::mouseClick(frame.SaveDefaultFileAsBtn, Qt::LeftButton);
    EXPECT_TRUE(shown.requests.empty()) << lastMessage().toStdString();
    EXPECT_EQ(QFileInfo(suggested).fileName(), QFileInfo(shipped).fileName());
    const QString written = dir.filePath(QStringLiteral("Meine Ausgabe.docx"));
    ASSERT_TRUE(QFileInfo(written).isFile());
    EXPECT_EQ(test::readAll(written), test::readAll(shipped));
    // The chosen place lies in the data folder, so the field shows the "*DataPath*" form and not
    // the full path.
    EXPECT_EQ(frame.FilenameEd->text(), QStringLiteral("*DataPath*/Meine Ausgabe.docx"));

    // Without any default template the user is told so and no dialog opens.
    PgmSet().PgmFolder = outside.path();
    // Cleared so that an empty value afterwards proves that the chooser was not called again.
    suggested.clear();
    QTest::mouseClick(frame.SaveDefaultFileAsBtn, Qt::LeftButton);
    EXPECT_TRUE(suggested.isEmpty());
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Druckvorlage nicht gefunden"))) << lastMessage().toStdString();
}

// The Word file's dialogs: "Datei auswählen ..." opens where the shown file lies, a name kept as
// "*DataPath*/..." included (the data folder when the name has no folder that exists);
// "Standard-Vorlage speichern unter ..." offers the Word kind of the template it copies.
TEST_F(HtmlEditorTest, TheWordFileDialogsOpenInTheFilesFolderWithTheWordKind) {
    PgmSet().PgmFolder = test::sourceRootDir();
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("PrintTemplates")));
    const QString templates = QDir(dir.filePath(QStringLiteral("PrintTemplates"))).absolutePath();
    test::writeAll(QDir(templates).filePath(QStringLiteral("Eigene.docx")), "x");
    const QString data = QDir(dir.path()).absolutePath();
    // The placeholder is recognised in lower case and with backslashes as well. A missing file in
    // an existing folder opens that folder; a missing folder, a bare name and an empty field all
    // lead to the data folder.
    struct Case {
        QString shown;
        QString folder;
    } cases[] = {
        {QStringLiteral("*DataPath*/PrintTemplates/Eigene.docx"), templates},
        {QStringLiteral("*datapath*\\PrintTemplates\\Eigene.docx"), templates},
        {QDir(outside.path()).filePath(QStringLiteral("fehlt.docx")), QDir(outside.path()).absolutePath()},
        {QStringLiteral("/no/such/folder/a.docx"), data},
        {QStringLiteral("Eigene.docx"), data},
        {QString(), data},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QDir(THtmlEditorLogic::wordFileChooserFolder(c.shown)).absolutePath(), c.folder) << c.shown.toStdString();

    THtmlEditorFrame frame(order);
    frame.loadTemplate(0);
    frame.show();
    QTest::mouseClick(frame.WordFileRadio, Qt::LeftButton);
    frame.FilenameEd->setText(QStringLiteral("*DataPath*/PrintTemplates/Eigene.docx"));
    QString folder, saveFilter;
    QStringList openFilters;
    // The real file dialog blocks the click below, so its folder and filters are read from a
    // queued call, which then rejects it to let the click return.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QFileDialog*>(openCommonDialog())) {
            folder = d->directory().absolutePath();
            openFilters = d->nameFilters();
            d->reject();
        }
    });
    QTest::mouseClick(frame.SelectWordFileBtn, Qt::LeftButton);
    EXPECT_EQ(folder, templates);
    EXPECT_EQ(openFilters, QStringList{QStringLiteral("Word (*.doc *.docx *.rtf)")});
    // Cancelling the dialog must leave the button usable again.
    EXPECT_TRUE(frame.SelectWordFileBtn->isEnabled());

    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QFileDialog*>(openCommonDialog())) {
            saveFilter = d->nameFilters().join(u';');
            d->reject();
        }
    });
    QTest::mouseClick(frame.SaveDefaultFileAsBtn, Qt::LeftButton);
    EXPECT_EQ(saveFilter, QStringLiteral("Word (*.docx)"));
    // The kind follows the template's extension, written in lower case: "b.DOC" offers "*.doc",
    // where the shipped template above offers "*.docx".
    EXPECT_EQ(THtmlEditorLogic::wordTemplateSaveFilter(QStringLiteral("/a/b.DOC")), QStringLiteral("Word (*.doc)"));
}

// The colours mark what the filler replaces: "<!name/>" tags and the old "#Name#" names it
// knows; not brackets, not the document type, not an unknown "#word#".
TEST(HtmlHighlighterTest, MarksThePlaceholdersTheFillerReplaces) {
    QTextDocument document;
    THtmlHighlighter highlighter(&document);
    const QString line = QStringLiteral("<!DOCTYPE html><p>[doc.title] <!doc.title/> <!person.name prefix=\"N: \"/> "
                                        "#Anlage# #nothing#</p>");
    document.setPlainText(line);
    // Colours the text at once, so the formats can be read without waiting for the event loop.
    highlighter.rehighlight();
    const QColor placeholder(0xC0, 0x00, 0x00);
    QStringList marked;
    // The text is a single block, so the start and length of a range can be applied directly to
    // the line. Ranges in other colours are passed over.
    for (const QTextLayout::FormatRange& r : document.firstBlock().layout()->formats())
        if (r.format.foreground().color() == placeholder) marked << line.mid(r.start, r.length);
    const QStringList expected = {QStringLiteral("<!doc.title/>"), QStringLiteral("<!person.name prefix=\"N: \"/>")};
    for (const QString& e : expected) EXPECT_TRUE(marked.contains(e)) << e.toStdString();
    for (const QString& m : marked) {
        EXPECT_FALSE(m.contains(u'[')) << m.toStdString();
        EXPECT_FALSE(m.contains(QStringLiteral("DOCTYPE"))) << m.toStdString();
        EXPECT_FALSE(m.contains(QStringLiteral("nothing"))) << m.toStdString();
    }
    // The old form is expected to be marked only if the lookup knows the name, since the
    // highlighter goes by the known names and not by the two # signs.
    if (!findOldPlaceholderName(QStringLiteral("#Anlage#")).isEmpty()) {
        EXPECT_TRUE(marked.contains(QStringLiteral("#Anlage#")));
    }
}

} // namespace
} // namespace clavora

namespace clavora {
namespace {

TEST(HtmlEditorCopyTest, ACopyOverATargetIsWholeOrNothing) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("default.docx"));
    const QString target = dir.filePath(QStringLiteral("mine.docx"));
    // The source is 512 KB and the limit below 64 KB, so the first copy starts and then breaks off
    // partway.
    test::writeAll(source, QByteArray(512 * 1024, 'n'));
    test::writeAll(target, "old");
    // Starts as true, so the false expected later can only have come from the call.
    bool copied = true;
    {
        // The limit ends with this block. The checks and the second copy need it gone, since that
        // copy has to write the full 512 KB.
        test::ScopedFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        copied = THtmlEditorLogic::copyReplacingWhole(source, target);
    }
    EXPECT_FALSE(copied);
    EXPECT_EQ(test::readAll(target), "old");
    // Source and target are the only files left. Hidden ones are counted too, so a half-written
    // temporary copy would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_TRUE(THtmlEditorLogic::copyReplacingWhole(source, target));
    EXPECT_EQ(test::readAll(target).size(), 512 * 1024);
}

} // namespace
} // namespace clavora
