#pragma once
// Mapping profiles of the table import (".ipo"): "Key=Value" lines, UTF-8 with CR LF, the
// byte-order mark only when the table's file name holds a character outside ASCII.
#include <QByteArray>
#include <QString>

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
    // The bytes are UTF-16 cut off within a character or holding a surrogate half alone: the
    // file is damaged and nothing else above was read.
    bool damaged = false;
};

QByteArray writeImportProfile(const TImportProfile& profile);
// The profile of the file's bytes (byte-order mark detected); keys looked up by name in any
// order and case, others ignored. Damaged UTF-16 gives an empty profile marked damaged.
TImportProfile parseImportProfile(const QByteArray& bytes);

} // namespace clavora
