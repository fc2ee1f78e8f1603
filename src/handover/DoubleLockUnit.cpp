#include "handover/DoubleLockUnit.h"

#include "cards/CardWriteUnit.h"
#include "domain/LinkRightsUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UserAuthUnit.h"

namespace clavora {

namespace {

constexpr int kPairKeys = 16;

bool isRecord(TMiniDB& db, int64_t id) {
    return id > 0 && db.getItemClass(id) != 0;
}

// " " + text with its trailing blanks cut; empty stays empty.
QString spaceBeforeTrimmed(const QString& text) {
    QString t = text;
    while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
    return t.isEmpty() ? t : QLatin1Char(' ') + t;
}

} // namespace

int64_t findDoubleLockRecord(TMiniDB& db, int64_t key, int64_t other) {
    if (key == 0 || other == 0 || key == other) return 0;
    TItemList records, keys;
    db.getItemLinks(key, rcDoubleLock, records);
    for (const int64_t r : records) {
        db.getItemLinks(r, kPairKeys, keys);
        if (keys.indexOf(other) >= 0) return r;
    }
    return 0;
}

int addDoubleLock(TMiniDB& db, int64_t key, int64_t other, const QString& remark) {
    if (key == 0 || other == 0 || key == other) return dlInvalid;
    if (!isRecord(db, key) || !isRecord(db, other)) return dlInvalid;
    if (findDoubleLockRecord(db, key, other) != 0) return dlExists;
    TCardWrite write(db);
    if (!write || !write.reserve({key, other})) return dlRefused;
    // Another workstation may have paired them meanwhile (the write reloaded).
    if (findDoubleLockRecord(db, key, other) != 0) return dlExists;
    const int64_t pair = db.newNamedItem(rcDoubleLock, remark.toUtf8(), QByteArray());
    if (pair == 0) return dlRefused;
    // Both directions for both keys, or nothing: a write without its commit is thrown away.
    for (const int64_t k : {key, other})
        if (!db.addOneWayLink(pair, k, kPairKeys) || !db.addOneWayLink(k, pair, rcDoubleLock)) return dlRefused;
    return write.commit() ? dlDone : dlRefused;
}

int removeDoubleLock(TMiniDB& db, int64_t key, int64_t other) {
    if (key == 0 || other == 0 || key == other) return dlInvalid;
    if (findDoubleLockRecord(db, key, other) == 0) return dlNoPair;
    TCardWrite write(db);
    if (!write) return dlRefused;
    const int64_t pair = findDoubleLockRecord(db, key, other);
    if (pair == 0) return dlNoPair;
    // Both keys ask their right again on the state just reloaded (another workstation may have
    // moved one to another cabinet meanwhile); refused, the write is given back first.
    if (const int64_t keys[] = {key, other}; isLinkDenied(db, rcDoubleLock, keys, true)) {
        write.giveBack();
        (void)isLinkDenied(db, rcDoubleLock, keys, false);
        return dlRefused;
    }
    if (!write.reserve({key, other, pair})) return dlRefused;
    for (const int64_t k : {key, other}) {
        (void)db.removeOneWayLink(pair, k, kPairKeys);
        (void)db.removeOneWayLink(k, pair, rcDoubleLock);
        db.deleteLinkSettings(k, pair, true);
    }
    return write.commit() ? dlDone : dlRefused;
}

bool renameDoubleLock(TMiniDB& db, int64_t record, const QString& remark) {
    if (record == 0) return false;
    TCardWrite write(db);
    if (!write || !write.reserve({record})) return false;
    if (db.getItemClass(record) != rcDoubleLock) return false;
    (void)db.setItemField(record, "n", remark.toUtf8());
    return write.commit();
}

std::vector<TDoubleLockRow> doubleLockRows(TMiniDB& db, int64_t key) {
    std::vector<TDoubleLockRow> rows;
    if (key == 0) return rows;
    TItemList records, keys;
    db.getItemLinks(key, rcDoubleLock, records);
    for (const int64_t r : records) {
        db.getItemLinks(r, kPairKeys, keys);
        const QString remark = spaceBeforeTrimmed(QString::fromUtf8(db.getItemName(r)));
        for (const int64_t k : keys)
            if (k != key)
                rows.push_back({k, spaceBeforeTrimmed(QString::fromUtf8(db.buildItemText(k, false, 40))), remark});
    }
    return rows;
}

TBasketPairing pairWithBasket(TMiniDB& db, int64_t shownKey, const TItemList& basketRecords) {
    TBasketPairing out;
    // Each partner gets a link too: who may not change one of them (a key of a cabinet not
    // his) pairs none; the refusal is shown once.
    for (const int64_t id : basketRecords)
        if (id != shownKey && isRecord(db, id) &&
            userAuth().isDeniedFor(editRightOfClass(db.getItemClass(id)), id, false))
            return out;
    for (const int64_t id : basketRecords)
        if (id != shownKey && addDoubleLock(db, id, shownKey, QString()) == dlDone) ++out.made;
    return out;
}

bool isUnpairDenied(TMiniDB& db, int64_t key, int64_t other) {
    const int64_t keys[] = {key, other};
    return isLinkDenied(db, rcDoubleLock, keys, false);
}

} // namespace clavora
