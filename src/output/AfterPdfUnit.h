#pragma once
// What becomes of a finished output: an exported file is shown in its folder; a written PDF
// is offered in the dialog "Dokument speichern?", where the user keeps it (a temporary PDF is
// filed in the documents folder of the year), deletes, renames, copies it elsewhere, opens it
// again or opens its folder; a list's temporary PDF, which is not kept, has a plain Close.
// Every action works on the signed copy ("<pdf>.out.pdf") when one exists. File names are
// compared exactly (names on this system are case-sensitive), and no file is ever overwritten
// without asking.
//
// TAfterPdfLogic holds the rules (tests run it without windows); TAfterPDFFrame shows it.
#include "shell/ContentFrameUnit.h"

#include <QString>
#include <functional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace clavora {

class TContentForm;
class TPrintOrder;

// ---------------------------------------------------------------------------------------------
// Name helpers

// The first braced GUID ("{" with its "}" 37 characters later) removed with the characters up
// to the blank directly before and after it; the name unchanged without one.
QString stripGuidFromName(const QString& name);
// 1 to 6 characters, the dot included, not the dot alone, all with codes 33 to 127.
bool isPlausibleExtension(const QString& ext);
struct TFileNameParts {
    QString base;
    QString ext; // with the dot; '' when the name has no plausible one
};
TFileNameParts splitFileExt(const QString& name);
// base + " " + guidText + extension (the default one when the name has none), trimmed; without
// GUID text base + extension; '' for an empty base.
QString makeDocumentFileName(const QString& name, const QString& guidText, const QString& defaultExt);
// The text cut to at most maxChars at the end of a word (a name's numbers stay whole); a first
// word longer than that is cut where the limit falls.
QString wholeWordsPrefix(const QString& text, int maxChars);
// The name a kept document carries after its date and number (at most maxChars): the base name
// without a leading date that is the document's own (the file name starts with it already),
// shortened at whole words before its last word, the kind of booking (kindWord), which stays.
QString keptDocumentName(const QString& baseName, const QDate& documentDate, const QString& kindWord,
                         int maxChars = 50);

// Opens a file with the desktop's program for it (through the shell's opener).
bool openDocumentFile(const QString& path);

// ---------------------------------------------------------------------------------------------
// The rules

// The target of a copy: the path chosen, and whether the chooser already asked about replacing
// an existing file (the save dialog does).
struct TSaveTarget {
    QString path;
    bool overwriteConfirmed = false;
};
using TPdfSaveChooser = std::function<TSaveTarget(const QString& suggested)>;
// The PDF save dialog's chooser (tests script it); empty: the shared save dialog.
TPdfSaveChooser setPdfSaveChooser(TPdfSaveChooser chooser);

class TAfterPdfLogic {
public:
    explicit TAfterPdfLogic(TPrintOrder& order);

    // Set-up
    int32_t infoPhrase() const;    // 85 for a temporary PDF, 86 for a stored one
    bool namePanelVisible() const; // a stored PDF
    bool keepVisible() const;      // not for a temporary list print
    bool isWordDocument() const;   // the output is a Word document, not a PDF
    QString copyCaption() const;   // German source text
    QString shownName() const;     // the file name without its GUID
    QString folder() const;

    struct TActionResult {
        bool close = false;
        int32_t windowResult = 0; // 1 kept, 11 deleted
    };
    TActionResult keep();
    TActionResult remove();
    // The rename's second step with the edited text: true when the editing ends.
    bool applyRename(const QString& text);
    bool copyTo();
    // The name "Speichern unter" proposes for a temporary document: the document's own name
    // (date, holder, key and kind of a receipt; date and title of a list) with its extension,
    // not the temporary file's number.
    QString saveAsName() const;
    bool openFile();
    bool openFolder();

    // The check of Keep (true: allowed; a refusal is shown by the check): the sandbox and time
    // travel file nothing.
    std::function<bool()> notInSandbox;
    // The window the wait sign stands over while a kept document is filed (none: the main
    // window).
    QWidget* waitWindow = nullptr;
    const TPrintOrder& order() const { return m_order; }

private:
    bool changeTest();
    bool copyChecked(const QString& source, const QString& target, bool confirmed);
    TPrintOrder& m_order;
};

// Copies source to a chosen place (suggested name: the source's, or the given one); false when
// cancelled, unchanged or failed (the failure shown). With deleteSource the source goes.
bool copyPdfWithDialog(const QString& source, const QString& suggested, bool deleteSource);

// ---------------------------------------------------------------------------------------------
// The dialog

class TAfterPDFFrame : public TContentFrame {
    Q_OBJECT
public:
    explicit TAfterPDFFrame(TPrintOrder& order, QWidget* parent = nullptr);
    void setOrder();
    TAfterPdfLogic& logic() { return m_logic; }

    QWidget* TopPanel;
    QLabel* InfoLabel;
    QWidget* NamePanel;
    QLineEdit* FnEd;
    QPushButton* RenameBtn;
    QPushButton* RenameCancelBtn;
    QPushButton* OpenFolderBtn;
    QLineEdit* FolderEd;
    QWidget* ActionPanel;
    QPushButton* CopyToBtn;
    QPushButton* OpenFileBtn;
    QPushButton* KeepBtn;
    QPushButton* CloseBtn;
    QPushButton* DeleteBtn;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void renameClick();
    void renameCancel();
    // Closes the window with the action's result; a kept PDF outside a window frame is named
    // as an error.
    void finish(const TAfterPdfLogic::TActionResult& r, bool kept);
    TAfterPdfLogic m_logic;
};

// The button the dialog opens with: Keep, else Close, else Delete.
QPushButton* afterPdfFocusButton(const TAfterPDFFrame& frame);

// The after-output step of a print order (nothing for a preview). It begins with
// finishWrittenPrint.
void afterPdfOutput(TPrintOrder& order, TContentForm* form);

// Once a document is written: what making it took and has freed goes back to the system, so
// that a long list's print does not keep the program's memory up while the after-PDF dialog
// waits (and afterwards).
void finishWrittenPrint();

} // namespace clavora
