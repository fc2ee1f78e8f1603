/*
 * Keeps the counts of cylinders and other stocked records, their spread over key cabinets, and the
 * named values of key copies. A cylinder's stock is computed from its total, its door links and
 * the copies that are out, while other classes store theirs in "cnt". Moves between a record copy
 * and its parent take the access lock, reload, reserve both records and write inside an update
 * bracket, in that order. The setters for cabinet links and named values open no lock or bracket
 * of their own.
 */
#include "domain/UnitCV100Stock.h"

#include "database/AccessRefusalUnit.h"
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <limits>

namespace clavora {

namespace {

// An entry of the "embs" field is the name, this character, the value and then a TAB.
constexpr char kEmbsNameEnd = '\x0B';
constexpr char kEmbsEntryEnd = '\t';

// The text as 32-bit number; 0 when it is not one.
int32_t intOrZero(QByteArrayView text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Unlike intOrZero this keeps a missing or unreadable number apart from a stored 0.
std::optional<int64_t> validInt(QByteArrayView text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return static_cast<int64_t>(v);
}

int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A class of 0 means that the caller does not know it, and costs a lookup in the record.
int classOf(int64_t id, int cls) {
    return cls != 0 ? cls : mainDB().getItemClass(id);
}

bool addToCabinetLinkSetting(int64_t item, int64_t cabinet, QByteArrayView name, int32_t delta) {
    TMiniDB& db = mainDB();
    if (item < 1 || cabinet < 1 || db.getItemClass(cabinet) != rcKeyCabinet) return false;
    const std::optional<int64_t> present = validInt(db.getLinkSetting(item, cabinet, name));
    // A link without a readable number is left alone: a delta is added only to a count that was
    // set before.
    if (!present) return false;
    // The item's side holds the count; the cabinet's side mirrors it, so that the cabinet's
    // lists read the same number.
    const QByteArray value = QByteArray::number(*present + delta);
    // The result speaks for the item's side only; the outcome of the mirrored write is not
    // reported.
    const bool changed = db.setLinkSetting(item, cabinet, name, value);
    db.setLinkSetting(cabinet, item, name, value);
    return changed;
}

struct TEmbsEntry {
    QString name;
    QString value;
};

std::vector<TEmbsEntry> readEmbs(int64_t id) {
    std::vector<TEmbsEntry> entries;
    const QString text = mainDB().getItemFieldW(id, "embs");
    for (const QString& piece : text.split(QChar(kEmbsEntryEnd), Qt::SkipEmptyParts)) {
        const qsizetype end = piece.indexOf(QChar(kEmbsNameEnd));
        // A piece without the name's end mark is a name with an empty value.
        if (end < 0)
            entries.push_back({piece, QString()});
        else
            entries.push_back({piece.left(end), piece.mid(end + 1)});
    }
    return entries;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Stock

QString cylinderTotalText(int64_t id) {
    TMiniDB& db = mainDB();
    const QString total = db.getItemFieldW(id, "total");
    return total.isEmpty() ? db.getItemFieldW(id, "ccnt") : total;
}

int32_t cylinderTotal(int64_t id) {
    const QString text = cylinderTotalText(id);
    // With neither field filled the record stands for one cylinder; a text that is not a number
    // counts as 0.
    return text.isEmpty() ? 1 : intOrZero(text.toUtf8());
}

QString totalText(int64_t id) {
    if (mainDB().getItemClass(id) == rcCylinder) return cylinderTotalText(id);
    return mainDB().getItemFieldW(id, "total");
}

int32_t cylinderStock(int64_t cylinder, bool clampZero) {
    TMiniDB& db = mainDB();
    // Calculated in 64 bits, so that the subtraction cannot overflow before the clamp. A total of
    // 10 with 3 door links and 2 copies out leaves 5; a total of 4 with 5 door links leaves -1, or
    // 0 with clampZero.
    const int64_t stock = int64_t(cylinderTotal(cylinder)) - db.countLinksOfClass(cylinder, rcDoor) -
                          countCopiesOutOfStock(db, cylinder);
    return clampToInt32(clampZero ? std::max<int64_t>(stock, 0) : stock);
}

QString stockText(int64_t id, int cls) {
    if (classOf(id, cls) == rcCylinder) return QString::number(cylinderStock(id, false));
    return mainDB().getItemFieldW(id, "cnt");
}

int32_t stockCount(int64_t id, int cls) {
    if (classOf(id, cls) == rcCylinder) return cylinderStock(id, false);
    return intOrZero(mainDB().getItemField(id, "cnt"));
}

bool setStockText(int64_t id, const QString& text, int cls) {
    // A cylinder's stock is derived, so there is no field to set for it.
    if (id < 1 || classOf(id, cls) == rcCylinder) return false;
    TMiniDB& db = mainDB();
    db.setItemFieldW(id, "cnt", text);
    // Reading the field back decides, so a text that stood there already counts as success.
    return db.getItemFieldW(id, "cnt") == text;
}

bool isBelowMinimumStock(int64_t id, bool plusOne) {
    const std::optional<int64_t> minimum = validInt(mainDB().getItemField(id, "min"));
    if (!minimum) return false;
    // With a minimum of 5 a stock of 4 is below it; plusOne makes a stock of 5 count too, one step
    // early. A record without a readable minimum was answered with false above.
    return stockCount(id) < *minimum + (plusOne ? 1 : 0);
}

bool negativeStockAllowed() {
    return true;
}

namespace {
// Moves copies between a record copy and its parent under the access lock, on the counts of the
// file as it is now: deltaOf gets the copy's stock read after the reload and gives the move
// (copies into the copy, negative back to the parent).
bool moveStockOfCopy(int64_t copy, const std::function<int32_t(int64_t copyStock)>& deltaOf) {
    TMiniDB& db = mainDB();
    const int64_t parent = db.getFirstLinkedItem(copy, TMiniDB::kLinkParent);
    if (parent < 1) return false;

    // With CallerShows the refusal has to be told here, which the branch below does.
    const TAccessTicket access(db.accessProtection(), nullptr, TLockRefusal::CallerShows);
    if (!access) {
        tellUntoldAccessRefusal();
        return false;
    }
    // The counts are read from the file as it is now, not from an older image.
    if (db.reloadDB() >= rlNoAccess) return false;
    // Both records are written, so both are reserved together before either count is read.
    const TItemReservation reserved = db.reserveItems({QByteArray::number(parent), QByteArray::number(copy)});
    if (!reserved) return false;
    {
        TUpdateBracket bracket(db);
        const int64_t parentStock = intOrZero(db.getItemField(parent, "cnt"));
        const int64_t copyStock = intOrZero(db.getItemField(copy, "cnt"));
        const int64_t copyTotal = intOrZero(db.getItemField(copy, "total"));
        const int32_t delta = deltaOf(copyStock);
        // Nothing has been written yet, so the bracket may end without a commit.
        if (delta == 0) return true;
        // What one side loses the other gains, so the sum of both "cnt" fields stays the same.
        // With 10 at the parent, 2 in the copy and a delta of 3 they become 7 and 5. The copy's
        // "total" moves along, while the parent's "total" is not touched.
        db.setItemField(parent, "cnt", QByteArray::number(parentStock - delta));
        db.setItemField(copy, "cnt", QByteArray::number(copyStock + delta));
        db.setItemField(copy, "total", QByteArray::number(copyTotal + delta));
        // Inside a caller's bracket the caller's commit saves; otherwise this one does.
        return bracket.commit();
    }
}
} // namespace

bool moveStockToCopy(int64_t copy, int32_t delta) {
    // Answered before the lock and before the parent is looked up, so a record without a parent
    // gives true here as well.
    if (delta == 0) return true;
    return moveStockOfCopy(copy, [delta](int64_t) { return delta; });
}

// Gives the copy's "total" after the move, 0 for a record without a parent, and no value when the
// move failed, so callers must tell an empty result from 0.
std::optional<int32_t> returnCountFromCopy(int64_t copy, int32_t count) {
    TMiniDB& db = mainDB();
    if (db.getFirstLinkedItem(copy, TMiniDB::kLinkParent) < 1) return 0;
    // The copy's stock counts as the file has it after the lock and reload.
    const auto back = [count](int64_t copyStock) {
        // No more goes back than the copy has: a count of 5 with a stock of 3 moves 3. A negative
        // count or stock moves nothing, and the upper bound keeps the cast and the sign change
        // within 32 bits.
        return -static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(count, copyStock), 0, INT32_MAX));
    };
    if (!moveStockOfCopy(copy, back)) return std::nullopt;
    return intOrZero(db.getItemField(copy, "total"));
}

// ---------------------------------------------------------------------------------------------
// Cabinet links

bool addToCabinetLinkCt(int64_t item, int64_t cabinet, int32_t delta) {
    return addToCabinetLinkSetting(item, cabinet, "ct", delta);
}

bool addToCabinetLinkTl(int64_t item, int64_t cabinet, int32_t delta) {
    return addToCabinetLinkSetting(item, cabinet, "tl", delta);
}

// With a single cabinet it is clear where the copies went, so its link counts follow. With several
// the deltas cannot be assigned, and the caller only learns whether the numbers need checking.
TCabinetFollow followCountInCabinet(int64_t item, int32_t ctDelta, int32_t tlDelta) {
    TMiniDB& db = mainDB();
    TItemList cabinets;
    db.getItemLinks(item, rcKeyCabinet, cabinets);
    if (cabinets.count() == 1) {
        // Both counts are tried separately; one that changed is enough for Followed.
        const bool ct = ctDelta != 0 && addToCabinetLinkCt(item, cabinets.get(0), ctDelta);
        const bool tl = tlDelta != 0 && addToCabinetLinkTl(item, cabinets.get(0), tlDelta);
        return ct || tl ? TCabinetFollow::Followed : TCabinetFollow::Nothing;
    }
    if (cabinets.count() == 0) return TCabinetFollow::Nothing;
    // The check reads the record's own fields, so the new "cnt" and "total" must be stored before
    // this call.
    const TCabinetLinkCheck check =
        checkCabinetLinkCounts(item, db.getItemFieldW(item, "cnt").trimmed(), db.getItemFieldW(item, "total").trimmed());
    return check.bits != 0 ? TCabinetFollow::ToCheck : TCabinetFollow::Nothing;
}

// Compares the given stock and total with the sums over all linked cabinets. An empty text leaves
// its comparison out, and so does a cabinet without an entry, because the sum would then be
// incomplete.
TCabinetLinkCheck checkCabinetLinkCounts(int64_t item, const QString& ctText, const QString& tlText) {
    TCabinetLinkCheck result;
    if (ctText.isEmpty() && tlText.isEmpty()) return result;
    TMiniDB& db = mainDB();
    TItemList cabinets;
    db.getItemLinks(item, rcKeyCabinet, cabinets);
    if (cabinets.count() == 0) return result;
    bool everyCt = true;
    bool everyTl = true;
    for (const int64_t cabinet : cabinets) {
        const QByteArray ct = db.getLinkSetting(item, cabinet, "ct");
        const QByteArray tl = db.getLinkSetting(item, cabinet, "tl");
        everyCt = everyCt && !ct.isEmpty();
        everyTl = everyTl && !tl.isEmpty();
        // A text that is not a number adds 0 but still counts as an entry.
        result.ctSum += validInt(ct).value_or(0);
        result.tlSum += validInt(tl).value_or(0);
    }
    // Any difference counts here: links of 3 and 4 fit a stock of 7 only. For "tl", links of 6 and
    // 4 accept a total of 8, while 12 sets the bit.
    if (!ctText.isEmpty() && everyCt && intOrZero(ctText.toUtf8()) != result.ctSum)
        result.bits |= TCabinetLinkCheck::kCtDiffers;
    // "tl" is the most copies a cabinet is meant to hold: a total below their sum is in order,
    // only copies beyond it have no planned place.
    if (!tlText.isEmpty() && everyTl && intOrZero(tlText.toUtf8()) > result.tlSum)
        result.bits |= TCabinetLinkCheck::kTlDiffers;
    return result;
}

QString keyCabinetPosition(int64_t key, int64_t cabinet) {
    TMiniDB& db = mainDB();
    const QByteArray position = db.getLinkSetting(key, cabinet, "po");
    // The position kept on the link goes before the one in the key's record.
    if (!position.isEmpty()) return QString::fromUtf8(position);
    TItemList cabinets;
    db.getItemLinks(key, rcKeyCabinet, cabinets);
    // "cabpos" names no cabinet, so it is used only when this one is the key's sole cabinet.
    if (cabinets.count() == 1 && cabinets.get(0) == cabinet) return db.getItemFieldW(key, "cabpos");
    return {};
}

int64_t findKeyAtCabinetPosition(int64_t cabinet, const QString& position, int64_t exceptKey) {
    TItemList keys;
    mainDB().getItemLinks(cabinet, rcKey, keys);
    // An empty position matches a key that has none, so callers looking for a taken place should
    // pass a filled one. exceptKey leaves out a key that may keep its own place.
    for (const int64_t key : keys)
        if (key != exceptKey && keyCabinetPosition(key, cabinet) == position) return key;
    return 0;
}

std::unique_ptr<TStringList> cabinetNameList(int64_t id) {
    TMiniDB& db = mainDB();
    auto list = std::make_unique<TStringList>();
    // Cabinets of the same name must all stay in the list, each with its own ID as the object.
    list->setDuplicates(dupAccept);
    list->setSorted(true);
    TItemList cabinets;
    // ID 0 lists all active cabinets, any other ID those linked to that record.
    if (id == 0)
        db.fillActiveItemsOfClass(rcKeyCabinet, cabinets);
    else
        db.getItemLinks(id, rcKeyCabinet, cabinets);
    list->beginUpdate();
    for (const int64_t cabinet : cabinets)
        list->addObject(TCodePageString(db.getCachedName(cabinet), kCpUtf8), itemIDToObject(cabinet));
    list->endUpdate();
    return list;
}

bool ensureMainBuildingAndCabinet(bool save) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return false;
    // Creates only what has no active record, so a repeated call adds nothing once both exist.
    const auto makeMissing = [&db] {
        if (db.countActiveItemsOfClass(rcBuilding) == 0)
            db.newNamedItem(rcBuilding, UnitCV100::GetText(116).toUtf8(), QByteArray());
        if (db.countActiveItemsOfClass(rcKeyCabinet) == 0)
            db.newNamedItem(rcKeyCabinet, UnitCV100::GetText(117).toUtf8(), QByteArray());
        db.releaseCurrentItem();
    };
    // Success is judged by counting again, not by what the creation returned.
    const auto bothExist = [&db] {
        return db.countActiveItemsOfClass(rcBuilding) > 0 && db.countActiveItemsOfClass(rcKeyCabinet) > 0;
    };
    // Without save the new records are made with no lock, reload or commit here; storing them is
    // left to the caller.
    if (!save) {
        makeMissing();
        return bothExist();
    }
    const TAccessTicket access(db.accessProtection(), nullptr, TLockRefusal::CallerShows);
    if (!access) {
        tellUntoldAccessRefusal();
        return false;
    }
    // Another workstation may have made them meanwhile.
    if (db.reloadDB() >= rlNoAccess) return false;
    TUpdateBracket bracket(db);
    makeMissing();
    // The commit is reached only when both records exist.
    return bothExist() && bracket.commit();
}

// ---------------------------------------------------------------------------------------------
// Named values of key copies

void listEmbsNames(int64_t id, TStringList& strings) {
    strings.beginUpdate();
    strings.clear();
    for (const TEmbsEntry& e : readEmbs(id))
        if (!e.name.isEmpty()) strings.add(TCodePageString(e.name));
    strings.endUpdate();
}

// Names are compared without regard to case, and the loop runs on after a match, so all entries of
// that name are changed or removed. False also means that there was nothing to change.
bool setEmbsEntry(int64_t id, const QString& name, const QString& value, bool remove) {
    if (id < 1 || name.isEmpty()) return false;
    std::vector<TEmbsEntry> entries = readEmbs(id);
    bool changed = false;
    bool matched = false;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->name.compare(name, Qt::CaseInsensitive) != 0) {
            ++it;
            continue;
        }
        matched = true;
        if (remove) {
            it = entries.erase(it);
            changed = true;
            continue;
        }
        it->name = name;
        // An empty value does not clear a present one: changed stays false and the field is not
        // rewritten. Taking an entry away needs remove.
        if (!value.isEmpty()) {
            it->value = value;
            changed = true;
        }
        ++it;
    }
    // A new name is added even with an empty value; removing an unknown one changes nothing.
    if (!matched && !remove) {
        entries.push_back({name, value});
        changed = true;
    }
    if (!changed) return false;
    // Every entry ends with its TAB, the last one too (readers skip the empty piece after it).
    QString text;
    // Neither separator is escaped, so names and values must not contain them.
    for (const TEmbsEntry& e : entries) text += e.name + QChar(kEmbsNameEnd) + e.value + QChar(kEmbsEntryEnd);
    return mainDB().setItemFieldW(id, "embs", text);
}

} // namespace clavora
