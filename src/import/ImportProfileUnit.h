#pragma once
// Mapping profiles of the table import (".ipo"): "Key=Value" lines, UTF-8 with CR LF, the
// byte-order mark only when the table's file name holds a character outside ASCII.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace clavora {

struct TImportProfile {
    QString dataFileName;             // '' : no line
    bool containsColumnHeader = true;
    QString dateFormat;               // '' : no line
    int64_t primaryContentClass = 0;
    bool removeUnlistedPersons = false; // written only for persons
    int64_t keySystemId = 0;
    int64_t buildingId = 0;
    std::vector<int64_t> fields; // 0 "(ignorieren)", 2147483647 the repeat marker

    // Read only: which keys the file had.
    bool hasKeySystemId = false;
    bool hasBuildingId = false;
    std::optional<QString> buildingName;
    bool hasFields = false;
    // The bytes are no text of the format: UTF-16 cut off within a character or holding a
    // surrogate half alone, bytes that are no UTF-8, control characters other than TAB, CR and
    // LF, or no line of a key the format knows. Nothing else above was read.
    bool damaged = false;
    // The entries of "Fields" that are numbers no field can have (below 0, or beyond the
    // 32-bit range of field numbers, whose last number is the repeat marker): they stand as 0
    // in fields. A profile with more fields than a sheet has columns names them all here.
    QStringList badFields;
    // The entries of "Fields" that are no number at all ("abc"): they stand as 0 (the column is
    // ignored) and are named wherever the field list is spoken of.
    QStringList textFields;
};

// The largest number a profile's field can have: the repeat marker.
constexpr int64_t kProfileFieldMax = 2147483647;

QByteArray writeImportProfile(const TImportProfile& profile);
// The profile of the file's bytes (byte-order mark detected); keys looked up by name in any
// order and case, others ignored. Bytes that are no text of the format give an empty profile
// marked damaged.
TImportProfile parseImportProfile(const QByteArray& bytes);

} // namespace clavora
