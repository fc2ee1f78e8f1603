/*
 * Keeps pointers to attachments by the address of a QObject and an id. A call to the map picks one
 * of 256 buckets from the address, finds the object's mount there and hands the id on to it.
 * Attachments marked as owned are deleted when replaced, removed or left by a dying mount; others
 * are only let go. A mount goes when its object sends destroyed or the map is cleared. Entries or
 * flags are settled before an attachment is freed, because its destructor may call back in here.
 */
#include "shell/ComponentAttachmentUnit.h"

#include "platform/GlobalResets.h"

#include <cstdint>

namespace clavora {

TComponentAttachment::~TComponentAttachment() { Destroying = true; }

namespace {
// The mark is set before the delete, so a destructor that gets back here through its mount does
// not start a second delete.
void freeIfOwned(TComponentAttachment* a) {
    if (!a || !a->FreeWithComponent || a->Destroying) return;
    a->Destroying = true;
    delete a;
}
} // namespace

TMount::~TMount() {
    // Set first: setAttachment and removeAttachment return at once on a dying mount, so no
    // destructor run below can change the map under the iterator.
    Destroying = true;
    if (!Attachments) return;
    // Last first; a subclass that leaves the map in its destructor finds the mount dying.
    for (auto it = Attachments->rbegin(); it != Attachments->rend(); ++it) {
        TComponentAttachment* a = it->second;
        // An attachment that has since been hung on another mount keeps its pointer to that one.
        if (a->Mount == this) a->Mount = nullptr;
        freeIfOwned(a);
    }
    Attachments.reset();
}

TComponentAttachment* TMount::getAttachment(int32_t id) const {
    if (!Attachments) return nullptr;
    const auto it = Attachments->find(id);
    return it == Attachments->end() ? nullptr : it->second;
}

void TMount::setAttachment(int32_t id, TComponentAttachment* attachment) {
    if (Destroying) return;
    if (!Attachments && !attachment) return;
    if (!Attachments) Attachments = std::make_unique<std::map<int32_t, TComponentAttachment*>>();
    TComponentAttachment* old = getAttachment(id);
    if (old == attachment) return;
    if (!attachment) {
        removeAttachment(id);
        return;
    }
    (*Attachments)[id] = attachment;
    attachment->Mount = this;
    // The old one is freed last, when the map already holds the new one.
    if (old) {
        if (old->Mount == this) old->Mount = nullptr;
        freeIfOwned(old);
    }
}

void TMount::removeAttachment(int32_t id) {
    if (Destroying || !Attachments) return;
    const auto it = Attachments->find(id);
    if (it == Attachments->end()) return;
    TComponentAttachment* a = it->second;
    // Taken out before it is freed. An emptied map is dropped as well, while the mount itself
    // stays.
    Attachments->erase(it);
    if (Attachments->empty()) Attachments.reset();
    if (a->Mount == this) a->Mount = nullptr;
    freeIfOwned(a);
}

TComponentMap::TComponentMap() = default;

TComponentMap::~TComponentMap() { clear(); }

int TComponentMap::bucketOf(const QObject* component) {
    // The low five bits are dropped, so neighbouring objects spread out: address 0x1000 gives
    // bucket 128, 0x1020 gives 129, and the buckets repeat every 8192 bytes.
    return static_cast<int>((reinterpret_cast<uintptr_t>(component) >> 5) & 255);
}

TMount* TComponentMap::findMount(const QObject* component) const {
    if (!component) return nullptr;
    const auto& b = m_buckets[bucketOf(component)];
    if (!b) return nullptr;
    const auto it = b->find(component);
    return it == b->end() ? nullptr : it->second.get();
}

TComponentAttachment* TComponentMap::getAttachment(const QObject* component, int32_t id) const {
    const TMount* m = findMount(component);
    return m ? m->getAttachment(id) : nullptr;
}

bool TComponentMap::setAttachment(QObject* component, int32_t id, TComponentAttachment* attachment) {
    if (!component) return false;
    TMount* m = findMount(component);
    if (!m) {
        auto& b = m_buckets[bucketOf(component)];
        if (!b) b = std::make_unique<Bucket>();
        auto mount = std::make_unique<TMount>(component);
        m = mount.get();
        (*b)[component] = std::move(mount);
        // Connected once per mount. Without it a new object at the same address would find the
        // mount of the dead one.
        connect(component, &QObject::destroyed, this, [this](QObject* o) { componentDestroyed(o); });
    }
    m->setAttachment(id, attachment);
    return true;
}

void TComponentMap::removeAttachment(const QObject* component, int32_t id) {
    if (TMount* m = findMount(component)) m->removeAttachment(id);
}

QList<TComponentAttachment*> TComponentMap::listAttachments(int32_t id) const {
    QList<TComponentAttachment*> out;
    for (const auto& b : m_buckets) {
        if (!b) continue;
        for (const auto& [component, mount] : *b)
            if (TComponentAttachment* a = mount->getAttachment(id)) out.append(a);
    }
    return out;
}

int TComponentMap::mountCount() const {
    int n = 0;
    for (const auto& b : m_buckets)
        if (b) n += static_cast<int>(b->size());
    return n;
}

void TComponentMap::componentDestroyed(QObject* component) {
    auto& b = m_buckets[bucketOf(component)];
    if (!b) return;
    const auto it = b->find(component);
    if (it == b->end()) return;
    // Out of the bucket first, so that a dying attachment finds no mount to change.
    std::unique_ptr<TMount> mount = std::move(it->second);
    b->erase(it);
    if (b->empty()) b.reset();
    mount.reset();
}

void TComponentMap::clear() {
    for (auto& b : m_buckets) {
        if (!b) continue;
        // Otherwise a later mount for the same object would add a second connection.
        for (auto& [component, mount] : *b) disconnect(component, &QObject::destroyed, this, nullptr);
        // The bucket leaves the array first, so lookups by dying attachments find no mount.
        std::unique_ptr<Bucket> taken = std::move(b);
        taken.reset();
    }
}

namespace {
TComponentMap* g_map = nullptr;
const platform::GlobalResetRegistrar g_reset("shell.ComponentAttachmentUnit", [] {
    // The map is emptied, not deleted, so references to it stay valid.
    if (g_map) g_map->clear();
});
} // namespace

TComponentMap& gComponentMap() {
    if (!g_map) g_map = new TComponentMap; // lives for the whole run
    return *g_map;
}

} // namespace clavora
