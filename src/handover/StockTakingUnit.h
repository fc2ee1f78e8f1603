#pragma once
// Stock-taking without widgets: the available stock "cnt" of a key or key bunch set to the
// number counted, with the journal line "a=Inv" (stock "cnt / total" and the remark). The
// count is written under the access lock after a reload, in one bracket with its journal line,
// which is written only when the save succeeded. The total "total" stays as it is; the count
// of the key's only cabinet moves by the same difference as the stock.
#include <QString>
#include <cstdint>
#include <optional>

namespace clavora {

class TMiniDB;

namespace IventurFormUnit {
QString GetText(int number);
} // namespace IventurFormUnit

// The counted number: a whole number, "-" and digits for one below 0 (blanks around it
// allowed); nothing for any other text, an empty one included. A count below 0 is not stored.
std::optional<int32_t> parseStockCount(const QString& text);

enum class TStockTakingStatus {
    Saved,
    Denied,     // the keys right refused (shown)
    Refused,    // the access lock refused or the database could not be read (shown)
    NoRecord,   // not an active key or key bunch
    SaveFailed, // nothing stored, no journal line (the save showed why)
};

struct TStockTakingResult {
    TStockTakingStatus status = TStockTakingStatus::NoRecord;
    QString stockText; // "cnt / total" as stored
    bool saved() const { return status == TStockTakingStatus::Saved; }
};

// Sets "cnt" of the record to count and journals it with the remark (trimmed).
[[nodiscard]] TStockTakingResult writeStockCount(TMiniDB& db, int64_t id, int32_t count,
                                                 const QString& remark);

} // namespace clavora
