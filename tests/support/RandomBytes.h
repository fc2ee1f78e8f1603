#pragma once
// Junk of a fixed pseudo-random sequence, for readers that must refuse it.
#include <QByteArray>

namespace clavora::test {

// Bytes of a fixed pseudo-random sequence (xorshift), as a file of junk holds them.
inline QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = static_cast<char>(seed);
    }
    return bytes;
}

} // namespace clavora::test
