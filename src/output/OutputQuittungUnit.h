#pragma once
// Receipts from templates, the template side: the placeholder names with their older aliases,
// the conversion of old "#Name#" placeholders, the filling of an HTML template's "<!name .../>"
// tags from a print order's values, the field-definition values behind document variables and
// the document's base file name.
#include "domain/ListFieldsUnit.h"

#include <QByteArray>
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace clavora {

class TOwnerInfo;
class TPrintOrder;
class TValuesSampler;
struct TTemplateSolutionRec;

struct TPlaceholder {
    QByteArray oldName2;
    QByteArray oldName;
    QByteArray newName;
};

// The placeholder table, in its fixed order.
const std::vector<TPlaceholder>& getPlaceholderList();
// The tag "<!newName/>" of an old name (3 to 30 characters, one leading and one trailing '#'
// dropped, compared exactly); '' for none.
QString findOldPlaceholderName(const QString& name);
// Every "#OldName#" outside tags becomes its tag; true when anything was replaced.
bool convertHashPlaceholders(QString& html);

// The attributes of a tag from position start: name=value lines (a repeated name replaces the
// earlier value).
QStringList parseTagAttributes(const QString& tagText, qsizetype start);

struct TFilledTemplate {
    bool ok = false;
    QString html;
    int32_t xmlErrLine = 0; // a '<' inside a tag, or a '>' outside one or inside quotes
    int32_t varErrLine = 0; // a tag no value resolves
    QString unknownVar;
    // The text shown when the fill failed ("Err #37" with the positions and the template).
    QString errorText(const QString& templateText) const;
};
// Fills every tag that begins with "<!" from the values; tags the values do not know (the
// document type) stay. Values are escaped by the value store; only markup the program builds
// (the list table, the image, line breaks) goes in raw.
TFilledTemplate fillHtmlTemplate(const QString& templateText, TValuesSampler& values);

// The value of a document variable ("person.name", "item.lockid") from the field definitions,
// for the item and its related records by class. The output layer installs it as the value
// store's field values (installFieldDefinitionValues).
QString fieldDefinitionValue(const QString& key, int64_t item, const std::array<int64_t, 256>& related);
void installFieldDefinitionValues();

// The shipped template of a transfer mode (program folder + "System/Languages/<de|en>/Templates/"
// + name + ".html" or ".docx"), the English one when the interface language's is missing and
// mustExist; '' for a mode without a template or when none exists.
QString getDefaultTemplateFile(uint8_t mode, bool wantDocx, bool mustExist);
// The shipped HTML template's text for the mode (UTF-8 by its mark or code page); the built-in
// list page for the list mode without one.
QString loadTemplateHtml(uint8_t mode);
QString buildDefaultListPage();

// The document's base file name made safe: no path separators, no "..", at most 255 characters.
QString safeDocumentBaseName(const QString& text);

// ---------------------------------------------------------------------------------------------
// Making the document

// The word of a transfer mode in document names ("-" for none, '' past the movements), and the
// mode's English name that a signature pad gets.
QString transferModeWord(int32_t mode);
QString transferModeSignName(int32_t mode);
// The mode a holding prints with: its own, else the one its holder type implies (a person or
// bunch: issue; damaged; lost), else none.
uint8_t printModeOfHolding(const TOwnerInfo& holding);

// The holding's values for the templates ("handover.date", "item.copyid", ...) into the first
// value list, and its item, holder and cabinet into the related ids by class. Values stay plain
// text: the value store escapes them for the document kind.
void fillHoldingPrintValues(const TOwnerInfo& holding, bool preview, TValuesSampler& values);

// Decides between the Word file and the HTML text of a template choice; the decision is the
// record's state (sourceKind): 2 HTML instead of Word, 3 shipped HTML loaded, 4 the stored
// Word file, 5 the shipped Word template, 6 the Word file of the settings, 7 Word file missing,
// 8 no HTML found, 9 Word not wanted and no HTML allowed.
void resolveTemplateSource(TTemplateSolutionRec& rec, uint8_t mode, bool wantWord, bool checkFile, bool strict,
                           bool allowHtml);

// Today, the person, the item's key system and name, the copy identifier and the mode's word,
// made a safe file name.
QString makeDocumentBaseName(TPrintOrder& order);

// The filled template into the order's output file: the own PDF rendering for HTML, the Word
// engine (and the office converter for a PDF) for a Word template. Each failure is shown once;
// false then and no document.
bool outputTemplatedDocument(TPrintOrder& order);
bool outputTemplateAsPdf(TPrintOrder& order);
bool outputTemplateViaWord(TPrintOrder& order);
// The placeholders of a Word template ("#Alias#") with their values as plain text, cut to
// 255 characters; "#KeyTable#" is pointed to the list marker "#List#".
QList<QPair<QString, QString>> wordPlaceholderValues(TValuesSampler& values);
// The last step: the PDF to a signature pad when asked and possible (outcome 4), else the
// document opened (outcome 3, 2 for a Word document).
void signOrOpenDocument(TPrintOrder& order);

} // namespace clavora
