// The cabinet lines of a key.
#include "handover/CabInLinesUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Stock.h"
#include "foundation/LngUnit.h"
#include "handover/KeysCardTextsUnit.h"

#include <algorithm>
#include <limits>

namespace clavora {

namespace CabInFrameUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "CabInFrame",
        {
            {1, u"Bei Bedarf k\u00F6nnen Sie Schl\u00FCsselschr\u00E4nke anlegen,#13#indem Sie auf die "
                u"Beschriftung \"Schrank\" klicken."},
            {2,
             u"In einer Zeile ist kein Schrank gew\u00E4hlt, obwohl daf\u00FCr Inhalte eingegeben wurden."},
            {3, u"Bei einem Schrank ist die eingegebene St\u00FCckzahl kein g\u00FCltiger Zahlenwert."},
            {4, u"aktuelle Anzahl im Schrank"},
            {5, u"Gesamt/maximal im Schrank vorgesehen (nur dieser Schl\u00FCssel)"},
            {6, u"Haken-Nr. (mehrere m\u00F6glich)"},
            {7, u"Ein Schrank ist mehrfach ausgew\u00E4hlt worden."},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace CabInFrameUnit

std::optional<int32_t> parseLineCount(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    // Parsed in 64 bits first, so that the range can be tested before narrowing: "3000000000" is a
    // valid number here but is refused below, while "-5" passes and gives -5.
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

TCabinetLines loadCabinetLines(int64_t key) {
    TCabinetLines lines;
    if (key <= 0) return lines;
    TMiniDB& db = mainDB();
    const auto names = cabinetNameList(key);
    for (int i = 0; names && i < names->count(); ++i) {
        const int64_t cab = itemIDFromObject(names->getObject(i));
        // Id 0 means "none chosen" in a line, so such an entry cannot be shown as a cabinet of the
        // key.
        if (cab == 0) continue;
        TCabinetLine line;
        line.cabinet = cab;
        line.count = QString::fromUtf8(db.getLinkSetting(key, cab, "ct"));
        line.total = QString::fromUtf8(db.getLinkSetting(key, cab, "tl"));
        line.hook = keyCabinetPosition(key, cab);
        lines.push_back(line);
    }
    return lines;
}

// Stops at the first faulty line, so only one message is reported, and cabinets then holds just
// the lines before it. The list is complete only when ok() is true.
TCabinetLinesCheck checkCabinetLines(const TCabinetLines& lines) {
    TCabinetLinesCheck check;
    for (const TCabinetLine& raw : lines) {
        const QString count = raw.count.trimmed(), total = raw.total.trimmed(), hook = raw.hook.trimmed();
        if (raw.cabinet == 0) {
            if (!count.isEmpty() || !total.isEmpty() || !hook.isEmpty()) {
                check.message = CabInFrameUnit::GetText(2);
                return check;
            }
            continue;
        }
        // parseLineCount gives nothing for an empty text as well, hence the separate test: an
        // empty count or total is allowed.
        if ((!count.isEmpty() && !parseLineCount(count)) || (!total.isEmpty() && !parseLineCount(total))) {
            check.message = CabInFrameUnit::GetText(3);
            return check;
        }
        // With cabinets 5, 8 and 5 chosen, the third line finds its id already collected and ends
        // the check with text 7.
        if (check.cabinets.indexOf(raw.cabinet) >= 0) {
            check.message = CabInFrameUnit::GetText(7);
            return check;
        }
        check.cabinets.add(raw.cabinet);
    }
    return check;
}

// Cabinets the key is about to leave belong to the result too, because their side of the link
// changes as well. With links to 3 and 5 and lines for 5 and 9, the result is 3, 5, 9.
std::vector<int64_t> cabinetsTouched(int64_t key, const TCabinetLines& lines) {
    std::vector<int64_t> ids;
    if (key > 0) {
        TItemList present;
        mainDB().getItemLinks(key, rcKeyCabinet, present);
        ids.assign(present.begin(), present.end());
    }
    for (const TCabinetLine& l : lines)
        if (l.cabinet != 0 && std::find(ids.begin(), ids.end(), l.cabinet) == ids.end())
            ids.push_back(l.cabinet);
    return ids;
}

// Repeats the check itself, so unchecked lines cannot reach the database, and in that case station
// is left as it was. The links are set before the values, so a refused link change returns before
// any value is written.
bool saveCabinetLines(TMiniDB& db, int64_t key, int keyClass, const TCabinetLines& lines,
                      QByteArray& station) {
    const TCabinetLinesCheck check = checkCabinetLines(lines);
    if (key <= 0 || !check.ok()) return false;
    if (!db.setItemLinks(station, key, keyClass, rcKeyCabinet, &check.cabinets, false)) return false;
    for (const TCabinetLine& l : lines) {
        if (l.cabinet == 0) continue;
        // Empty texts are written as well, so that a cleared box replaces the value stored before.
        // Each value goes to both directions of the link, so the key's side and the cabinet's side
        // read the same.
        for (const auto& [name, value] : {std::pair<const char*, QString>{"ct", l.count.trimmed()},
                                          std::pair<const char*, QString>{"tl", l.total.trimmed()},
                                          std::pair<const char*, QString>{"po", l.hook.trimmed()}}) {
            (void)db.setLinkSetting(key, l.cabinet, name, value.toUtf8());
            (void)db.setLinkSetting(l.cabinet, key, name, value.toUtf8());
        }
    }
    (void)db.deleteItemField(key, "cabpos");
    return true;
}

// Spreads the difference between available and the sum of the counts. With counts 2 and 1, planned
// 4 and 3 and 10 available, 7 are missing: the lines are filled to 4 and 3, and the remaining 3 go
// to the first line, giving 7 and 3.
TCabinetLines countsForAllInStock(TCabinetLines lines, int32_t available) {
    std::vector<int64_t> counts;
    int64_t sum = 0;
    for (const TCabinetLine& l : lines) {
        const std::optional<int32_t> c = parseLineCount(l.count);
        if (!c) return lines;
        counts.push_back(*c);
        sum += *c;
    }
    // counts.front() below needs at least one line.
    if (lines.empty()) return lines;
    int64_t missing = int64_t(available) - sum;
    for (size_t i = 0; missing > 0 && i < lines.size(); ++i) {
        const std::optional<int32_t> planned = parseLineCount(lines[i].total);
        // A line without a readable planned number, or one that has reached it, takes nothing in
        // this pass.
        if (!planned || *planned <= counts[i]) continue;
        const int64_t add = std::min<int64_t>(missing, int64_t(*planned) - counts[i]);
        counts[i] += add;
        missing -= add;
    }
    if (missing > 0) counts.front() += missing;
    // Runs when the counts exceed the available number, from the last line up. Counts 4 and 3 with
    // 2 available give missing = -5: the last line drops to 0, then the first gives 2 and keeps 2.
    // A line is never taken below 0, and a count that is already negative is left alone.
    for (size_t i = lines.size(); missing < 0 && i-- > 0;) {
        const int64_t take = std::min<int64_t>(-missing, std::max<int64_t>(counts[i], 0));
        counts[i] -= take;
        missing += take;
    }
    for (size_t i = 0; i < lines.size(); ++i) lines[i].count = QString::number(counts[i]);
    return lines;
}

int64_t onlyCabinetOf(int64_t key) {
    if (key <= 0) return 0;
    TItemList cabs;
    mainDB().getItemLinks(key, rcKeyCabinet, cabs);
    return cabs.count() == 1 ? cabs.get(0) : 0;
}

int64_t currentCabinetOf(const TCabinetLines& lines, int focusedLine, int64_t key) {
    // The index is tested before use because it is -1 while no line has had the focus.
    if (focusedLine >= 0 && focusedLine < static_cast<int>(lines.size()) &&
        lines[size_t(focusedLine)].cabinet != 0)
        return lines[size_t(focusedLine)].cabinet;
    return onlyCabinetOf(key);
}

QString cabinetCountsMismatchText(int64_t key, const QString& stockText, const QString& totalText) {
    const TCabinetLinkCheck c = checkCabinetLinkCounts(key, stockText.trimmed(), totalText.trimmed());
    QString text;
    if (c.bits & TCabinetLinkCheck::kCtDiffers)
        text = FrameKeysUnit::GetTextFmt(18, QString::number(c.ctSum)) + QLatin1Char('\r');
    if (c.bits & TCabinetLinkCheck::kTlDiffers)
        text += FrameKeysUnit::GetTextFmt(21, QString::number(c.tlSum));
    // Drops the separator that is left at the end when only the first text applies.
    return text.trimmed();
}

} // namespace clavora
