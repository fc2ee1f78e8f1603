// The journal page's rows, pairing and deletion.
#include "handover/JournalPageServiceUnit.h"

#include "database/Base32Unit.h"
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TimeBackUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/SLUnit.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>

namespace clavora {

namespace FrameHistoryUnit {
namespace {
// The numbers are the keys by which the rest of the code asks for a text: buildJournalRows takes
// 24 and 23 for the prefixes of the paired date, TActionWords takes 2, 3, 4 and 22 for action
// words. A text moved to another number therefore ends up in another cell or message.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "FrameHistory",
        {
            {1, u"Aktion"},
            {2, u"Neu"},
            {3, u"Umbenannt"},
            {4, u"L\u00F6schung"},
            {5, u"Markierte Zeilen wirklich unwiederbringlich l\u00F6schen?"},
            {6, u"alter Name"},
            {7, u"keine Eintr\u00E4ge gefunden"},
            {11, u"Bitte w\u00E4hlen Sie einen Typ aus."},
            {12, u"Es wurde kein Eintrag unter diesem Namen gefunden."},
            {18, u"Bestand neu"},
            {19, u"Ausgabe/R\u00FCcknahme"},
            {20, u"Es sind keine Zeilen markiert."},
            {22, u"Inventur"},
            {23, u"Ausg."},
            {24, u"R\u00FCck."},
            {25, u"Der Schl\u00FCssel kann nicht angezeigt werden.#13#Eventuell ist gerade ein anderer "
                 u"Schl\u00FCssel "
                 u"in Bearbeitung."},
            {26,
             u"Bitte w\u00E4hlen Sie einen bestimmten Eintrag in der Besitzer-Liste#13#und klicken Sie dann "
             u"auf R\u00FCcknahme."},
            {27, u"Die markierten Zeilen dieser Jahre konnten nicht gel\u00F6scht werden: %1"},
            {28, u"Die Ansicht des fr\u00FCheren Datenbankstands konnte nicht gestartet werden."},
            {29, u"Diese Ausgabe besteht nicht mehr (inzwischen zur\u00FCckgenommen oder als verloren "
                 u"gebucht).#13#Es gibt nichts mehr zur\u00FCckzunehmen."},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace FrameHistoryUnit

using FrameHistoryUnit::GetText;

namespace {

// The counterpart is the person on either side of the movement. "src" is tried first and stays
// when it names a person; otherwise "dest" is parsed into the same field. Pairing depends on this:
// an issue has the holder at one end and its return has the same holder at the other, and both
// must give the same counterpart.
void parseInfo(const QByteArrayList& items, THistoryLineInfoRec& info) {
    clearHistoryLineInfo(info);
    info.d = historyItemValue(items, "d");
    info.a = historyItemValue(items, "a");
    info.emb = historyItemValue(items, "emb");
    parseHistoryObjectRef(historyItemValue(items, "o"), info.object);
    parseHistoryObjectRef(historyItemValue(items, "src"), info.counterpart);
    if (info.counterpart.cls != rcPerson)
        parseHistoryObjectRef(historyItemValue(items, "dest"), info.counterpart);
    parseHistoryObjectRef(historyItemValue(items, "u"), info.user);
}

// Turns the out-parameter form into a return value. The key starts empty, and holdingKey reads an
// empty key as "no reference", which leaves the line unpaired.
QByteArray searchKeyOf(const THistoryDataTermRec& term) {
    QByteArray key;
    historyObjectSearchKey(key, term.cls, term.id);
    return key;
}

// One per collected line, at the same index as the line itself. The split fields are kept beside
// the parsed info because the second pass and the pairing read further values from them ("lig",
// "cnt", "stock") without splitting the text again.
struct TParsed {
    QByteArrayList items;
    THistoryLineInfoRec info;
};

// The issue ("Trans2") and return ("Trans3") lines indexed once per fill, so that pairing a
// line looks up its partner instead of walking the journal.
class TPairIndex {
public:
    // The lines are walked upwards, so each index list comes out in ascending order. The binary
    // searches in pairedDate need that order; filling the lists in another sequence would break
    // them.
    explicit TPairIndex(const std::vector<TParsed>& parsed) {
        for (size_t i = 0; i < parsed.size(); ++i) {
            const QByteArrayList& items = parsed[i].items;
            // Only key movements begin or end a holding. Other lines name the holding's GUID
            // too (the receipt's "Pdf" line after an issue, in the whole journal's view) and
            // must not stand in for the issue or the return.
            if (!parsed[i].info.a.startsWith("Trans")) continue;
            for (const int side : {0, 1}) {
                // Side 0: returns found from an issue (by "prelig"); side 1: issues found from a
                // return (by "lig").
                const QByteArray guid = historyItemValue(items, side == 0 ? "prelig" : "lig");
                // Every "Trans" line with a GUID goes in here, not just returns and issues. A loss
                // with "prelig" G lands in the same list as a return with "prelig" G, and so
                // pairedDate can see that the holding ended in another way.
                if (!guid.isEmpty()) m_byGuid[side][guid].push_back(i);
                if (parsed[i].info.a != (side == 0 ? "Trans3" : "Trans2")) continue;
                const QByteArray key = holdingKey(parsed[i].info, parsed[i].info.emb);
                if (key.isEmpty()) continue;
                m_byHolding[side][key].push_back(i);
                // A subset of the list above. A line that has its own GUID may fall back only on
                // partners without one, because a partner with a different GUID belongs to a
                // different holding.
                if (guid.isEmpty()) m_byHoldingNoGuid[side][key].push_back(i);
            }
        }
    }

    // Key, holder and identifier of a line; '' when the line names no key or no holder.
    static QByteArray holdingKey(const THistoryLineInfoRec& info, const QByteArray& emb) {
        // An empty identifier stays in the key as an empty last part, so a copy without identifier
        // pairs with another one without. The separator character keeps the parts apart: "ab" with
        // "c" does not give the same key as "a" with "bc".
        const QByteArray objectKey = searchKeyOf(info.object);
        const QByteArray holderKey = searchKeyOf(info.counterpart);
        if (objectKey.isEmpty() || holderKey.isEmpty()) return {};
        return objectKey + '\x1f' + holderKey + '\x1f' + emb;
    }

    // The date of the paired line searching from index in the given direction; '' when none.
    // The holding's line GUID: an issue wrote it as "lig", the movement that ends the holding
    // names it as "prelig". Where both lines carry it, it decides alone: the first line that
    // ends the holding pairs when it is the wanted return (or issue), and a loss or defect in
    // between ends the pairing. Older lines without it pair by key, holder and identifier.
    QString pairedDate(const std::vector<TParsed>& parsed, std::span<const TJournalPageLine> lines,
                       size_t index, bool forward) const {
        // Side 0 holds the partners of an issue and side 1 those of a return, as the constructor
        // filled them. The direction of the search and the side must change together.
        const int side = forward ? 0 : 1;
        const QByteArray wanted = forward ? "Trans3" : "Trans2";
        const THistoryLineInfoRec& own = parsed[index].info;
        const QByteArray key = holdingKey(own, own.emb);
        if (key.isEmpty()) return {};
        const QByteArray needle = "a=" + wanted;
        const QByteArray objectKey = searchKeyOf(own.object);
        const QByteArray holderKey = searchKeyOf(own.counterpart);
        // A second look at a candidate the index has offered: the raw text must carry the wanted
        // action and both references, and the identifier must be equal. It reads lines[i] and
        // parsed[i] together, so both must stay parallel and unsorted while the pairing runs.
        const auto matches = [&](size_t i) {
            const QByteArray& text = lines[i].text;
            return text.contains(needle) && historyLineHasKey(text, objectKey) &&
                   historyLineHasKey(text, holderKey) && historyItemValue(parsed[i].items, "emb") == own.emb;
        };
        // The same holding is named by different fields on its two ends: the issue carries the
        // GUID as "lig", the movement that ends it as "prelig". Hence the field read here depends
        // on the direction.
        const QByteArray ownGuid = historyItemValue(parsed[index].items, forward ? "lig" : "prelig");
        // The nearest line in the direction out of a sorted list; npos when none.
        const auto nearest = [&](const std::vector<size_t>* list, const auto& accept) -> size_t {
            if (!list) return kNone;
            if (forward) {
                // Starts strictly after the line's own index. With the list 2, 5, 9 and index 5
                // the forward search begins at 9.
                for (auto it = std::upper_bound(list->begin(), list->end(), index); it != list->end(); ++it)
                    if (accept(*it)) return *it;
            } else {
                // Points at the first entry not below the index, and the loop steps back before it
                // reads. With the list 2, 5, 9 and index 5 the first candidate is 2, so the line
                // never pairs with itself.
                auto it = std::lower_bound(list->begin(), list->end(), index);
                while (it != list->begin())
                    if (accept(*--it)) return *it;
            }
            return kNone;
        };
        const auto any = [](size_t) { return true; };
        // Without a GUID of its own the line may take any partner with the same key, holder and
        // identifier; with one it is limited to partners that have none.
        const size_t byHolding =
            nearest(find(ownGuid.isEmpty() ? m_byHolding[side] : m_byHoldingNoGuid[side], key), matches);
        const size_t byGuid = ownGuid.isEmpty() ? kNone : nearest(find(m_byGuid[side], ownGuid), any);
        // When both searches find something, the nearer line wins: for an issue, a GUID match at
        // 12 gives way to a line without GUID at 8. The test for kNone must come first, because
        // going backwards no index is greater than kNone and a lone GUID match would lose.
        const bool guidFirst =
            byGuid != kNone && (byHolding == kNone || (forward ? byGuid < byHolding : byGuid > byHolding));
        if (guidFirst)
            return parsed[byGuid].info.a == wanted ? historyDateDisplay(parsed[byGuid].info.d) : QString();
        return byHolding != kNone ? historyDateDisplay(parsed[byHolding].info.d) : QString();
    }

private:
    // The largest size_t, which cannot be an index into the parsed lines.
    static constexpr size_t kNone = static_cast<size_t>(-1);
    using TMap = std::unordered_map<QByteArray, std::vector<size_t>>;
    // Answers null for an unknown key instead of adding an empty list, so the index stays
    // unchanged after its construction. The pointer leads into the map and is good as long as the
    // index lives.
    static const std::vector<size_t>* find(const TMap& map, const QByteArray& key) {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }
    TMap m_byGuid[2];
    TMap m_byHolding[2];
    TMap m_byHoldingNoGuid[2];
};

} // namespace

namespace {

// The words of the action column in the language of the moment, looked up once per fill.
struct TActionWords {
    QString created = GetText(2), renamed = GetText(3), deleted = GetText(4), inventory = GetText(22),
            total = UnitCV100::GetText(6);
    // One text holds the words of the numbered movements, parted by semicolons. Their order is the
    // numbering: the word for mode 1 stands first, at position 0.
    QStringList events = UnitCV100::GetText(47).split(QLatin1Char(';'));

    TJournalAction of(const QByteArray& a, const TJournalFilter& f) const {
        if (a == "New") return {created, f.created};
        if (a == "Ren") return {renamed, f.renamed};
        if (a == "Del") return {deleted, f.deleted};
        if (a == "Inv") return {inventory, f.quantity};
        if (a == "Total") return {total, f.quantity};
        if (a.size() == 6 && a.startsWith("Trans")) {
            // The digit after "Trans" is the mode. The range check on the next line keeps a mode
            // beyond the word list from reading past its end; it gives an empty word instead.
            const int mode = a[5] - '0';
            const QString word = mode >= 1 && mode <= events.size() ? events[mode - 1] : QString();
            switch (mode) {
            case tmIssue:
            case tmReturn:
            case tmLost:
            case tmFound:
                return {word, f.handover};
            case tmOrder:
            case tmDamaged:
            case tmNotDamaged:
                return {word, f.quantity};
            default:
                break;
            }
        }
        // An action with no word here appears as it is written in the journal, and no check box
        // hides it. New kinds of lines thus show up rather than vanish.
        return {QString::fromUtf8(a), true};
    }
};

// The display names of a fill: each record's name looked up once, however many lines name it.
class TNameCache {
public:
    explicit TNameCache(TMiniDB& db) : m_db(db) {}
    QString of(const THistoryDataTermRec& term) {
        QString name;
        if (term.id != 0 && m_db.isLoaded()) {
            // Keys by their cached display name, other records by their name field.
            const int64_t slot = term.id * 2 + (term.cls == rcKey ? 1 : 0);
            // Doubling the number leaves the lowest bit free for the way the name is read: record
            // 21 as a key has slot 43, as anything else slot 42, so the two names cannot overwrite
            // each other.
            auto it = m_names.find(slot);
            if (it == m_names.end())
                it = m_names
                         .emplace(slot, term.cls == rcKey ? QString::fromUtf8(m_db.getCachedName(term.id))
                                                          : m_db.getItemFieldW(term.id, "n"))
                         .first;
            name = it->second;
        }
        if (!name.isEmpty()) return name;
        // The record number is passed as 0 on purpose: the database has already been asked, and 0
        // makes historyTermDisplayName go straight to the stored name, the phrase for deleted
        // records or "-".
        return historyTermDisplayName(m_db, THistoryDataTermRec{0, term.cls, term.name});
    }

private:
    TMiniDB& m_db;
    std::unordered_map<int64_t, QString> m_names;
};

// The shown dates of a fill: the date part formed once per day.
class TDateCache {
public:
    QString of(const QByteArray& d) {
        // Plain ASCII stamps only ("yyyy-mm-dd hh:nn:ss"); anything else the long way.
        if (d.size() < 10 || !std::all_of(d.begin(), d.end(), [](char c) { return c > 0; }))
            return historyDateDisplay(d);
        const QByteArray day = d.left(10);
        auto it = m_days.find(day);
        // A day that does not convert is remembered too, as an empty text, so the conversion is
        // not tried again for the next line of that day.
        if (it == m_days.end()) it = m_days.emplace(day, IsoDateToDisplayDate(QString::fromLatin1(day))).first;
        QString date = it->second;
        if (date.isEmpty()) return QString::fromLatin1(d);
        // Position 10 is the separator, so the time is looked for from 11 on: "2024-03-05
        // 14:07:33" adds " 14:07". The result has to agree with historyDateDisplay, which handles
        // the stamps this cache turns away.
        for (qsizetype i = 11; i < d.size(); ++i)
            if (d[i] >= '0' && d[i] <= '9') {
                date += QLatin1Char(' ') + QString::fromLatin1(d.mid(i, 5));
                break;
            }
        return date;
    }

private:
    std::unordered_map<QByteArray, QString> m_days;
};

} // namespace

// Looks up the whole set of words for a single answer. A loop over many lines should keep one
// TActionWords, as buildJournalRows does.
TJournalAction journalActionOf(const QByteArray& a, const TJournalFilter& f) {
    return TActionWords{}.of(a, f);
}

// Works on characters rather than bytes, so it also copes with values that are not plain ASCII. A
// value with a date and no time gives the date alone.
QString historyDateDisplay(const QByteArray& d) {
    const QString value = QString::fromUtf8(d);
    QString date = IsoDateToDisplayDate(value.left(10));
    if (date.isEmpty()) return value;
    if (value.size() >= 11) {
        for (qsizetype i = 11; i < value.size(); ++i) {
            if (value[i].isDigit()) {
                date += QLatin1Char(' ') + value.mid(i, 5);
                break;
            }
        }
    }
    return date;
}

// Only the first slash is spaced: "3/5/7" becomes "3 / 5/7", while "3 /5" and "/5" stay as they
// are.
QString formatStockPair(const QString& stock) {
    const qsizetype slash = stock.indexOf(QLatin1Char('/'));
    if (slash < 1 || stock[slash - 1] == QLatin1Char(' ')) return stock;
    return stock.left(slash) + QStringLiteral(" / ") + stock.mid(slash + 1);
}

// A total is a change, so its sign matters and even 1 is shown: "5" gives "+5", "-2" stays, "1"
// gives "+1". For other actions a count of 1 goes without saying and the bare word is returned. At
// most 23 bytes of the count are read.
QString journalActionCell(const QString& word, const QByteArray& action, const QByteArray& count) {
    QString cnt = QString::fromUtf8(count.left(23));
    if (cnt.isEmpty()) return word;
    if (action == "Total") {
        if (!cnt.startsWith(QLatin1Char('-'))) cnt.prepend(QLatin1Char('+'));
    } else if (cnt == QLatin1String("1")) {
        return word;
    }
    return word + QStringLiteral(" (") + cnt + QLatin1Char(' ') + UnitCV100::GetText(55) + QLatin1Char(')');
}

QString historyTermDisplayName(TMiniDB& db, const THistoryDataTermRec& term) {
    QString name;
    if (term.id != 0 && db.isLoaded()) {
        name =
            term.cls == rcKey ? QString::fromUtf8(db.getCachedName(term.id)) : db.getItemFieldW(term.id, "n");
    }
    if (!name.isEmpty()) return name;
    if (term.name == "(deleted)") return GetLngText(167);
    return term.name.isEmpty() ? QStringLiteral("-") : QString::fromUtf8(term.name);
}

bool isWholeJournalSeekWord(const QString& text) {
    return text == QLatin1String("*alles") || text == QLatin1String("*everything") ||
           text == QLatin1String("*all") || text == QLatin1String("*alle");
}

uint8_t journalClassOfEntry(int entry) {
    switch (entry) {
    case 0:
        return rcKey;
    case 1:
        return rcPerson;
    case 2:
        return rcUser;
    default:
        return 0;
    }
}

// The order in which the lines were found is kept, and the pairing builds on it: "later" there
// means a higher index, not a compared date.
std::vector<TJournalPageLine> collectJournalLines(uint8_t cls, int64_t id) {
    TStringList strings;
    findHistoryLinesAllYears(cls, id, &strings);
    std::vector<TJournalPageLine> lines;
    lines.reserve(static_cast<size_t>(strings.count()));
    for (int i = 0; i < strings.count(); ++i)
        // The journal keeps a line in Windows-1252 where it can: its fields are read as UTF-8.
        lines.push_back({toUtf8(strings.getTagged(i)),
                         static_cast<int32_t>(historyNumberFromObject(strings.getObject(i)))});
    return lines;
}

// Reads all lines first, then indexes them for pairing, then forms the rows. The filters act only
// in the last pass, so an issue still shows the date of a return whose own row is hidden. A stop
// gives an empty list, which looks the same as no entries.
std::vector<TJournalRow> buildJournalRows(TMiniDB& db, std::span<const TJournalPageLine> lines, uint8_t cls,
                                          const TJournalFilter& filter, const TJournalProgress& progress) {
    // Two passes over the lines (reading, then the rows), told as one.
    const size_t total = 2 * lines.size();
    constexpr size_t kStep = 4096;
    // Asks for progress only at multiples of 4096 over both passes. With 5000 lines the total is
    // 10000 and the calls come at 0, 4096 and 8192, the last of them in the second pass, before
    // the closing call at 10000.
    const auto goOn = [&](size_t done) { return !progress || done % kStep != 0 || progress(done, total); };
    std::vector<TParsed> parsed(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!goOn(i)) return {};
        parsed[i].items = commaTextToFields(lines[i].text);
        parseInfo(parsed[i].items, parsed[i].info);
    }
    const TPairIndex pairs(parsed);
    const TActionWords words;
    TNameCache names(db);
    TDateCache dates;
    const QString copyFilter = filter.copyId.trimmed().toUpper();
    const QString returnShort = GetText(24) + QLatin1Char(' ');
    const QString issueShort = GetText(23) + QLatin1Char(' ');
    std::vector<TJournalRow> rows;
    rows.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!goOn(lines.size() + i)) return {};
        const TParsed& p = parsed[i];
        // A line without a date gets no row, though it was still part of the index above.
        if (p.info.d.isEmpty()) continue;
        const TJournalAction action = words.of(p.info.a, filter);
        if (!action.shown) continue;
        if (cls == rcKey && !copyFilter.isEmpty() && QString::fromUtf8(p.info.emb).toUpper() != copyFilter)
            continue;
        TJournalRow row;
        row.tag = lines[i].tag;
        row.info = p.info;
        row.utc = historyItemValue(p.items, "utc");
        row.lig = historyItemValue(p.items, "lig");
        row.prelig = historyItemValue(p.items, "prelig");
        row.protid = historyItemValue(p.items, "protid");
        row.sqnr = historyItemValue(p.items, "sqnr");
        row.cells[0] = dates.of(p.info.d);
        row.cells[1] = journalActionCell(action.word, p.info.a, historyItemValue(p.items, "cnt"));
        row.cells[2] = names.of(p.info.object);
        row.cells[3] = QString::fromUtf8(p.info.emb);
        row.cells[4] = names.of(p.info.counterpart);
        row.cells[5] = formatStockPair(QString::fromUtf8(historyItemValue(p.items, "stock")));
        if (p.info.a == "Trans2") {
            const QString date = pairs.pairedDate(parsed, lines, i, true);
            if (!date.isEmpty()) row.cells[6] = returnShort + date;
        } else if (p.info.a == "Trans3") {
            const QString date = pairs.pairedDate(parsed, lines, i, false);
            if (!date.isEmpty()) row.cells[6] = issueShort + date;
        }
        row.cells[7] = names.of(p.info.user);
        // A renaming has its former name in the remark column; a remark "r" on such a line is not
        // shown.
        row.cells[8] = p.info.a == "Ren" ? GetText(6) + QStringLiteral(": ") +
                                               QString::fromUtf8(historyItemValue(p.items, "oldName"))
                                         : QString::fromUtf8(historyItemValue(p.items, "r"));
        rows.push_back(std::move(row));
    }
    // The closing report can still stop the fill, and then the finished rows are dropped as well.
    if (progress && !progress(total, total)) return {};
    return rows;
}

TJournalStamp journalStamp() {
    (void)historyLog().flushAll(true, true);
    // Two stamps without years compare as equal whatever the files hold, so the list of years is
    // built before it is walked.
    if (historyYears().isEmpty()) buildHistoryYearsList();
    TJournalStamp stamp;
    for (const int year : historyYearNumbers())
        stamp.years.emplace_back(year, platform::fileStamp(historyLog().makeFileName(QByteArray::number(year))));
    return stamp;
}

bool journalReturnOffered(TMiniDB& db, const TJournalRow& row) {
    if (row.info.a != "Trans2" || row.info.object.cls != rcKey || row.info.object.id <= 0) return false;
    const int64_t holder = row.info.counterpart.id;
    if (holder <= 0 || !db.isLoaded()) return false;
    const auto held = createOwnersInfoList(db, row.info.object.id, holder, false);
    if (!held) return false;
    // A known GUID decides alone, with no fallback to the count below. The person may hold another
    // copy of the same key, and that must not make a finished issue look open.
    if (!row.lig.isEmpty()) return held->findByGuid(QString::fromUtf8(row.lig)) != nullptr;
    return held->Count() > 0;
}

// Walks from the end, so the tags come back in reverse grid order. For rows from 2023, 2024 and
// 2023 it takes 2023 with the third tag before the first; the row from 2024 is left for another
// command.
TJournalYearTags journalDeletionYear(std::span<const int32_t> tags) {
    TJournalYearTags taken;
    for (auto it = tags.rbegin(); it != tags.rend(); ++it) {
        const int32_t tag = *it;
        if (tag <= 0) continue;
        const int year = historyTagYear(tag);
        if (year <= 1899) continue;
        if (taken.year == 0) taken.year = year;
        if (year == taken.year) taken.tags.push_back(tag);
    }
    return taken;
}

TJournalDeletion deleteJournalTags(std::span<const int32_t> tags, const TJournalYearDelete& deleteYear) {
    TJournalDeletion result;
    const TJournalYearTags taken = journalDeletionYear(tags);
    if (taken.year == 0) return result;
    result.year = taken.year;
    const QByteArray yearText = QByteArray::number(taken.year);
    result.deleted =
        deleteYear ? deleteYear(yearText, taken.tags) : deleteTaggedHistoryLines(yearText, taken.tags);
    // Any count below the number of tags is a failure, a negative answer from the hook included.
    // Three tags with two lines deleted give deleted 2 and failed true.
    result.failed = result.deleted < static_cast<int>(taken.tags.size());
    return result;
}

// ---------------------------------------------------------------------------------------------
// Time travel

TJournalTimeTravel journalTimeTravelOf(const TJournalRow& row) {
    TJournalTimeTravel travel;
    if (row.utc.isEmpty()) return travel;
    travel.moment = Base32ToFloat(row.utc.left(15));
    // Numbers of 0 are left out together with their semicolon: user 7, no holder and object 42
    // give "7;42;".
    for (const int64_t id : {row.info.user.id, row.info.counterpart.id, row.info.object.id})
        if (id != 0) travel.records += QByteArray::number(static_cast<qlonglong>(id)) + ';';
    return travel;
}

bool journalTimeTravelOffered(const TJournalRow& row, bool showingPast) {
    return !row.utc.isEmpty() && !showingPast;
}

TJournalTravelOutcome startJournalTimeTravel(const TJournalRow& row, const TTimebackLog* log, int64_t user) {
    if (row.utc.isEmpty()) return TJournalTravelOutcome::NoInformation;
    const TJournalTimeTravel travel = journalTimeTravelOf(row);
    // Written as a negation so that a moment that is not a number is turned away along with 0 and
    // negative ones.
    if (!(travel.moment > 0)) return TJournalTravelOutcome::NoMoment;
    switch (startTimeTravel(log, travel.moment, travel.records, user, &mainDB())) {
    case tlFound:
        return TJournalTravelOutcome::Started;
    case tlStartFailed:
        return TJournalTravelOutcome::StartFailed;
    default:
        return TJournalTravelOutcome::NoInformation;
    }
}

} // namespace clavora
