/*
 * Keeps two links in step: the owner pointer inside an owned object and the owner's list of what
 * it will free. Adding, removing and destroying each update both sides, whichever end starts.
 * Plain objects can be listed too, but they carry no owner pointer, so they must be removed from
 * the list before other code frees them.
 */
#include "foundation/OwnedObjectUnit.h"

#include <algorithm>

namespace clavora {

TOwnedObject::~TOwnedObject() {
    if (m_owner) {
        TOwnerObject* owner = m_owner;
        m_owner = nullptr;
        owner->dropFromList(this);
    }
}

TOwnerObject::~TOwnerObject() {
    // Detached first, so that the owned objects leaving in their destructors find no list.
    std::unique_ptr<std::vector<TObject*>> list = std::move(m_ownedList);
    if (list) {
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (auto* owned = dynamic_cast<TOwnedObject*>(*it); owned && owned->m_owner == this)
                owned->m_owner = nullptr;
            delete *it;
        }
    }
}

bool TOwnerObject::owns(const TObject* obj) const {
    return m_ownedList && std::find(m_ownedList->begin(), m_ownedList->end(), obj) != m_ownedList->end();
}

void TOwnerObject::dropFromList(const TObject* obj) {
    if (!m_ownedList) return;
    auto it = std::find(m_ownedList->begin(), m_ownedList->end(), obj);
    if (it != m_ownedList->end()) m_ownedList->erase(it);
    // The list goes with its last entry, because OwnedList() answers nullptr while nothing is
    // owned.
    if (m_ownedList->empty()) m_ownedList.reset();
}

bool TOwnerObject::addOwned(TObject* obj) {
    if (!obj || obj == this) return false;
    if (auto* owned = dynamic_cast<TOwnedObject*>(obj)) {
        TOwnerObject* previous = owned->m_owner;
        // The new owner is set first, so leaving the previous list keeps it.
        owned->m_owner = this;
        if (previous && previous != this) previous->removeOwned(obj);
    }
    if (!m_ownedList) m_ownedList = std::make_unique<std::vector<TObject*>>();
    if (std::find(m_ownedList->begin(), m_ownedList->end(), obj) == m_ownedList->end())
        m_ownedList->push_back(obj);
    return true;
}

void TOwnerObject::removeOwned(TObject* obj) {
    dropFromList(obj);
    if (auto* owned = dynamic_cast<TOwnedObject*>(obj); owned && owned->m_owner == this)
        owned->m_owner = nullptr;
}

bool TOwnerObject::replaceOwned(TObject*& field, TObject* newObj) {
    if (field != newObj) {
        // An old object that is plain or has another owner stays alive; only the field lets go of
        // it.
        if (auto* old = dynamic_cast<TOwnedObject*>(field); old && old->m_owner == this) {
            delete old; // leaves the list in its destructor
            field = nullptr;
        }
        field = newObj;
    }
    // Runs for an unchanged field as well, so an object that was merely stored there becomes
    // owned.
    return addOwned(newObj);
}

bool TActionObject::doAction(uint8_t /*action*/, void* /*data*/) {
    return false;
}

} // namespace clavora
