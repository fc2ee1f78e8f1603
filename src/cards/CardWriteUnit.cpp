#include "cards/CardWriteUnit.h"

#include "database/AccessRefusalUnit.h"
#include "domain/UnitCV100Globals.h"

namespace clavora {

TCardWrite::TCardWrite(TMiniDB& db, bool showMessages) : m_db(db), m_show(showMessages) {
    m_access = m_db.lockAccess();
    if (!m_access) {
        if (m_show) tellUntoldAccessRefusal();
        return;
    }
    m_heldBack.emplace();
    m_db.reloadDB();
    m_ok = true;
    openBracket();
}

TCardWrite::~TCardWrite() {
    // A write that was not committed is thrown away: nothing of it reaches the file later.
    m_bracket.reset();
    m_reservations.clear();
    m_access.release();
    m_heldBack.reset();
}

bool TCardWrite::reserve(std::initializer_list<int64_t> ids) {
    return reserve(std::vector<int64_t>(ids));
}

bool TCardWrite::reserve(const std::vector<int64_t>& ids) {
    if (!m_ok) return false;
    QByteArrayList items;
    for (const int64_t id : ids)
        if (id != 0) items.append(QByteArray::number(static_cast<qlonglong>(id)));
    if (items.isEmpty()) return true;
    TItemReservation r = m_db.reserveItems(items);
    if (!r) {
        refuseFor(r.blockingStation());
        return false;
    }
    m_reservations.push_back(std::move(r));
    return true;
}

void TCardWrite::refuseFor(const QByteArray& station) {
    if (!m_ok) return;
    m_station = station;
    // A refused write can no longer commit: what it took is given back before the message,
    // so that no box stands open while other workstations wait for the lock.
    giveBack();
    if (m_show) showEditRejected(m_station, true, m_entriesKept);
}

void TCardWrite::giveBack() {
    m_ok = false;
    m_bracket.reset();
    m_reservations.clear();
    m_access.release();
    m_heldBack.reset();
}

void TCardWrite::openBracket() {
    if (!m_bracket) m_bracket.emplace(m_db);
}

bool TCardWrite::commit() {
    if (!m_ok || m_committed) return false;
    m_committed = true;
    if (!m_bracket) return false;
    // The outermost commit writes back and saves; a failed save throws the write away.
    const bool saved = m_bracket->commit();
    m_bracket.reset();
    return saved;
}

} // namespace clavora
