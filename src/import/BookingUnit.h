#pragma once
// The import journal viewer "\u00C4nderungsprotokoll": a bookkeeping journal of an import (ImportBookingUnit)
// as a grid, shown right after an import or chosen later from the client's folder
// "ImportJournal". The grid's content is worked out by bookingGridRows, without a window.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace clavora {

namespace BookingUnit {
QString GetText(int number);
} // namespace BookingUnit

// The grid's rows: at least two; row 0 is the header line's fields from column 1, row i (i > 0)
// holds i in column 0 and the line's TAB-separated fields from column 1. Every row has the
// same number of cells (at least 8).
QList<QStringList> bookingGridRows(const QStringList& lines);

// A key's numbers as the viewer shows them: the stored form, each number closed by ";"
// ("101;102;"), as a list without the closing ";" and without an empty number ("101;102").
QString shownKeyNumbers(const QString& stored);

// A journal file's lines: UTF-8 when the whole file is valid UTF-8 (as the imports write it),
// else Windows-1252; none when it cannot be read.
std::optional<QStringList> loadImportJournal(const QString& fileName);

class TBookingForm final : public QDialog {
    Q_OBJECT
public:
    explicit TBookingForm(QWidget* parent = nullptr);
    ~TBookingForm() override;

    // Fills the grid from the lines (nothing for none): the first line is the fixed heading row
    // that stays in view while the lines below it scroll; every column is as wide as its widest
    // text, of all lines (at most 300 pixels, zoomed), the last widened to fill the grid.
    void showLines(const QStringList& lines);
    // What the grid shows of the journal's line (0: the heading row) in the column; the number
    // of lines it shows, the heading row included.
    QString shownText(int line, int column) const;
    int shownLineCount() const;

    QTableWidget* Grid = nullptr;
    QWidget* TopPanel = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* EscBtn = nullptr;

protected:
    void changeEvent(QEvent* event) override;
};

// Runs the dialog: run replaces the modal loop (tests) and answers as the dialog would.
using TBookingFormRun = std::function<int(TBookingForm&)>;
// Shows the lines modally in the viewer (made once, kept until the program ends).
void showBookingJournal(const QStringList& lines, const TBookingFormRun& run = {});

// Picks a journal file in the folder; '' when cancelled. Tests replace it.
using TJournalFileChooser = std::function<QString(const QString& folder)>;
TJournalFileChooser setJournalFileChooser(TJournalFileChooser chooser);

// Without a file: "Keine Dateien gefunden." when the data folder has no "ImportJournal", else
// the user picks a file there. The file is loaded and shown when it has lines; a file that
// cannot be read shows "Die Datei konnte nicht geladen werden." with its name. True when shown.
bool openImportJournal(const QString& fileName, const QString& dataFolder, const TBookingFormRun& run = {});

} // namespace clavora
