/*
 * Gives the tests their paths, fixed at compile time by macros.
 */
#include "support/TestPaths.h"

#include <QDir>

namespace clavora::test {

QString fixturesDir() {
    return QStringLiteral(CLAVORA_TEST_FIXTURES);
}

QString sourceRootDir() {
    // Drops two levels textually: /a/tests/fixtures/../.. becomes /a.
    return QDir::cleanPath(QStringLiteral(CLAVORA_TEST_FIXTURES "/../.."));
}

QString testBinaryDir() {
    return QStringLiteral(CLAVORA_TEST_BINARY_DIR);
}

QString appBinaryPath() {
    return QStringLiteral(CLAVORA_APP_BINARY);
}

} // namespace clavora::test
