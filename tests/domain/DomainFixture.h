#pragma once
// The domain services on a client database in a temporary folder: the main database of the
// shared state is opened there, with a clock that does not sleep and a recording presenter.
// Records are made through item(), which writes fields in their stored form.
#include "database/AccessProtectUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/BasicsUnit.h"
#include "support/PlatformSandbox.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace clavora::test {

class DomainFixture : public ::testing::Test, protected PlatformSandbox {
protected:
    static constexpr const char* kOwnStation = "TEST@HOST";

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setStationName(kOwnStation);
        ASSERT_TRUE(db().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    }

    // The state goes before the folder does.
    void TearDown() override { resetShellGlobals(); }

    TMiniDB& db() { return mainDB(); }

    // A new record of the class with the fields (UTF-8 values); its ID.
    int64_t item(int cls, std::initializer_list<std::pair<const char*, QByteArray>> fields = {}) {
        const int64_t id = db().newItem(cls);
        for (const auto& [key, value] : fields) db().setItemField(id, key, value);
        db().releaseCurrentItem();
        return id;
    }
    // Links a and b both ways (kinds: the classes of the partners).
    void link(int64_t a, int64_t b) { db().linkItems(a, b, db().getItemClass(a), db().getItemClass(b)); }
    // b in a's "l" + class of b only.
    void linkOneWay(int64_t a, int64_t b) { db().addOneWayLink(a, b, db().getItemClass(b)); }

    static std::vector<int64_t> ids(const TItemList& list) { return {list.begin(), list.end()}; }
    QString lastMessage() const { return shown.requests.empty() ? QString() : shown.requests.back().message; }

    // Another workstation opens the same folder and holds the record in edit until
    // releaseElsewhere(). Call both under ASSERT_NO_FATAL_FAILURE.
    void holdElsewhere(int64_t id) {
        AsOtherStation as(m_elsewhere);
        ASSERT_TRUE(mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        m_heldElsewhere = mainDB().reserveForEdit(id, false);
        ASSERT_TRUE(m_heldElsewhere);
    }
    void releaseElsewhere() {
        AsOtherStation as(m_elsewhere);
        m_heldElsewhere.saveAndRelease();
        ASSERT_EQ(mainDB().closeDB(), rOk);
    }

private:
    // The other workstation's name and shared state for the scope.
    struct AsOtherStation {
        explicit AsOtherStation(TShellGlobals& g) : use(g) { setStationName("OTHER@HOST"); }
        ~AsOtherStation() { setStationName(kOwnStation); }
        TUseShellGlobals use;
    };
    TShellGlobals m_elsewhere;
    TItemEditReservation m_heldElsewhere;
};

} // namespace clavora::test
