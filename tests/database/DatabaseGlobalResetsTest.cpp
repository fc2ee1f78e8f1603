#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "platform/GlobalResets.h"

#include <gtest/gtest.h>

namespace clavora {
namespace {

qsizetype firstWithPrefix(const QStringList& names, const QString& prefix) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].startsWith(prefix)) return i;
    return -1;
}

qsizetype lastWithPrefix(const QStringList& names, const QString& prefix) {
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        if (names[i].startsWith(prefix)) return i;
    return -1;
}

// The registrations come in although nothing refers to their file, and a layer is reset before
// the layers it builds on (the access protections before the status list and the seams).
TEST(DatabaseGlobalResets, AreLinkedAndRunFromTheTopLayerDown) {
    const QStringList names = platform::globalResetNames();
    for (const char* unit :
         {"database.HolderUnit", "database.MandantUnit", "database.HistoryUnit", "database.AccessProtectUnit"})
        EXPECT_TRUE(names.contains(QLatin1String(unit))) << unit;
    const qsizetype lastDatabase = lastWithPrefix(names, QStringLiteral("database."));
    const qsizetype firstFoundation = firstWithPrefix(names, QStringLiteral("foundation."));
    const qsizetype lastFoundation = lastWithPrefix(names, QStringLiteral("foundation."));
    const qsizetype firstPlatform = firstWithPrefix(names, QStringLiteral("platform."));
    ASSERT_GE(firstFoundation, 0);
    ASSERT_GE(firstPlatform, 0);
    EXPECT_LT(lastDatabase, firstFoundation) << names.join(u' ').toStdString();
    EXPECT_LT(lastFoundation, firstPlatform) << names.join(u' ').toStdString();
}

TEST(DatabaseGlobalResets, OwnerTypeNamesAreForgotten) {
    gOwnerTypeNames[0] = QStringLiteral("Hersteller");
    platform::resetAllGlobals();
    EXPECT_TRUE(gOwnerTypeNames[0].isEmpty());
}

} // namespace
} // namespace clavora
