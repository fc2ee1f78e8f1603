#pragma once
// What the login tests share: the program's identity, settings stores and registry kept in the
// test's folder for the test's time, and software users with a password.
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UserAuthUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "platform/Registry.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdint>

namespace clavora::test {

// The program set reset with its identity, the ini stores emptied, the data path set to the
// folder and the registry in a file of the folder; all put back at the end.
class ScopedProgramSettings {
public:
    explicit ScopedProgramSettings(const QString& folder)
        : m_registry(platform::RegistryFiles{folder + QStringLiteral("/registry-user.ini"), QString(), false}) {
        ResetPgmSet();
        SetPgmIdentity(PgmSet());
        ResetIniStores();
        PgmSet().DataPath = folder + u'/';
    }
    ~ScopedProgramSettings() { ResetIniStores(); }
    ScopedProgramSettings(const ScopedProgramSettings&) = delete;
    ScopedProgramSettings& operator=(const ScopedProgramSettings&) = delete;

private:
    ScopedPgmSet m_keepSet;
    platform::ScopedRegistryFiles m_registry;
};

// A software user (class 1) named name whose password is set through the password service.
inline int64_t makeLoginUser(TMiniDB& db, const char* name, const QString& password) {
    const int64_t id = db.newItem(rcUser);
    db.setItemField(id, "n", name);
    // As the users card makes them: with a GUID of their own.
    (void)db.ensureItemGUID(id);
    db.releaseCurrentItem();
    EXPECT_TRUE(setUserPassword(db, id, password));
    db.releaseCurrentItem();
    return id;
}

// A login user who holds every right.
inline int64_t makeLoginUserWithAllRights(TMiniDB& db, const char* name, const QString& password) {
    const int64_t id = makeLoginUser(db, name, password);
    TUserAuthsArray rights{};
    rights.fill(UaYesAll);
    rights[UserCan_Last_AllesVerboten] = UaNo;
    db.setItemField(id, "rg", rightsToString(id, rights));
    db.releaseCurrentItem();
    return id;
}

} // namespace clavora::test
