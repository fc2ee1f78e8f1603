#pragma once
// The keys card's rules on a client database in a temporary folder: every right granted, the
// display builders and the journal of the program, a cabinet, a key in it, a person and a
// door; a fresh database object reads back what reached the file.
#include "cards/CardsFixture.h"
#include "database/HolderUnit.h"
#include "database/LogFileLockUnit.h"
#include "domain/UnitCV100KeySystems.h"
#include "handover/KeysCardServiceUnit.h"
#include "handover/TransferUnit.h"

#include <QFile>
#include <memory>

namespace clavora::test {

class KeysCardFixture : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        installLogFileAccessLock();
        loadKeySystemNames();
        cab = item(rcKeyCabinet, {{"n", "Schrank A"}});
        cab2 = item(rcKeyCabinet, {{"n", "Schrank B"}});
        person = item(rcPerson, {{"n", "Meier"}});
        door = item(rcDoor, {{"n", "T 101"}, {"ks", "1"}});
        ASSERT_EQ(db().saveDB(), rOk);
    }

    static TKeyFields keyFields(const QString& name, const QString& total = QStringLiteral("1"),
                                int64_t ks = 1) {
        TKeyFields f;
        f.name = name;
        f.total = total;
        f.keySystem = ks;
        return f;
    }
    // A saved key with its counts in one cabinet; its ID.
    int64_t savedKey(const QString& name, int total, int64_t cabinet = 0) {
        TKeyFields f = keyFields(name, QString::number(total));
        if (cabinet != 0)
            f.cabinets = {{cabinet, QString::number(total), QString::number(total), QStringLiteral("7")}};
        const TCardServiceResult r = service.save(0, f);
        EXPECT_TRUE(r.ok());
        return r.id;
    }
    // Issues copies of the key to the holder (person or bunch) through the booking core.
    QString issue(int64_t key, int64_t holder, int count, const QString& copyId = {}, int64_t cabinet = 0) {
        TTransferOrder o;
        o.ItemId = key;
        o.Count = count;
        o.CopyId = copyId;
        o.CabinetId = cabinet;
        o.Date = GetLocalPackedDate();
        setOrderEndpoints(o, tmIssue, holder, cabinet);
        EXPECT_TRUE(o.execute());
        return o.LineGuid;
    }
    // One copy of the key from the cabinet booked defective through the booking core.
    void defect(int64_t key, const QString& copyId, int64_t cabinet) {
        TTransferOrder o;
        o.ItemId = key;
        o.Count = 1;
        o.CopyId = copyId;
        o.Date = GetLocalPackedDate();
        setOrderEndpoints(o, tmDamaged, 0, cabinet);
        EXPECT_TRUE(o.execute());
    }
    std::unique_ptr<TMiniDB> reopen() {
        auto fresh = std::make_unique<TMiniDB>();
        EXPECT_TRUE(fresh->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        return fresh;
    }
    std::vector<int64_t> linksOf(int64_t id, int kind) {
        TItemList l;
        db().getItemLinks(id, kind, l);
        return ids(l);
    }

    TKeysCardService service;
    int64_t cab = 0, cab2 = 0, person = 0, door = 0;
};

} // namespace clavora::test
