/*
 * Keeps the books of an import and turns imported counts into stock. A record is collected in a
 * TBookingEntry: startBookingEntry fills it, markBookingNew or changeCount add the counts and the
 * "Important" mark, and finishBookingEntry turns a marked entry into one comma text line and
 * empties it for the next record. buildBookingJournal reads those lines back, sorts them and
 * returns the table that saveBookingJournal writes to disk. Totals take another path: the
 * applyImportTotals functions pick up the parked "imptotal" of an item and settle it into its
 * stock fields.
 */
#include "import/ImportBookingUnit.h"

#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <utility>
#include <vector>

namespace clavora {

namespace {

// The texts of the closing notice (the import's own section).
TMLStringList* closingTexts() {
    // The numbers 2 to 4 are the keys by which showImportClosingNotice asks for the texts;
    // renumbering here means changing the calls there.
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "ImportUnit",
        {
            {2, u"Die Datei wurde verarbeitet."},
            {3, u"Bitte vergleichen Sie den Import mit Ihren Unterlagen#13#auf Vollst\u00E4ndigkeit "
                u"und Richtigkeit."},
            {4, u"Falls Ihnen Abweichungen auffallen, senden Sie Ihre Datei bitte#13#an TARVO, um den "
                u"Import angleichen zu k\u00F6nnen."},
        });
}

// A decimal integer; 0 for an empty or invalid text.
int64_t countValue(const QString& text) {
    // Blanks around the number are dropped and a sign is kept. "12.5" or a number too large for 64
    // bits fails the conversion as a whole and counts as 0, not as its readable part.
    bool ok = false;
    const int64_t n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

int64_t countValue(const QByteArray& text) {
    return countValue(QString::fromUtf8(text));
}

} // namespace

// ----- booking entries -------------------------------------------------------------------------

QString TBookingEntry::value(const QString& name) const {
    for (const auto& line : m_lines)
        if (line.first.compare(name, Qt::CaseInsensitive) == 0) return line.second;
    return QString();
}

void TBookingEntry::setValue(const QString& name, const QString& value) {
    // A line found is changed in place, so the entry keeps its order and holds a name once,
    // whatever its case. The loop must end after removeAt, because the indexes behind it have
    // shifted.
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].first.compare(name, Qt::CaseInsensitive) != 0) continue;
        if (value.isEmpty())
            m_lines.removeAt(i);
        else
            m_lines[i].second = value;
        return;
    }
    if (!value.isEmpty()) m_lines.append({name, value});
}

QString TBookingEntry::commaText() const {
    QStringList items;
    items.reserve(m_lines.size());
    for (const auto& line : m_lines) items.append(quoteForCommaText(line.first + u'=' + line.second));
    return items.join(u',');
}

TBookingEntry TBookingEntry::fromCommaText(const QString& text) {
    TBookingEntry entry;
    for (const QString& item : commaTextFields(text)) {
        // Only the first "=" splits, so "Name=A=B" gives the name "Name" and the value "A=B".
        const qsizetype eq = item.indexOf(u'=');
        // Items without "=" (-1) or with nothing before it (0) are dropped, since value() could
        // not find them by a name.
        if (eq <= 0) continue;
        entry.m_lines.append({item.left(eq), item.mid(eq + 1)});
    }
    return entry;
}

const QStringList& bookingJournalHeadings() {
    static const QStringList headings{QStringLiteral("Typ"),         QStringLiteral("Position"),
                                      QStringLiteral("Bezeichnung"), QStringLiteral("Neu"),
                                      QStringLiteral("Buchung"),     QStringLiteral("Gesamt")};
    return headings;
}

QStringList bookingJournalHeadingsIn(uint8_t lang) {
    QStringList headings;
    for (const QString& german : bookingJournalHeadings())
        // A variant of English (the display language of an American desktop) has the English
        // words.
        headings << TranslateTextTo(GlobalLngEnv(), german, kLangGerman, lang, kLangEnglish).Text;
    return headings;
}

QString bookingJournalHeader() {
    return bookingJournalHeadingsIn(GetCurrentLanguage()).join(u'\t');
}

namespace {
const QString kClassKey = QStringLiteral("Key");
const QString kClassCylinder = QStringLiteral("Cyl");
const QString kNewWithoutCount = QStringLiteral("Neu");
} // namespace

// The comparison is exact, case included: "key" gives 0. "Key" serves both as the stored code and
// as the English word.
int bookingJournalClass(const QString& stored) {
    if (stored == kClassKey || stored == QStringLiteral("Schl\u00FCssel")) return rcKey;
    if (stored == kClassCylinder || stored == QStringLiteral("Zylinder") || stored == QStringLiteral("Cylinder"))
        return rcCylinder;
    return 0;
}

bool isBookingJournalNewWord(const QString& stored) {
    return stored == kNewWithoutCount || stored == QStringLiteral("New");
}

namespace {
// A word of the journal in the language of the interface, translated as its headings are
// (a variant of English has the English word); a word the language file marks with its number
// ("Schl\u00FCssel [Singular]") loses the mark.
QString journalWord(const QString& german) {
    QString word = TranslateTextTo(GlobalLngEnv(), german, kLangGerman, GetCurrentLanguage(), kLangEnglish).Text;
    // For "Schlüssel [Singular]" the cut falls on the blank before the bracket and leaves
    // "Schlüssel". A mark at position 0 is left alone, so the word never becomes empty here.
    if (const qsizetype mark = word.lastIndexOf(QStringLiteral(" [")); mark > 0 && word.endsWith(u']'))
        word.truncate(mark);
    return word;
}
} // namespace

QString bookingJournalClassWord(int cls) {
    if (cls == rcKey) return journalWord(QStringLiteral("Schl\u00FCssel [Singular]"));
    if (cls == rcCylinder) return journalWord(QStringLiteral("Zylinder [Singular]"));
    return QString();
}

QString bookingJournalNewWord() {
    return journalWord(kNewWithoutCount);
}

void TImportBooking::startBookingEntry(TBookingEntry& entry, int cls, const QString& name,
                                       const QString& k205) {
    // The entry is reused from record to record, so the counts and marks of the record before must
    // go first. Another class than key or cylinder leaves "Class" out, which later sorts the line
    // to the top.
    entry.clear();
    if (cls == rcKey)
        entry.setValue(QStringLiteral("Class"), kClassKey);
    else if (cls == rcCylinder)
        entry.setValue(QStringLiteral("Class"), kClassCylinder);
    if (!k205.isEmpty()) entry.setValue(QStringLiteral("k205"), k205);
    if (!name.isEmpty()) entry.setValue(QStringLiteral("Name"), name);
}

void TImportBooking::markBookingNew(TBookingEntry* entry, const QString& absCnt) {
    if (!entry) return;
    // "New" always gets a text, while an empty count removes "AbsCnt". "Important" makes a new
    // record reach the journal even when no count changed.
    entry->setValue(QStringLiteral("New"), absCnt.isEmpty() ? kNewWithoutCount : absCnt);
    entry->setValue(QStringLiteral("AbsCnt"), absCnt);
    entry->setValue(QStringLiteral("Important"), QStringLiteral("1"));
}

void TImportBooking::finishBookingEntry(TBookingEntry& entry) {
    if (!entry.value(QStringLiteral("Important")).isEmpty()) {
        // The mark only decides whether the line is kept; the empty value takes it out before the
        // entry is written as text.
        entry.setValue(QStringLiteral("Important"), QString());
        m_lines.append(entry.commaText());
    }
    entry.clear();
}

QStringList TImportBooking::buildBookingJournal() const {
    // Each line sorted by its text with the entries' own class codes (records without a class,
    // then cylinders, then keys), written with the class and the mark of a new record without
    // count in the language of the interface, like the headings.
    const QString key = bookingJournalClassWord(rcKey);
    const QString cylinder = bookingJournalClassWord(rcCylinder);
    const QString newWord = bookingJournalNewWord();
    std::vector<std::pair<QString, QString>> lines; // sorted by, written
    lines.reserve(static_cast<size_t>(m_lines.size()));
    for (const QString& line : m_lines) {
        const TBookingEntry entry = TBookingEntry::fromCommaText(line);
        QString diff = entry.value(QStringLiteral("CntDiff"));
        // A rise is shown with its sign: "3" becomes "+3", "-2" stays, and an unchanged count
        // leaves the cell empty.
        if (!diff.isEmpty() && !diff.startsWith(u'-')) diff.prepend(u'+');
        QStringList cells{entry.value(QStringLiteral("Class")), entry.value(QStringLiteral("k205")),
                          entry.value(QStringLiteral("Name")), entry.value(QStringLiteral("New")),
                          diff, entry.value(QStringLiteral("AbsCnt"))};
        // The sort text is taken before the codes are replaced by words, so the order of the lines
        // does not depend on the language of the interface.
        QString sortedBy = cells.join(u'\t');
        if (cells[0] == kClassKey) cells[0] = key;
        if (cells[0] == kClassCylinder) cells[0] = cylinder;
        if (cells[3] == kNewWithoutCount) cells[3] = newWord;
        lines.emplace_back(std::move(sortedBy), cells.join(u'\t'));
    }
    // Positions compare as text, so "10" comes before "2". Lines with equal texts stay in the
    // order they were booked.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    QStringList journal{bookingJournalHeader()};
    journal.reserve(static_cast<qsizetype>(lines.size()) + 1);
    for (auto& line : lines) journal.append(std::move(line.second));
    return journal;
}

// ----- counts ----------------------------------------------------------------------------------

bool changeCount(TMiniDB& db, int64_t item, const QString& newValue, QByteArrayView fieldName,
                 QByteArrayView secondFieldName, TBookingEntry* entry) {
    // An empty value is refused rather than read as 0, which would book the whole stock as a loss.
    if (item == 0 || fieldName.isEmpty() || newValue.isEmpty()) {
        MsgError(QStringLiteral("Internal Error: changeCount()"));
        return false;
    }
    const QByteArrayView field = fieldName.first(std::min<qsizetype>(fieldName.size(), 31));
    // The old count has to be read before the field is overwritten, or the difference would always
    // be 0.
    const int64_t old = countValue(db.getItemField(item, field));
    (void)db.setItemField(item, field, newValue.toUtf8());
    const int64_t diff = countValue(newValue) - old;
    // The second field moves by the difference and is not set to the new value. With "total" 5,
    // "cnt" 2 and a new value of 8, the difference is 3 and "cnt" becomes 5.
    if (diff != 0 && !secondFieldName.isEmpty()) {
        const int64_t second = countValue(db.getItemField(item, secondFieldName));
        (void)db.setItemField(item, secondFieldName, QByteArray::number(second + diff));
    }
    if (entry) {
        entry->setValue(QStringLiteral("AbsCnt"), newValue);
        // An unchanged count still records "AbsCnt", but does not make the entry important; one
        // marked important earlier stays so.
        if (diff != 0) {
            entry->setValue(QStringLiteral("CntDiff"), QString::number(diff));
            entry->setValue(QStringLiteral("Important"), QStringLiteral("1"));
        }
    }
    return true;
}

namespace {

// Takes the parked "imptotal" off every item of the class that has one (deleted ones included)
// and hands its value to apply; the number of items.
template <class Apply> int32_t takeParkedTotals(TMiniDB& db, int cls, Apply apply) {
    TItemList items;
    db.fillItemsOfClass(cls, items);
    int32_t changed = 0;
    for (const int64_t id : items) {
        // Items without a parked value keep their counters untouched. A parked text that is no
        // number is still taken and counts as 0.
        const QByteArray parked = db.getItemField(id, "imptotal");
        if (parked.isEmpty()) continue;
        (void)db.deleteItemField(id, "imptotal");
        apply(id, countValue(parked));
        ++changed;
    }
    return changed;
}

} // namespace

int32_t applyImportTotalsToKeys(TMiniDB& db, bool add) {
    return takeParkedTotals(db, rcKey, [&](int64_t id, int64_t n) {
        // With 10 parked, a total of 5 and add set, n becomes 15; with 3 copies out of stock "cnt"
        // is then 12. Without add the parked 10 replaces the total and "cnt" is 7.
        if (add) n += countValue(db.getItemField(id, "total"));
        (void)db.setItemField(id, "total", QByteArray::number(n));
        (void)db.setItemField(id, "cnt", QByteArray::number(n - countCopiesOutOfStock(db, id)));
    });
}

int32_t applyImportTotalsToCylinders(TMiniDB& db, bool add) {
    return takeParkedTotals(db, rcCylinder, [&](int64_t id, int64_t n) {
        // A cylinder keeps its count in "ccnt" only: an older "total" moves into it.
        if (add) {
            // "total" wins over "ccnt" when both exist; they are not added together. It has to be
            // read here, before the field is deleted below.
            QByteArray count = db.getItemField(id, "total");
            if (count.isEmpty()) count = db.getItemField(id, "ccnt");
            n += countValue(count);
        }
        (void)db.deleteItemField(id, "total");
        (void)db.setItemField(id, "ccnt", QByteArray::number(n));
    });
}

// ----- the journal file ------------------------------------------------------------------------

QString importJournalFolder(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("ImportJournal"));
}

std::optional<QString> saveBookingJournal(const QStringList& journal, const QString& dataFolder,
                                          const QDateTime& localTime) {
    const QString folder = importJournalFolder(dataFolder);
    // mkpath also succeeds when the folder is already there, so only a folder that cannot be made
    // ends the save.
    if (!QDir().mkpath(folder)) return std::nullopt;
    const QString stem = localTime.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    QString path = QDir(folder).filePath(stem + QStringLiteral(".csv"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(stem + QStringLiteral(" (%1).csv").arg(n));
    QByteArray bytes;
    // The last line gets its CR LF too, and an empty journal gives an empty file.
    for (const QString& line : journal) bytes += line.toUtf8() + "\r\n";
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it under its name only on commit(), so a
    // failed or short write leaves no half journal behind.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return std::nullopt;
    return path;
}

void showImportClosingNotice(const QString& note) {
    const auto text = [](int n) { return GetUnitText(closingTexts(), n).Text; };
    QString message = text(2) + QStringLiteral("\r\r") + text(3) + QStringLiteral("\r\r") + text(4);
    if (!note.isEmpty()) message += QStringLiteral("\r\r") + note;
    MsgInfo(message);
}

} // namespace clavora
