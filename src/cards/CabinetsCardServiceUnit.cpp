// The cabinets card's rules: fields, users, the refusal to delete, the key list.
#include "cards/CabinetsCardServiceUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "shell/ContactUnit.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinServices.h"

#include <algorithm>

namespace clavora {

namespace FrameCabinetUnit {
namespace {
TMLStringList* texts() {
    // The static pointer keeps its value between calls, so UnitTextTable is always given the same
    // variable.
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "FrameCabinet",
        {
            {1, u"Dieser Schl\u00FCsselschrank wurde zwischenzeitlich gel\u00F6scht#13#und kann nicht mehr "
                u"bearbeitet werden."},
            {2, u"Es gibt bereits einen Schl\u00FCsselschrank mit diesem Namen."},
            {3, u"Es kann kein neuer Schl\u00FCsselschrank angelegt werden."},
            {4, u"Dieser Schrank ist noch mit Schl\u00FCsseln verkn\u00FCpft."},
            {5, u"Anzahl aktuell / max."},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace FrameCabinetUnit

using FrameCabinetUnit::GetText;

namespace {

// Drops linked records that are no longer active. The kind alone selects the links; the class of
// the record found is not tested again.
TItemList activeLinks(int64_t id, int kind) {
    TItemList list;
    if (id <= 0) return list;
    TMiniDB& db = mainDB();
    TItemList linked;
    db.getItemLinks(id, kind, linked);
    for (const int64_t other : linked)
        if (db.isItemActive(other)) list.add(other);
    return list;
}

QString remarkToCommaText(const QString& lines) {
    // Each line becomes one quoted field, so a comma typed in the remark is not taken for a
    // separator. Three lines give three fields joined by two commas; empty fields at the end are
    // removed, those in between stay.
    QStringList parts;
    for (const QString& line : lines.split(QLatin1Char('\n'))) parts << quoteForCommaText(line);
    while (!parts.isEmpty() && parts.back().isEmpty()) parts.removeLast();
    return parts.join(QLatin1Char(','));
}

QString commaTextToRemark(const QString& stored) {
    // Reverses remarkToCommaText when a cabinet is loaded, so both have to change together. Empty
    // lines dropped from the end on saving do not come back.
    return commaTextFields(stored).join(QLatin1Char('\n'));
}

} // namespace

TCabinetsCardService::TCabinetsCardService() : TRecordCardService(rcKeyCabinet, UserCanEditSystems) {}

QString TCabinetsCardService::duplicateNameText() const {
    return GetText(2);
}
QString TCabinetsCardService::deletedText() const {
    return GetText(1);
}
QString TCabinetsCardService::notCreatedText() const {
    return GetText(3);
}

bool TCabinetsCardService::mayEditUsers() {
    // Asks for the full right by equality, so the value for assigned cabinets only does not pass.
    return userAuth().Rights[UserCanEditUsers] == UaYesAll;
}

// ---------------------------------------------------------------------------------------------
// Reading

TCabinetFields TCabinetsCardService::load(int64_t cabinet) const {
    TCabinetFields f;
    if (cabinet <= 0) return f;
    TMiniDB& db = mainDB();
    f.name = db.getItemFieldW(cabinet, "n");
    // Panels, columns and rows stay texts here and in request; neither method converts them to
    // numbers or checks their range.
    f.panels = db.getItemFieldW(cabinet, "pan");
    f.columns = db.getItemFieldW(cabinet, "col");
    f.rows = db.getItemFieldW(cabinet, "row");
    f.remark = commaTextToRemark(db.getItemFieldW(cabinet, "r"));
    return f;
}

TItemList TCabinetsCardService::usersOf(int64_t cabinet) const {
    return activeLinks(cabinet, rcUser);
}

bool TCabinetsCardService::keysVisibleTo(int64_t cabinet, int64_t user) const {
    if (user <= 0) return true;
    TMiniDB& db = mainDB();
    // The link is tested before the restriction. A user with "saco" set who is linked to cabinet 3
    // but not to 4 sees the keys of 3 only; with "saco" empty, both are visible.
    if (db.isLinkedTo(cabinet, rcUser, user)) return true;
    return db.getItemFieldW(user, "saco").isEmpty();
}

TItemList TCabinetsCardService::itemsOf(int64_t cabinet) const {
    TItemList items = activeLinks(cabinet, rcKey);
    for (const int64_t bunch : activeLinks(cabinet, rcKeyBunch)) items.add(bunch);
    return items;
}

QString TCabinetsCardService::countText(int64_t item, int64_t cabinet) const {
    TMiniDB& db = mainDB();
    QString ct = QString::fromUtf8(db.getLinkSetting(item, cabinet, "ct")).trimmed();
    QString tl = QString::fromUtf8(db.getLinkSetting(item, cabinet, "tl")).trimmed();
    // The record's own figures stand in only if it hangs in a single cabinet, because only then
    // must they belong to this one. A count of 4 and a total of 6 are shown for one cabinet; with
    // two cabinets and no figures on the link, the cell stays empty.
    if (ct.isEmpty() && tl.isEmpty() && db.countLinksOfClass(item, rcKeyCabinet) == 1) {
        ct = db.getItemFieldW(item, "cnt").trimmed();
        tl = db.getItemFieldW(item, "total").trimmed();
    }
    if (ct.isEmpty() && tl.isEmpty()) return {};
    // From here on at least one figure is known, so "?" marks just the missing half.
    if (ct.isEmpty()) ct = QStringLiteral("?");
    if (tl.isEmpty()) tl = QStringLiteral("?");
    // A total of one character, "?" included, is widened by two spaces: 3 and 5 give "3 /   5 ".
    // As the text is right-aligned, this moves the slash to the left, towards where a two-digit
    // total puts it.
    if (tl.size() == 1) tl = QStringLiteral("  ") + tl;
    // The TAB draws the count right-aligned.
    return QLatin1Char('\t') + ct + QStringLiteral(" / ") + tl + QLatin1Char(' ');
}

std::vector<TCabinetKeyRow> TCabinetsCardService::keyRows(int64_t cabinet, const QString& searchText,
                                                          int64_t keySystem) const {
    std::vector<TCabinetKeyRow> rows;
    if (cabinet <= 0) return rows;
    TMiniDB& db = mainDB();
    TDisplayList candidates;
    for (const int64_t item : itemsOf(cabinet)) {
        // The key system and the user's visibility are applied before the search text, so
        // narrowDisplayList never sees a record the user may not see.
        if (keySystem != kAllKeySystems && db.getItemKeySystem(item) != keySystem) continue;
        if (!TShellServices::isVisibleToUser(item)) continue;
        candidates.push_back({QString::fromUtf8(db.getCachedName(item)), item});
    }
    // The box's first entry in the language in use lists everything, as the German one does.
    const bool all = searchText.trimmed().compare(UnitCV100::GetText(70), Qt::CaseInsensitive) == 0;
    for (const TDisplayEntry& e : narrowDisplayList(candidates, all ? QString() : searchText, false)) {
        TCabinetKeyRow row;
        row.item = e.id;
        row.hook = keyCabinetPosition(e.id, cabinet);
        row.name = e.text;
        row.count = countText(e.id, cabinet);
        rows.push_back(std::move(row));
    }
    // Hooks in natural order: digit runs compared as numbers.
    std::stable_sort(rows.begin(), rows.end(), [](const TCabinetKeyRow& a, const TCabinetKeyRow& b) {
        // Hook "A2" comes before "A10", which a plain text comparison would reverse. The sort is
        // stable, so rows with equal hooks keep the order narrowDisplayList gave them.
        return gridSortKey(a.hook).compare(gridSortKey(b.hook), Qt::CaseInsensitive) < 0;
    });
    return rows;
}

QStringList TCabinetsCardService::seekChoices(const std::vector<TCabinetKeyRow>& rows) {
    QStringList names;
    for (const TCabinetKeyRow& row : rows) names << row.name;
    // Sorting has to come before the removal of duplicates, because std::unique drops only equal
    // neighbours.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void TCabinetsCardService::fillKeysGrid(TStringGridModel& grid,
                                        const std::vector<TCabinetKeyRow>& rows) const {
    TGridUpdate update(grid);
    grid.setColCount(3);
    // Keeps at least one row below the fixed heading: no keys give 2 rows, five keys give 6.
    grid.setRowCount(std::max<int>(2, static_cast<int>(rows.size()) + 1));
    grid.setFixedRows(1);
    // Clears what an earlier fill left behind. Without it an empty list would still show the first
    // old key in the row that is always kept.
    for (int r = 1; r < grid.rowCount(); ++r)
        for (int c = 0; c < 3; ++c) {
            grid.setCell(c, r, {});
            grid.setValue(c, r, 0);
        }
    grid.setCell(0, 0, QStringLiteral(" ") + UnitCV100::GetText(99));
    grid.setCell(1, 0, QStringLiteral(" ") + wordKey().Text);
    grid.setCell(2, 0, QStringLiteral(" ") + GetText(5));
    int r = 1;
    for (const TCabinetKeyRow& row : rows) {
        // The row carries the record's ID, so a grid line can be traced back to its key or bunch
        // without reading the text.
        grid.setRowObject(r, row.item);
        grid.setCell(0, r, QStringLiteral(" ") + row.hook);
        grid.setCell(1, r, QStringLiteral(" ") + row.name);
        // Gets no leading space like the other columns, because countText already begins with the
        // TAB that controls the alignment.
        grid.setCell(2, r, row.count);
        ++r;
    }
}

// ---------------------------------------------------------------------------------------------
// Editing

TCardSaveRequest TCabinetsCardService::request(int64_t cabinet, const TCabinetFields& f,
                                               const std::optional<TItemList>& users) {
    TCardSaveRequest r;
    r.id = cabinet;
    r.name = f.name;
    r.fields = {{"pan", f.panels}, {"col", f.columns}, {"row", f.rows}, {"r", remarkToCommaText(f.remark)}};
    // No value and an empty list differ: without a value the request does not mention users at
    // all, while an empty list is passed on as the cabinet's new set of users.
    if (users) r.links.push_back({rcUser, *users, false, false});
    return r;
}

int64_t TCabinetsCardService::findDuplicate(const TCardSaveRequest& r) {
    // Trimmed and without regard to case, checked on every save.
    return db().findItemByName(r.name.trimmed(), rcKeyCabinet, r.id);
}

TCardServiceResult TCabinetsCardService::canDelete(int64_t id) {
    TMiniDB& d = db();
    bool keeps = false;
    for (const int kind : {int(rcKey), int(rcKeyBunch)}) {
        TItemList linked;
        d.getItemLinks(id, kind, linked);
        // One active key or bunch is enough, and later records cannot reset the flag. Links to
        // deleted records do not count: with key 11 deleted and bunch 12 active the deletion is
        // refused, with key 11 alone it is not. Linked users are not looked at.
        for (const int64_t other : linked) keeps = keeps || d.isItemActive(other);
    }
    if (keeps) return shownCardError(TCardStatus::InUse, GetText(4), id);
    return {};
}

} // namespace clavora
