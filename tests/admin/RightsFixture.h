#pragma once
// A client database with users whose rights are stored in their records, and a way to act as one
// of them; the data folder's digest for what a refused command must leave alone.
#include "database/HistoryUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "import/ImportFixture.h"
#include "support/FolderDigest.h"

namespace clavora::test {

class RightsFixture : public ImportFixture {
protected:
    void TearDown() override {
        db().setActingUserID(0);
        userRightsInUse() = false;
        ImportFixture::TearDown();
    }
    // A user with these rights stored in his record; his ID.
    int64_t user(const char* name, const TUserAuthsArray& rights) {
        const int64_t id = item(rcUser, {{"n", name}});
        db().setItemField(id, "rg", rightsToString(id, rights));
        db().releaseCurrentItem();
        return id;
    }
    // The program acts as that user, his rights in force.
    void loginAs(int64_t id) {
        db().setActingUserID(id);
        userRightsInUse() = true;
        loadUserRights(id);
    }
    // Every file of the data folder, the journal written out first.
    FolderDigest dataFolder() {
        (void)historyLog().flushAll(true, true);
        return folderDigest(dir.path());
    }
};

} // namespace clavora::test
