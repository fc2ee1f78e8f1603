/*
 * Removes, after a confirmed question for each, the lines that other stations hold in the lock
 * list. freeStationEntries takes one snapshot of the list, keeps the lines that reserve something
 * and do not count as running, and puts the text of freeStationQuestion to the user for each. The
 * entries from the snapshot go back to freeStationLine along with the station, so a line that
 * changed while its question stood open is reported as changed and not counted as freed.
 */
#include "domain/FreeStationsUnit.h"

#include "database/MiniDBUnit.h"
#include "database/RunProofUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"

#include <algorithm>

namespace clavora {

namespace {
// One table shared by all calls of GetText, which passes it to UnitTextTable.
TMLStringList* g_texts = nullptr;

// Keeps the question readable for a station with many entries; those beyond the limit are counted,
// not named.
constexpr int kNamedEntries = 10;

// Trims and ignores case on the entry's side, so " ALL " equals "all"; b has to be given without
// blanks around it.
bool sameText(const QByteArray& a, const char* b) {
    return a.trimmed().compare(b, Qt::CaseInsensitive) == 0;
}

// A line that reserves something: "attend" alone only says that the station is there.
bool holdsSomething(const TStationLine& line) {
    // A line without entries, or with blank ones and "attend" alone, yields false. "attend"
    // together with "4711" yields true.
    return std::any_of(line.items.begin(), line.items.end(),
                       [](const QByteArray& e) { return !e.trimmed().isEmpty() && !sameText(e, "attend"); });
}
} // namespace

namespace FreeStationsUnit {
QString GetText(int number) {
    // The numbers are used as literals further down, and the placeholders are filled there by
    // position: in text 1 %1 is the station and %2 the list of entries, in text 10 %1 is a count.
    // A changed number or placeholder needs the same change at its caller.
    TMLStringList* t = UnitTextTable(
        g_texts, "FreeStations",
        {
            {1,
             u"Der Arbeitsplatz %1 h\u00E4lt in der Liste der Arbeitspl\u00E4tze: %2.#13##13#L\u00E4uft das "
             u"Programm dort noch, bearbeiten danach zwei Arbeitspl\u00E4tze dieselben Datens\u00E4tze, und "
             u"die sp\u00E4tere Speicherung \u00FCberschreibt die fr\u00FChere. Geben Sie die Eintr\u00E4ge "
             u"nur "
             u"frei, wenn dort kein Programm mehr l\u00E4uft (der Computer ist ausgeschaltet oder nicht mehr "
             u"vorhanden).#13##13#Eintr\u00E4ge dieses Arbeitsplatzes freigeben?"},
            {2, u"die ganze Datenbank"},
            {3, u"Kein anderer Arbeitsplatz h\u00E4lt Eintr\u00E4ge, die freigegeben werden m\u00FCssten."},
            {4, u"Die Eintr\u00E4ge des Arbeitsplatzes %1 wurden freigegeben."},
            {5, u"Die Eintr\u00E4ge des Arbeitsplatzes %1 haben sich inzwischen ge\u00E4ndert; nichts wurde "
                u"freigegeben."},
            {10, u"und %1 weitere"},
            {11, u"Die Liste der Arbeitspl\u00E4tze kann gerade nicht gelesen oder geschrieben werden."},
        });
    return GetUnitText(t, number).Text;
}
} // namespace FreeStationsUnit

using FreeStationsUnit::GetText;

bool mayFreeStationEntries() {
    // freeStationEntries makes its own check of the same right, so it does not depend on this
    // having been asked first.
    return userAuth().grants(UserCanEditUsers);
}

QString freeStationQuestion(TMiniDB& db, const TStationLine& line) {
    QStringList named;
    int more = 0;
    for (const QByteArray& entry : line.items) {
        const QByteArray e = entry.trimmed();
        // The same filter as in holdsSomething, so a line offered by freeStationEntries has at
        // least one entry to name.
        if (e.isEmpty() || sameText(e, "attend")) continue;
        // With 13 entries that hold something, ten are named and more ends at 3, which text 10
        // then reports. Entries past the limit also skip the name lookup.
        if (named.size() >= kNamedEntries) {
            ++more;
            continue;
        }
        if (sameText(e, "all")) {
            named.append(GetText(2));
            continue;
        }
        bool ok = false;
        // A numeric entry is taken as a record id: "4711" with the name "Depot" becomes "Depot
        // (4711)". An entry that is no number, or whose record has no name, is shown as it stands
        // in the list.
        const qint64 id = e.toLongLong(&ok);
        const QByteArray name = ok ? db.getItemName(id) : QByteArray();
        named.append(name.isEmpty()
                         ? QString::fromLatin1(e)
                         : QString::fromUtf8(name) + QStringLiteral(" (") + QString::fromLatin1(e) + u')');
    }
    if (more > 0) named.append(ReplacePlaceholders(GetText(10), {QString::number(more)}));
    return ReplacePlaceholders(GetText(1), {stationForUsers(line.station), named.join(QStringLiteral(", "))});
}

int freeStationEntries(TMiniDB& db) {
    if (userAuth().isDeniedFor(UserCanEditUsers, 0, false)) return -1;
    TItemsLock* lock = db.itemsLock();
    // No lock object and a list that cannot be read both end as nullopt, and so share one message
    // and the result -1.
    const auto lines = lock ? lock->otherStationLines() : std::nullopt;
    if (!lines) {
        MsgError(GetText(11));
        return -1;
    }
    // Selected in full before the first question, so that an empty selection can be told at once
    // and answered with 0.
    std::vector<TStationLine> offered;
    for (const TStationLine& line : *lines)
        if (!line.runs && holdsSomething(line)) offered.push_back(line);
    if (offered.empty()) {
        MsgInfo(GetText(3));
        return 0;
    }
    int freed = 0;
    for (const TStationLine& line : offered) {
        // No (Enter, Escape and the close box too: its program may still run) keeps the line;
        // the next one is asked.
        if (AskYesNoDefaultNo(freeStationQuestion(db, line)) != platform::mrYes) continue;
        // The readable form serves the messages; freeStationLine gets the raw line.station.
        const QString station = stationForUsers(line.station);
        switch (lock->freeStationLine(line.station, line.entries)) {
        case TFreeStationResult::Freed:
            ++freed;
            // Records station and entries as they stood in the line, since after the freeing the
            // list no longer shows them.
            globalStatusList()->addMsg(slWarning, rOk, QByteArrayLiteral("freeStationEntries()"),
                                       TCodePageString("lock list line freed by the administrator: " +
                                                       line.station + '=' + line.entries),
                                       lock->fileName());
            MsgInfo(ReplacePlaceholders(GetText(4), {station}));
            break;
        // Not counted, and the loop goes on with the next station.
        case TFreeStationResult::Changed:
            MsgInfo(ReplacePlaceholders(GetText(5), {station}));
            break;
        case TFreeStationResult::Unreachable:
            MsgError(GetText(11));
            // An unreachable list ends the whole run, as the remaining lines are in the same list.
            // The lines freed before it still count, so the result here is their number and not
            // -1.
            return freed;
        }
    }
    return freed;
}

} // namespace clavora
