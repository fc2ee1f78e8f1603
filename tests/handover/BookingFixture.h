#pragma once
// A client database in a temporary folder with a key in a cabinet, two persons and the journal
// beside it; every right granted. Results are read back through a fresh database object on the
// same files.
#include "database/HistoryUnit.h"
#include "database/HolderUnit.h"
#include "database/LogFileLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/DomainFixture.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/SLUnit.h"
#include "handover/TransferUnit.h"
#include "support/SecondProcess.h"

#include <QFile>
#include <memory>

namespace clavora::test {

class BookingFixture : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        installLogFileAccessLock();
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        setHistoryDatabase(&db());
        userAuth().setAll(UaYesAll);
        cab = item(rcKeyCabinet, {{"n", "Schrank A"}});
        key = item(rcKey, {{"n", "K1"}, {"cnt", "5"}, {"total", "8"}});
        person = item(rcPerson, {{"n", "Meier"}});
        person2 = item(rcPerson, {{"n", "Huber"}});
        link(key, cab);
        setCabinetCounts(key, "5", "8");
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    void TearDown() override {
        setHistoryDatabase(nullptr);
        resetHistoryUnit();
        DomainFixture::TearDown();
    }

    // Another workstation, a process of its own, issues one copy of the key from the cabinet to
    // the person; this one has not read the file since.
    void otherStationIssuesOne() {
        SecondProcess other(QStringLiteral("booking_helper"),
                            {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                             QStringLiteral("churn"), QString::number(key), QString::number(cab),
                             QString::number(person), QStringLiteral("1"), QStringLiteral("1")});
        ASSERT_TRUE(other.started());
        ASSERT_TRUE(other.line().startsWith("result 1 1 0 "));
        ASSERT_EQ(other.finish(), 0);
    }

    void setCabinetCounts(int64_t item, const QByteArray& ct, const QByteArray& tl) {
        for (const auto& [a, b] : {std::pair{item, cab}, std::pair{cab, item}}) {
            db().setLinkSetting(a, b, "ct", ct);
            db().setLinkSetting(a, b, "tl", tl);
        }
    }

    TTransferOrder order(TransferModeType mode, int count, int64_t holder = 0) const {
        TTransferOrder o;
        o.ItemId = key;
        o.Count = count;
        o.Date = GetLocalPackedDate();
        setOrderEndpoints(o, mode, holder, cab);
        return o;
    }

    // The database as another program would read it now.
    std::unique_ptr<TMiniDB> reopen() const {
        auto fresh = std::make_unique<TMiniDB>();
        EXPECT_TRUE(fresh->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        return fresh;
    }
    QByteArray dbFileBytes() const {
        QFile f(dir.filePath(QStringLiteral("Data.ada")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The lines of this year's journal, each as its comma-text items.
    std::vector<QByteArrayList> journal() const {
        TStringList lines;
        findHistoryLines(0, 0, QByteArray::number(PackedDateYear(GetLocalPackedDate())), &lines);
        std::vector<QByteArrayList> out;
        for (int i = 0; i < lines.count(); ++i)
            if (lines.get(i).startsWith("a=")) out.push_back(commaTextToFields(lines.get(i)));
        return out;
    }
    static QByteArrayList keysOf(const QByteArrayList& items) {
        QByteArrayList keys;
        for (const QByteArray& i : items) keys.append(i.left(i.indexOf('=')));
        return keys;
    }

    int64_t cab = 0, key = 0, person = 0, person2 = 0;
};

} // namespace clavora::test
