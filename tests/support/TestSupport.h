#pragma once
// Small helpers shared by the tests.
#include "support/TestPaths.h"
#include <QByteArray>
#include <QFile>
#include <QString>

namespace clavora::test {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Folder of the helper programs (second processes for lock tests).
inline QString helperPath(const QString& name) {
    return ::clavora::test::testBinaryDir() + QStringLiteral("/helpers/") + name;
}

} // namespace clavora::test
