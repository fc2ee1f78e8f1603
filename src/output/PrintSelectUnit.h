#pragma once
// The dialog "Drucken oder exportieren": which records, which fields, the file type
// (spreadsheet, Word document, PDF), the template, landscape and signing, for a print order a
// page has prepared; the PDF rendering of a print order; and the generic print of a table
// (dialog, output, after-PDF dialog).
//
// The rules (what the choices do to the order, when the dialog may close) are free functions
// on TPrintSelectInputs; TPrintSelectFrame only reads its controls into that record.
#include "foundation/ErrorUnit.h"
#include "output/HtmlRenderingUnit.h"
#include "shell/ContentFrameUnit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace clavora {

class TContentForm;
class TPrintOrder;
class TTable;
class TTableCols;
class TWindowFrame;

// Output formats of a print order.
constexpr int32_t kOutputSpreadsheet = 1;
constexpr int32_t kOutputWord = 2;
constexpr int32_t kOutputPdf = 3;
// An option button's tag: the option id in the low byte, this bit when it works with fields.
constexpr int32_t kWhatOptionWithFields = 0x400;

// What the user set in the dialog.
struct TPrintSelectInputs {
    uint8_t whatOption = 0; // the id of the selected option, 0 none
    bool excel = false;
    bool word = false;
    bool pdf = true;
    bool signPad = false;
    bool signAutostart = false;
    bool landscape = false;
    bool fieldsVisible = false;
    QList<bool> fieldTicks; // per listed column
};

// Whether Word documents can be made (the DOCX engine always can); tests switch it off to see
// the choice refused.
bool wordDocumentsAvailable();
void setWordDocumentsAvailable(bool on);

// The choices into the order: option, landscape, format (3, or 1 for a spreadsheet, or 2 for
// Word, the later winning), signing only for PDF, and with the fields list shown every listed
// column hidden unless ticked.
void collectPrintChoices(const TPrintSelectInputs& in, TPrintOrder& order, TTableCols* columns);

struct TPrintCloseOutcome {
    bool close = true;
    int32_t errorPhrase = 0; // a language-file phrase to show as an error
};
// The close check with the window's result: for OK (1) or Yes (6) the export file is emptied;
// Word without a Word template stays open with phrase 282; a spreadsheet asks for its file
// (askFile, '' when cancelled: the dialog stays open). Other results close.
TPrintCloseOutcome printSelectCloseQuery(int result, const TPrintSelectInputs& in, TPrintOrder& order,
                                         TTableCols* columns, const std::function<QString()>& askFile);

// Renders the order's HTML into its PDF: without useOwnEngine through the HTML-to-PDF path
// (which names, writes and stamps the PDF), else through the own engine into a temporary PDF
// registered for deletion at program end, with the template's margins.
TResultRec renderPrintOrderPdf(QString html, TPrintOrder& order);
// The foot of every page of a document the own engine makes from an order (a receipt, a
// handover protocol) when it has more than one page: its receipt number (when it has one) and
// the page of the pages.
TPageHeadFoot receiptPagesFoot(TPrintOrder& order);

// Writes the table through the order's Word template: the list's title ("#Title#"), today's
// date ("#Today#") and the licensee ("#Subscriber#") at their placeholders (also under their
// keys, "#doc.title#" ...), the table at the list marker ("#List#", or "#KeyTable#");
// target ".docx" as it is, ".pdf" through the office converter. '' or the error text.
QString writeTableThroughWord(const TTable& table, TPrintOrder& order, const QString& target);

// The list template of the order, as a list prints: the chosen one, else the shipped list
// template; a Word file when a Word document is made, or when the chosen template is a Word
// template and the office converter is there.
void resolveListTemplate(TPrintOrder& order);

// After a PDF was written: with signing chosen and a pad program there, the PDF goes to the pad
// (outcome 4) and the print goes on without waiting for the signed copy; otherwise the PDF is
// opened (outcome 3). kindName: the English name of the transaction kind ("List", ...).
void signOrOpenPdf(TPrintOrder& order, const QString& kindName);

// The file choosers of the dialog (tests script them): the spreadsheet file to export to and
// the PDF copy target; '' when cancelled.
using TFileChooser = std::function<QString(const QString& suggested)>;
TFileChooser setSpreadsheetFileChooser(TFileChooser chooser); // empty: the shared save dialog
QString chooseSpreadsheetFile(const QString& suggested);

class TPrintSelectFrame : public TContentFrame {
    Q_OBJECT
public:
    explicit TPrintSelectFrame(TPrintOrder& order, QWidget* parent = nullptr);

    void clearWhatOptions();
    void addWhatOption(const QString& caption, uint8_t id, bool enabled, bool withFields, bool selected);
    void setColumns(TTableCols* columns);
    void fillTemplateCombo(int64_t selectedId);
    // Shows or hides the fields box by the selected option and enables the PDF controls.
    void arrangeBoxes();
    TPrintSelectInputs inputs() const;
    uint8_t selectedWhatOption() const;
    // Without a pad program the signing boxes stand unticked and cannot be ticked.
    void setPadProgram(bool available);
    // Only the PDF is offered: the spreadsheet and Word choices are gone (a receipt made under
    // the booking's right by a user who may not print or export).
    void offerPdfOnly();
    // The window's close check (installed as its close query).
    void closeQuery(TWindowFrame* window, int result, bool& canClose);

    QGroupBox* WhatBox;
    QGroupBox* FieldsBox;
    QListWidget* FieldsCheckListBox;
    QGroupBox* FileTypeBox;
    QRadioButton* ExcelRadio;
    QRadioButton* WordRadio;
    QRadioButton* PdfRadio;
    QCheckBox* SignPadCheck;
    QCheckBox* SignAutostartCheck;
    QComboBox* TemplateCombo;
    QCheckBox* LandscapeCheck;
    QPushButton* TemplateEdBtn;

    // Opens the template editor on the chosen template (with the right to edit templates);
    // after an OK close the combo is filled again with the order's template chosen.
    void templateEdBtnClick();

protected:
    // Once shown, the dialog is sized again: the style's fonts and the choices' wrapped lines
    // are only known then.
    void showEvent(QShowEvent* event) override;

private:
    void pdfRadioChange();
    void templateComboSelect();
    TPrintOrder& m_order;
    TTableCols* m_columns = nullptr;
    bool m_padProgram = true;
    QVBoxLayout* m_whatLayout;
    QList<QRadioButton*> m_options;
};

// The document a print makes, by its transaction type ("Ausgabequittung", "Liste", ...; '' for
// a type without one), in the interface language; and the dialog's title naming it.
QString printDocumentName(int32_t transType);
QString printSelectTitle(int32_t transType);

// Opens the dialog for the order in a window frame of the form (signing only when allowed);
// the caller adds its options and runs it. Null without a window.
TWindowFrame* createPrintSelectWindow(TContentForm* form, TPrintOrder& order, bool allowSigning,
                                      TPrintSelectFrame** frameOut);
// A dialog that follows a booking does not drop its document unasked: closing it otherwise than
// with OK (Cancel, Escape, the close box) asks the question first, and anything but Yes keeps
// the dialog open. The booking itself is saved already, whatever the answer.
void askBeforeClosingWithoutDocument(TWindowFrame& window, const QString& question);
// The question for the receipt of a booking and for its loan overview (translated). Each names
// the way to make the document later, or, where none is left (a receipt of a return, a find or a
// holding that is gone; an overview of returns), says that it cannot be made later.
QString closeWithoutReceiptQuestion(bool canBeMadeLater = true);
QString closeWithoutLoanOverviewQuestion();
QString closeWithoutReturnsOverviewQuestion();

// What the output of a table gave: whether a document was written, else the error to show
// ('' when there is nothing to say, as for a spreadsheet whose file was not chosen).
struct TTableOutput {
    bool written = false;
    QString error;
    bool cancelled = false; // nothing written because the user stopped it: no error to show
};
// The output path of the print dialog for a finished table, after the user chose: the
// spreadsheet file; through a Word template a Word document or a PDF made from it; through an
// HTML template (the table at its list placeholder) a PDF; else the PDF of the table's HTML
// page under the title. A PDF is then signed or opened. The after-PDF
// dialog is the caller's (afterPdfOutput), once the output is written.
TTableOutput writeTableThroughOrder(TTable& table, const QString& title, TPrintOrder& order, QWidget* owner);

// The record kind of a plain table's print order: its templates are its own.
constexpr uint8_t kPlainTableKind = 10;

// The print of a plain table: rows of texts whose first row holds the column captions. The
// dialog offers PDF only (landscape, no template editor), then the PDF is opened and offered
// in the after-PDF dialog. True when something was printed.
bool printTableRows(const QList<QStringList>& rows, const QString& title, QWidget* owner);
// The same for a table (its header rows give the captions). Once the document is written the
// table is emptied (finishWrittenTablePrint), before the after-PDF dialog waits for the user.
bool printTable(TTable& table, const QString& title, QWidget* owner);
// A table whose document is written lets its rows go, and the memory goes back to the system.
void finishWrittenTablePrint(TTable& table);

} // namespace clavora
