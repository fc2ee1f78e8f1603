/*
 * Checks what happens to a finished print document after output: naming, renaming, keeping,
 * copying, deleting and opening it, and the dialog that offers these steps. Most cases fill a
 * TPrintOrder with a file in a temporary folder, act through TAfterPdfLogic or a TAfterPDFFrame,
 * and then look at both the order and the disk. The logic works on the caller's order, so
 * order.pdfFile follows the file as it is renamed, filed or deleted. Questions to the user go to a
 * recording presenter whose answers are queued before the call that asks. The documents folder is
 * program-wide, so the tests that set it clear it again at their end.
 */
#include "output/AfterPdfUnit.h"

#include "support/doubles/RecordingPresenter.h"
#include "domain/UnitCV100Globals.h"
#include "output/PrintSettingsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace clavora;

namespace {
// The spelling matters, braces and upper case included. An order stores the GUID as a QUuid, which
// holds the value and not the text, so names built from documentGuid match this constant only if
// they write it in the same form.
const QString kGuid = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");

// True only when the whole content was accepted, so a short write counts as a failure. WriteOnly
// truncates, so an existing file is replaced, and the bytes are flushed when f closes at the
// return.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
// A missing or unreadable file gives the same empty result as an empty one, so the tests use
// distinct non-empty contents and check existence separately where it matters.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the save dialog and the opener of files and folders by recorders, so that copyTo,
// openFile and openFolder run without a window. A test sets nextTarget before a copy, then reads
// suggestions and opened to see what the logic passed on.
class AfterPdfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The chooser reads nextTarget at the time of the call, so a test can change the answer
        // between two copies. A default-constructed target stands for a cancelled dialog, and
        // copyTo then returns false.
        setPdfSaveChooser([this](const QString& suggested) {
            suggestions << suggested;
            return nextTarget;
        });
        setUrlOpener([this](const QString& target, bool) {
            opened << target;
            return true;
        });
    }
    // Both callbacks capture this fixture, so they must be taken out before it is destroyed; a
    // later call would otherwise reach a dead object.
    void TearDown() override {
        setPdfSaveChooser({});
        setUrlOpener({});
    }
    // A stored PDF "2026-03-14 10.00 #0042 {GUID}.pdf" in the temporary folder.
    QString storedPdf(TPrintOrder& order) {
        // The order gets the GUID twice, as text in the file name and as documentGuid. Both must
        // agree, because a rename strips the GUID from the name shown and adds it again to the new
        // file name.
        const QString path =
            dir.filePath(QStringLiteral("2026-03-14 10.00 #0042 ") + kGuid + QStringLiteral(".pdf"));
        EXPECT_TRUE(writeFile(path, "%PDF stored"));
        order.pdfFile = path;
        order.documentGuid = QUuid(kGuid);
        return path;
    }
    // The folder and everything in it are deleted with the fixture, so no test needs to remove its
    // files.
    QTemporaryDir dir;
    platform::RecordingPresenter presenter;
    // Declared after presenter because it refers to it: members are built in this order and
    // destroyed in reverse, so the scope ends while the presenter still exists.
    platform::ScopedPresenter scoped{presenter};
    TSaveTarget nextTarget;
    QStringList suggestions;
    QStringList opened;
};
} // namespace

TEST(AfterPdfNamesTest, GuidsExtensionsAndDocumentNames) {
    // Only a full GUID in braces is removed, together with the blanks around it: "Vertrag {GUID}
    // .pdf" becomes "Vertrag.pdf" with no blank before the dot. Other text in braces, such as
    // "{kurz}", belongs to the name and stays.
    const QList<std::pair<QString, QString>> strip = {
        {QStringLiteral("2026-03-14 10.00 #0042 ") + kGuid + QStringLiteral(".pdf"),
         QStringLiteral("2026-03-14 10.00 #0042.pdf")},
        {QStringLiteral("Vertrag ") + kGuid + QStringLiteral(" .pdf"), QStringLiteral("Vertrag.pdf")},
        {QStringLiteral("{kurz} a.pdf"), QStringLiteral("{kurz} a.pdf")},
        {QStringLiteral("ohne.pdf"), QStringLiteral("ohne.pdf")},
    };
    for (const auto& [in, out] : strip) EXPECT_EQ(stripGuidFromName(in), out) << in.toStdString();

    // One to five characters after the dot pass: ".x" and ".abcde" are accepted, ".abcdef" with
    // six is not. A bare dot, a blank or a letter such as "ä" also rules an ending out.
    for (const char* ok : {".pdf", ".x", ".docx", ".abcde"})
        EXPECT_TRUE(isPlausibleExtension(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"", ".", ".abcdef", ". pd", ".pdä"})
        EXPECT_FALSE(isPlausibleExtension(QString::fromUtf8(bad))) << bad;
    // Only the last dot separates the ending, and a dot at the very start separates none, so
    // ".hidden" has an empty extension.
    EXPECT_EQ(splitFileExt(QStringLiteral("a.b.pdf")).base, QStringLiteral("a.b"));
    EXPECT_EQ(splitFileExt(QStringLiteral(".hidden")).ext, QString());

    EXPECT_EQ(makeDocumentFileName(QStringLiteral("Vertrag"), kGuid, QStringLiteral(".pdf")),
              QStringLiteral("Vertrag ") + kGuid + QStringLiteral(".pdf"));
    // "xyzabcd" has seven letters and is therefore no plausible extension. It stays part of the
    // name, and ".pdf" is added after the GUID.
    EXPECT_EQ(makeDocumentFileName(QStringLiteral("Vertrag.xyzabcd"), kGuid, QStringLiteral(".pdf")),
              QStringLiteral("Vertrag.xyzabcd ") + kGuid + QStringLiteral(".pdf"));
    // ".txt" is plausible, so the name keeps it and the default ".pdf" is not added. An empty name
    // stays empty instead of turning into a bare ".pdf".
    EXPECT_EQ(makeDocumentFileName(QStringLiteral("Vertrag.txt"), QString(), QStringLiteral(".pdf")),
              QStringLiteral("Vertrag.txt"));
    EXPECT_EQ(makeDocumentFileName(QString(), QString(), QStringLiteral(".pdf")), QString());
}

TEST_F(AfterPdfTest, SetUpOfStoredAndTemporaryPdfs) {
    TPrintOrder order;
    storedPdf(order);
    TAfterPdfLogic stored(order);
    EXPECT_EQ(stored.infoPhrase(), 86);
    EXPECT_TRUE(stored.namePanelVisible());
    EXPECT_TRUE(stored.keepVisible());
    EXPECT_EQ(stored.shownName(), QStringLiteral("2026-03-14 10.00 #0042.pdf"));
    EXPECT_EQ(stored.folder(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_EQ(stored.copyCaption(), QStringLiteral("Kopieren nach ..."));

    // The same logic object is asked again after the order changed. The new answers show that it
    // reads the order at each call and keeps no copy from its construction.
    order.pdfIsTemporary = true;
    order.transType = 10; // a list print
    EXPECT_EQ(stored.infoPhrase(), 85);
    EXPECT_FALSE(stored.namePanelVisible());
    EXPECT_FALSE(stored.keepVisible()) << "a temporary list print offers no Keep";
    EXPECT_EQ(stored.copyCaption(), QStringLiteral("Speichern unter ..."));
}

TEST_F(AfterPdfTest, RenameKeepsTheGuidAndNeverReplacesWithoutAsking) {
    TPrintOrder order;
    const QString original = storedPdf(order);
    TAfterPdfLogic logic(order);
    // Applying the shown name unchanged renames nothing.
    EXPECT_TRUE(logic.applyRename(logic.shownName().chopped(4)));
    EXPECT_EQ(order.pdfFile,
              QDir(dir.path())
                  .filePath(QStringLiteral("2026-03-14 10.00 #0042 ") + kGuid + QStringLiteral(".pdf")));
    EXPECT_TRUE(presenter.requests.empty());

    // The blanks around the typed name are trimmed; otherwise the file would be called "  Vertrag
    // {GUID}.pdf".
    EXPECT_TRUE(logic.applyRename(QStringLiteral("  Vertrag ")));
    const QString renamed = dir.filePath(QStringLiteral("Vertrag ") + kGuid + QStringLiteral(".pdf"));
    EXPECT_EQ(order.pdfFile, renamed);
    EXPECT_TRUE(QFile::exists(renamed));
    EXPECT_FALSE(QFile::exists(original));

    EXPECT_FALSE(logic.applyRename(QStringLiteral("a/b"))) << "an invalid name keeps the editor open";
    // Exactly one request so far: the two successful renames were silent, and only the refused
    // "a/b" told the user something.
    ASSERT_EQ(presenter.requests.size(), 1u);

    // A file of the new name exists: the user is asked, and No keeps both files.
    const QString other = dir.filePath(QStringLiteral("Plan ") + kGuid + QStringLiteral(".pdf"));
    // The clash is on the full name with the GUID, so the other file has to carry the same GUID to
    // be in the way of the new name "Plan".
    ASSERT_TRUE(writeFile(other, "other"));
    presenter.queueAnswer(platform::mrNo);
    EXPECT_FALSE(logic.applyRename(QStringLiteral("Plan")));
    EXPECT_EQ(readFile(other), QByteArray("other"));
    EXPECT_EQ(order.pdfFile, renamed);
    // Names differing only in case are different files here: no question.
    const size_t asked = presenter.requests.size();
    EXPECT_TRUE(logic.applyRename(QStringLiteral("vertrag")));
    EXPECT_EQ(presenter.requests.size(), asked);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("vertrag ") + kGuid + QStringLiteral(".pdf"))));
}

// A kept document's name holds the start of its name in whole words: "Schlüssel 15000" is never
// cut to "Schlüssel 150".
TEST_F(AfterPdfTest, AKeptDocumentsNameEndsAtAWholeWord) {
    // The limit is 50 characters. The first text has 52, and cutting at 50 would split "Ausgabe",
    // so the prefix ends after "15000" at 44. The third is a single word of 62 characters with no
    // blank to end at; nullptr marks that a hard cut at 50 is expected.
    const struct {
        const char* text;
        const char* kept;
    } cases[] = {
        {"2026-03-14 Meier Hauptanlage Schl\u00FCssel 15000 Ausgabe", "2026-03-14 Meier Hauptanlage Schl\u00FCssel 15000"},
        {"kurz", "kurz"},
        {"Einwortnamedermehralsf\u00FCnfzigZeichenhatundnichtaufh\u00F6rtzuwachsen", nullptr},
    };
    for (const auto& c : cases) {
        const QString kept = wholeWordsPrefix(QString::fromUtf8(c.text), 50);
        EXPECT_LE(kept.size(), 50) << c.text;
        if (c.kept) EXPECT_EQ(kept, QString::fromUtf8(c.kept)) << c.text;
        else EXPECT_EQ(kept, QString::fromUtf8(c.text).left(50));
    }
    // The kind of booking, the name's last word, stays in either language; the document's own
    // date, which the file name starts with, is not repeated.
    const QDate day(2026, 3, 14);
    // With its date removed, the first name still has 55 characters. Dropping "Kopie_7" from the
    // middle brings it to 47, with the kind still at the end. In the last row the single long word
    // is cut to 42 characters, so that a blank and "Ausgabe" make exactly 50.
    const struct {
        const char* base;
        const char* kind;
        const char* kept;
    } named[] = {
        {"2026-03-14 \u00D6zt\u00FCrk,_\u00D6mer Hauptschlie\u00DFanlage S-201 Kopie_7 R\u00FCcknahme", "R\u00FCcknahme",
         "\u00D6zt\u00FCrk,_\u00D6mer Hauptschlie\u00DFanlage S-201 R\u00FCcknahme"},
        {"2026-03-14 \u00D6zt\u00FCrk,_\u00D6mer Main locking system S-201 copy_7 Return", "Return",
         "\u00D6zt\u00FCrk,_\u00D6mer Main locking system S-201 Return"},
        {"2026-03-14 Meier Hauptanlage S-1 Wiedergefunden", "Wiedergefunden", "Meier Hauptanlage S-1 Wiedergefunden"},
        {"2026-03-13 Meier S-1 Ausgabe", "Ausgabe", "2026-03-13 Meier S-1 Ausgabe"}, // another day stays
        {"2026-03-14 Meier S-1", "", "Meier S-1"},
        {"2026-03-14 Einwortnamedermehralsf\u00FCnfzigZeichenhatundnichtaufh\u00F6rt Ausgabe", "Ausgabe",
         "Einwortnamedermehralsf\u00FCnfzigZeichenhatundn Ausgabe"},
    };
    for (const auto& c : named) {
        const QString kept = keptDocumentName(QString::fromUtf8(c.base), day, QString::fromUtf8(c.kind));
        EXPECT_EQ(kept, QString::fromUtf8(c.kept)) << c.base;
        EXPECT_LE(kept.size(), 50) << c.base;
    }

    shellGlobals().documentsFolder = dir.filePath(QStringLiteral("Documents"));
    TPrintOrder order;
    order.pdfFile = dir.filePath(QStringLiteral("tmp0.pdf"));
    order.pdfIsTemporary = true;
    // The time is fixed, so the expected names and the year's folder do not depend on the day the
    // test runs.
    order.documentTime = QDateTime(QDate(2026, 3, 14), QTime(10, 0));
    order.documentGuid = QUuid(kGuid);
    order.documentBaseName = QStringLiteral("2026-03-14 Meier_Hans Hauptanlage Schl\u00FCssel 15000 Ausgabe");
    ASSERT_TRUE(writeFile(order.pdfFile, "%PDF keep"));
    // The stamp describes the file as it was written, so it must be taken after writeFile.
    GetFileSizeAndTime(order.pdfFile, order.pdfStamp);
    TAfterPdfLogic logic(order);
    logic.notInSandbox = [] { return true; };
    ASSERT_TRUE(logic.keep().close);
    // The blank after 15000 is part of the check: it proves that the number was followed by a word
    // break and not cut short.
    EXPECT_TRUE(QFileInfo(order.pdfFile).fileName().contains(QStringLiteral("Schl\u00FCssel 15000 ")))
        << order.pdfFile.toStdString();
    shellGlobals().documentsFolder.clear();
}

TEST_F(AfterPdfTest, KeepFilesATemporaryPdfAndDeleteAsksAfterSigning) {
    shellGlobals().documentsFolder = dir.filePath(QStringLiteral("Documents"));
    {
        // Keep: a temporary PDF goes into the year's documents folder under date, number and GUID.
        struct TRecordingAction : TActionObject {
            bool doAction(uint8_t action, void*) override {
                actions << action;
                return true;
            }
            QList<int> actions;
        };
        TPrintOrder order;
        order.pdfFile = dir.filePath(QStringLiteral("tmp0.pdf"));
        order.pdfIsTemporary = true;
        order.documentTime = QDateTime(QDate(2026, 3, 14), QTime(10, 0));
        order.documentGuid = QUuid(kGuid);
        order.valuesSampler().documentNumber = 42;
        auto* action = new TRecordingAction;
        order.dataObject = action;
        ASSERT_TRUE(writeFile(order.pdfFile, "%PDF keep"));
        GetFileSizeAndTime(order.pdfFile, order.pdfStamp);
        TAfterPdfLogic logic(order);
        logic.notInSandbox = [] { return true; }; // no database here
        const auto kept = logic.keep();
        EXPECT_TRUE(kept.close);
        EXPECT_FALSE(order.pdfIsTemporary);
        EXPECT_EQ(QFileInfo(order.pdfFile).fileName(),
                  QStringLiteral("2026-03-14 10.00 #0042 ") + kGuid + QStringLiteral(".pdf"));
        // The year in the folder comes from documentTime, March 2026, not from the current date.
        EXPECT_TRUE(order.pdfFile.startsWith(dir.filePath(QStringLiteral("Documents/2026"))));
        EXPECT_EQ(readFile(order.pdfFile), QByteArray("%PDF keep"));
        // The temporary file has to be gone as well: keep moves it and leaves no second copy
        // behind.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("tmp0.pdf"))));
        EXPECT_EQ(action->actions, QList<int>{1});
        // The test owns the action object, so it detaches the object from the order before
        // deleting it and leaves no dangling pointer there.
        order.dataObject = nullptr;
        delete action;
    }
    TPrintOrder order;
    order.pdfFile = dir.filePath(QStringLiteral("tmp1.pdf"));
    order.pdfIsTemporary = true;
    ASSERT_TRUE(writeFile(order.pdfFile, "%PDF temp"));
    GetFileSizeAndTime(order.pdfFile, order.pdfStamp);
    // Signed on the pad: the signed copy is what is shown, copied and kept.
    ASSERT_TRUE(writeFile(order.pdfFile + QStringLiteral(".out.pdf"), "%PDF signed"));
    order.outcome = 4;
    TAfterPdfLogic logic(order);

    // Copy: the signed copy goes to the chosen place; an existing target is asked about.
    nextTarget = {dir.filePath(QStringLiteral("copy.pdf")), false};
    ASSERT_TRUE(writeFile(nextTarget.path, "existing"));
    presenter.queueAnswer(platform::mrNo);
    // Answering No makes copyTo return false and leaves the target's bytes untouched; the same
    // call answered with Yes overwrites it.
    EXPECT_FALSE(logic.copyTo());
    EXPECT_EQ(readFile(nextTarget.path), QByteArray("existing"));
    presenter.queueAnswer(platform::mrYes);
    EXPECT_TRUE(logic.copyTo());
    EXPECT_EQ(readFile(nextTarget.path), QByteArray("%PDF signed"));
    EXPECT_TRUE(logic.openFile());
    EXPECT_EQ(opened.last(), order.pdfFile + QStringLiteral(".out.pdf"));

    // Delete asks, since the PDF was signed; No keeps both files.
    presenter.queueAnswer(platform::mrNo);
    EXPECT_FALSE(logic.remove().close);
    EXPECT_TRUE(QFile::exists(order.pdfFile));
    // A successful remove clears order.pdfFile, so the path is saved first to check that both the
    // PDF and its signed copy are gone.
    const QString first = order.pdfFile;
    presenter.queueAnswer(platform::mrYes);
    const auto deleted = logic.remove();
    EXPECT_TRUE(deleted.close);
    EXPECT_EQ(deleted.windowResult, 11);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(first + QStringLiteral(".out.pdf")));
    EXPECT_TRUE(order.pdfFile.isEmpty());
    shellGlobals().documentsFolder.clear();
}

// Keep files a stored PDF in the year's documents folder as it files a temporary one; one that
// lies there under its name already stays where it is.
TEST_F(AfterPdfTest, KeepRefusedInTheSandboxAndStoredPdfsFiledInTheDocumentsFolder) {
    shellGlobals().documentsFolder = dir.filePath(QStringLiteral("Documents"));
    TPrintOrder order;
    const QString path = storedPdf(order);
    order.documentTime = QDateTime(QDate(2026, 3, 14), QTime(10, 0));
    TAfterPdfLogic logic(order);
    // A refusal must leave everything as it was: the dialog stays open and the order still points
    // to the stored file. The same logic object then succeeds once the check lets it through.
    logic.notInSandbox = [] { return false; };
    EXPECT_FALSE(logic.keep().close);
    EXPECT_EQ(order.pdfFile, path);
    logic.notInSandbox = [] { return true; };
    const auto kept = logic.keep();
    EXPECT_TRUE(kept.close);
    EXPECT_EQ(kept.windowResult, 1);
    EXPECT_TRUE(order.pdfFile.startsWith(dir.filePath(QStringLiteral("Documents/2026/")))) << order.pdfFile.toStdString();
    EXPECT_TRUE(order.pdfFile.endsWith(kGuid + QStringLiteral(".pdf"))) << order.pdfFile.toStdString();
    EXPECT_EQ(readFile(order.pdfFile), QByteArray("%PDF stored"));
    EXPECT_FALSE(QFile::exists(path)) << "the stored PDF moved";
    EXPECT_FALSE(order.pdfIsTemporary);

    // Kept again: it is in its place, nothing moves.
    const QString filed = order.pdfFile;
    // A second logic object on the same order meets the file where keep just put it. The path must
    // stay equal, so the file is neither moved again nor given a new name because its own name is
    // taken.
    TAfterPdfLogic again(order);
    again.notInSandbox = [] { return true; };
    EXPECT_TRUE(again.keep().close);
    EXPECT_EQ(order.pdfFile, filed);
    EXPECT_TRUE(QFile::exists(filed));
    EXPECT_TRUE(again.openFolder());
    EXPECT_EQ(opened.last(), QFileInfo(filed).absolutePath());
    shellGlobals().documentsFolder.clear();
}

// Esc while a name is edited ends the editing and leaves the dialog open; the file keeps its
// name. Kept outside a window frame, the dialog names the error with its number.
TEST_F(AfterPdfTest, EscEndsARenameAndAKeepWithoutWindowIsNamedAsAnError) {
    shellGlobals().documentsFolder = dir.filePath(QStringLiteral("Documents"));
    TPrintOrder order;
    const QString path = storedPdf(order);
    TWindowFrame window(nullptr);
    auto* frame = new TAfterPDFFrame(order);
    frame->setOrder();
    window.setContent(frame, true);
    window.show();
    // The click makes the name field editable. The check after it is an ASSERT because Esc would
    // otherwise go to a dialog that is not editing, and the checks below would test something
    // else.
    frame->RenameBtn->click();
    ASSERT_FALSE(frame->FnEd->isReadOnly());
    frame->FnEd->setText(QStringLiteral("Vertrag"));
    QTest::keyClick(frame->FnEd, Qt::Key_Escape);
    EXPECT_TRUE(frame->FnEd->isReadOnly()) << "the editing ended";
    EXPECT_TRUE(frame->RenameCancelBtn->isHidden());
    EXPECT_TRUE(window.isVisible()) << "the dialog stays";
    EXPECT_EQ(order.pdfFile, path);
    // The typed "Vertrag" is discarded and the field shows the name derived from the file again,
    // without its GUID.
    EXPECT_EQ(frame->FnEd->text(), QStringLiteral("2026-03-14 10.00 #0042.pdf"));

    // This frame is never put into a TWindowFrame, so keep finds no window to close. Only the
    // start of the message is compared, up to the value that follows the equals sign.
    TAfterPDFFrame loose(order);
    loose.setOrder();
    loose.logic().notInSandbox = [] { return true; };
    loose.KeepBtn->click();
    ASSERT_FALSE(presenter.requests.empty());
    EXPECT_TRUE(presenter.requests.back().message.startsWith(
        QStringLiteral("Err #384\rTAfterPDFFrame.WindowFrame = ")))
        << presenter.requests.back().message.toStdString();
    shellGlobals().documentsFolder.clear();
}

// A list's temporary PDF offers no Keep: a plain Close takes its place, opens focused and as
// the default button, and closes the box (by click or Esc) with the PDF left as it was. A
// stored PDF opens on Keep and shows no Close.
TEST_F(AfterPdfTest, AListPdfClosesWithAPlainCloseThatLeavesThePdf) {
    // Each way of closing gets its own order, file and window, so that the second round does not
    // depend on what the first left behind.
    for (const bool byEsc : {false, true}) {
        SCOPED_TRACE(byEsc ? "Esc" : "click");
        TPrintOrder order;
        order.pdfFile = dir.filePath(QStringLiteral("Liste.pdf"));
        ASSERT_TRUE(writeFile(order.pdfFile, "%PDF list"));
        order.pdfIsTemporary = true;
        order.transType = 10;
        TWindowFrame window(nullptr);
        auto* frame = new TAfterPDFFrame(order);
        frame->setOrder();
        window.setContent(frame, true);
        window.show();
        EXPECT_TRUE(frame->KeepBtn->isHidden());
        // isVisible is usable here because the window was shown. The frames further down are never
        // shown, so their buttons are checked with isHidden, which reports only an explicit
        // hiding.
        EXPECT_TRUE(frame->CloseBtn->isVisible());
        EXPECT_TRUE(frame->CloseBtn->isDefault());
        EXPECT_FALSE(frame->DeleteBtn->isDefault());
        EXPECT_EQ(afterPdfFocusButton(*frame), frame->CloseBtn) << "not Delete";
        if (byEsc)
            QTest::keyClick(frame, Qt::Key_Escape);
        else
            frame->CloseBtn->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), kResultClosed);
        EXPECT_TRUE(QFileInfo::exists(order.pdfFile));
        EXPECT_EQ(readFile(order.pdfFile), QByteArray("%PDF list"));
        EXPECT_TRUE(order.pdfIsTemporary) << "still deleted at the program's end";
        EXPECT_TRUE(presenter.requests.empty()) << "nothing asked";
    }

    // A list written as a Word document is named as one, in its text and its delete button.
    for (const int format : {3, 2}) {
        SCOPED_TRACE(format);
        TPrintOrder order;
        order.outputFormat = format;
        order.pdfFile = dir.filePath(format == 2 ? QStringLiteral("Liste.docx") : QStringLiteral("Liste.pdf"));
        ASSERT_TRUE(writeFile(order.pdfFile, "list"));
        order.pdfIsTemporary = true;
        order.transType = 10;
        TAfterPDFFrame frame(order);
        frame.setOrder();
        const QString word = format == 2 ? QStringLiteral("Word-Dokument") : QStringLiteral("PDF-Dokument");
        EXPECT_TRUE(frame.InfoLabel->text().contains(word)) << frame.InfoLabel->text().toStdString();
        EXPECT_EQ(frame.DeleteBtn->text(),
                  format == 2 ? QStringLiteral("Dokument l\u00F6schen") : QStringLiteral("PDF l\u00F6schen"));
    }

    TPrintOrder stored;
    storedPdf(stored);
    TAfterPDFFrame frame(stored);
    frame.setOrder();
    EXPECT_FALSE(frame.KeepBtn->isHidden());
    EXPECT_TRUE(frame.KeepBtn->isDefault());
    EXPECT_TRUE(frame.CloseBtn->isHidden());
    EXPECT_EQ(afterPdfFocusButton(frame), frame.KeepBtn);
}

// "Save as ..." of a temporary document proposes the document's name, never the temporary
// file's number: a receipt's own name, a list's date and title, the kind of a list without
// title; a stored document proposes its own file name.
TEST_F(AfterPdfTest, SaveAsProposesTheDocumentsNameNotTheTemporaryNumber) {
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    struct Case {
        const char* baseName;
        const char* title;
        int transType;
        const char* file;
        // The expected name takes its ending from the temporary file, so "124.docx" leads to a
        // .docx proposal. The slash in "a/b c" becomes an underscore, since it would otherwise act
        // as a folder separator. A receipt's base name already starts with its date, so today's is
        // not put in front.
        QString proposed;
    } cases[] = {
        {"2026-03-14 Meier K1 Ausgabe", "", 1, "123.pdf", QStringLiteral("2026-03-14 Meier K1 Ausgabe.pdf")},
        {"", "Schl\xC3\xBCssel", 10, "124.docx", today + QStringLiteral(" Schl\u00FCssel.docx")},
        {"", "a/b c", 10, "125.pdf", today + QStringLiteral(" a_b c.pdf")},
        {"", "", 10, "126.pdf", today + QStringLiteral(" Liste.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TPrintOrder order;
        order.pdfIsTemporary = true;
        order.transType = c.transType;
        order.documentBaseName = QString::fromUtf8(c.baseName);
        order.valuesSampler().title = QString::fromUtf8(c.title);
        order.pdfFile = dir.filePath(QString::fromUtf8(c.file));
        ASSERT_TRUE(writeFile(order.pdfFile, "%PDF"));
        EXPECT_EQ(TAfterPdfLogic(order).saveAsName(), c.proposed);
        suggestions.clear();
        // An empty target cancels the copy, yet the chooser was called and has recorded the
        // proposal, which is all this case needs.
        nextTarget = {};
        EXPECT_FALSE(TAfterPdfLogic(order).copyTo());
        EXPECT_EQ(suggestions, QStringList{c.proposed});
    }
    TPrintOrder stored;
    storedPdf(stored);
    suggestions.clear();
    EXPECT_FALSE(TAfterPdfLogic(stored).copyTo());
    EXPECT_EQ(suggestions, QStringList{QFileInfo(stored.pdfFile).fileName()});
}

// After a PDF was saved, a Word document's "Save as ..." offers the Word kind under the
// document's own name: the copy is a .docx beside the earlier PDF, which stays as it was.
TEST_F(AfterPdfTest, AWordDocumentIsSavedAsAWordDocument) {
    setPdfSaveChooser({}); // the program's own save dialogs
    QFileDialog* shown = nullptr;
    QStringList filters;
    QString proposed;
    QString titleShown;
    // Runs copyTo with the real dialog and operates it from inside. copyTo blocks while the dialog
    // is open, so the timer is started first and fires in the dialog's own event loop. What the
    // tests need is copied out there; afterwards shown is only compared with null, because the
    // dialog may no longer exist.
    const auto saveWithDialog = [&](TPrintOrder& order, const QString& targetName) {
        // Reset for each run, so that a copy which opens no dialog is noticed and not hidden by
        // the pointer of the run before.
        shown = nullptr;
        QTimer::singleShot(0, [&, targetName] {
            shown = qobject_cast<QFileDialog*>(openCommonDialog());
            if (!shown) return;
            filters = shown->nameFilters();
            proposed = QFileInfo(shown->selectedFiles().value(0)).fileName();
            titleShown = shown->windowTitle();
            shown->setDirectory(dir.path());
            shown->selectFile(targetName);
            // Queued, so that the dialog is accepted only after this callback has returned.
            QMetaObject::invokeMethod(shown, "accept", Qt::QueuedConnection);
        });
        return TAfterPdfLogic(order).copyTo();
    };

    struct Case {
        const char* file;
        int format;
        const char* filter;
        const char* proposedName;
        const char* savedAs; // typed without an extension: the dialog's kind adds it
        const char* saved;
    } cases[] = {
        {"Liste.pdf", 3, "PDF (*.pdf)", "Liste.pdf", "Ablage", "Ablage.pdf"},
        {"Personen.docx", 2, "Word (*.docx)", "Personen.docx", "Personen", "Personen.docx"},
        {"Schluessel.pdf", 3, "PDF (*.pdf)", "Schluessel.pdf", "Schluessel", "Schluessel.pdf"},
    };
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + u' ';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TPrintOrder order;
        order.outputFormat = c.format;
        order.pdfIsTemporary = true;
        order.transType = 10;
        // The temporary file has a number for its name; the list's title names the document.
        order.valuesSampler().title = QFileInfo(QString::fromUtf8(c.file)).completeBaseName();
        order.pdfFile = QDir(dir.path()).filePath(QStringLiteral("tmp/4711.") + QFileInfo(QString::fromUtf8(c.file)).suffix());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("tmp")));
        // The file's content is its own row's name, so reading a saved copy tells which document
        // it came from.
        ASSERT_TRUE(writeFile(order.pdfFile, QByteArray(c.file)));
        EXPECT_TRUE(saveWithDialog(order, QString::fromUtf8(c.savedAs)));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(filters, QStringList{QString::fromUtf8(c.filter)});
        EXPECT_EQ(proposed, today + QString::fromUtf8(c.proposedName)) << "not the last document's name";
        EXPECT_EQ(titleShown.contains(QStringLiteral("Word")), c.format == 2) << titleShown.toStdString();
        EXPECT_EQ(readFile(dir.filePath(QString::fromUtf8(c.saved))), QByteArray(c.file));
    }
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("Ablage.pdf"))), QByteArray("Liste.pdf")) << "left alone";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Personen.pdf"))));

    // Its buttons name a document, and a rename keeps it a Word file.
    TPrintOrder stored;
    stored.outputFormat = 2;
    stored.documentGuid = QUuid(kGuid);
    stored.pdfFile = dir.filePath(QStringLiteral("2026-03-14 #0042 ") + kGuid + QStringLiteral(".docx"));
    ASSERT_TRUE(writeFile(stored.pdfFile, "word"));
    TAfterPDFFrame frame(stored);
    frame.setOrder();
    // Checks that no caption of a stored Word document speaks of a PDF, the button for opening
    // included.
    for (QPushButton* b : {frame.OpenFileBtn, frame.KeepBtn, frame.DeleteBtn})
        EXPECT_FALSE(b->text().contains(QStringLiteral("PDF"))) << b->text().toStdString();
    EXPECT_FALSE(frame.InfoLabel->text().contains(QStringLiteral("PDF"))) << frame.InfoLabel->text().toStdString();
    // The new name is typed without an ending, so the .docx has to come from the current file and
    // not from a fixed ".pdf".
    EXPECT_TRUE(frame.logic().applyRename(QStringLiteral("Vertrag")));
    EXPECT_EQ(QFileInfo(stored.pdfFile).fileName(), QStringLiteral("Vertrag ") + kGuid + QStringLiteral(".docx"));
}
