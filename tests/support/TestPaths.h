#pragma once
// Folders of the test build. They come from one source file, so that no other test source
// carries a path of the checkout and the compiler cache serves a clone in another folder.
#include <QString>

namespace clavora::test {

// tests/fixtures of the source tree, without a trailing '/'.
QString fixturesDir();
// The source tree's root, without a trailing '/'.
QString sourceRootDir();
// The test programs' build folder (its helpers/ holds the second-process programs).
QString testBinaryDir();
// The program itself.
QString appBinaryPath();

// A file below tests/fixtures: fixturePath("output/receipt.html").
inline QString fixturePath(const QString& relative) {
    return fixturesDir() + QLatin1Char('/') + relative;
}

} // namespace clavora::test
