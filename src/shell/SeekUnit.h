#pragma once
// The extended search: one text looked for in the records of every main kind at once
// (buildings, doors, cylinders, keys and key bunches, persons, and the holder entries of keys),
// each hit listed with its kind, its name and the place where the text was found. The search
// itself runs without widgets over the open database (runExtendedSearch); TFindForm is the
// dialog around it and showExtendedSearch the menu command that goes to the chosen hit.
//
// Matching: the prepared query (blanks and separators removed as the options say, upper case)
// is looked for as one piece; a query of several terms also hits a text that holds every term
// (the search boxes' matcher, domain/SearchLikeGoogleUnit.h). Records the logged-in user may
// not see (hidden key systems and buildings) are never listed.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace clavora {

class TShellServices;
class TStringGridModel;
class TStringGridTableModel;

// The text table of the unit ("SeekUnit").
namespace SeekUnit {
QString GetText(int number);
}

// What a hit leads to.
struct TSingleIssueRef {
    static constexpr int kMaxDocumentNumberLength = 31;
    TSingleIssueRef() = default;
    TSingleIssueRef(int64_t item, int64_t holder = 0, QString documentNumber = {})
        : ItemID(item), HolderID(holder), DocumentNumber(std::move(documentNumber)) {}
    int64_t ItemID = 0;     // the record to go to; 0: nothing chosen
    int64_t HolderID = 0;   // a key-copy hit: the holder of the copy
    QString DocumentNumber; // a key-copy hit: the handover's document number (at most 31 characters)
    bool operator==(const TSingleIssueRef&) const = default;
};

struct TSeekOptions {
    bool ignoreSpaces = false;     // "Leerzeichen ignorieren"
    bool ignoreSeparators = false; // "Trennzeichen ignorieren"
};

struct TSeekHit {
    QString kind;
    QString name;
    QString foundAt;
    TSingleIssueRef ref;
    // The found-at text is a part of longer values: something stands before it, after it.
    bool cutBefore = false;
    bool cutAfter = false;
};

// The found-at text as the list shows it: "…" where it is cut from the values around it.
QString shownFoundAt(const TSeekHit& hit);

// The found-at text of a match, and whether the searched values go on before and after it.
struct TSeekExcerpt {
    QString text;
    bool cutBefore = false;
    bool cutAfter = false;
};

// Apostrophe, plus, comma, minus, full stop, slash, colon, semicolon, backslash, vertical bar
// and tilde.
bool isSeekSeparator(QChar c);
// The text without blanks and separators as the options say.
QString stripForSeek(const QString& text, const TSeekOptions& options);
// The query as searched: stripped, then upper case.
QString prepareSeekQuery(const QString& text, const TSeekOptions& options);
// Two characters of code 30 end each value of a searchable text.
QString joinSeekValues(const QStringList& values);

// Matches one prepared query against searchable texts: a plain search for the query as one
// piece (a second pass without blanks or separators when the options say so).
class TSeekMatcher {
public:
    TSeekMatcher(const QString& preparedQuery, const TSeekOptions& options);

    const QString& query() const { return m_query; }
    const TSeekOptions& options() const { return m_options; }
    // The found-at text for a hit (from 15 characters before the match, the query's length and
    // 30 characters long, wherever that cuts a word; field ends shown as blanks), '' for none.
    QString findInText(const QString& text) const;
    // The same with where it was cut; an empty text for none.
    TSeekExcerpt excerptIn(const QString& text) const;

private:
    // The match position in text, -1 for none.
    int locate(const QString& text) const;

    QString m_query;
    TSeekOptions m_options;
};

// The seven searches over the open database in their order (buildings, doors, cylinders, keys
// and bunches, persons, document numbers, key copies); no hits without an open database or
// for a query without a character above the blank. text is the query as typed.
std::vector<TSeekHit> runExtendedSearch(const QString& text, const TSeekOptions& options);

// Goes to the hit: a key-copy hit shows the key with the holder's row selected, any other the
// record on the page of its class. Whether it was shown.
bool goToSearchHit(TShellServices& services, const TSingleIssueRef& hit);

// ---------------------------------------------------------------------------------------------
// The dialog

class TFindForm final : public QDialog {
    Q_OBJECT
public:
    explicit TFindForm(QWidget* parent = nullptr);
    ~TFindForm() override;

    // Runs the search of the box's text and lists the hits.
    void SeekBtnClick();
    // The chosen hit: the current data row's reference, else the zeroed one.
    TSingleIssueRef chosenHit() const;
    // Titles, column widths, focus in the search box.
    void prepareShow();
    // The hits as rows of texts for a print, the column titles first; empty without hits.
    QList<QStringList> hitRows() const;
    // The dialog's answer when the hits are to be printed (it is shown again afterwards).
    static constexpr int kPrintHits = 7;

    const std::vector<TSeekHit>& hits() const { return m_hits; }
    const TStringGridModel& grid() const { return *m_grid; }

    QComboBox* SeekCombo = nullptr;
    QCheckBox* IgnoreSpacesCheck = nullptr;
    QCheckBox* IgnoreSeparatorCheck = nullptr;
    QPushButton* SeekBtn = nullptr;
    QPushButton* GotoBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QTableView* Grid = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SeekComboChange();
    void GridClick();
    void GridDblClick();
    void setTitles();
    void clearHits();
    // The hit of the grid's current row, or null.
    const TSeekHit* currentHit() const;

    std::unique_ptr<TStringGridModel> m_grid;
    TStringGridTableModel* m_model = nullptr;
    std::vector<TSeekHit> m_hits;
};

// The dialog (made on first use and kept, with the list of earlier queries) shown modally;
// the chosen hit, or the zeroed reference when it was cancelled. Printing the hits closes it
// for the print-or-export dialog and shows it again with the same hits.
TSingleIssueRef showFindForm(QWidget* parent = nullptr);
// The dialog while it exists (tests).
TFindForm* findForm();

// The menu command "Erweiterte Suche" (Ctrl+F): the search (an error without database), then
// the database reloaded when it changed and the chosen hit shown. Whether a hit was shown.
bool showExtendedSearch(TShellServices& services);

} // namespace clavora
