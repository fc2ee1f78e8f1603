// The persons card's rules.
#include "cards/PersonsCardServiceUnit.h"

#include "cards/PersonPhotoUnit.h"
#include "database/Base32Unit.h"
#include "database/HistoryUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100Sandbox.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Presenter.h"
#include "shell/UnitCV100WinFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace clavora {

namespace FramePersonsUnit {
namespace {
// The numbers are the keys that callers pass to GetText(), and they have gaps; renumbering an
// entry changes what its callers show. A text with %1 needs an argument, as afterSave() gives
// number 22 through GetTextFmt().
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "FramePersons",
        {
            {1, u"Diese Person wurde zwischenzeitlich gel\u00F6scht#13#und kann nicht mehr bearbeitet werden."},
            {2, u"Ausgeben des Schl\u00FCssels: %1"},
            {7, u"nur die angezeigte Person"},
            {8, u"die in der Liste angezeigten Personen"},
            {12, u"Es gibt bereits eine Person mit diesem Namen."},
            {13, u"Es kann keine neue Person angelegt werden."},
            {14, u"Foto laden"},
            {15, u"Die Person kann nicht gel\u00F6scht werden#13#solange ihr Schl\u00FCssel zugeordnet sind."},
            {17, u"Ansicht: Abteilung: Name (Nummer)"},
            {18, u"Ansicht: Nummer: Name (Abteilung)"},
            {19, u"Ansicht: Name (Abteilung/Nummer)"},
            {20, u"Bitte speichern Sie den Mitarbeiter zun\u00E4chst.#13#Anschlie\u00DFend k\u00F6nnen Sie ein Foto "
                 u"hinzuf\u00FCgen."},
            {21, u"Kein Zugriff auf die Foto-Datenbank."},
            {22, u"Die eingegebene Nummer wird bereits verwendet#13#bei Person: %1"},
            {23, u"M\u00F6chten Sie das Foto wirklich l\u00F6schen?"},
            {30, u"Journal anonymisieren"},
            {31, u"Zeitreise-Daten l\u00F6schen"},
            {32, u"Belege l\u00F6schen"},
            {33, u"Datensatz vernichten"},
            {34, u"Foto entfernen"},
            {35, u"Fehlgeschlagener Schritt: %1"},
            {36, u"Die Person hat ein Programm als Datei:#13#%1#13#Wirklich starten?"},
        });
}
} // namespace
// GetText() without a prefix reads this table further down. UnitCV100::GetText() reads a different
// one, so the same number, such as 1, means two different texts.
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace FramePersonsUnit

using FramePersonsUnit::GetText;

// ---------------------------------------------------------------------------------------------
// Key grid columns

std::vector<int> lendControlColumns(const QByteArray& stored) {
    // Bit 30 marks a column as chosen, and the bits below hold its code: 0x40000005 gives column
    // 5, while a plain 5 is a column that is listed but not chosen and is skipped. The order of
    // the stored parts becomes the order of the columns.
    constexpr int32_t kChosen = 0x40000000;
    std::vector<int> codes;
    for (const QByteArray& part : stored.split(';')) {
        const QByteArray t = part.trimmed();
        if (t.isEmpty()) continue;
        const int32_t value = Base32ToInt(t);
        if (!(value & kChosen)) continue;
        const int code = value & ~kChosen;
        // Unknown codes are dropped, and a repeated code keeps its first place. The range must
        // grow together with lendControlCaption() and lendControlCell() when a column is added.
        if (code >= 1 && code <= 18 && std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);
    }
    return codes;
}

// The codes are the same as in lendControlCell(); a caption and its cell have to be changed
// together. Words without a number in a text table are given in German and translated from there.
// An unknown code gives an empty caption.
QString lendControlCaption(int code) {
    const auto german = [](const char16_t* text) {
        return TranslateText(QString::fromUtf16(text), kLangGerman).Text;
    };
    switch (code) {
    case 1: return wordKey().Text;
    case 2: return UnitCV100::GetText(94);
    case 3: return UnitCV100::GetText(1);
    case 4: return UnitCV100::GetText(6);
    case 5: return wordIssuedOn().Text;
    case 6: return UnitCV100::GetText(109);
    case 7: return wordCabinet().Text;
    case 8: return UnitCV100::GetText(99);
    case 9: return UnitCV100::GetText(120);
    case 10: return german(u"Beleg");
    case 11: return UnitCV100::GetText(10);
    case 12: return wordDoor().Text;
    case 13: return german(u"Bereich");
    case 14: return classWord(rcBuilding, false).Text;
    case 15: return german(u"Raum-Nr.");
    case 16: return german(u"Raum");
    case 17: return german(u"best\u00E4tigt");
    case 18: return german(u"R\u00FCckgabe");
    default: return QString();
    }
}

QString lendControlCell(TMiniDB& db, const TOwnerInfo& h, int code, int64_t item) {
    // Without an item of its own, the row shows the held item. personKeyGrid() passes a key on a
    // bunch here: its name, key system and doors then come from that key, while dates, remark and
    // document number still come from the holding.
    if (item <= 0) item = h.ItemID;
    // A holding without a cabinet stands for the item's only cabinet.
    const auto cabinet = [&] { return h.CabinetID > 0 ? h.CabinetID : db.getOnlyLinkedItem(h.ItemID, rcKeyCabinet); };
    switch (code) {
    case 1: return QString::fromUtf8(db.getCachedName(item));
    // Copy, quantity, dates, document number and remark belong to the holding h, not to the item.
    case 2: return h.CopyID;
    case 3: return keySystemNameOfItem(item);
    case 4: return h.Quantity;
    case 5: return IsoDateToDisplayDate(h.Date);
    case 6: return IsoDateToDisplayDate(h.Deadline);
    case 7: {
        const int64_t cab = cabinet();
        return cab > 0 ? QString::fromUtf8(db.getCachedName(cab)) : QString();
    }
    case 8: {
        // The value is kept on the link between the item and its cabinet, so it needs both;
        // without a cabinet the cell stays empty. The cabinet is looked up for h.ItemID, so a key
        // on a bunch is read against the bunch's cabinet.
        const int64_t cab = cabinet();
        return cab > 0 ? QString::fromUtf8(db.getLinkSetting(item, cab, "po")).trimmed() : QString();
    }
    case 9: return db.getItemFieldW(item, "k603");
    case 10: return h.DocNumber;
    case 11: return h.Remark;
    case 12: return keyRepresentativeDoorName(item, h.HolderID);
    case 13: return db.getItemFieldW(item, "area");
    case 14: return keyRepresentativeBuildingName(item, h.HolderID);
    case 15:
    case 16:
        // Number and name come from the same room lookup, so both columns describe one room.
        if (const auto room = keyRepresentativeRoom(item, h.HolderID)) return code == 15 ? room->number : room->name;
        return QString();
    default: return QString(); // 17 is signed on paper; 18: a holding still held is not returned
    }
}

TKeyGrid personKeyGrid(TMiniDB& db, int64_t person, const std::vector<int>& codes, bool bunchContents) {
    // Builds two lists side by side: the holdings shown and the rows of the grid. A row's index
    // points into grid.holdings; keys listed under a bunch have -1, since they are no holdings of
    // their own. Holdings left out by the filters enter neither list.
    TKeyGrid grid;
    const int64_t user = db.actingUserID();
    // A user whose "saco" field is not blank sees just the holdings whose cabinet is linked to
    // that user. With no acting user there is no such limit.
    const bool scoped = user > 0 && !db.getItemField(user, "saco").trimmed().isEmpty();
    for (auto& h : holdingsOfPerson(db, person)) {
        const int64_t ks = db.getItemKeySystem(h->ItemID);
        // An item without a key system passes this filter, whatever is hidden.
        if (ks > 0 && userAuth().HiddenKeySystems.indexOf(ks) >= 0) continue;
        const int64_t cab = h->CabinetID > 0 ? h->CabinetID : db.getOnlyLinkedItem(h->ItemID, rcKeyCabinet);
        if (scoped && !db.isLinkedTo(user, rcKeyCabinet, cab)) continue;
        // The index is the place the holding will take at the end of this pass. Nothing between
        // here and the push_back below may add to grid.holdings or skip the rest of the pass, or
        // the row would point to the wrong holding.
        const int index = static_cast<int>(grid.holdings.size());
        TKeyGridRow row{index, h->ItemID, {}};
        for (const int code : codes) row.cells << lendControlCell(db, *h, code);
        grid.rows.push_back(std::move(row));
        if (bunchContents && db.getItemClass(h->ItemID) == rcKeyBunch) {
            // The keys on the bunch: no identifier or count of their own.
            std::unique_ptr<TOwnerInfo> onBunch = h->clone();
            onBunch->CopyID.clear();
            onBunch->Quantity.clear();
            TItemList keys;
            db.getItemLinks(h->ItemID, rcKey, keys);
            for (const int64_t key : keys) {
                TKeyGridRow inner{-1, key, {}};
                // The " > " goes in front of the name in column 1; when that column is not chosen,
                // the inner rows carry no mark.
                for (const int code : codes)
                    inner.cells << (code == 1 ? QStringLiteral(" > ") : QString()) + lendControlCell(db, *onBunch, code, key);
                grid.rows.push_back(std::move(inner));
            }
        }
        // Moved last, because the cells above and the copy for the bunch still read from h.
        grid.holdings.push_back(std::move(h));
    }
    return grid;
}

// ---------------------------------------------------------------------------------------------
// Helpers

PackedDate personDateValue(const QString& text) {
    // Accepts a year, a month with year, or a full date, and returns 0 for what is no date. "2031"
    // gives the year alone, "3/2031" and "2031-03" the month, "2031-3-5" the day. The patterns are
    // anchored at both ends and exclude one another, so a text matches one of them at most.
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    static const QRegularExpression year(QStringLiteral("^(\\d{4})$"));
    static const QRegularExpression isoMonth(QStringLiteral("^(\\d{4})-(\\d{1,2})$"));
    static const QRegularExpression monthYear(QStringLiteral("^(\\d{1,2})[./-](\\d{4})$"));
    static const QRegularExpression isoDay(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto pack = [](int y, int m, int d) -> PackedDate {
        // A month or day of 0 means "not given" in the packed date. The callers therefore refuse a
        // typed 0 themselves, or "2031-00" would pass as the year 2031.
        if (y < 1000 || y > 2100 || m < 0 || m > 12 || d < 0 || d > 31) return 0;
        // QDate is asked only when there is a day, since it treats day 0 as invalid. This is what
        // turns 30 February into no date.
        if (d > 0 && !QDate(y, m, d).isValid()) return 0;
        return MakePackedDate(y, m, d);
    };
    if (const auto m = year.match(t); m.hasMatch()) return pack(m.captured(1).toInt(), 0, 0);
    if (const auto m = isoMonth.match(t); m.hasMatch()) {
        const int month = m.captured(2).toInt();
        return month >= 1 ? pack(m.captured(1).toInt(), month, 0) : 0;
    }
    if (const auto m = monthYear.match(t); m.hasMatch()) {
        const int month = m.captured(1).toInt();
        return month >= 1 ? pack(m.captured(2).toInt(), month, 0) : 0;
    }
    if (const auto m = isoDay.match(t); m.hasMatch()) {
        const int month = m.captured(2).toInt(), day = m.captured(3).toInt();
        return month >= 1 && day >= 1 ? pack(m.captured(1).toInt(), month, day) : 0;
    }
    // Day, month and year in the order of the date format in use; a date that does not exist
    // is no date (never rolled over into the next month).
    static const QRegularExpression threeParts(QStringLiteral("^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{2}|\\d{4})$"));
    if (const auto m = threeParts.match(t); m.hasMatch()) {
        int a = m.captured(1).toInt(), b = m.captured(2).toInt(), y = m.captured(3).toInt();
        // Two digits count from 2000: "31" is 2031 and "99" is 2099.
        if (y < 100) y += 2000;
        // With the month first, "5.3.2031" is 3 May; with any other order of the date format it is
        // 5 March.
        const bool monthFirst = DateOrderChar() == QLatin1Char('M');
        const int day = monthFirst ? b : a, month = monthFirst ? a : b;
        return month >= 1 && day >= 1 ? pack(y, month, day) : 0;
    }
    // What fits none of the patterns is no date, except a text with "#", which ParseDateText()
    // gets to read.
    return t.contains(QLatin1Char('#')) ? ParseDateText(t, true, false) : 0;
}

QString storedPersonDate(const QString& typed) {
    // The stored text is made from the value and not from the typing, so different spellings of
    // one date are stored alike.
    return FormatPackedDate(personDateValue(typed));
}

// "12" gives 12 and "007" gives 7; "12a", "0", an empty text or a number too large for 64 bits
// gives no value.
std::optional<int64_t> personNumberValue(const QString& number) {
    bool ok = false;
    const qlonglong n = number.toLongLong(&ok);
    if (!ok || n <= 0) return std::nullopt;
    // Only digits: no sign, no blanks.
    for (const QChar c : number)
        if (!c.isDigit()) return std::nullopt;
    return n;
}

// The set sorts the numbers and drops repeats, so one pass finds the first gap: 1, 2, 4 gives 3,
// and 2, 5 gives 1. Entries that are not plain positive numbers are ignored. Without a gap the
// result is one above the highest.
int64_t lowestFreePersonNumber(const QStringList& numbers) {
    std::set<int64_t> used;
    for (const QString& n : numbers)
        if (const auto v = personNumberValue(n)) used.insert(*v);
    int64_t candidate = 1;
    for (const int64_t v : used) {
        if (v > candidate) break;
        if (v == candidate) ++candidate;
    }
    return candidate;
}

// Ignores gaps: 1, 2, 9 gives 10. A list without a usable number gives 1.
int64_t nextHighPersonNumber(const QStringList& numbers) {
    int64_t high = 0;
    for (const QString& n : numbers)
        if (const auto v = personNumberValue(n)) high = std::max(high, *v);
    return high + 1;
}

QString numberMenuCaption(const QString& caption, int64_t number) {
    QString base = caption;
    // The old number is cut off from the first bracket on, so that repeated calls do not pile them
    // up: "Next  (5)" with 12 becomes "Next  (12)".
    if (const qsizetype paren = base.indexOf(QLatin1Char('(')); paren >= 0) base.truncate(paren);
    while (!base.isEmpty() && base.back().isSpace()) base.chop(1);
    return base + QStringLiteral("  (") + QString::number(number) + QLatin1Char(')');
}

// Exactly "1" is external, which is what request() writes; it writes an empty text for the rest.
bool isExternalValue(const QByteArray& stored) {
    return stored == "1";
}

bool canMailTo(const QString& address) {
    // At least one character must stand before the "@": "a@b" passes, "@b" does not.
    return address.trimmed().indexOf(QLatin1Char('@')) >= 1;
}

QString mailToLink(const QString& address) {
    const QString a = address.trimmed();
    // An address that already begins with "mailto:", in any case, is not given the prefix twice.
    return a.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? a : QStringLiteral("mailto:") + a;
}

int personNameViewOf(const QByteArray& stored) {
    bool ok = false;
    const int v = stored.trimmed().toInt(&ok);
    // A missing, unreadable or out-of-range setting falls back to name with department and number.
    return ok && v >= 1 && v <= 4 ? v : pvNameDeptNumber;
}

QString personDisplayText(int view, const QString& name, const QString& dept, const QString& number,
                          const QString& firm, bool tabular) {
    // For department "Sales" and number "12" the views give "Sales: Name (12)", "12: Name (Sales)"
    // and, by default, "Name (Sales/12)". Empty parts take their punctuation with them. The
    // tabular form affects just the two views built by extra(), where a tab replaces the brackets.
    // Without a name the text is empty, whatever else is filled.
    if (name.isEmpty()) return {};
    const auto extra = [&](const QString& e) {
        if (e.isEmpty()) return name;
        return tabular ? name + QLatin1Char('\t') + e : name + QStringLiteral(" (") + e + QLatin1Char(')');
    };
    switch (view) {
    case pvDeptNameNumber: {
        QString t = dept.isEmpty() ? name : dept + QStringLiteral(": ") + name;
        if (!number.isEmpty()) t += QStringLiteral(" (") + number + QLatin1Char(')');
        return t;
    }
    case pvNumberNameDept: {
        QString t = number.isEmpty() ? name : number + QStringLiteral(": ") + name;
        if (!dept.isEmpty()) t += QStringLiteral(" (") + dept + QLatin1Char(')');
        return t;
    }
    case pvNameFirm:
        return extra(firm);
    default:
        // When one of the two is empty, joining them gives the other one without a slash; when
        // both are empty, extra() returns the bare name.
        return extra(dept.isEmpty() || number.isEmpty() ? dept + number : dept + QLatin1Char('/') + number);
    }
}

// Sets how the database builds the texts of persons. The cases have to match those of
// personDisplayText(), and an unknown view takes the default in both.
void applyPersonNameView(TMiniDB& db, int view) {
    switch (view) {
    case pvDeptNameNumber:
        db.setTextBuilder(rcPerson, personTextDeptNameNumber);
        break;
    case pvNumberNameDept:
        db.setTextBuilder(rcPerson, personTextNumberNameDept);
        break;
    case pvNameFirm:
        db.setTextBuilder(rcPerson, personTextNameFirm);
        break;
    default:
        db.setTextBuilder(rcPerson, personTextNameDeptNumber);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Holdings and access

std::vector<std::unique_ptr<TOwnerInfo>> holdingsOfPerson(TMiniDB& db, int64_t person, bool withLost) {
    // Goes from the person's links to keys and bunches, then to the owner list of each active
    // item, and keeps the entries this person holds. Someone holding two copies of a key gets two
    // entries. Keys come before bunches.
    std::vector<std::unique_ptr<TOwnerInfo>> out;
    if (person <= 0) return out;
    for (const int kind : {rcKey, rcKeyBunch}) {
        TItemList items;
        db.getItemLinks(person, kind, items);
        for (const int64_t item : items) {
            if (!db.isItemActive(item)) continue;
            std::unique_ptr<TOwnersInfoList> list = createOwnersInfoList(db, item, person, withLost);
            if (!list) continue;
            for (int i = 0; i < list->Count(); ++i) {
                const TOwnerInfo* h = list->item(i);
                // The ID alone is not enough: the entry must also name a person as its type of
                // owner.
                if (h->HolderID != person || h->OwnerType != owAPerson) continue;
                // Copied because the list and its entries are gone when this pass ends, while the
                // caller keeps the result.
                out.push_back(h->clone());
            }
        }
    }
    return out;
}

TPersonAccess personAccess(TMiniDB& db, int64_t person, bool detailed) {
    // Works in three stages: collect the key systems the person has a master key for, gather the
    // doors the items open, then write the lines. Bunches are put into the same list as keys and
    // treated alike, apart from the master-key shortcut below.
    TPersonAccess access;
    if (person <= 0) return access;
    TItemList items;
    db.getItemLinks(person, rcKey, items);
    TItemList bunches;
    db.getItemLinks(person, rcKeyBunch, bunches);
    for (const int64_t b : bunches) items.add(b);
    // A separate pass over the items, finished before doors are looked up: a key may come earlier
    // in the list than the master key whose system covers it.
    for (const int64_t item : items)
        if (const int64_t ks = masterKeySystemOf(db, item); ks > 0 && access.masterSystems.indexOf(ks) < 0)
            access.masterSystems.add(ks);
    // A set, so that a door opened by several keys is listed once.
    std::set<int64_t> doors;
    for (const int64_t item : items) {
        if (!db.isItemActive(item)) continue;
        // The master key's line stands for every key of its key system, the ordinary ones too.
        if (!detailed && db.getItemClass(item) == rcKey &&
            access.masterSystems.indexOf(db.getItemKeySystem(item)) >= 0)
            continue;
        if (auto opened = doorsOpenedBy(db, item))
            for (const int64_t d : *opened)
                if (db.isItemActive(d)) doors.insert(d);
    }
    // Sorted by text and then by ID, so two doors with the same text both stay, in a fixed order.
    // Rooms are kept as texts instead, so doors in the same room give one line.
    std::vector<std::pair<QString, int64_t>> doorTexts;
    std::set<QString> rooms;
    for (const int64_t d : doors) {
        QString text = QString::fromUtf8(db.getCachedText(d, true));
        if (text.isEmpty()) text = QString::fromUtf8(db.getCachedName(d));
        doorTexts.emplace_back(text, d);
        QString room = roomText(d);
        if (room.isEmpty()) room = QString::fromUtf8(db.getCachedName(d));
        rooms.insert(room);
    }
    std::sort(doorTexts.begin(), doorTexts.end());
    if (!detailed) {
        for (const int64_t ks : access.masterSystems) {
            const QString line = UnitCV100::GetText(19) + QLatin1Char(' ') + keySystemName(ks);
            access.doors << line;
            // doors and doorIds run in step, one ID for each line. 0 marks a line that stands for
            // a whole key system and not for a door.
            access.doorIds.add(0);
            access.rooms << line;
        }
    }
    for (const auto& [text, id] : doorTexts) {
        access.doors << text;
        access.doorIds.add(id);
    }
    for (const QString& r : rooms) access.rooms << r;
    return access;
}

// ---------------------------------------------------------------------------------------------
// The service

TPersonsCardService::TPersonsCardService() : TRecordCardService(rcPerson, UserCanEditPersons) {
    // The order counts: destroyPerson() runs the steps from first to last, stops at the first that
    // returns false, and refers to the erasing of the record by its index 3. A step added before
    // it shifts that index. The names are read here, so they are in the language in use when the
    // service is made.
    m_destroySteps = {
        {GetText(30), [](int64_t p) { return anonymizePersonInHistory(p); }},
        {GetText(31), [](int64_t p) { return eraseItemFromTimeTravel(p); }},
        {GetText(32),
         [](int64_t p) {
             // Only the receipt files the finder names, each a file inside the documents folder
             // (the configured one or the data folder's); a link is removed, never what it names.
             QStringList paths;
             collectHandoverPdfPaths(p, &paths);
             for (const QString& path : paths) {
                 if (!isStoredDocumentFile(path)) continue;
                 // The first file that cannot be removed ends the step as failed; the files before
                 // it are already gone.
                 if (!QFile::remove(path)) return false;
             }
             return true;
         }},
        {GetText(33),
         // Inside destroyPerson's write, which holds the person and saves once at the end.
         [this](int64_t p) {
             // The check comes first in the chain, so eraseItem() is not reached for a person who
             // is active or for a record of another class.
             return !db().isItemActive(p) && db().getItemClass(p) == rcPerson && db().eraseItem(p);
         }},
        {GetText(34),
         [](int64_t p) {
             auto store = openPhotoStore(false);
             return !store || store->remove(p);
         }},
    };
}

TPersonFields TPersonsCardService::load(int64_t person) const {
    // The field names are those request() writes back, so a field added in one place belongs in
    // the other too. An ID of 0 or less gives the empty fields of a new person.
    TPersonFields f;
    if (person <= 0) return f;
    TMiniDB& d = db();
    f.name = d.getItemFieldW(person, "n");
    f.dept = d.getItemFieldW(person, "Abt");
    f.number = d.getItemFieldW(person, "Nr");
    f.firm = d.getItemFieldW(person, "Firm");
    f.external = isExternalValue(d.getItemField(person, "ext"));
    f.room = d.getItemFieldW(person, "Room");
    f.address = d.getItemFieldW(person, "Adr");
    f.phone = d.getItemFieldW(person, "Tel");
    f.email = d.getItemFieldW(person, "eMail");
    f.leaving = d.getItemFieldW(person, "Out");
    f.inspection = d.getItemFieldW(person, "Insp");
    f.remark = d.getItemFieldW(person, "r");
    TItemList buildings;
    // A person may be linked to several buildings; the card shows the first active one and, on
    // saving, request() sends that one alone.
    d.getItemLinks(person, rcBuilding, buildings);
    for (const int64_t b : buildings)
        if (d.isItemActive(b)) {
            f.building = b;
            break;
        }
    return f;
}

TCardSaveRequest TPersonsCardService::request(int64_t person, const TPersonFields& f) {
    TCardSaveRequest r;
    r.id = person;
    r.name = f.name;
    // The two dates are brought into their stored form here, on the way out; load() hands them to
    // the card as they are stored.
    r.fields = {{"r", f.remark},
                {"Abt", f.dept},
                {"Nr", f.number},
                {"Firm", f.firm},
                {"ext", f.external ? QStringLiteral("1") : QString()},
                {"Room", f.room},
                {"Adr", f.address},
                {"Tel", f.phone},
                {"eMail", f.email},
                {"Out", storedPersonDate(f.leaving)},
                {"Insp", storedPersonDate(f.inspection)}};
    TCardLinkList building;
    building.kind = rcBuilding;
    if (f.building > 0) building.links.add(f.building);
    // The list is added even without a chosen building, so the request then names the building
    // kind with no links in it.
    r.links.push_back(building);
    return r;
}

// Returns a reference to one static flag, so that silencing the message in one card holds for
// every instance until the program ends.
bool& TPersonsCardService::numberCheckSilenced() {
    static bool silenced = false;
    return silenced;
}

QStringList TPersonsCardService::personNumbers() const {
    QStringList numbers;
    TMiniDB& d = db();
    TItemList persons;
    if (!d.fillActiveItemsOfClass(rcPerson, persons)) return numbers;
    // The texts are passed on as stored, blanks and non-numbers included; lowestFreePersonNumber()
    // and nextHighPersonNumber() sort those out.
    for (const int64_t p : persons) numbers << d.getItemFieldW(p, "Nr");
    return numbers;
}

TCardServiceResult TPersonsCardService::save(int64_t person, const TPersonFields& fields) {
    return save(request(person, fields));
}

// Relies on writeFields() having run for this save, since the saved name and the old and new
// number come from there.
void TPersonsCardService::afterSave(int64_t id, bool made) {
    TRecordCardService::afterSave(id, made);
    // Same names and numbers are allowed; the user is told once the person is saved.
    TMiniDB& d = db();
    if (d.findItemByName(m_savedName, rcPerson, id) != 0) MsgWarning(GetText(12));
    // A number is checked when it is filled and was changed. Upper and lower case do not count as
    // a change: going from "a12" to "A12" stays silent.
    if (m_savedNumber.isEmpty() || m_savedNumber.compare(m_oldNumber, Qt::CaseInsensitive) == 0 ||
        numberCheckSilenced())
        return;
    TItemList persons;
    (void)d.fillActiveItemsOfClass(rcPerson, persons);
    for (const int64_t other : persons) {
        if (other == id || d.getItemFieldW(other, "Nr").compare(m_savedNumber, Qt::CaseInsensitive) != 0) continue;
        // The other person by name, not in the list's display form.
        if (MsgInfoDontShowAgain(FramePersonsUnit::GetTextFmt(22, QString::fromUtf8(d.getCachedName(other)))))
            numberCheckSilenced() = true;
        // One message is enough, so the search ends at the first other person with this number.
        break;
    }
}

QString TPersonsCardService::duplicateNameText() const {
    return GetText(12);
}
QString TPersonsCardService::deletedText() const {
    return GetText(1);
}
QString TPersonsCardService::notCreatedText() const {
    return GetText(13);
}

int64_t TPersonsCardService::findDuplicate(const TCardSaveRequest&) {
    return 0; // told after the save, never refused
}

TCardServiceResult TPersonsCardService::canDelete(int64_t id) {
    // The held keys as the key table lists them: lost ones do not keep a person.
    if (!holdingsOfPerson(db(), id).empty()) return shownCardError(TCardStatus::InUse, GetText(15), id);
    return {};
}

void TPersonsCardService::writeFields(TCardWrite& write, int64_t id, const TCardSaveRequest& request) {
    // The old department and number are read before the base class writes; afterwards the record
    // would give the new values, and afterSave() could no longer tell whether the number changed.
    const QString oldDept = db().getItemFieldW(id, "Abt");
    m_oldNumber = db().getItemFieldW(id, "Nr");
    m_savedName = request.name.trimmed();
    m_savedNumber = request.value("Nr").trimmed();
    TRecordCardService::writeFields(write, id, request);
    // The departments are taken over after the write has returned, while the name and number for
    // afterSave() are set before it.
    m_oldDept = oldDept;
    m_newDept = request.value("Abt").trimmed();
}

void TPersonsCardService::afterDelete(int64_t id) {
    // The result is dropped: a photo that could not be removed does not stop the deletion, and the
    // last step of destroyPerson() tries again.
    if (auto store = openPhotoStore(false)) (void)store->remove(id);
    // The name stays in the journal until the person is destroyed for good: the user is told.
    MsgInfo(GetLngTextFmt(160, QString::fromUtf8(db().getCachedText(id, false))) + QLatin1Char('\r') +
            GetLngTextCr(161) + QLatin1Char('\r') + GetLngTextCr(162) + QLatin1Char('\r') + GetLngTextCr(163));
}

QByteArray TPersonsCardService::saveStatusLine() const {
    return "User clicked: SAVE Person";
}

TPersonsCardService::TDestroyResult TPersonsCardService::destroyPerson(int64_t person) {
    // Takes a person who is already deleted, that is inactive, and runs the steps inside one
    // write. The first check is done before locking and turns away unsuitable records cheaply. A
    // refusal before the steps begin is reported as step 1.
    TDestroyResult result;
    const auto failAt = [this, &result](size_t step) {
        // Steps count from 1 in the result: failAt(3) gives 4 and the name "Datensatz vernichten".
        // The lambda changes result itself, so the loop below can ignore what it returns.
        result.failedStep = static_cast<int>(step) + 1;
        result.failedName = step < m_destroySteps.size() ? m_destroySteps[step].name : QString();
        return result;
    };
    if (person <= 0 || db().isItemActive(person) || db().getItemClass(person) != rcPerson) return failAt(0);
    // One write over every step (access lock, reload, the person's reservation, one save at the
    // end): no other workstation reactivates or edits the person between them.
    TCardWrite write(db());
    // Both the access and the reservation of this person are needed; without either one, no step
    // has run and nothing has changed.
    if (!write || !write.reserve({person})) return failAt(0);
    // Judged on the file just reloaded: a person made active again meanwhile stays.
    if (db().isItemActive(person) || db().getItemClass(person) != rcPerson) return failAt(0);
    for (size_t i = 0; i < m_destroySteps.size(); ++i) {
        if (m_destroySteps[i].run(person)) continue;
        // The remaining steps are left out, so the record is not erased when an earlier step
        // fails, and the user can start again.
        failAt(i);
        break;
    }
    // What the steps did so far is saved, a failure included (the steps before it stay done).
    if (!write.commit() && result.ok()) {
        // Reached when the steps succeeded but the save did not. If a step had failed already, its
        // own number and name stay in the result.
        return failAt(3); // the record was not erased
    }
    return result;
}

} // namespace clavora
