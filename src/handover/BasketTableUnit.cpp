/*
 * Holds the basket's rows in memory and turns them into transfer orders. Rows enter as plain
 * records through addItem or as issued copies through addHolding, and each kind has its own hash
 * index for finding a row that is already there. Edits, cabinet assignments and the search for a
 * sole holding then change rows in place, and fillTransferOrderList checks them and builds the
 * orders. The indexes point at rows owned by the row vector, so whatever adds, converts or removes
 * a row has to update both. The global table and the memorised returns share one state object,
 * made on first use and dropped by the registered reset.
 */
#include "handover/BasketTableUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/GlobalResets.h"

#include <QDate>
#include <algorithm>

namespace clavora {

namespace {

// The numbers are the keys that basketText and basketTextFmt look up, so a changed number breaks
// each caller that passes it. Where a text contains %1, basketTextFmt supplies the argument. There
// is no number 3, because makeHeader takes the identifier caption from GermanOrEnglishText
// instead.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "BasketForm",
        {
            {1, u"Typ"},
            {2, u"Eintrag"},
            {4, u"Menge"},
            {5, u"ausgegeben"},
            {6, u"Frist"},
            {7, u"Schrank"},
            {8, u"Bemerkung"},
            {10, u"Gemerkte Datens\u00E4tze / Warenkorb"},
            {226, u"Der Bestand dieser Schl\u00FCssel reicht nicht aus:"},
            {227, u"Trotzdem ausgeben"},
            {228, u"Zeile %1 kann nicht gebucht werden:"},
            {229, u"Bitte w\u00E4hlen Sie zuerst den neuen Besitzer."},
            {231, u"Es ist keine Zeile markiert.#13#Sollen alle Zeilen verwendet werden?"},
            {234, u"Nur Schl\u00FCssel und Schl\u00FCsselbunde k\u00F6nnen ausgegeben oder zur\u00FCckgenommen "
                  u"werden.#13#Bitte markieren Sie nur Schl\u00FCssel und Schl\u00FCsselbunde."},
            {235, u"Es sind noch weitere Schl\u00FCssel im Warenkorb, die nicht markiert sind."},
            {236, u"Nur die %1 markierten"},
            {237, u"Alle Zeilen"},
            {238, u"Ein Schl\u00FCsselbund kann nicht an ein Schl\u00FCsselbund geh\u00E4ngt werden."},
            {239, u"Diese Schl\u00FCssel werden in Schl\u00FCsselschr\u00E4nken verwahrt.#13#Bitte weisen Sie den "
                  u"Zeilen erst einen Entnahme-Schrank zu:"},
            {241, u"an die Person ausgeben:"},
            {242, u"an das Schl\u00FCsselbund h\u00E4ngen:"},
            {243, u"Markierte Zeilen sind bereits ausgegeben (oder verloren oder defekt) und k\u00F6nnen "
                  u"nicht ausgegeben werden."},
            {244, u"Die Buchung wurde in Zeile %1 abgebrochen.#13#Die Zeilen davor sind gebucht."},
            {247, u"Trotzdem ausgeben"},
            {248, u"zur\u00FCcknehmen in:"},
            {249, u"Markierte Schl\u00FCssel sind an keine Person ausgegeben und k\u00F6nnen nicht "
                  u"zur\u00FCckgenommen werden."},
            {250, u"Lager"},
            {251, u"R\u00FCckgabedatum"},
            {252, u"Ausleih\u00FCbersicht"},
            {253, u"R\u00FCcknahmeprotokoll"},
            {254, u"Ausgabedatum"},
            {255, u"F\u00FCr eine \u00DCbersicht m\u00FCssen alle Schl\u00FCssel von demselben Besitzer "
                  u"zur\u00FCckgenommen werden."},
            {272, u"Eine Einzelquittung ist nur f\u00FCr eine markierte Zeile m\u00F6glich."},
            {273, u"Der Schrank %1 enth\u00E4lt diese Schl\u00FCssel nicht;#13#ihre Zeilen behalten ihren "
                  u"bisherigen Schrank:"},
            {274, u"Zeile %1"},
            {275, u"Im Warenkorb sind keine Schl\u00FCssel oder Schl\u00FCsselbunde.#13#Nur sie k\u00F6nnen "
                  u"ausgegeben, an ein Schl\u00FCsselbund geh\u00E4ngt oder zur\u00FCckgenommen werden."},
            {276, u"Bitte w\u00E4hlen Sie zuerst den Entnahme-Schrank."},
            {277, u"Es ist keine Zeile markiert.#13#Bitte markieren Sie die Zeilen, die den Entnahme-Schrank "
                  u"bekommen sollen."},
            {278, u"Kein Schl\u00FCsselschrank enth\u00E4lt die Schl\u00FCssel der markierten Zeilen."},
            {279, u"Auf der angezeigten Seite ist kein Datensatz gew\u00E4hlt, der in den Warenkorb gelegt "
                  u"werden kann."},
            {280, u"Diese markierten Schl\u00FCssel sind an keine Person ausgegeben und k\u00F6nnen nicht "
                  u"zur\u00FCckgenommen werden:"},
            {281, u"Diese markierten Schl\u00FCssel sind an mehrere Personen oder mehrfach ausgegeben; von wem "
                  u"sie zur\u00FCckgenommen werden, ist nicht zu entscheiden.#13#Bitte legen Sie die Ausgabe "
                  u"\u00FCber \"Schl\u00FCssel im Besitz\" der Person in den Warenkorb:"},
        });
}

// Returns 0 for text that is no whole number, so a caller that must tell "0" from "abc" or an
// empty cell has to look at ok as well. Blanks around the number are accepted; "1.5" or a number
// too large for an int is not.
int32_t wholeNumber(const QString& text, bool* ok) {
    bool good = false;
    const int v = text.trimmed().toInt(&good);
    if (ok) *ok = good;
    return good ? v : 0;
}

// The marks as a flag per row, made once per walk over the rows.
std::vector<bool> markFlags(const std::vector<int32_t>& marked, int32_t rows) {
    // The flags are indexed like the table's rows, header included: with 4 rows and marks {2, 2,
    // 9} only flag 2 is set. Duplicates do no harm and indexes outside the table are dropped.
    std::vector<bool> flags(static_cast<size_t>(std::max(rows, 0)), false);
    for (const int32_t i : marked)
        if (i >= 0 && i < rows) flags[static_cast<size_t>(i)] = true;
    return flags;
}

// The date part of a typed deadline (before the first blank) as the order reads it; 0 when it
// is no day of the calendar.
PackedDate deadlineOfCell(const QString& text) {
    // Trimming comes first, so that a leading blank is not taken for the one that separates the
    // date from a time, which would leave an empty date part.
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    const PackedDate d = ParseDateText(blank < 0 ? t : t.left(blank), false, false);
    // The parser takes any day up to 31: a day the calendar lacks is no deadline.
    return d != 0 && PackedDateToDate(d).isValid() ? d : 0;
}

// A deadline typed into the grid in the user's date form, as every other date is shown.
QString deadlineCellText(const QString& typed) {
    // Text that gives no date is returned as typed, so the user's input stays visible;
    // makeTransferOrder parses the cell again and answers rDateErr.
    const PackedDate d = deadlineOfCell(typed);
    return d != 0 ? PackedDateToText(d) : typed;
}

// Table and memorised returns are kept together so that one reset drops both.
struct TBasketState {
    TBasketTable table;
    std::unique_ptr<TDoneTransfersList> memorized;
};
// A static inside the function is constructed at the first call, so it does not depend on the
// order in which static objects of other source files are initialised.
std::unique_ptr<TBasketState>& basketState() {
    static std::unique_ptr<TBasketState> state;
    return state;
}
// Frees the table with its rows: a reference from basketTable(), a row pointer or a pointer from
// memorizedReturns() must not be used after this. The next state() call starts again with a fresh
// table.
void resetBasket() {
    basketState().reset();
}
const platform::GlobalResetRegistrar kReset("handover.BasketTableUnit", &resetBasket);

// Makes the state on demand, so callers never meet a missing table, neither at the start nor after
// a reset.
TBasketState& state() {
    auto& s = basketState();
    if (!s) s = std::make_unique<TBasketState>();
    return *s;
}

} // namespace

QString basketText(int number) {
    return GetUnitText(texts(), number).Text;
}

QString basketTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}

// ---------------------------------------------------------------------------------------------
// Rows

bool TBasketRow::isKeyOrBunch() const {
    return Cls == rcKey || Cls == rcKeyBunch;
}

// Sets the ID and the shown name together; writing CabinetId alone would leave the grid with the
// old name while the orders use the new cabinet. 0 means no cabinet and blanks the cell.
void TBasketRow::setCabinet(int64_t cabinet) {
    CabinetId = cabinet;
    Cells[bcCabinet] = cabinet ? QString::fromUtf8(mainDB().getCachedName(cabinet)) : QString();
}

// ---------------------------------------------------------------------------------------------
// The table

TBasketTable::TBasketTable() {
    // The header must go in first: makeHeader recognises it as the null entry at the front, and
    // the blank data row then stands at index 1.
    makeHeader();
    m_rows.push_back(std::make_unique<TBasketRow>());
}

TBasketRow* TBasketTable::row(int32_t index) const {
    // Index 0 gives nullptr even when the table has a header, so callers that loop over data rows
    // start at 1 and others can pass an unchecked index.
    return index >= 1 && index < rowCount() ? m_rows[static_cast<size_t>(index)].get() : nullptr;
}

QString TBasketTable::cell(int32_t index, int col) const {
    if (col < 0 || col >= kBasketColumns) return QString();
    // The captions live in m_header, because the header's entry in m_rows is only a null pointer.
    // Once the table is cleared, row 0 gives an empty text.
    if (index == 0 && hasHeader()) return m_header[static_cast<size_t>(col)];
    const TBasketRow* r = row(index);
    return r ? r->Cells[static_cast<size_t>(col)] : QString();
}

bool TBasketTable::hasAnyItems() const {
    return itemCount() > 0;
}

int32_t TBasketTable::itemCount() const {
    int32_t n = 0;
    // No null check is needed here: only index 0 can be null, and the loop stays between 1 and
    // rowCount() - 1.
    for (int32_t i = 1; i < rowCount(); ++i)
        if (row(i)->ItemId != 0) ++n;
    return n;
}

void TBasketTable::makeHeader() {
    // Inserted only when missing, since a second null entry would shift the data rows by one. With
    // a header present the call just rewrites the captions, which makes it usable after a change
    // of language.
    if (!hasHeader()) m_rows.insert(m_rows.begin(), nullptr);
    m_header[bcType] = QLatin1Char(' ') + basketText(1);
    m_header[bcEntry] = basketText(2);
    m_header[bcCopyId] = GermanOrEnglishText(QStringLiteral("Kennung"), QStringLiteral("ID")).Text;
    m_header[bcQuantity] = basketText(4);
    m_header[bcIssued] = basketText(5);
    m_header[bcDeadline] = basketText(6);
    m_header[bcCabinet] = basketText(7);
    m_header[bcRemark] = basketText(8);
}

TBasketRow* TBasketTable::emptyRow() const {
    // Exactly two entries means the header and one data row; with more rows, a row without a
    // record is not reported here.
    if (rowCount() != 2 || !hasHeader()) return nullptr;
    TBasketRow* r = row(1);
    return r && r->ItemId == 0 ? r : nullptr;
}

TBasketRow* TBasketTable::rowForNewRecord() {
    // After clear() there is no header, so it is put back before a row is appended; otherwise the
    // new row would land at index 0, where row() cannot reach it.
    if (!hasHeader()) makeHeader();
    if (TBasketRow* r = emptyRow()) {
        *r = TBasketRow();
        // The blank row is reset and reused, which also drops text typed into it before it held a
        // record. The row object stays the same, so the record appears at index 1.
        return r;
    }
    m_rows.push_back(std::make_unique<TBasketRow>());
    // The pointer stays valid when the vector grows, because the vector holds owning pointers and
    // not the rows themselves. The two indexes and the callers rely on this.
    return m_rows.back().get();
}

TBasketRow* TBasketTable::addItem(int64_t item, const QString& copyId, int64_t cabinet, bool useCount,
                                  int32_t count) {
    if (item == 0) return nullptr;
    // Walks the rows indexed under this item and compares with the identifier as it stands in the
    // cell now, edits included. If a row was added as "A1" and then changed to "A2", adding "A1"
    // again makes a second row, while adding "A2" returns the first. The quantity and cabinet
    // passed in are ignored for a row that is found.
    for (auto it = m_records.constFind(item); it != m_records.cend() && it.key() == item; ++it)
        if (it.value()->Cells[bcCopyId].trimmed() == copyId.trimmed()) return it.value();
    TMiniDB& db = mainDB();
    TBasketRow* r = rowForNewRecord();
    r->Cls = db.classOfItem(item);
    r->ItemId = item;
    // Only rows without a holding belong in this index; takeSoleHoldingsForReturn takes a row out
    // of it when the row becomes a holding.
    m_records.insert(item, r);
    r->setCabinet(cabinet != 0 ? cabinet : db.getOnlyLinkedItem(item, rcKeyCabinet));
    r->Cells[bcType] = QLatin1Char(' ') + classWord(r->Cls, false).Text;
    r->Cells[bcEntry] = QString::fromUtf8(db.buildItemText(item, false, 40));
    r->Cells[bcCopyId] = copyId;
    if (useCount)
        r->Cells[bcQuantity] = QString::number(count);
    else
        r->Cells[bcQuantity] = r->isKeyOrBunch() ? QStringLiteral("1") : QString();
    return r;
}

QString TBasketTable::holdingKey(int64_t item, const QString& guid) {
    // The blank keeps item and GUID apart: without it item 1 with "2A" and item 12 with "A" would
    // both give "12A". Upper case makes the match independent of how the GUID is spelled.
    return QString::number(item) + QLatin1Char(' ') + guid.toUpper();
}

TBasketRow* TBasketTable::findHolding(const TOwnerInfo& holding) const {
    // A holding without GUID cannot be recognised again, so it is never found, and adding it twice
    // gives two rows.
    if (holding.GUID.isEmpty()) return nullptr;
    return m_holdings.value(holdingKey(holding.ItemID, holding.GUID), nullptr);
}

TBasketRow* TBasketTable::addHolding(const TOwnerInfo& holding) {
    if (holding.ItemID == 0) return nullptr;
    if (TBasketRow* existing = findHolding(holding)) return existing;
    TMiniDB& db = mainDB();
    TBasketRow* r = rowForNewRecord();
    r->Cls = db.classOfItem(holding.ItemID);
    r->ItemId = holding.ItemID;
    // The row owns its own copy, so the caller's holding may go away or change without touching
    // the basket.
    r->Holding = holding.clone();
    if (!holding.GUID.isEmpty()) m_holdings.insert(holdingKey(holding.ItemID, holding.GUID), r);
    r->setCabinet(holding.CabinetID);
    r->Cells[bcType] = QLatin1Char(' ') + classWord(r->Cls, false).Text;
    r->Cells[bcEntry] = QString::fromUtf8(db.buildItemText(holding.ItemID, false, 40));
    r->Cells[bcCopyId] = holding.CopyID;
    r->Cells[bcQuantity] = holding.Quantity;
    r->Cells[bcIssued] = IsoDateToDisplayDate(holding.Date);
    // The deadline and remark cells are the new booking's, typed for it: the holding's old
    // remark is not carried into the take-back's journal line and receipt.
    return r;
}

std::optional<TBasketTable::TRowTexts> TBasketTable::rowTexts(int32_t index) const {
    // The row pointer is nullptr for the header and for indexes beyond the table, which becomes an
    // empty optional here.
    const TBasketRow* r = row(index);
    if (!r) return std::nullopt;
    return TRowTexts{r->Cells[bcCopyId].trimmed(), r->Cells[bcQuantity].trimmed(),
                     r->Cells[bcDeadline].trimmed(), r->Cells[bcRemark].trimmed()};
}

bool TBasketTable::columnEditable(int col) {
    return col == bcCopyId || col == bcQuantity || col == bcDeadline || col == bcRemark;
}

bool TBasketTable::setCellText(int32_t index, int col, const QString& text) {
    TBasketRow* r = row(index);
    if (!r || !columnEditable(col)) return false;
    // Only keys and bunches need a number as quantity; other records take free text. 0 is accepted
    // while editing, but makeTransferOrder refuses it.
    if (col == bcQuantity && r->isKeyOrBunch()) {
        bool ok = false;
        // Text that is no number comes back as 0 and passes the first test, so ok has to be tested
        // too. A refusal leaves the cell as it was.
        if (wholeNumber(text, &ok) < 0 || !ok) return false;
    }
    r->Cells[static_cast<size_t>(col)] = col == bcDeadline ? deadlineCellText(text) : text;
    return true;
}

// Keys, bunches and others add up to rows, and heldByPerson plus notHeldByPerson add up to keys
// plus bunches. heldOtherwise is a part of notHeldByPerson: a marked key that hangs on a bunch
// counts in marked as 1 row, 1 key, 1 notHeldByPerson and 1 heldOtherwise.
TBasketTable::TStatistics TBasketTable::makeStatistics(const std::vector<int32_t>& markedRows) const {
    TStatistics s;
    TMiniDB& db = mainDB();
    const std::vector<bool> isMarked = markFlags(markedRows, rowCount());
    for (int32_t i = 1; i < rowCount(); ++i) {
        const TBasketRow* r = row(i);
        // The blank row of an empty basket is no record and must not count.
        if (r->ItemId == 0) continue;
        TBasketStatisticsRec& into = isMarked[static_cast<size_t>(i)] ? s.marked : s.others;
        ++into.rows;
        if (r->Cls == rcKey)
            ++into.keys;
        else if (r->Cls == rcKeyBunch)
            ++into.bunches;
        else
            ++into.others;
        if (!r->isKeyOrBunch()) continue;
        if (r->Holding && r->Holding->OwnerType == owAPerson)
            ++into.heldByPerson;
        else
            ++into.notHeldByPerson;
        if (r->Holding && r->Holding->OwnerType != owAPerson) ++into.heldOtherwise;
        bool ok = false;
        // The stock is read from the database at each call and does not come from the row's
        // quantity cell. An empty or unreadable "cnt" counts as no stock.
        if (wholeNumber(QString::fromUtf8(db.getItemField(r->ItemId, "cnt")), &ok) < 1 || !ok) ++into.noStock;
    }
    return s;
}

// Works row by row and changes the table as it goes: rows that found their holding keep it even
// when others end up in the returned lists. Running it again is harmless for them, as a row with a
// person's holding is passed over.
TBasketTable::TReturnSources TBasketTable::takeSoleHoldingsForReturn(const std::vector<int32_t>& markedRows) {
    TReturnSources out;
    TMiniDB& db = mainDB();
    const std::vector<bool> isMarked = markFlags(markedRows, rowCount());
    for (int32_t i = 1; i < rowCount(); ++i) {
        TBasketRow* r = row(i);
        if (!isMarked[static_cast<size_t>(i)] || r->ItemId == 0 || !r->isKeyOrBunch()) continue;
        if (r->Holding) {
            // A bunch's, a lost or a defective holding is with no person.
            if (r->Holding->OwnerType != owAPerson) out.notIssued << r->Cells[bcEntry];
            continue;
        }
        // The list lives for this one row only, and sole points into it, so the holding has to be
        // cloned before the loop moves on.
        const std::unique_ptr<TOwnersInfoList> lines = createOwnersInfoList(db, r->ItemId, 0, false);
        const TOwnerInfo* sole = nullptr;
        int32_t personLines = 0;
        for (int32_t j = 0; lines && j < lines->Count(); ++j)
            if (const TOwnerInfo* line = lines->item(j);
                line && line->OwnerType == owAPerson && line->HolderID > 0) {
                // Lines are counted, not persons: two lines of the same person give 2 and the row
                // goes to severalHoldings, since either line could be the one meant.
                ++personLines;
                sole = line;
            }
        if (personLines != 1) {
            (personLines == 0 ? out.notIssued : out.severalHoldings) << r->Cells[bcEntry];
            continue;
        }
        // The holding's row as if added from "Keys held", with what the user typed.
        m_records.remove(r->ItemId, r);
        // From here the row counts as a holding, so it moves from m_records to m_holdings;
        // deleteRows picks the index to clean by whether Holding is set. The typed quantity is not
        // compared here but in makeTransferOrder, so 3 typed for a holding of 2 fails there with
        // rNumberTooBig.
        r->Holding = sole->clone();
        if (!sole->GUID.isEmpty()) m_holdings.insert(holdingKey(sole->ItemID, sole->GUID), r);
        // A line without a cabinet leaves the row's own cabinet, which may have been assigned by
        // the user, as the place to return to.
        if (sole->CabinetID != 0) r->setCabinet(sole->CabinetID);
        r->Cells[bcCopyId] = sole->CopyID;
        r->Cells[bcIssued] = IsoDateToDisplayDate(sole->Date);
    }
    return out;
}

// Checks the quantity first, then the deadline, and creates the order only when both pass, so
// order is nullptr for each code but rOk. For a holding of 2, "0" gives rNumberIsZeroOrNegative,
// "3" gives rNumberTooBig and "2" is accepted.
TBasketTable::TOrderResult TBasketTable::makeTransferOrder(int32_t index) const {
    TOrderResult result;
    const std::optional<TRowTexts> t = rowTexts(index);
    const TBasketRow* r = row(index);
    if (!t || !r) return result; // rParametersErr
    bool ok = false;
    const int32_t count = wholeNumber(t->quantity, &ok);
    if (!ok || count <= 0) {
        result.code = rNumberIsZeroOrNegative;
        return result;
    }
    if (r->Holding && count > r->Holding->quantityValue()) {
        result.code = rNumberTooBig;
        return result;
    }
    PackedDate deadline = 0;
    // An empty deadline is allowed and leaves 0; only text that gives no date is an error.
    if (!t->deadline.isEmpty()) {
        deadline = deadlineOfCell(t->deadline);
        if (deadline == 0) {
            result.code = rDateErr;
            return result;
        }
    }
    auto o = std::make_unique<TTransferOrder>();
    o->RowNo = index;
    o->ItemId = r->ItemId;
    o->CopyId = t->copyId;
    o->Deadline = deadline;
    o->Remark = t->remark;
    o->CabinetId = r->CabinetId;
    o->Count = o->MaxCount = count;
    if (r->Holding) {
        // The copies go from the present holder back to storage. The date, document number and
        // GUID of the holding tie the order to the line it takes back.
        o->Source = {r->Holding->OwnerType, r->Holding->HolderID};
        o->Destination = {owStandardStorage, r->CabinetId};
        o->Factor = 1;
        o->HoldingDate = r->Holding->Date;
        o->HoldingDocNo = r->Holding->DocNumber;
        o->PrevLineGuid = r->Holding->GUID;
    } else {
        // No destination is set here, since a record's target is not known to the row.
        o->Source = {owStandardStorage, r->CabinetId};
        o->Factor = -1;
    }
    result.code = rOk;
    result.order = std::move(o);
    return result;
}

// Orders made before the failing row stay in the list, so a caller must look at code before using
// it. With marked as nullptr the blank row of an empty basket is tried too, and fails with
// rNumberIsZeroOrNegative as long as its quantity is empty.
TBasketTable::TFillResult TBasketTable::fillTransferOrderList(TTransferOrderList& orders,
                                                              const std::vector<int32_t>* marked) const {
    TFillResult result;
    const std::vector<bool> isMarked = marked ? markFlags(*marked, rowCount()) : std::vector<bool>{};
    for (int32_t i = 1; i < rowCount(); ++i) {
        if (marked && !isMarked[static_cast<size_t>(i)]) continue;
        TOrderResult o = makeTransferOrder(i);
        if (o.code != rOk) {
            result.code = o.code;
            result.failedRow = i;
            return result;
        }
        orders.add(std::move(o.order));
    }
    return result;
}

TBasketTable::TCabinetAssignment TBasketTable::assignCabinet(const std::vector<int32_t>& markedRows,
                                                             int64_t cabinet) {
    TMiniDB& db = mainDB();
    TCabinetAssignment result;
    std::vector<int32_t> rows = markedRows;
    // Sorted and without duplicates, so that notHeld names each row once and in table order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int32_t i : rows) {
        TBasketRow* r = row(i);
        if (!r || !r->isKeyOrBunch()) continue;
        // Cabinet 0 skips the link test: it takes the cabinet away from the rows and is possible
        // for each key or bunch.
        if (cabinet != 0 && !db.isLinkedTo(r->ItemId, rcKeyCabinet, cabinet)) {
            result.notHeld.push_back(i);
            continue;
        }
        if (r->CabinetId != cabinet) result.changed = true;
        r->setCabinet(cabinet);
    }
    return result;
}

std::vector<int64_t> TBasketTable::cabinetsHolding(const std::vector<int32_t>& rows) const {
    TMiniDB& db = mainDB();
    std::vector<int32_t> listed = rows;
    if (listed.empty())
        for (int32_t i = 1; i < rowCount(); ++i) listed.push_back(i);
    std::vector<int64_t> cabinets;
    TItemList links;
    for (const int32_t i : listed) {
        const TBasketRow* r = row(i);
        if (!r || !r->isKeyOrBunch()) continue;
        db.getItemLinks(r->ItemId, rcKeyCabinet, links);
        // Links alone are not enough: a cabinet that is no longer active must not be offered.
        // Several rows may share a cabinet, so the result is sorted and made unique below: links
        // {7, 3} and {7} give {3, 7}.
        for (const int64_t c : links)
            if (db.isItemActive(c) && db.getItemClass(c) == rcKeyCabinet) cabinets.push_back(c);
    }
    std::sort(cabinets.begin(), cabinets.end());
    cabinets.erase(std::unique(cabinets.begin(), cabinets.end()), cabinets.end());
    return cabinets;
}

// Takes its own copy of the indexes because it sorts them. Pointers to the deleted rows are
// invalid afterwards, and the rows behind them get new indexes, so marks held elsewhere no longer
// fit.
void TBasketTable::deleteRows(std::vector<int32_t> indexes) {
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    // One pass: the rows kept move up once, whatever the number deleted.
    std::vector<bool> doomed(m_rows.size(), false);
    for (const int32_t i : indexes)
        if (TBasketRow* r = row(i)) {
            // The index entry has to go while the row still exists; a left-over one would make the
            // next addItem or addHolding follow a freed pointer. Row 0 is never marked, as row(0)
            // is nullptr.
            doomed[static_cast<size_t>(i)] = true;
            if (r->Holding && !r->Holding->GUID.isEmpty())
                m_holdings.remove(holdingKey(r->ItemId, r->Holding->GUID));
            if (!r->Holding) m_records.remove(r->ItemId, r);
        }
    // Deleting index 2 from header, A, B, C moves C from 3 to 2 and leaves kept at 3, and the
    // resize cuts the rest. Before the first deleted row each entry is moved onto itself, which a
    // unique_ptr survives.
    size_t kept = 0;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (!doomed[i]) m_rows[kept++] = std::move(m_rows[i]);
    m_rows.resize(kept);
    if (hasHeader() && rowCount() == 1) m_rows.push_back(std::make_unique<TBasketRow>());
}

void TBasketTable::clear() {
    // The indexes must be emptied together with the rows, since their pointers lead nowhere once
    // the rows are freed.
    m_rows.clear();
    m_holdings.clear();
    m_records.clear();
}

// ---------------------------------------------------------------------------------------------
// The global table and the memorised returns

TBasketTable& basketTable() {
    return state().table;
}

// Only lent: the pointer ends with the next setMemorizedReturns, addMemorizedReturnsToBasket or
// reset.
TDoneTransfersList* memorizedReturns() {
    return state().memorized.get();
}

// The former list is freed here; passing nullptr just forgets it.
void setMemorizedReturns(std::unique_ptr<TDoneTransfersList> list) {
    state().memorized = std::move(list);
}

int32_t addMemorizedReturnsToBasket(TBasketTable& table) {
    // Taken out of the state first, so the list is used once: a second call finds none and returns
    // 0, and the list is freed when this function returns.
    std::unique_ptr<TDoneTransfersList> list = std::move(state().memorized);
    if (!list) return 0;
    int32_t added = 0;
    for (int32_t i = 0; i < list->count(); ++i) {
        const TDoneTransfer* d = list->item(i);
        if (table.addItem(d->ItemId, d->CopyId, d->CabinetId, d->Count != 0, d->Count)) ++added;
    }
    return added;
}

} // namespace clavora
