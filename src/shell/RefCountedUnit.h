#pragma once
// A minimal reference-counted object and a list of references to such objects. The object
// frees itself when its last reference is given back. Callers hold references through TRcRef
// (taken when made or copied, given back when it goes), never by pairing AddRef and Release by
// hand; the list takes a reference for every entry it holds.
#include <cstdint>
#include <utility>
#include <vector>

namespace clavora {

class TReferenceCountedObject_rca {
public:
    TReferenceCountedObject_rca() = default;
    virtual ~TReferenceCountedObject_rca() = default;
    TReferenceCountedObject_rca(const TReferenceCountedObject_rca&) = delete;
    TReferenceCountedObject_rca& operator=(const TReferenceCountedObject_rca&) = delete;

    int32_t RefCount() const { return m_refCount; }
    // Counts one more reference.
    void AddRef() { ++m_refCount; }
    // Gives one reference back; the object frees itself when none is left. Nothing when the
    // count is 0 already (the object was never referenced, its owner frees it).
    void Release();

private:
    int32_t m_refCount = 0;
};

// A counted reference: AddRef when taken, Release when given back.
template <class T> class TRcRef {
public:
    TRcRef() = default;
    TRcRef(T* object) : m_object(object) {
        if (m_object) m_object->AddRef();
    }
    TRcRef(const TRcRef& other) : TRcRef(other.m_object) {}
    TRcRef(TRcRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <class U> TRcRef(const TRcRef<U>& other) : TRcRef(other.get()) {}
    ~TRcRef() { reset(); }
    TRcRef& operator=(TRcRef other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    void reset() {
        if (T* o = std::exchange(m_object, nullptr)) o->Release();
    }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// Makes a new object held by a first reference.
template <class T, class... Args> TRcRef<T> makeRc(Args&&... args) {
    return TRcRef<T>(new T(std::forward<Args>(args)...));
}

class TListOfRCObjects {
public:
    // Count and capacity never exceed this.
    static constexpr int32_t kMaxCount = 0x0FFFFFFF;

    TListOfRCObjects() = default;
    virtual ~TListOfRCObjects();
    TListOfRCObjects(const TListOfRCObjects&) = delete;
    TListOfRCObjects& operator=(const TListOfRCObjects&) = delete;

    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    int32_t Capacity() const { return m_capacity; }
    TReferenceCountedObject_rca* Items(int32_t index) const;

    // Stores a reference to the object; its index, or -1 for none or a full list.
    int32_t Add(TReferenceCountedObject_rca* object);
    // Gives back the reference at the index and closes the gap; nothing outside the list. A
    // list that became mostly empty gives memory back.
    void Delete(int32_t index);
    // Gives back every reference and frees the array.
    virtual void Clear();

private:
    // The next capacity when the list is full.
    static int32_t grownCapacity(int32_t capacity);

    std::vector<TReferenceCountedObject_rca*> m_items;
    int32_t m_capacity = 0;
};

} // namespace clavora
