#pragma once
// The print order (one print or export job: what is printed, the chosen template, the page
// set-up, the written PDF and what became of it) and the sampler that gives the values of the
// placeholders of print templates.
//
// Placeholder values go into HTML: every text that comes from records or settings is escaped
// so that it stands as text (and inside a quoted attribute); only the values that are HTML by
// nature (the list table, the style sheet, the image tag, whose parts are escaped) are not.
#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/OwnedObjectUnit.h"
#include "output/TemplateSolutionUnit.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace clavora {

class TPrintOrder;
class TTable;

// The built-in style sheet of prints.
QString defaultPrintCss();
// Text for HTML: & < > " ' as entities (safe as text and in a quoted attribute).
QString htmlEscapeText(const QString& s);
// For a text holding a CR or LF: CR LF, then CR, then LF each become "<br>".
QString lineBreaksToBr(const QString& s);
// The table attributes of the list placeholder from its parameters: name="encoded value"
// followed by a blank for each line with "=" after its first character. Names other than
// letters, digits, '-', '_' and ':' are left out.
QString tableAttributesFromParameters(const QStringList& parameters);

// The record cards' field value of a key for a record and its related records; the cards
// install theirs. The stand-in reads "item.<field>" and "<class word>.<field>" as item fields.
using TRelatedRecords = std::array<int64_t, 256>;
using TFieldValueForKey =
    std::function<QString(const QString& key, int64_t item, const TRelatedRecords& related)>;
void setFieldValueForKey(TFieldValueForKey provider); // empty: the stand-in
QString fieldValueForKey(const QString& key, int64_t item, const TRelatedRecords& related);

struct TSampledValue {
    TStandardResult result = rUnknownName;
    QString value;
};

class TValuesSampler : public TOwnerObject {
public:
    TValuesSampler() { related.fill(0); }
    ~TValuesSampler() override;

    QString title;
    int64_t item = 0;
    TRelatedRecords related;
    QStringList values1; // name=value lines of ready (plain text) values
    QStringList values2;
    bool zeroDocumentNumber = false;
    // A document without number: a number not yet known reads "-" and none is drawn.
    bool noDocumentNumber = false;
    bool doorsAsHtml = false;
    // The pages' head shows today's date: "now.date" is left empty, so that a page shows it once.
    bool dateInPageHead = false;
    int32_t documentNumber = 0;

    TObject* listObject() const { return m_listObject; }
    bool ownsListObject() const { return m_ownsList; }
    // Takes the object (owned or only referenced); a previous owned one is freed.
    void setListObject(TObject* object, bool owned);

    // The value of a placeholder key with its parameters (name=value lines).
    TSampledValue getValue(const QString& key, const QStringList& parameters);
    // The document's title as plain text: the title, else the list table's title.
    QString documentTitle() const;
    // The known document number with 4 digits, else "handover.documentnumber" of values1.
    QString documentNumberText() const;

private:
    TObject* m_listObject = nullptr;
    bool m_ownsList = false;
};

class TPrintOrder : public TOwnerObject {
public:
    TPrintOrder() = default;
    ~TPrintOrder() override;

    uint8_t orderKind = 0;
    int32_t transType = 0;
    uint8_t whatOption = 0;
    uint8_t extraOption = 0;
    TTemplateSolutionRec templateRec; // "template" is a word of the language
    bool landscape = false;
    int32_t outputFormat = 0; // 1 spreadsheet, 2 Word document, 3 PDF
    bool signOnPad = false;
    bool signAutostart = false;
    bool useOwnEngine = false;
    // The route of the order's list as narrowTableToPage decided it (true: the own engine);
    // unset: the conversion judges the document by its rows.
    std::optional<bool> listByOwnEngine;
    std::function<TStandardResult(TPrintOrder&)> onOutput;
    QUuid documentGuid;
    QDateTime documentTime;
    QString documentBaseName; // names a kept document beside its number; '' none
    bool ownMargins = false;
    QString headerSpacing = QStringLiteral("2");
    QString footerSpacing = QStringLiteral("2");
    QString headerLeft = QStringLiteral("[title]");
    QString headerRight = QStringLiteral("[date]");
    QString footerRight = QStringLiteral("[page]/[topage]");
    int32_t outputMode = 0; // 3 preview
    bool holdsPictures = false; // the filled template shows an image
    int32_t outcome = 0;
    QString saveAsFolder;
    QString exportFile;
    QString pdfFile;
    bool pdfIsTemporary = false;
    bool pdfChanged = false;
    TFileStamp pdfStamp;
    TActionObject* dataObject = nullptr; // owned when added with addOwned

    // Made and owned on first use.
    TValuesSampler& valuesSampler();
    bool hasValuesSampler() const { return m_sampler != nullptr; }
    void setListObject(TObject* object, bool owned);
    TPrintMargins getMargins() const;
    // The signed copy (pdfFile + ".out.pdf") when it exists (pdfChanged set), else pdfFile.
    QString pdfToShow();

private:
    std::unique_ptr<TValuesSampler> m_sampler;
};

// The margins of an order; the defaults without one.
TPrintMargins getMargins(const TPrintOrder* order);

// A list's columns planned for the order's page: each as wide as what it holds (see
// TTableWidthPlanner), short cells and headings kept on one line (the table's marks) in both
// routes; only when that does not fit the page at the lists' font size, a smaller font (the
// table's htmlStyle), and across the page when upright it would print too small to read. The
// sizes are judged as printed (the converter's way grows them by the screen's scale). Decides
// the route of the order's list (listByOwnEngine).
void narrowTableToPage(TTable& table, TPrintOrder& order);
// The family of the face a list filled into that template is printed in by the route: the
// first of the template's families the own engine knows, or the face the system's font
// matching gives the converter; Arial when neither names one.
QString listFaceFamily(const QString& templateHtml, bool ownEngine);

// Whether a document may be filed and recorded now: outside the sandbox and time travel, with
// the database loaded in its normal state. Otherwise the user is told why, and false.
bool outputNotInSandbox();

} // namespace clavora
