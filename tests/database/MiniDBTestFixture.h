#pragma once
// A client database in a temporary folder, with a clock that does not sleep, a recording
// presenter and helpers that read the saved file back.
#include "database/AccessProtectUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TimeBackUnit.h"
#include "foundation/BasicsUnit.h"
#include "platform/FileStamp.h"
#include "platform/OsFile.h"
#include "support/PlatformSandbox.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace clavora::test {

inline QByteArray crlfLines(std::initializer_list<QByteArray> lines) {
    QByteArray out;
    for (const QByteArray& l : lines) out += l + "\r\n";
    return out;
}

// A file of the given item lines after the two first lines.
inline QByteArray adaFile(int lastID, std::initializer_list<QByteArray> items) {
    QByteArray out = crlfLines({"\x01", "LastID=" + QByteArray::number(lastID)});
    for (const QByteArray& l : items) out += l + "\r\n";
    return out;
}

// Sets the counter at the head of an access lock's queue file (".wpq": the first 8 bytes, lowest
// first), as another station or a reset would leave it.
inline bool writeLockQueueCounter(const QString& queueFile, quint64 value) {
    QByteArray counter(8, '\0');
    for (int i = 0; i < 8; ++i) counter[i] = static_cast<char>(value >> (8 * i));
    QFile f(queueFile);
    return f.open(QIODevice::ReadWrite) && f.write(counter) == 8;
}

// The journal's view of the write-backs.
class RecordingObserver : public TWriteBackObserver {
public:
    struct Call {
        int64_t id;
        QByteArray line;
        int holds; // holds open when the write-back came
    };
    ~RecordingObserver() override {
        if (destroyed) *destroyed = true;
    }
    void itemWrittenBack(TMiniDB&, int64_t id, const QByteArray& line) override {
        calls.push_back(Call{id, line, holds});
    }
    void updateBegun() override { ++holds; }
    void updateEnded() override { --holds; }
    int callsFor(int64_t id) const {
        int n = 0;
        for (const Call& c : calls) n += c.id == id ? 1 : 0;
        return n;
    }

    std::vector<Call> calls;
    int holds = 0;
    bool* destroyed = nullptr;
};

// A fresh database object in the sandbox, with this station's name, no user and no access
// protections or status messages left from another test.
class MiniDBTestBase : public ::testing::Test, protected PlatformSandbox {
protected:
    static constexpr const char* kOwnStation = "TEST@HOST";

    MiniDBTestBase() = default;
    explicit MiniDBTestBase(const QDateTime& start) : PlatformSandbox(start) {}

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        resetAccessProtections();
        resetGlobalStatusList();
        setStationName(kOwnStation);
        db = std::make_unique<TMiniDB>();
    }
    void TearDown() override {
        db.reset();
        resetAccessProtections();
        setStationName(kOwnStation);
    }

    std::unique_ptr<TMiniDB> db;
};

class MiniDBFixture : public MiniDBTestBase {
protected:
    void TearDown() override {
        db.reset();
        other.reset();
        MiniDBTestBase::TearDown();
    }

    QString file(const QString& name = QStringLiteral("Client.ada")) const { return dir.filePath(name); }
    QString wpi() const { return file(QStringLiteral("Client.wpi")); }
    QString wpf() const { return file(QStringLiteral("Client.wpf")); }
    QByteArray bytes(const QString& name = QStringLiteral("Client.ada")) const { return readAll(file(name)); }

    // Changes the class of the item whose line starts "i=<id>,c=5" to 6 in place: the same
    // size, inode and last-write time, only the content differs.
    void changeClassInPlace(int64_t id) {
        const platform::FileStamp stamp = platform::fileStamp(file());
        QByteArray changed = bytes();
        const QByteArray head = "i=" + QByteArray::number(id) + ",c=5";
        const qsizetype at = changed.indexOf(head);
        ASSERT_GT(at, 0);
        changed[at + head.size() - 1] = '6';
        {
            QFile f(file());
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_EQ(f.write(changed), changed.size());
        }
        ASSERT_TRUE(platform::setModificationTimeNs(file(), stamp.mtimeNs));
    }

    // Writes the file anew with a later last-write time, as another station's save would.
    void rewrite(const QByteArray& data, const QString& name = QStringLiteral("Client.ada")) {
        const platform::FileStamp before = platform::fileStamp(file(name));
        ASSERT_TRUE(writeAll(file(name), data));
        platform::setModificationTimeNs(file(name), (before.exists ? before.mtimeNs : 0) + 2000000000LL);
    }

    bool openWith(const QByteArray& data) {
        if (!writeAll(file(), data)) return false;
        return db->openDB(dir.path(), QStringLiteral("Client"), "Clavora");
    }

    // Another workstation on the same files (in this process) holding the items.
    void otherStationReserves(const QByteArrayList& ids, const QByteArray& station = "bernd@pc2") {
        setStationName(station);
        other = std::make_unique<TMiniDB>();
        ASSERT_TRUE(other->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
        setStationName(kOwnStation);
        QByteArray blocking;
        QByteArrayList entries = ids;
        ASSERT_TRUE(other->itemsLock()->setDBAccess(blocking, TItemsLock::actReserve, entries));
    }

    // The fields of the item's line in the saved file; empty when the file has no such line.
    QByteArrayList savedFields(int64_t id) const {
        const QByteArray head = "i=" + QByteArray::number(id);
        for (const QByteArray& line : bytes().split('\n')) {
            const QByteArrayList fields = commaTextToFields(line.trimmed());
            if (!fields.isEmpty() && fields.front() == head) return fields;
        }
        return {};
    }
    QByteArray savedLine(int64_t id) const { return fieldsToCommaText(savedFields(id)); }
    // The stored value of the key (ASCII case ignored) in the saved file; "(absent)" when the
    // item has no such field.
    QByteArray saved(int64_t id, const QByteArray& key) const {
        for (const QByteArray& f : savedFields(id)) {
            const qsizetype eq = f.indexOf('=');
            if (eq >= 0 && f.left(eq).toLower() == key.toLower()) return f.mid(eq + 1);
        }
        return QByteArrayLiteral("(absent)");
    }

    int countStatus(const char* where, const char* detail = nullptr) const {
        int n = 0;
        const TStatusMsgList* list = globalStatusList();
        for (int i = 0; i < list->count(); ++i) {
            const TStatusEntry* e = list->entry(i);
            if (e->Where == where && (!detail || e->Detail.bytes == detail)) ++n;
        }
        return n;
    }
    int saves() const { return countStatus("DB.saveToADA()", "File saved: Ok"); }
    QString lastMessage() const { return shown.requests.empty() ? QString() : shown.requests.back().message; }

    static std::vector<int64_t> ids(const TItemList& list) { return {list.begin(), list.end()}; }

    std::unique_ptr<TMiniDB> other;
};

} // namespace clavora::test
