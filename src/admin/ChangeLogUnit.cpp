/*
 * Reads a month's changes by replaying the journal and lays them out as table rows for the change
 * log. A month gives the snapshot path and the end time, the replay yields a list of entries, and
 * each entry's comma text of key=value parts is split, captioned and written into one or two rows.
 * Entries whose keys are all hidden are left out. The replay works in memory, whereas names of
 * records and users come from the main database as it is at that moment.
 */
#include "admin/ChangeLogUnit.h"

#include "cards/AuthorisationsModelUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/StrToolsUnit.h"
#include "output/TableUnit.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTime>
#include <QTimeZone>

namespace clavora {

namespace ChangeLogUnit {
namespace {
// The numbers are what GetText is called with, here and in the window, so they must not be
// renumbered.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "ChangeLogUnit",
                         {{1, u"Typ"},
                          {2, u"verf\u00FCgbar"},
                          {3, u"Keine entsprechenden Informationen gefunden"},
                          {4, u"ohne Anlage"},
                          {5, u"alle Anlagen"},
                          {6, u"Datum und Zeit"},
                          {7, u"Bezeichnung"},
                          {8, u"Feld oder Aktion"},
                          {9, u"Schlie\u00DFung"},
                          {10, u"nur verf\u00FCgbare Schl\u00FCssel anzeigen"},
                          {11, u"nur verf\u00FCgbare Zylinder anzeigen"},
                          {12, u"Schl\u00FCssel aufrufen"},
                          {13, u"Zylinder aufrufen"},
                          {14, u"Inhalt"},
                          {15, u"Monat"},
                          {16, u"Datensatz gel\u00F6scht"},
                          {17, u"Ausgabe/R\u00FCcknahme"},
                          {18, u"Verkn\u00FCpfung"},
                          {19, u"(leer)"},
                          {20, u"bisher"},
                          {21, u"(entfernt)"}});
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace ChangeLogUnit

using ChangeLogUnit::GetText;

// ---------------------------------------------------------------------------------------------
// Months

TChangeLogMonth TChangeLogMonth::ofMoment(platform::TDateTime utc) {
    // The month is taken in UTC: at 00:30 on 1 May in a UTC+2 zone it is still April.
    const QDate d = platform::fromDateTimeValue(utc, Qt::UTC).date();
    return {d.year(), d.month()};
}

TChangeLogMonth TChangeLogMonth::stepped(int delta) const {
    // Counting months from zero carries the year: January 2024 with -1 gives 24288 - 1 = 24287,
    // which is year 2023 and remainder 11, so December 2023. The index must not be negative, as
    // C++ division rounds towards zero.
    const int index = year * 12 + (month - 1) + delta;
    return {index / 12, index % 12 + 1};
}

platform::TDateTime TChangeLogMonth::end() const {
    const QDate first(year, month, 1);
    // The last millisecond of the month in UTC, for example 2024-02-29 23:59:59.999, is the limit
    // handed to the journal reading.
    const QDateTime last(QDate(year, month, first.daysInMonth()), QTime(23, 59, 59, 999), Qt::UTC);
    return platform::toDateTimeValue(last);
}

QString TChangeLogMonth::caption() const {
    return GetText(15) + u' ' + QString::number(month) + u'/' + QString::number(year);
}

// ---------------------------------------------------------------------------------------------
// Loading

TChangeLogLoad loadChangeMonthFrom(const QString& snapshotPath, platform::TDateTime end) {
    TChangeLogLoad out;
    if (snapshotPath.isEmpty() || !QFileInfo::exists(snapshotPath)) return out;
    // The replay holds the snapshot's lines in memory only; nothing of it is ever saved.
    TAdaReplay replay;
    if (replay.loadFile(snapshotPath) != rOk) return out;
    // From here an empty list means a month without changes; before it, a missing or unreadable
    // snapshot.
    out.snapshotFound = true;
    // A month without journal had no change.
    (void)readChangeJournal(replay, snapshotPath, end, true, nullptr, &out.changes);
    return out;
}

TChangeLogLoad loadChangeMonth(const TTimebackLog* log, const TChangeLogMonth& month) {
    if (!log) return {};
    return loadChangeMonthFrom(log->snapshotPath(monthText(month.year, month.month)), month.end());
}

// ---------------------------------------------------------------------------------------------
// Captions and values

bool isHiddenChangeKey(const QByteArray& key) {
    return key == "ini" || key == "pw" || key == "pw2" || key.compare("GUID", Qt::CaseInsensitive) == 0;
}

// Tries the rules in order: hidden keys, the two fixed keys, the field definitions of the record's
// class, link keys, and at last the key itself as caption. The first that fits wins.
TChangeCaption fieldCaptionOfKey(const QByteArray& key, int recordClass) {
    TChangeCaption out;
    if (isHiddenChangeKey(key)) {
        out.hidden = true;
        return out;
    }
    if (key == "v") return {false, false, GetText(16)};
    if (key == "own") return {false, false, GetText(17)};
    const TFields& fields = fieldDefinitions();
    // A definition may name its field in brackets, so key abc also matches (abc).
    const QByteArray bracketed = '(' + key + ')';
    for (int32_t i = 1; i < fields.count(); ++i) {
        const TField* f = fields.item(i);
        if (!f || f->cls != recordClass) continue;
        if (f->dbField.compare(key, Qt::CaseInsensitive) != 0 &&
            f->dbField.compare(bracketed, Qt::CaseInsensitive) != 0)
            continue;
        const QString caption = fieldCaption(f, false);
        if (!caption.isEmpty()) return {false, true, caption};
        break;
    }
    if (key.size() >= 2 && key[0] == 'l' && key[1] >= '0' && key[1] <= '9') {
        // l12 gives class 12; l300 is out of range and l1x is no number, so both fall back to
        // class 0.
        bool ok = false;
        const int cls = key.mid(1).toInt(&ok);
        return {false, false,
                GetText(18) + u' ' + classWord(ok && cls >= 0 && cls <= 255 ? cls : 0, false).Text};
    }
    return {false, true, QString::fromUtf8(key)};
}

namespace {

// A user's coded rights as the rights dialog names them ("Personen: Ja; ..."); '' when the
// text does not decode.
QString readableRights(const QByteArray& stored) {
    QByteArray plain = stored;
    if (!idBoundDecode(0, plain, false)) return {};
    QStringList parts;
    for (const TAuthorisationRow& row : authorisationRows()) {
        const qsizetype at = row.right;
        // A right beyond the end of the text counts as 0. Values count from 1, so 2 picks the
        // second choice, and 0 or a value past the last choice shows as a dash.
        const int value = at < plain.size() ? static_cast<uint8_t>(plain[at]) : 0;
        const QStringList choices =
            AuthorisationsFormUnit::GetText(row.threeChoices || value == UaAssignedCabinet ? 1 : 2)
                .split(u';');
        const QString choice =
            value >= 1 && value <= choices.size() ? choices[value - 1].trimmed() : QStringLiteral("-");
        parts << TranslateText(QString::fromUtf16(row.label), kLangGerman).Text + QStringLiteral(": ") +
                     choice;
    }
    return parts.join(QStringLiteral("; "));
}

// The stored value as shown: "(leer)" when empty; the settings text "r" with its fields
// trimmed and joined by single blanks; a user's rights by name.
QString displayValue(const QByteArray& key, const QByteArray& stored) {
    if (stored == kRemovedFieldText) return GetText(21);
    // Rights that do not decode fall through and are shown like any other value.
    if (key == "rg" && !stored.isEmpty())
        if (const QString rights = readableRights(decodeStoredValue(stored)); !rights.isEmpty())
            return rights;
    QString value = decodeStoredValueW(stored);
    if (key == "r") {
        QStringList parts;
        for (const QByteArray& f : commaTextToFields(value.toUtf8())) {
            const QString t = QString::fromUtf8(f).trimmed();
            if (!t.isEmpty()) parts << t;
        }
        value = parts.join(u' ');
    }
    return value.isEmpty() ? GetText(19) : value;
}

struct TEntryLine {
    QByteArray key;
    QByteArray value;
};

QList<TEntryLine> entryLines(const QByteArray& text) {
    QList<TEntryLine> lines;
    for (const QByteArray& f : commaTextToFields(text)) {
        const qsizetype eq = f.indexOf('=');
        // Drops parts without a key or a value: a=b=c becomes key a with value b=c, while =5, a=
        // and a bare a are skipped.
        if (eq < 1 || eq == f.size() - 1) continue;
        lines.append({f.left(eq), f.mid(eq + 1)});
    }
    return lines;
}

// The first match wins. Empty means the key is absent, since entryLines lets no empty value
// through.
QByteArray valueOf(const QList<TEntryLine>& lines, const QByteArray& key) {
    for (const TEntryLine& l : lines)
        if (l.key == key) return l.value;
    return {};
}

// The rows of one change from row `at` on; the number of rows used (0 when nothing is shown).
int32_t addEntryRows(TTable& table, const TChangeEntry& entry, bool twoLines, int32_t at) {
    const QList<TEntryLine> lines = entryLines(entry.text);
    int32_t column = 4;
    int32_t used = 0;
    for (const TEntryLine& line : lines) {
        QByteArray key = line.key;
        QByteArray current = line.value;
        if (key.endsWith("_old")) {
            key.chop(4);
            // Its old value is shown with the key's own line.
            if (!valueOf(lines, key).isEmpty()) continue;
            // Only the old value was logged, so the current one is shown as empty.
            current.clear();
        }
        const TChangeCaption caption = fieldCaptionOfKey(key, entry.info.recordClass);
        if (caption.hidden) continue;
        used = std::max(used, 1);
        // Rows are fetched only once a key is known to be visible, so a change with hidden keys
        // alone leaves no row behind.
        TTableRow* row = table.getRow(at);
        row->setCellText(column, caption.caption.trimmed().toUtf8());
        ++column;
        if (!caption.withValue) continue;
        row->setCellText(column, displayValue(key, current).toUtf8());
        if (twoLines) {
            // column already points at the value, so the caption sits one to the left. A missing
            // old value is shown as empty.
            TTableRow* second = table.getRow(at + 1);
            second->setCellText(column - 1, GetText(20).toUtf8());
            second->setCellText(column, displayValue(key, valueOf(lines, key + "_old")).toUtf8());
            used = 2;
        }
        ++column;
    }
    if (used == 0) return 0;
    TMiniDB& db = mainDB();
    // Both lines get the IDs, so either leads to the record. The date goes into the first line
    // only, which fillGrid uses to tell where a change starts.
    for (int32_t r = at; r < at + used; ++r) {
        TTableRow* row = table.getRow(r);
        row->sortId1 = entry.info.itemID;
        row->sortId2 = entry.info.userID;
    }
    TTableRow* first = table.getRow(at);
    const QDateTime local = platform::fromDateTimeValue(entry.info.time, Qt::UTC).toLocalTime();
    first->setCellText(0, local.toString(QStringLiteral("yyyy-MM-dd  hh:mm")).toUtf8());
    if (entry.info.userID > 0) first->setCellText(1, db.getCachedName(entry.info.userID));
    first->setCellText(2, classWord(entry.info.recordClass, false).Text.toUtf8());
    first->setCellText(3, db.getCachedName(entry.info.itemID));
    return used;
}

} // namespace

// Returns the number of changes shown, not rows; a two-line change counts once.
int32_t buildChangeLogTable(TTable& table, const TChangeList& changes, const TChangeLogView& view) {
    TTableRow* header = table.getRow(0);
    header->rowKind = rkHeader;
    table.fixedRows = 1;
    const QString captions[] = {GetText(6), wordUser().Text, GetText(1), GetText(7), GetText(8), GetText(14)};
    for (int32_t c = 0; c < 6; ++c) header->setCellText(c, captions[c].trimmed().toUtf8());

    int32_t next = 1;
    int32_t listed = 0;
    for (const TChangeEntry& entry : changes) {
        if (view.recordFilter != 0 && entry.info.itemID != view.recordFilter) continue;
        if (view.userFilter != 0 && entry.info.userID != view.userFilter) continue;
        const int32_t used = addEntryRows(table, entry, view.twoLines, next);
        if (used > 0) ++listed;
        // A hidden change adds 0, so the next one takes the same row; a two-line one moves next
        // from 1 to 3.
        next += used;
    }
    // Captions of the further field and value columns.
    const int32_t columns = table.maxCellCount();
    // Comes last because the widest change decides how many columns there are. Even columns get
    // text 8 and odd ones 14, carrying on from columns 4 and 5.
    for (int32_t c = 6; c < columns; ++c) header->setCellText(c, GetText(c % 2 == 0 ? 8 : 14).toUtf8());
    return listed;
}

std::unique_ptr<TTable> makeChangeLogTable(const TChangeList& changes, const TChangeLogView& view) {
    auto table = std::make_unique<TTable>();
    buildChangeLogTable(*table, changes, view);
    return table;
}

} // namespace clavora
