/*
 * Tests how a print choice travels from the dialog's controls into a TPrintOrder and on to a
 * finished PDF. The rule tests call the plain functions with hand-filled inputs and need no
 * window; the frame tests build the real dialog on a TContentForm and read its widgets, or let a
 * timer click through printTableRows. Much of what they touch is shared by the whole program: the
 * own engine renderer, the URL opener, the user's rights, the zoom and the shell services. A test
 * that sets one of these puts it back before it ends, so that later tests start from the usual
 * state.
 */
#include "output/PrintSelectUnit.h"

#include "PdfProbeSupport.h"
#include "output/AfterPdfUnit.h"

#include "domain/UserAuthUnit.h"
#include "output/ExcelUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/TableUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"
#include "support/LayoutFaults.h"
#include "support/TestPaths.h"
#include "shell/ShellServicesFixture.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPointer>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace clavora;

namespace {
// Asking for the column at index Count() appends one, so an empty set ends up with indexes 0 to 2.
// The tests below address the columns by these indexes.
void fillThreeCols(TTableCols& cols) {
    for (const char* c : {"Name", "Raum", "Etage"}) cols.getOrAddCol(cols.Count())->caption = c;
}
} // namespace

TEST(PrintSelectRulesTest, ChoicesGoIntoTheOrder) {
    struct Case {
        TPrintSelectInputs in;
        int32_t format;
        bool signOnPad;
    };
    // One flag sets both signing inputs, which is why the loop can compare signOnPad and
    // signAutostart with the same expected value.
    auto in = [](bool excel, bool word, bool pdf, bool sign) {
        TPrintSelectInputs i;
        i.excel = excel;
        i.word = word;
        i.pdf = pdf;
        i.signPad = sign;
        i.signAutostart = sign;
        return i;
    };
    // With nothing ticked the format falls back to PDF. With Excel and Word both ticked the result
    // is Word.
    const QList<Case> cases = {
        {in(false, false, true, true), kOutputPdf, true},
        {in(true, false, false, true), kOutputSpreadsheet, false}, // signing only for PDF
        {in(false, true, false, true), kOutputWord, false},
        {in(true, true, false, false), kOutputWord, false}, // the later test wins
        {in(false, false, false, false), kOutputPdf, false},
    };
    for (const Case& c : cases) {
        TPrintOrder order;
        // Preset to true so that a false result shows the value was written; an order left
        // untouched would fail in the spreadsheet, Word and empty cases.
        order.signOnPad = true;
        // No columns are passed, so this loop covers the format and signing choices alone.
        collectPrintChoices(c.in, order, nullptr);
        EXPECT_EQ(order.outputFormat, c.format);
        EXPECT_EQ(order.signOnPad, c.signOnPad);
        EXPECT_EQ(order.signAutostart, c.signOnPad);
        EXPECT_EQ(order.whatOption, 0) << "no options added: none chosen";
    }
    // Unticking a field hides its column; without the fields list shown nothing changes.
    TTableCols cols;
    fillThreeCols(cols);
    TPrintSelectInputs fields;
    fields.fieldsVisible = true;
    // Ticks match columns by position: the false at index 1 hides "Raum" and leaves two of three
    // visible.
    fields.fieldTicks = {true, false, true};
    TPrintOrder order;
    collectPrintChoices(fields, order, &cols);
    EXPECT_EQ(cols.visibleCount(), 2);
    EXPECT_TRUE(cols.item(1)->hidden);
    fields.fieldsVisible = false;
    // If these ticks were applied the count would fall to 0. It stays at 2, with column 1 still
    // hidden from the call before.
    fields.fieldTicks = {false, false, false};
    collectPrintChoices(fields, order, &cols);
    EXPECT_EQ(cols.visibleCount(), 2);

    // The hidden column stays out of the HTML.
    TTable table;
    table.addRow()->setCellText(0, "a");
    table.item(0)->setCellText(1, "geheim");
    table.item(0)->setCellText(2, "c");
    // Hidden after the cells are filled: the text stays in the row, and it is the HTML output that
    // has to leave it out.
    table.cols().getOrAddCol(1)->hidden = true;
    EXPECT_FALSE(table.htmlTableToString("").contains("geheim"));
}

// Runs the close query over pairs of dialog result and chosen format. The expected values are
// whether the dialog may close, which phrase reports a refusal (0 for none) and what is left in
// exportFile.
TEST(PrintSelectRulesTest, ClosingAsksForTheFileAndRefusesWordWithoutTemplate) {
    struct Case {
        int result;
        bool excel, word;
        bool wordTemplate;
        QString chosen;
        bool close;
        int32_t phrase;
        QString exportFile;
    };
    // Result 6 is treated like kResultOk: the file is asked for once and "/tmp/y.ods" lands in the
    // order. A cancelled save dialog keeps the print dialog open without an error phrase, while
    // Word without a template keeps it open with phrase 282.
    const QList<Case> cases = {
        {kResultOk, false, false, false, QString(), true, 0, QString()},
        {kResultOk, true, false, false, QStringLiteral("/tmp/x.xlsx"), true, 0,
         QStringLiteral("/tmp/x.xlsx")},
        {kResultOk, true, false, false, QString(), false, 0, QString()}, // save dialog cancelled
        {6, true, false, false, QStringLiteral("/tmp/y.ods"), true, 0, QStringLiteral("/tmp/y.ods")},
        {kResultOk, false, true, false, QString(), false, 282, QString()},
        {kResultOk, false, true, true, QString(), true, 0, QString()},
        {kResultCancel, true, false, false, QString(), true, 0, QStringLiteral("old")}, // no checks
        {kResultClosed, false, true, false, QString(), true, 0, QStringLiteral("old")},
    };
    for (const Case& c : cases) {
        TPrintOrder order;
        // The old name shows whether the query touched the field. An accepted result clears it
        // even if no file is chosen; cancelling or closing the dialog leaves it as it was.
        order.exportFile = QStringLiteral("old");
        // A Word template names its file, which is there.
        order.templateRec.isWord = c.wordTemplate;
        // The record is filled with an id, the Word switch and an existing file together, so the
        // accepted Word case does not hang on the isWord flag alone.
        if (c.wordTemplate) {
            order.templateRec.id = 7;
            order.templateRec.useWord = QStringLiteral("1");
            order.templateRec.wordFileName = test::sourceRootDir() + QStringLiteral("/System/Languages/de/Templates/IssueKey.docx");
        }
        TPrintSelectInputs in;
        in.excel = c.excel;
        in.word = c.word;
        in.pdf = !c.excel && !c.word;
        int asked = 0;
        // The callback stands in for the save dialog. It counts its calls, so the test also
        // catches a dialog that comes up for PDF, for Word or after a cancel.
        const TPrintCloseOutcome out = printSelectCloseQuery(c.result, in, order, nullptr, [&] {
            ++asked;
            return c.chosen;
        });
        EXPECT_EQ(out.close, c.close) << c.result << c.excel << c.word;
        EXPECT_EQ(out.errorPhrase, c.phrase);
        EXPECT_EQ(order.exportFile, c.exportFile);
        EXPECT_EQ(asked, c.excel && (c.result == kResultOk || c.result == 6) ? 1 : 0);
    }
}

TEST(PrintSelectRulesTest, OwnEngineRendersIntoATemporaryPdfWithTheMargins) {
    TOwnEngineOptions seen;
    // The stub takes the place of the real engine: it keeps the options it was given and writes a
    // tiny file to the requested path. It reports rOk if the file opened and bytes were written,
    // so the caller finds a real file there.
    setOwnEngineRenderer(
        [&seen](const QByteArray&, const TOwnEngineOptions& o, const QString& path, QString*) {
            seen = o;
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("%PDF-1.4\n%%EOF\n") > 0 ? rOk : rErr;
        });
    TPrintOrder order;
    order.useOwnEngine = true;
    order.landscape = true;
    order.ownMargins = true;
    // Four different numbers in the order top, right, bottom, left, so that two swapped sides
    // would show up in the comparison below.
    setMarginTexts(order.templateRec.margins, 11, 12, 13, 14);
    // Empty HTML is turned down with its own code. The same order is used again for the next call,
    // so a refused call must leave it usable.
    EXPECT_EQ(renderPrintOrderPdf(QString(), order).Code, rEmptyString);
    const TResultRec rec = renderPrintOrderPdf(QStringLiteral("<html><body>x</body></html>"), order);
    // The stub holds a reference to the local variable seen. It is taken out before the ASSERT,
    // because a failed ASSERT returns at once and would leave the renderer pointing at a dead
    // variable.
    setOwnEngineRenderer({});
    ASSERT_TRUE(rec.ok()) << rec.Code;
    EXPECT_TRUE(order.pdfIsTemporary);
    EXPECT_TRUE(QFile::exists(order.pdfFile));
    EXPECT_TRUE(DeleteLaterList().contains(order.pdfFile)) << "registered for deletion at program end";
    EXPECT_GT(order.pdfStamp.size(), 0);
    EXPECT_TRUE(seen.landscape);
    EXPECT_EQ((std::array<int, 4>{seen.marginTop, seen.marginRight, seen.marginBottom, seen.marginLeft}),
              (std::array<int, 4>{11, 12, 13, 14}));
    // The file is registered for deletion at program end, but the test removes it now and leaves
    // nothing behind while other tests run.
    QFile::remove(order.pdfFile);
}

TEST(PrintSelectFrameTest, OptionsFieldsAndPdfControls) {
    TPrintOrder order;
    TPrintSelectFrame frame(order);
    TTableCols cols;
    fillThreeCols(cols);
    // Hidden before the frame sees the columns, so the list has to take its starting ticks from
    // them.
    cols.item(2)->hidden = true;
    frame.setColumns(&cols);
    EXPECT_FALSE(frame.FieldsBox->isHidden()) << "no options: the fields are chosen";
    EXPECT_EQ(frame.FieldsCheckListBox->item(2)->checkState(), Qt::Unchecked);
    // The last two flags set the options apart: 3 comes with the fields and is the current choice,
    // 4 has neither.
    frame.addWhatOption(QStringLiteral("alle"), 3, true, true, true);
    frame.addWhatOption(QStringLiteral("nur dieser"), 4, true, false, false);
    EXPECT_EQ(frame.selectedWhatOption(), 3);
    EXPECT_FALSE(frame.FieldsBox->isHidden());
    // The radio buttons are found by object name, "WhatOption" followed by the option's number,
    // not by its place in the list.
    frame.findChild<QRadioButton*>(QStringLiteral("WhatOption4"))->setChecked(true);
    EXPECT_EQ(frame.selectedWhatOption(), 4);
    EXPECT_TRUE(frame.FieldsBox->isHidden()) << "an option without fields hides them";
    // A spreadsheet takes neither landscape nor a template, so both controls go grey; going back
    // to PDF has to enable landscape again.
    frame.ExcelRadio->setChecked(true);
    EXPECT_FALSE(frame.LandscapeCheck->isEnabled());
    EXPECT_FALSE(frame.TemplateCombo->isEnabled());
    frame.PdfRadio->setChecked(true);
    EXPECT_TRUE(frame.LandscapeCheck->isEnabled());
    EXPECT_EQ(frame.WordRadio->isEnabled(), wordDocumentsAvailable());
    // 0 stands for no option chosen, so real options are numbered from 1.
    frame.clearWhatOptions();
    EXPECT_EQ(frame.selectedWhatOption(), 0);
}

// A choice longer than the dialog is wide (a small window, a large font, the German loan
// overview's second choice) wraps onto further lines: each is given the height its words need
// at the width it got, and stands inside its box and the dialog.
TEST(PrintSelectFrameTest, LongChoicesWrapAndStandWhole) {
    struct Case {
        int formWidth;
        int pointSize;
    };
    const QStringList captions = {
        QStringLiteral("Ausleih\u00FCbersicht f\u00FCr Lindqvist, Margarete"),
        QStringLiteral("Ausleih\u00FCbersicht f\u00FCr alle in der Personenliste angezeigten Personen"),
        QStringLiteral("Loan overview for every person shown in the persons list")};
    for (const Case& c : {Case{1000, 9}, Case{800, 10}, Case{800, 14}, Case{560, 9}, Case{560, 14}, Case{420, 14}}) {
        SCOPED_TRACE(testing::Message() << c.formWidth << " px, " << c.pointSize << " pt");
        // The font size as the user's zoom sets it.
        const int32_t zoomBefore = getZoomFontSize(gZoomer().ZoomInfo);
        gZoomer().setZoomFontSize(c.pointSize, true);
        TContentForm form;
        form.resize(c.formWidth, 768);
        form.show();
        TPrintOrder order;
        TPrintSelectFrame* frame = nullptr;
        QPointer<TWindowFrame> window = createPrintSelectWindow(&form, order, true, &frame);
        ASSERT_TRUE(window && frame);
        frame->clearWhatOptions();
        // Numbers run from 1 to 3 because 0 means no choice. The first caption is the selected
        // one, and none brings the fields along.
        for (int i = 0; i < captions.size(); ++i) frame->addWhatOption(captions[i], uint8_t(i + 1), true, false, i == 0);
        frame->setColumns(nullptr);
        frame->arrangeBoxes();
        window->show();
        // Showing a window posts layout and resize events. The sizes below are final once these
        // have been handled.
        QCoreApplication::processEvents();
        EXPECT_LE(window->width(), form.width());
        // Nothing over another, nothing cut: the file type group with its template and
        // landscape stands whole.
        const QStringList faults = test::layoutFaults(window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < captions.size(); ++i) {
            auto* r = frame->findChild<QRadioButton*>(QStringLiteral("WhatOption%1").arg(i + 1));
            ASSERT_NE(r, nullptr);
            SCOPED_TRACE(r->text().toStdString());
            // Checked first because heightForWidth returns -1 for a widget without such a height,
            // and the next comparison would then pass for a caption that is cut off.
            EXPECT_TRUE(r->hasHeightForWidth());
            EXPECT_GE(r->height(), r->heightForWidth(r->width())) << "every line of the caption";
            EXPECT_GE(r->width(), r->minimumSizeHint().width()) << "its longest word";
            // The button's rectangle is moved into the box's coordinates, as its own position
            // counts from its direct parent, which need not be the box.
            const QRect inBox(r->mapTo(frame->WhatBox, QPoint(0, 0)), r->size());
            EXPECT_TRUE(frame->WhatBox->rect().contains(inBox));
            // A dialog taller than the window scrolls up and down, never sideways.
            const QRect inWindow(r->mapTo(window.data(), QPoint(0, 0)), r->size());
            EXPECT_GE(inWindow.left(), 0);
            EXPECT_LE(inWindow.right(), window->rect().right());
        }
        // A QPointer does not own its window, so the test deletes it here, while the form and the
        // order are still alive.
        delete window.data();
        gZoomer().setZoomFontSize(zoomBefore, true);
    }
}

// A dialog the user dragged elsewhere stays there: when a choice changes its size, when it is
// shown again after the template editor, and the next dialog opens there; one never moved
// opens in the middle.
TEST(PrintSelectFrameTest, ADraggedDialogKeepsItsPlace) {
    TContentForm form;
    form.resize(1000, 760);
    form.show();
    TTableCols cols;
    fillThreeCols(cols);
    // Opens a dialog as the program would, with one option that brings the fields and one that
    // does not, so switching between them changes its height. The order belongs to the caller and
    // has to outlive the window.
    const auto open = [&](TPrintOrder& order) {
        TPrintSelectFrame* frame = nullptr;
        QPointer<TWindowFrame> window = createPrintSelectWindow(&form, order, false, &frame);
        frame->clearWhatOptions();
        frame->addWhatOption(QStringLiteral("alle"), 1, true, true, true);
        frame->addWhatOption(QStringLiteral("nur dieser"), 2, true, false, false);
        frame->setColumns(&cols);
        frame->arrangeBoxes();
        window->show();
        QCoreApplication::processEvents();
        return std::pair{window, frame};
    };
    // Sends a mouse event straight to the window bar. The point is local to the bar and the screen
    // position is worked out from where the bar stands at that moment. A move names no button of
    // its own, as in Qt; the held buttons tell that it is a drag.
    const auto bar = [](TWindowFrame* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, w->WindowBar->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w->WindowBar, &e);
    };
    TPrintOrder order;
    auto [window, frame] = open(order);
    EXPECT_EQ(window->pos(), centeredPos(window->size(), form.size())) << "first in the middle";
    // From (60, 10) to (-60, -30) the mouse travels 120 to the left and 40 up, which is the offset
    // expected here.
    const QPoint dragged = window->pos() + QPoint(-120, -40);
    bar(window, QEvent::MouseButtonPress, {60, 10}, Qt::LeftButton);
    bar(window, QEvent::MouseMove, {-60, -30}, Qt::LeftButton);
    // The bar has moved with the window by now, so the same local point lies a further 120 left
    // and 40 up on the screen. The release must not shift the window again.
    bar(window, QEvent::MouseButtonRelease, {-60, -30}, Qt::NoButton);
    ASSERT_EQ(window->pos(), dragged);

    const QSize before = window->size();
    frame->findChild<QRadioButton*>(QStringLiteral("WhatOption2"))->setChecked(true);
    // Without a change of size the position check that follows would prove nothing, hence the
    // ASSERT.
    ASSERT_NE(window->size(), before) << "the fields go, the dialog shrinks";
    EXPECT_EQ(window->pos(), dragged);
    window->hide();
    window->show();
    // Several rounds, because handling one event can post another; a late step that centres the
    // dialog again would get its chance to run here.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(window->pos(), dragged) << "shown again where it stood";
    delete window.data();

    TPrintOrder next;
    // Window, frame and order are all new, so the place has to be remembered outside of them.
    auto [again, nextFrame] = open(next);
    EXPECT_EQ(again->pos(), dragged) << "the next dialog where the user put the last";
    delete again.data();
}

// A plain table prints as PDF only: the spreadsheet choice and the template editor are not
// offered, landscape is ticked; the fields left ticked are the PDF's columns.
TEST(PrintSelectFrameTest, APlainTablePrintsItsTickedFieldsAsPdfOnly) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    QTemporaryDir dir;
    QStringList opened;
    // Records the target instead of starting a viewer, and reports success to the caller.
    setUrlOpener([&opened](const QString& target, bool) {
        opened << target;
        return true;
    });
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    QString text;
    bool offered = false;
    auto* timer = new QTimer(&form);
    timer->setInterval(10);
    // printTableRows does not return until its dialogs are answered, so the clicks have to come
    // from a timer that fires while it waits. The first dialog is checked and accepted, the one
    // after the PDF is read and closed.
    QObject::connect(timer, &QTimer::timeout, &form, [&] {
        TWindowFrame* w = form.topWindowFrame();
        // A tick may come before a dialog is up or while it is not yet waiting for an answer; it
        // is then left to the next tick.
        if (!w || !w->waiting()) return;
        if (auto* f = w->findChild<TPrintSelectFrame*>()) {
            offered = f->PdfRadio->isChecked() && f->ExcelRadio->isHidden() && f->TemplateEdBtn->isHidden() &&
                      f->LandscapeCheck->isChecked() && !f->PdfRadio->isHidden();
            // Index 1 is "Ort", whose values are "Nord" and "Süd"; the text check below looks for
            // "Nord".
            f->FieldsCheckListBox->item(1)->setCheckState(Qt::Unchecked);
            w->OkBtn->click();
        } else if (auto* a = w->findChild<TAfterPDFFrame*>()) {
            // The text is read before the button is clicked, while the dialog's order still names
            // the PDF. The final "-" makes pdftotext write to standard output.
            text = test::run(test::tool("pdftotext"), {"-layout", a->logic().order().pdfFile, "-"});
            a->DeleteBtn->click();
        }
    });
    timer->start();
    const QList<QStringList> rows = {
        {"Gebäude", "Ort", "Nr"}, {"Haus A", "Nord", "1"}, {"Haus B", "Süd", "2"}};
    // Without the print right nothing opens.
    userAuth().Rights[UserCanPrint] = UaNo;
    // The timer is already running, so a dialog that opened despite the denied right would be
    // noticed and set offered.
    EXPECT_FALSE(printTableRows(rows, QStringLiteral("Gebäude"), &form));
    EXPECT_FALSE(offered);
    userAuth().Rights[UserCanPrint] = UaYesAll;
    EXPECT_TRUE(printTableRows(rows, QStringLiteral("Gebäude"), &form));
    userAuth().Rights[UserCanPrint] = UaNotDef;
    setUrlOpener({});
    EXPECT_TRUE(offered);
    // "Nr" stands after the unticked column and shows that leaving one out does not drop those
    // behind it.
    for (const char* part : {"Haus A", "Haus B", "Nr"}) EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Nord"))) << "the unticked field is left out\n" << text.toStdString();
    EXPECT_EQ(opened.size(), 1) << "the PDF is opened";
}

// While a table is written the print wait message stands, the tab row locked; afterwards
// both are gone.
TEST(PrintSelectFrameTest, ATableIsWrittenUnderTheWaitMessage) {
    QStringList opened;
    setUrlOpener([&opened](const QString& target, bool) {
        opened << target;
        return true;
    });
    test::FakeHost host;
    platform::RecordingPresenter presenter;
    TShellServices services(presenter, host);
    // The services are locals made known to the whole program, and are withdrawn with nullptr
    // below before they go out of scope.
    setShellServices(&services);
    TContentForm form;
    form.resize(1000, 800);
    form.show();
    bool waitSeen = false;
    QTimer watch;
    // With interval 0 the timer fires on each pass of the event loop, which gives it a chance to
    // catch a message that stands for a short time.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, &form, [&] {
        // Both conditions must hold in the same tick: a message over an open tab row, or a locked
        // row without a message, does not count.
        if (services.isWaitMessageShown() && !host.pagesEnabled) waitSeen = true;
        TWindowFrame* w = form.topWindowFrame();
        if (!w || !w->waiting()) return;
        // The dialog after the PDF is closed with its own button; any other waiting window is
        // taken for the print selection and accepted.
        if (auto* a = w->findChild<TAfterPDFFrame*>())
            a->DeleteBtn->click();
        else
            w->OkBtn->click();
    });
    watch.start();
    userAuth().Rights[UserCanPrint] = UaYesAll;
    EXPECT_TRUE(printTableRows({{"Geb\u00E4ude"}, {"Haus A"}}, QStringLiteral("Liste"), &form));
    userAuth().Rights[UserCanPrint] = UaNotDef;
    watch.stop();
    setShellServices(nullptr);
    setUrlOpener({});
    EXPECT_TRUE(waitSeen);
    EXPECT_FALSE(services.isWaitMessageShown());
    EXPECT_TRUE(host.pagesEnabled);
    // An ASSERT, since first() on an empty list is not allowed.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().endsWith(QStringLiteral(".pdf")));
}
