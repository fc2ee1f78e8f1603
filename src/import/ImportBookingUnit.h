#pragma once
// The bookkeeping the planning-file imports share: a booking entry per key or cylinder an
// import touches (position, name, new or not, the new count and its change), the count
// changes that book themselves, the journal of the important entries (saved as a CSV file in
// the client's folder "ImportJournal" and shown in the journal viewer), the imported totals
// parked in "imptotal" until one call per class turns them into the stock counters, and the
// closing notice of every planning-file import.
//
// The booking lines belong to one import run (TImportBooking): a run that fails leaves
// nothing behind for the next one.
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace clavora {

class TMiniDB;

// One booking entry: name=value lines ("Class", "k205", "Name", "New", "AbsCnt", "CntDiff",
// "Important"), names compared without regard to case.
class TBookingEntry {
public:
    QString value(const QString& name) const;
    // Replaces or appends the line; an empty value removes it.
    void setValue(const QString& name, const QString& value);
    void clear() { m_lines.clear(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    // The lines "name=value" joined by ",", each quoted when it holds a blank, a comma, a
    // double quote or a control character.
    QString commaText() const;
    static TBookingEntry fromCommaText(const QString& text);

private:
    QList<QPair<QString, QString>> m_lines;
};

// A journal's column headings as German source texts: Typ, Position, Bezeichnung, Neu,
// Buchung, Gesamt.
const QStringList& bookingJournalHeadings();
// The headings in the language (through the language file, English where the language has no
// word of its own; a heading the file does not know stays German).
QStringList bookingJournalHeadingsIn(uint8_t lang);
// The header line of a journal: the headings in the language of the interface, TAB-separated.
QString bookingJournalHeader();

// A journal's type column: the class of a key or cylinder from the codes "Key" and "Cyl" that
// older journals hold, or from the word a journal writes for it in German or English (rcKey,
// rcCylinder); 0 for any other text.
int bookingJournalClass(const QString& stored);
// The word a journal writes for a key or cylinder (rcKey, rcCylinder) in the language of the
// interface; '' for another class.
QString bookingJournalClassWord(int cls);
// A new record without count in a journal's column "New": "Neu" (older journals and German) or
// "New"; and the word written for it in the language of the interface.
bool isBookingJournalNewWord(const QString& stored);
QString bookingJournalNewWord();

// The bookkeeping of one import run.
class TImportBooking {
public:
    // The entry the import reuses from record to record.
    TBookingEntry& currentEntry() { return m_current; }

    // Clears the entry, then "Class" (class 4 "Key", 6 "Cyl", none else), "k205" and "Name"
    // when given.
    static void startBookingEntry(TBookingEntry& entry, int cls, const QString& name, const QString& k205);
    // "New" := the count, or "Neu" without one; "AbsCnt" := the count; "Important" := "1".
    static void markBookingNew(TBookingEntry* entry, const QString& absCnt);
    // An important entry goes into the booking lines (without its "Important" line); the entry
    // is cleared.
    void finishBookingEntry(TBookingEntry& entry);
    // The journal: the header (in the language of the interface), then one TAB-separated line
    // per booking line (class, position, name, new, change, total), sorted without regard to
    // case by the class codes (no class, cylinders, keys); the class and a new record's mark
    // written in the language of the interface.
    QStringList buildBookingJournal() const;

    const QStringList& bookingLines() const { return m_lines; }
    void clearBookingLines() { m_lines.clear(); }

private:
    TBookingEntry m_current;
    QStringList m_lines;
};

// Sets the item's counter field (at most 31 characters of its name) to newValue and books the
// difference: a second field given follows the change (a key's "cnt" follows its "total");
// the entry gets "AbsCnt", and when the count changed "CntDiff" and "Important". A missing
// item, field or value shows "Internal Error: changeCount()" and changes nothing (false).
bool changeCount(TMiniDB& db, int64_t item, const QString& newValue, QByteArrayView fieldName,
                 QByteArrayView secondFieldName, TBookingEntry* entry);

// The parked "imptotal" of every key (deleted ones included) becomes its "total" (added to the
// current total when add is set) and "cnt" the total minus the pieces out of stock; the
// parked field is removed. The number of keys changed.
int32_t applyImportTotalsToKeys(TMiniDB& db, bool add);
// The same for cylinders: "ccnt" := the parked value (plus the count in "total", else "ccnt",
// when adding); "total" and "imptotal" are removed.
int32_t applyImportTotalsToCylinders(TMiniDB& db, bool add);

// The folder of the import journals in a client's data folder.
QString importJournalFolder(const QString& dataFolder);
// Writes the journal as "yyyy-MM-dd hh.mm.ss.csv" (the time given, local) into the folder
// "ImportJournal" of the data folder (made when missing): UTF-8 without byte-order mark, lines
// ended by CR LF. A name taken already gets " (2)", " (3)" ... so that no journal is written
// over. The path written, or none when the folder or file could not be written.
std::optional<QString> saveBookingJournal(const QStringList& journal, const QString& dataFolder,
                                          const QDateTime& localTime);

// The information every planning-file import shows when it has finished; a note that is not
// empty follows it in the same box.
void showImportClosingNotice(const QString& note = QString());

} // namespace clavora
