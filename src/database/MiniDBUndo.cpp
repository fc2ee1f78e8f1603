#include "database/MiniDBUnit.h"

#include "database/MiniDBInternal.h"
#include "database/TimeBackUnit.h"
#include "platform/Clock.h"
#include "platform/MemoryAdvice.h"

#include <algorithm>
#include <iterator>
#include <map>

// The item database: the update bracket as a transaction. Every change of the image inside a
// bracket first notes what it replaces; a bracket thrown away puts it back.

namespace clavora {

using namespace minidb_detail;

void TAdaLineList::removeLines(const std::vector<int32_t>& ascending) {
    if (ascending.empty()) return;
    size_t next = 0;
    size_t out = 0;
    for (size_t i = 0; i < m_spans.size(); ++i) {
        if (next < ascending.size() && static_cast<size_t>(ascending[next]) == i) {
            dropApart(m_spans[i]);
            ++next;
            continue;
        }
        m_spans[out++] = m_spans[i];
    }
    m_spans.resize(out);
}

TUpdateBracket::TUpdateBracket(TMiniDB& db) : m_db(&db) {
    db.beginUpdate();
}

bool TUpdateBracket::commit() {
    return m_db && std::exchange(m_db, nullptr)->commitUpdate();
}

void TUpdateBracket::rollback() {
    if (m_db) std::exchange(m_db, nullptr)->rollbackUpdate();
}

void TMiniDB::beginUpdate() {
    ++m_updateNesting;
    if (++m_nextSavepointSerial == 0) {
        // After four billion brackets the serials start again: no note may seem taken.
        std::fill(m_undoSerialOfItem.begin(), m_undoSerialOfItem.end(), 0);
        m_nextSavepointSerial = 1;
    }
    TSavepoint sp;
    sp.items = m_undoItems.size();
    sp.headers = m_undoHeaders.size();
    sp.pendingHeaderNames = m_pendingHeaderNames.size();
    sp.lastID = m_lastID;
    sp.modified = m_modified;
    sp.serial = m_nextSavepointSerial;
    sp.currentID = m_currentID;
    sp.buffer = m_buffer;
    sp.currentChanged = m_currentChanged;
    sp.setAside = m_setAside; // the lists share their fields until one changes
    m_savepoints.push_back(std::move(sp));
    if (m_writeBackObserver) m_writeBackObserver->updateBegun();
}

bool TMiniDB::commitUpdate() {
    if (m_updateNesting <= 0 || m_savepoints.empty()) {
        // An end without an open bracket: the count stays at 0, and reaching 0 saves, as the
        // end of the outermost bracket does.
        m_updateNesting = 0;
        return flushCacheAndSaveDB();
    }
    --m_updateNesting;
    bool ok = true;
    bool thrownAway = false;
    bool savedNow = false;
    const bool outermost = m_updateNesting == 0;
    // Taken once: a bracket of many records is written back and saved over some time.
    const QDateTime moment = outermost ? platform::currentClock().utcNow() : QDateTime();
    const TScopedDBValue<QDateTime> commitMoment(m_commitMoment, outermost ? moment : m_commitMoment);
    if (outermost) {
        statusMsg(slInfo, rFctCall, "DB.flushCacheAndSaveDB()");
        bool written = true;
        if (isCurrentChanged()) {
            // One save below, told once when it fails.
            TScopedDBValue<bool> noSave(m_saveAfterWriteBack, false);
            written = flushCache();
        }
        savedNow = m_modified;
        const TStandardResult saved = m_modified ? saveDB() : rOk;
        savedNow = savedNow && saved == rOk;
        // A failed save (shown by saveDB) throws the bracket away: nothing of it waits for a
        // later save. A database without a file, or whose saving is disabled, keeps its changes
        // in memory as it always did.
        if (saved != rOk && saved != rNoData && m_loadState == lsNormal) {
            statusMsg(slError, rErr, "DB.commitUpdate()", "(the save failed: the changes were thrown away)");
            rollbackToSavepoint();
            ok = false;
            thrownAway = true;
        } else {
            m_savepoints.pop_back();
            ok = written && saved == rOk;
        }
    } else {
        // The notes stay: they belong to the bracket around it now.
        m_savepoints.pop_back();
    }
    if (m_savepoints.empty()) {
        m_undoItems.clear();
        m_undoHeaders.clear();
    }
    if (m_writeBackObserver) {
        if (thrownAway) {
            m_writeBackObserver->updateDiscarded();
        } else if (!outermost) {
            m_writeBackObserver->updateEnded();
        } else if (savedNow && m_saveProgress) {
            // The change journal's keeping of the bracket is the save's last step, told in
            // parts: a bracket of many records keeps its lines for seconds.
            constexpr int32_t kParts = 1024;
            m_writeBackObserver->updateCommitted(moment, [this](size_t done, size_t of) {
                if (of == 0 || done >= of || !m_saveProgress) return;
                const auto part = static_cast<int32_t>(uint64_t(kParts) * done / of);
                m_saveProgress((kSaveSteps - 1) * kParts + part, kSaveSteps * kParts);
            });
        } else {
            m_writeBackObserver->updateCommitted(moment, {});
        }
    }
    // A bracket's save is done once the change journal has kept the bracket too.
    if (savedNow && m_saveProgress) m_saveProgress(kSaveSteps, kSaveSteps);
    return ok;
}

void TMiniDB::rollbackUpdate() {
    if (m_updateNesting <= 0 || m_savepoints.empty()) return;
    --m_updateNesting;
    rollbackToSavepoint();
    if (m_savepoints.empty()) {
        m_undoItems.clear();
        m_undoHeaders.clear();
    }
    if (m_writeBackObserver) m_writeBackObserver->updateDiscarded();
}

void TMiniDB::noteItemChange(int64_t id) {
    if (m_savepoints.empty() || id < 1) return;
    const uint32_t serial = m_savepoints.back().serial;
    const size_t at = static_cast<size_t>(id);
    if (at >= m_undoSerialOfItem.size())
        m_undoSerialOfItem.resize(std::max(at + 1, m_undoSerialOfItem.size() * 2), 0);
    if (m_undoSerialOfItem[at] == serial) return;
    m_undoSerialOfItem[at] = serial;
    const int32_t line = lineOfItem(id);
    const bool hadLine = line >= 0 && line < m_lines.count();
    if (m_undoItems.size() == m_undoItems.capacity()) {
        // A bracket over many items notes each of them: the notes grow in fresh memory, given
        // the huge page hint before the first of them is moved there.
        std::vector<TUndoItem> grown;
        grown.reserve(std::max<size_t>(64, 2 * m_undoItems.capacity()));
        platform::adviseHugePages(grown.data(), grown.capacity() * sizeof(TUndoItem));
        std::move(m_undoItems.begin(), m_undoItems.end(), std::back_inserter(grown));
        m_undoItems = std::move(grown);
    }
    m_undoItems.push_back(TUndoItem{id, hadLine ? m_lines.sharedLine(line) : TSharedLine(), hadLine,
                                    m_pendingItems.isMarked(id), m_pendingItems.isMade(id)});
}

void TMiniDB::noteHeaderChange(QByteArrayView name) {
    if (m_savepoints.empty() || name.isEmpty()) return;
    for (size_t i = m_savepoints.back().headers; i < m_undoHeaders.size(); ++i)
        if (equalsNoCase(m_undoHeaders[i].name, name)) return;
    const bool hadLine = m_lines.indexOfName(name) >= 0;
    const bool pending = std::any_of(m_pendingHeaderNames.begin(), m_pendingHeaderNames.end(),
                                     [&](const QByteArray& n) { return n == name; });
    m_undoHeaders.push_back(
        TUndoHeader{name.toByteArray(), hadLine ? m_lines.getValue(name) : QByteArray(), hadLine, pending});
}

void TMiniDB::rollbackToSavepoint() {
    const TSavepoint sp = std::move(m_savepoints.back());
    m_savepoints.pop_back();

    std::vector<int64_t> touched;
    std::vector<int64_t> unpend;
    std::vector<int32_t> removed;
    // An edit in the buffer is thrown away; what its fields changed in the index is read again.
    if (m_currentChanged && m_currentID > 0) touched.push_back(m_currentID);
    m_currentChanged = false;
    // So are the items set aside since; those set aside before come back as they were.
    for (const TSetAside& item : m_setAside) touched.push_back(item.id);
    m_setAside = sp.setAside;

    // The first note of an item holds its state when the bracket began.
    std::map<int64_t, size_t> first;
    for (size_t i = sp.items; i < m_undoItems.size(); ++i) first.try_emplace(m_undoItems[i].id, i);
    for (const auto& [id, i] : first) {
        const TUndoItem& e = m_undoItems[i];
        const int32_t at = lineOfItem(id);
        if (e.hadLine) {
            if (at >= 0 && at < m_lines.count()) {
                m_lines.setLine(at, e.line.toByteArray());
            } else {
                growIndexTo(static_cast<int32_t>(id));
                m_index.line[static_cast<size_t>(id)] = m_lines.append(e.line.toByteArray());
            }
            if (e.wasPending)
                m_pendingItems.mark(id, e.wasMade);
            else
                unpend.push_back(id);
            touched.push_back(id);
        } else {
            // Made inside the bracket: gone again.
            if (at >= 0 && at < m_lines.count()) {
                removed.push_back(at);
                m_nameCache.setClassCountHint(m_index.cls[static_cast<size_t>(id)], -1);
                m_index.line[static_cast<size_t>(id)] = -1;
                m_index.cls[static_cast<size_t>(id)] = 0;
                m_index.active[static_cast<size_t>(id)] = 0;
            }
            unpend.push_back(id);
        }
    }
    m_pendingItems.unmark(unpend);

    std::vector<QByteArray> headersDone;
    for (size_t i = sp.headers; i < m_undoHeaders.size(); ++i) {
        const TUndoHeader& e = m_undoHeaders[i];
        if (std::any_of(headersDone.begin(), headersDone.end(),
                        [&](const QByteArray& n) { return equalsNoCase(n, e.name); }))
            continue;
        headersDone.push_back(e.name);
        if (e.hadLine) {
            m_lines.setValueX(e.name, e.value);
        } else {
            const int32_t at = m_lines.indexOfName(e.name);
            if (at >= 0) removed.push_back(at);
        }
    }
    m_pendingHeaderNames.resize(std::min(m_pendingHeaderNames.size(), sp.pendingHeaderNames));

    if (!removed.empty()) {
        std::sort(removed.begin(), removed.end());
        removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
        m_lines.removeLines(removed);
        for (int32_t& line : m_index.line) {
            if (line < 0) continue;
            line -= static_cast<int32_t>(std::lower_bound(removed.begin(), removed.end(), line) - removed.begin());
        }
    }
    for (const int64_t id : touched) {
        if (id >= indexSize()) continue;
        const size_t at = static_cast<size_t>(id);
        const std::optional<TItemLineHead> head =
            m_index.line[at] >= 0 ? itemLineHead(m_lines.at(m_index.line[at])) : std::nullopt;
        m_index.cls[at] = head ? head->cls : uint8_t(0);
        m_index.active[at] = head && head->active ? 1 : 0;
    }

    // No ID below one that is still given goes back; IDs of the items made here are free again.
    int64_t top = std::min<int64_t>(m_lastID, indexSize() - 1);
    while (top > 0 && lineOfItem(top) < 0) --top;
    m_lastID = static_cast<int32_t>(std::max<int64_t>(sp.lastID, top));
    if (indexSize() > m_lastID + 1) {
        const size_t size = static_cast<size_t>(m_lastID) + 1;
        m_index.line.resize(size);
        m_index.cls.resize(size);
        m_index.active.resize(size);
    }
    int64_t headerLast = 0;
    if (parseDecimal(m_lines.getValue("LastID"), headerLast) && headerLast > m_lastID)
        m_lines.setValueX("LastID", QByteArray::number(m_lastID));

    // The index follows the restored set-aside items' "c" and "v".
    for (TSetAside& item : m_setAside) {
        m_currentID = item.id;
        std::swap(m_buffer, item.fields);
        syncIndexFromBuffer("c");
        syncIndexFromBuffer("v");
        std::swap(m_buffer, item.fields);
    }
    m_currentID = sp.currentID;
    m_buffer = sp.buffer;
    m_currentChanged = sp.currentChanged;
    if (!m_currentChanged || lineOfItem(m_currentID) < 0) {
        // An unchanged buffer is read again on its next use.
        m_buffer.clear();
        m_currentID = 0;
        m_currentChanged = false;
    } else {
        syncIndexFromBuffer("c");
        syncIndexFromBuffer("v");
    }

    m_undoItems.resize(sp.items);
    m_undoHeaders.resize(sp.headers);
    m_nameCache.clear();
    m_modified = sp.modified || !m_pendingItems.empty() || !m_pendingHeaderNames.empty();
    m_settingsItemID = 0;
    m_saveMethod = 0;
    ++m_changeCounter;
}

void TMiniDB::adjustUndoToReload(const TAdaLineList& staged, const Index& index, int32_t fileLastID) {
    for (TSavepoint& sp : m_savepoints) sp.lastID = std::max(sp.lastID, fileLastID);
    for (TUndoItem& e : m_undoItems) {
        // An item this station had not changed before is, before the bracket, what the file holds.
        if (!e.hadLine || e.wasPending || e.id >= static_cast<int64_t>(index.line.size())) continue;
        const int32_t at = index.line[static_cast<size_t>(e.id)];
        if (at >= 0) e.line = staged.sharedLine(at);
    }
    for (TUndoHeader& e : m_undoHeaders) {
        if (e.wasPending) continue;
        e.hadLine = staged.indexOfName(e.name) >= 0;
        e.value = e.hadLine ? staged.getValue(e.name) : QByteArray();
    }
}

void TMiniDB::moveUndoItem(int64_t from, int64_t to) {
    for (TUndoItem& e : m_undoItems)
        if (e.id == from) e.id = to;
    for (TSavepoint& sp : m_savepoints)
        if (sp.currentID == from) {
            sp.currentID = to;
            for (QByteArray& f : sp.buffer)
                if (f.size() >= 2 && upperAscii(f[0]) == 'I' && f[1] == '=') {
                    f = "i=" + QByteArray::number(to);
                    break;
                }
        }
    const size_t a = static_cast<size_t>(from);
    const size_t b = static_cast<size_t>(to);
    if (a < m_undoSerialOfItem.size()) {
        if (b >= m_undoSerialOfItem.size()) m_undoSerialOfItem.resize(b + 1, 0);
        m_undoSerialOfItem[b] = m_undoSerialOfItem[a];
        m_undoSerialOfItem[a] = 0;
    }
}

} // namespace clavora
