#pragma once
// Object bases: an object that knows its owner, an owner that frees what it owns,
// and an object with one overridable action.
#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

// The common base of every object that an owner or an object list can hold and free.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

class TOwnerObject;

// An object that may belong to an owner; freeing it takes it out of its owner's list.
class TOwnedObject : public TObject {
public:
    ~TOwnedObject() override;

    TOwnerObject* Owner() const { return m_owner; }

private:
    friend class TOwnerObject;
    TOwnerObject* m_owner = nullptr;
};

// Owns any number of objects and frees them, last added first, when it is freed.
class TOwnerObject : public TOwnedObject {
public:
    ~TOwnerObject() override;

    // Takes obj over (from its previous owner, when it is a TOwnedObject with one).
    // False for a null obj or the owner itself; adding twice keeps one entry.
    bool addOwned(TObject* obj);
    // Gives obj up without freeing it.
    void removeOwned(TObject* obj);
    // Frees the object in field when it is another owned TOwnedObject of this owner,
    // then field := newObj and newObj is owned; false for a null newObj.
    bool replaceOwned(TObject*& field, TObject* newObj);

    // The list of owned objects; nullptr while nothing is owned.
    const std::vector<TObject*>* OwnedList() const { return m_ownedList.get(); }
    bool owns(const TObject* obj) const;

private:
    friend class TOwnedObject;
    void dropFromList(const TObject* obj);
    std::unique_ptr<std::vector<TObject*>> m_ownedList;
};

// An owner with one overridable action.
class TActionObject : public TOwnerObject {
public:
    // Descendants answer an action code with data of their choice; the base answers false.
    virtual bool doAction(uint8_t action, void* data);
};

} // namespace clavora
