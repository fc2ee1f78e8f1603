/*
 * Fills tables with the keys and key bunches one person holds or has handed over, and manages the
 * receipt files and PDF names that belong to that person. Each load method empties the table and
 * sets person before adding rows, because door, building and room are looked up for that holder.
 * loadPersonItems and loadDoneTransfers write text cells through addHoldingRows and addItemCells,
 * while loadHoldings only attaches the holding objects, from which the receipt files are then
 * found and deleted. Column codes link captions, cells and the stored field list, so a code must
 * keep one meaning in all of them.
 */
#include "output/ItemTableOfAPersonUnit.h"

#include "database/Base32Unit.h"
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "handover/TransferUnit.h"
#include "shell/UnitCV100WinFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace clavora {

namespace {

QString translated(const QString& german) {
    return TranslateText(GlobalLngEnv(), german, kLangGerman).Text;
}

// Text that cannot be read as a date is shown as it stands, so an odd entry stays visible instead
// of becoming an empty cell.
QString displayDate(const QString& isoDate) {
    const QString t = isoDate.trimmed();
    const PackedDate d = t.isEmpty() ? 0 : ParseDateText(t, false, true);
    return d > 0 ? PackedDateToText(d) : t;
}

// The holding's cabinet, else the item's only cabinet.
int64_t cabinetOf(const TOwnerInfo& holding) {
    // A result of 0 or less means no cabinet; both callers then leave their cell empty.
    if (holding.CabinetID > 0) return holding.CabinetID;
    return mainDB().getOnlyLinkedItem(holding.ItemID, rcKeyCabinet);
}

// Each unsuitable character becomes one underscore, so " A/B:C " gives "A_B_C". The cut to 50
// comes after trimming and can leave a blank at the end.
QString fileNamePart(const QString& text) {
    QString out;
    for (const QChar c : text.trimmed()) {
        static const QString bad = QStringLiteral("/*?\"<>|\\:");
        out += c.unicode() < 32 || bad.contains(c) ? QChar(u'_') : c;
    }
    return out.left(50);
}

} // namespace

// An unknown code gives an empty caption, and addItemCells gives an empty cell for it, so the
// columns after it keep their places.
QString protocolColumnCaption(int code) {
    switch (code) {
    case 1: return classWord(rcKey, false).Text;
    case 2: return UnitCV100::GetText(94);
    case 3: return UnitCV100::GetText(1);
    case 4: return UnitCV100::GetText(6);
    case 5: return translated(QStringLiteral("Ausgabe"));
    case 6: return UnitCV100::GetText(109);
    case 7: return classWord(rcKeyCabinet, false).Text;
    case 8: return UnitCV100::GetText(99);
    case 9: return UnitCV100::GetText(120);
    case 10: return translated(QStringLiteral("Beleg"));
    case 11: return UnitCV100::GetText(10);
    case 12: return classWord(rcDoor, false).Text;
    case 13: return translated(QStringLiteral("Bereich"));
    case 14: return classWord(rcBuilding, false).Text;
    case 15: return translated(QStringLiteral("Raum-Nr."));
    case 16: return translated(QStringLiteral("Raum"));
    case 17: return translated(QStringLiteral("best\u00E4tigt"));
    case 18: return translated(QStringLiteral("R\u00FCckgabe"));
    default: return QString();
    }
}

// Bit 0x40000000 marks a column as chosen: a piece that decodes to 0x40000009 yields code 9, a
// plain 9 is dropped. The order of the pieces is the order of the columns, and a repeated code
// gives a repeated column.
QList<int> parseFieldCodes(const QByteArray& text) {
    QList<int> codes;
    for (const QByteArray& piece : text.split(';')) {
        const QByteArray p = piece.trimmed();
        if (p.isEmpty() || p.size() > 15) continue;
        const auto value = static_cast<uint32_t>(Base32ToInt(p));
        if (value & 0x40000000u) codes.append(static_cast<int>(value & ~0x40000000u));
    }
    return codes;
}

// Codes up to 6 carry the bit that parseFieldCodes asks for, so code 2 is listed as 0x40000002 and
// code 7 as plain 7. Code 18, the return date, is not offered here; loadDoneTransfers sets it
// itself.
QList<QPair<QString, int>> protocolColumnCatalog() {
    static const int order[] = {1, 9, 2, 13, 3, 4, 5, 6, 7, 8, 14, 15, 16, 12, 10, 11, 17};
    QList<QPair<QString, int>> catalog;
    for (const int code : order)
        catalog.append({protocolColumnCaption(code), code <= 6 ? (code | 0x40000000) : code});
    return catalog;
}

void TItemTableOfAPerson::addHeaderRow(const QList<int>& codes) {
    TTableRow* row = addRow();
    row->rowKind = rkHeader;
    for (int i = 0; i < codes.size(); ++i) row->setCellText(i, protocolColumnCaption(codes.at(i)).toUtf8());
    // Counts the row just added as the fixed one, so the header must go into an empty table,
    // before any holding.
    fixedRows = 1;
}

// Cells are collected first and numbered at the end, because a row can have more cells than there
// are codes. Each code adds exactly one value, empty where nothing is known, so that later columns
// do not slip.
void TItemTableOfAPerson::addItemCells(TTableRow& row, const QList<int>& codes, int64_t item,
                                       const TOwnerInfo& holding, bool inBunch, int64_t returnDate) {
    TMiniDB& db = mainDB();
    const int64_t holder = person;
    QStringList cells;
    for (const int code : codes) {
        QString v;
        switch (code) {
        case 1:
            // A key inside a bunch gets a marker cell before its name: with codes 1 and 3 its row
            // has three cells, the bunch's own row two.
            if (inBunch) cells.append(QStringLiteral(" > "));
            v = QString::fromUtf8(db.getCachedName(item));
            break;
        case 2: v = holding.CopyID; break;
        case 3: v = keySystemNameOfItem(item); break;
        case 4: v = holding.Quantity; break;
        case 5: v = displayDate(holding.Date); break;
        case 6: v = displayDate(holding.Deadline); break;
        case 7: {
            const int64_t cab = cabinetOf(holding);
            v = cab > 0 ? QString::fromUtf8(db.getCachedName(cab)) : QString();
            break;
        }
        case 8: {
            const int64_t cab = cabinetOf(holding);
            // The key's hook in that cabinet; the old "cabpos" serves the key's only cabinet.
            v = cab > 0 ? keyCabinetPosition(item, cab).trimmed() : QString();
            break;
        }
        case 9: v = db.getItemFieldW(item, "k603"); break;
        case 10: v = holding.DocNumber; break;
        case 11: v = holding.Remark; break;
        case 12: v = keyRepresentativeDoorName(item, holder); break;
        case 13: v = db.getItemFieldW(item, "area"); break;
        case 14: v = keyRepresentativeBuildingName(item, holder); break;
        case 15:
        case 16:
            // Number and name come from the same room; without a room the cell stays empty.
            if (const auto room = keyRepresentativeRoom(item, holder)) v = code == 15 ? room->number : room->name;
            break;
        case 18: v = returnDate > 0 ? PackedDateToText(static_cast<PackedDate>(returnDate)) : QString(); break;
        default: break;
        }
        cells.append(v);
    }
    for (int i = 0; i < cells.size(); ++i) row.setCellText(i, cells.at(i).toUtf8());
}

// Adds one row for the item itself and, for a bunch on request, one for each key in it. The first
// row takes over the holding object; the others carry text only, so a reader of the attached
// objects meets each holding once.
void TItemTableOfAPerson::addHoldingRows(std::unique_ptr<TOwnerInfo> holding, const QList<int>& codes,
                                         bool withBunchContents, int64_t returnDate) {
    TMiniDB& db = mainDB();
    std::vector<int64_t> items{holding->ItemID};
    if (withBunchContents && db.getItemClass(holding->ItemID) == rcKeyBunch) {
        TItemList keys;
        db.getItemLinks(holding->ItemID, rcKey, keys);
        for (int i = 0; i < keys.count(); ++i) items.push_back(keys.get(i));
    }
    // The copy keeps dates, remark, document number and cabinet, so the keys of a bunch repeat
    // those of the bunch.
    const std::unique_ptr<TOwnerInfo> scratch = holding->clone(); // later rows: no identifier or count
    scratch->CopyID.clear();
    scratch->Quantity.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        TTableRow* row = addRow();
        addItemCells(*row, codes, items[i], i == 0 ? *holding : *scratch, i > 0, i == 0 ? returnDate : 0);
    }
    // The first row is found by counting back: after a bunch with 3 keys 4 rows were added, so
    // with 10 rows in all it is row 6. The object is released only now because the loop still
    // reads it; if there is no such row, it is freed with the pointer.
    if (TTableRow* first = getRow(Count() - int32_t(items.size()))) first->attachObject(holding.release());
}

void TItemTableOfAPerson::loadPersonItems(int64_t personId, const QByteArray& codesText, bool withHeader,
                                          bool withBunchContents, bool includeLost, bool ignoreCabinetScope) {
    clear(false);
    fixedRows = 0;
    person = personId;
    // Without a person the header alone is still made when asked for, which gives an empty form.
    if (personId <= 0 && !withHeader) return;
    TMiniDB& db = mainDB();
    const QList<int> codes = parseFieldCodes(codesText);
    if (withHeader) addHeaderRow(codes);
    if (personId <= 0) return;
    const int64_t user = currentUserID();
    // The restriction to cabinets applies only to a logged-in user whose "saco" field is filled,
    // and the caller can switch it off.
    const bool scoped = !ignoreCabinetScope && user > 0 && !db.getItemField(user, "saco").trimmed().isEmpty();
    for (const int cls : {rcKey, rcKeyBunch}) {
        TItemList items;
        db.getItemLinks(personId, cls, items);
        for (int i = 0; i < items.count(); ++i) {
            const int64_t item = items.get(i);
            const int64_t ks = db.getItemKeySystem(item);
            // An item without a key system cannot be hidden this way and stays in the list.
            if (ks > 0 && userAuth().HiddenKeySystems.indexOf(ks) >= 0) continue;
            TOwnersInfoList lines(&db);
            if (!lines.loadFromItem(db, item, personId, true)) continue;
            for (int32_t h = 0; h < lines.Count(); ++h) {
                const TOwnerInfo* entry = lines.item(h);
                // An item can have lines of several holders; only this person's count, and of
                // those only the ones held or, on request, lost.
                if (!entry || entry->HolderID != personId) continue;
                if (entry->OwnerType == owLost && !includeLost) continue;
                if (entry->OwnerType != owAPerson && entry->OwnerType != owLost) continue;
                // A copy, because its cabinet may be filled in below and the row is to own the
                // object.
                std::unique_ptr<TOwnerInfo> copy = entry->clone();
                // Must come before the scope check: a holding without a stored cabinet is judged
                // by the item's only cabinet.
                if (copy->CabinetID <= 0) copy->CabinetID = db.getOnlyLinkedItem(item, rcKeyCabinet);
                if (scoped && !db.isLinkedTo(user, rcKeyCabinet, copy->CabinetID)) continue;
                addHoldingRows(std::move(copy), codes, withBunchContents, 0);
            }
        }
    }
}

void TItemTableOfAPerson::loadDoneTransfers(const TDoneTransfersList& done, bool withHeader,
                                            bool withBunchContents) {
    clear(false);
    fixedRows = 0;
    person = done.Holder;
    if (person <= 0 && !withHeader) return;
    // Cabinet, deadline, remark and document number have no column here; they travel in the
    // attached object only.
    const QList<int> codes{1, 2, 3, 4, 5, 18};
    if (withHeader) addHeaderRow(codes);
    for (int32_t i = 0; i < done.count(); ++i) {
        const TDoneTransfer* e = done.item(i);
        if (!e || e->ItemId <= 0) continue;
        auto h = std::make_unique<TOwnerInfo>();
        h->ItemID = e->ItemId;
        h->HolderID = person;
        h->CopyID = e->CopyId;
        h->CabinetID = e->CabinetId;
        h->Quantity = QString::number(e->Count);
        // The holding keeps dates as text, so the packed date is written out here and displayDate
        // reads it back for the cell. A date of 0 becomes an empty text.
        h->Date = e->Date > 0 ? FormatPackedDate(e->Date) : QString();
        h->Deadline = e->Deadline > 0 ? FormatPackedDate(e->Deadline) : QString();
        h->Remark = e->Remark;
        h->DocNumber = e->SeqNo;
        addHoldingRows(std::move(h), codes, withBunchContents, e->ReturnDate);
    }
}

// Takes every line of the person, with none of the filters of loadPersonItems: lost items, hidden
// key systems and other cabinets are included, so their receipt files are found as well. The rows
// have no cells, only their object.
void TItemTableOfAPerson::loadHoldings(int64_t personId) {
    clear(false);
    fixedRows = 0;
    person = personId;
    if (personId <= 0) return;
    TMiniDB& db = mainDB();
    for (const int cls : {rcKey, rcKeyBunch}) {
        TItemList items;
        db.getItemLinks(personId, cls, items);
        for (int i = 0; i < items.count(); ++i) {
            TOwnersInfoList lines(&db);
            if (!lines.loadFromItem(db, items.get(i), personId, true)) continue;
            for (int32_t h = 0; h < lines.Count(); ++h)
                if (const TOwnerInfo* entry = lines.item(h); entry && entry->HolderID == personId)
                    addRow()->attachObject(entry->clone().release());
        }
    }
}

// Puts the file path into cell 0 of each holding's row; rows left without one are then removed as
// empty. The answer is nullptr rather than an empty table, so callers must test the pointer.
std::unique_ptr<TItemTableOfAPerson> receiptFilesTableOfPerson(int64_t person) {
    auto table = std::make_unique<TItemTableOfAPerson>();
    table->loadHoldings(person);
    for (int32_t r = table->Count() - 1; r >= 0; --r) {
        TTableRow* row = table->item(r);
        const auto* holding = row ? dynamic_cast<const TOwnerInfo*>(row->dataObject()) : nullptr;
        const QString file =
            holding && !holding->DocGUID.isEmpty() ? findReceiptFileOfOwnerInfo(*holding, false) : QString();
        if (!file.isEmpty()) row->setCellText(0, file.toUtf8());
    }
    table->removeEmptyRows();
    if (table->Count() == 0) return nullptr;
    return table;
}

// Both paths are resolved first, so links and ".." cannot make an outside file look like an inside
// one; a missing file resolves to an empty path and gives false. The slash after the root matters:
// without it /data2/x.pdf would pass as lying in /data.
bool isRegularFileInside(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    if (root.isEmpty() || real.isEmpty()) return false;
    if (!QFileInfo(real).isFile()) return false;
    return real.startsWith(root + u'/');
}

// Each file is handled on its own, so one refusal or failure does not stop the rest. The result
// keeps apart how many were deleted, which paths the folder check refused and which could not be
// removed.
TReceiptFilesDeletion deleteReceiptFilesOfPerson(int64_t person) {
    TReceiptFilesDeletion result;
    const std::unique_ptr<TItemTableOfAPerson> table = receiptFilesTableOfPerson(person);
    if (!table) return result;
    const QString dataFolder = PgmSet().DataPath;
    for (int32_t r = 0; r < table->Count(); ++r) {
        const QString file = QString::fromUtf8(table->item(r)->getCellText(0));
        if (file.isEmpty()) continue;
        if (!isRegularFileInside(file, dataFolder)) {
            result.refused.append(file);
            globalStatusList()->addMsg(slWarning, rErr, QByteArrayLiteral("deleteReceiptFilesOfPerson()"),
                                       TCodePageString(QStringLiteral("Beleg ausserhalb des Datenordners "
                                                                      "nicht geloescht: ") +
                                                       file),
                                       QString());
            continue;
        }
        // The link itself is removed, never what a link names (the check resolved it inside).
        if (QFile::remove(file))
            ++result.deleted;
        else
            result.failed.append(file);
    }
    return result;
}

// With prefix "P_", number 12 and name "A/B" the result is "P_12 A_B.pdf"; a missing number
// becomes "-". The final trim takes away the blank left by an empty name. The prefix is used
// unchanged, so it can carry the folder.
QString handoverProtocolFileName(int64_t person, const QString& prefix) {
    if (person <= 0) return QString();
    TMiniDB& db = mainDB();
    QString number = fileNamePart(db.getItemFieldW(person, "Nr"));
    if (number.isEmpty()) number = QStringLiteral("-");
    const QString name = fileNamePart(QString::fromUtf8(db.getCachedName(person)));
    return prefix + (number + u' ' + name).trimmed() + QStringLiteral(".pdf");
}

// Looks at the names already given out as well as at the disk, because files of the same run may
// not be written yet. If "12 A.pdf" is taken, "12 A (2).pdf" is tried, then "(3)". The chosen name
// is added to used, so the caller must pass the same list for the whole run.
QString distinctProtocolFileName(int64_t person, const QString& prefix, QStringList& used) {
    const QString file = handoverProtocolFileName(person, prefix);
    if (file.isEmpty()) return file;
    // Takes off the four characters of ".pdf", which handoverProtocolFileName puts at the end of
    // every name it gives.
    const QString stem = file.chopped(4);
    QString candidate = file;
    for (int n = 2; used.contains(candidate) || QFileInfo::exists(candidate); ++n)
        candidate = stem + QStringLiteral(" (%1).pdf").arg(n);
    used.append(candidate);
    return candidate;
}

} // namespace clavora
