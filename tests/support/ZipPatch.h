#pragma once
// Changes one field of a named entry of a zip archive held in memory, in its local header and
// in the central directory alike, so that the archive stays consistent and only the entry's
// content disagrees with what is declared (a damaged or lying entry).
#include <QByteArray>
#include <QtEndian>

namespace clavora::test {

enum class ZipField { Crc, UncompressedSize };

inline QByteArray patchZipEntry(QByteArray zip, const QByteArray& name, ZipField field, quint32 value) {
    const int central = field == ZipField::Crc ? 16 : 24;
    const int local = field == ZipField::Crc ? 14 : 22;
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        const auto nameLength = qFromLittleEndian<quint16>(zip.constData() + at + 28);
        if (zip.mid(at + 46, nameLength) != name) continue;
        const auto header = qFromLittleEndian<quint32>(zip.constData() + at + 42);
        qToLittleEndian<quint32>(value, zip.data() + at + central);
        qToLittleEndian<quint32>(value, zip.data() + header + local);
        return zip;
    }
    return {};
}

} // namespace clavora::test
