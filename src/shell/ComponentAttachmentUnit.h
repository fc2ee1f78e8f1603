#pragma once
// Objects of our own hung on any QObject without subclassing it: found by the object and a
// 32-bit id, and freed with the object when marked as owned. The zoom keeps its per-widget
// info this way under the id -200.
#include <QList>
#include <QObject>
#include <array>
#include <map>
#include <memory>

namespace clavora {

class TMount;

class TComponentAttachment {
public:
    virtual ~TComponentAttachment();
    bool FreeWithComponent = true;
    bool Destroying = false;
    TMount* Mount = nullptr; // cleared when the mount dies first
};

// The attachments of one object.
class TMount {
public:
    explicit TMount(QObject* component) : Component(component) {}
    ~TMount();
    TMount(const TMount&) = delete;
    TMount& operator=(const TMount&) = delete;

    TComponentAttachment* getAttachment(int32_t id) const;
    void setAttachment(int32_t id, TComponentAttachment* attachment);
    void removeAttachment(int32_t id);
    bool hasAttachmentMap() const { return Attachments != nullptr; }

    QObject* Component;
    std::unique_ptr<std::map<int32_t, TComponentAttachment*>> Attachments;
    bool Destroying = false;
};

class TComponentMap final : public QObject {
public:
    TComponentMap();
    ~TComponentMap() override;

    TComponentAttachment* getAttachment(const QObject* component, int32_t id) const;
    bool setAttachment(QObject* component, int32_t id, TComponentAttachment* attachment);
    void removeAttachment(const QObject* component, int32_t id);
    // Every attachment with the id, bucket by bucket.
    QList<TComponentAttachment*> listAttachments(int32_t id) const;
    TMount* findMount(const QObject* component) const;
    int mountCount() const;
    // Drops every mount (and so every owned attachment).
    void clear();

    static int bucketOf(const QObject* component);

private:
    void componentDestroyed(QObject* component);
    using Bucket = std::map<const QObject*, std::unique_ptr<TMount>>;
    std::array<std::unique_ptr<Bucket>, 256> m_buckets;
};

// The program's one map.
TComponentMap& gComponentMap();

} // namespace clavora
