#pragma once
// Stock-taking without widgets: the available stock "cnt" of a key or key bunch set to the
// number counted, with the journal line "a=Inv" (stock "cnt / total" and the remark). The
// count is written under the access lock after a reload, in one bracket with its journal line,
// which is written only when the save succeeded. The total "total" stays as it is unless the
// count with the copies out of stock exceeds it and the user agreed to raise it; the counts of
// the key's only cabinet move by the same differences as the stock and the total.
//
// The question before counts make totals grow is shared with the import of counts.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace clavora {

class TMiniDB;

namespace IventurFormUnit {
QString GetText(int number);
} // namespace IventurFormUnit

// The counted number: a whole number, "-" and digits for one below 0 (blanks around it
// allowed); nothing for any other text, an empty one included. A count below 0 is not stored.
std::optional<int32_t> parseStockCount(const QString& text);

// A total that counts make grow: the record and its total before and after.
struct TTotalGrowth {
    int64_t id = 0;
    int32_t before = 0;
    int32_t after = 0;
    bool operator==(const TTotalGrowth&) const = default;
};
// The question before counts make totals grow, each record named with how much (at most 20);
// '' when nothing grows.
QString totalGrowthQuestion(TMiniDB& db, const std::vector<TTotalGrowth>& grown);
// Asks it (Yes/No): true when nothing grows or the user said Yes.
[[nodiscard]] bool agreeToTotalGrowth(TMiniDB& db, const std::vector<TTotalGrowth>& grown);
// The total a count of the record's available copies needs: the count and the copies out of
// stock (issued, lost, damaged), when that exceeds the kept total; none when it fits or the
// record keeps no total.
std::optional<TTotalGrowth> stockCountGrowth(TMiniDB& db, int64_t id, int32_t count);

enum class TStockTakingStatus {
    Saved,
    Denied,     // the keys right refused (shown)
    Refused,    // the access lock refused or the database could not be read (shown)
    NoRecord,   // not an active key or key bunch
    SaveFailed, // nothing stored, no journal line (the save showed why)
    NotAgreed,  // the count needs a higher total than the one agreed to (nothing stored, not shown)
};

struct TStockTakingResult {
    TStockTakingStatus status = TStockTakingStatus::NoRecord;
    QString stockText; // "cnt / total" as stored
    bool saved() const { return status == TStockTakingStatus::Saved; }
};

// Sets "cnt" of the record to count and journals it with the remark (trimmed). A count that
// needs a higher total (stockCountGrowth, on the state under the lock) raises the total up to
// agreedTotal, the total the user agreed to before; above it nothing is written (NotAgreed).
[[nodiscard]] TStockTakingResult writeStockCount(TMiniDB& db, int64_t id, int32_t count,
                                                 const QString& remark,
                                                 std::optional<int32_t> agreedTotal = std::nullopt);

} // namespace clavora
