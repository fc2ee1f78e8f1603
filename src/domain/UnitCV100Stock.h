#pragma once
// Stock of keys and cylinders, the moving of stock between a record and its record copy, the
// counters and positions of key-cabinet links, the default building and cabinet of a new
// database, and the named values ("embs") of key copies. Everything works on mainDB().
//
// Keys, key bunches and record copies keep "total" (copies that exist) and "cnt" (copies in
// stock). A cylinder's stock is never stored: it is its total less the doors it is built into
// and the copies held out of stock. A record copy is a child record (its parent is the first
// link of kind 10).
#include "foundation/SLUnit.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace clavora {

// "total"; for a cylinder the cylinder total text.
QString totalText(int64_t id);
// "total", or "ccnt" when "total" is empty.
QString cylinderTotalText(int64_t id);
// cylinderTotalText as number: 1 when empty, 0 when it is not a number.
int32_t cylinderTotal(int64_t id);
// Total less the doors linked to the cylinder and the copies held by persons and bunches, lost
// or damaged; below 0 gives 0 with clampZero.
int32_t cylinderStock(int64_t cylinder, bool clampZero);

// "cnt" (a cylinder: its stock, not clamped); cls 0 looks the class up.
QString stockText(int64_t id, int cls = 0);
// "cnt" as number (0 when not a number); a cylinder: its stock, not clamped.
int32_t stockCount(int64_t id, int cls = 0);
// Writes "cnt"; a cylinder's stock is never stored (false then). True when the item holds the
// text afterwards.
bool setStockText(int64_t id, const QString& text, int cls = 0);
// False when "min" is empty or not a number; else whether the stock is below "min" (below
// "min" + 1 with plusOne: a stock equal to the minimum counts as well).
bool isBelowMinimumStock(int64_t id, bool plusOne);
// A stock may go below zero; callers ask with text 111 first.
bool negativeStockAllowed();

// Moves delta copies from the copy's parent into the copy: parent "cnt" - delta, copy "cnt" and
// "total" + delta, under the access lock after a reload, with parent and copy reserved, saved at
// once. True for delta 0 and when the move is saved; false without a parent, when the lock is
// refused (shown), when another workstation holds either record (not shown: the caller tells
// what failed) or when the save failed (shown by the save).
[[nodiscard]] bool moveStockToCopy(int64_t copy, int32_t delta);
// Moves count copies (at most the copy's stock) back to the parent; the copy's "total"
// afterwards. 0 without a parent; none when the move failed.
[[nodiscard]] std::optional<int32_t> returnCountFromCopy(int64_t copy, int32_t count);

// The item's link setting "ct" (respectively "tl") for the cabinet += delta, only when the
// cabinet is a key cabinet and the setting holds a valid integer; the cabinet's setting for
// the item takes the same value. True when it was changed.
bool addToCabinetLinkCt(int64_t item, int64_t cabinet, int32_t delta);
bool addToCabinetLinkTl(int64_t item, int64_t cabinet, int32_t delta);
// After the item's stock "cnt" moved by ctDelta and its total by tlDelta without a cabinet
// named (a stock-taking): the item's only cabinet moves along (addToCabinetLinkCt/Tl). With
// several cabinets no cabinet can be told; ToCheck when their sums no longer agree with the
// item's "cnt" and "total".
enum class TCabinetFollow { Nothing, Followed, ToCheck };
TCabinetFollow followCountInCabinet(int64_t item, int32_t ctDelta, int32_t tlDelta);

// The result of checkCabinetLinkCounts.
struct TCabinetLinkCheck {
    // Bit 1: the "ct" text differs from the sum while every cabinet link has a "ct"; bit 2:
    // the "tl" text exceeds the sum of the cabinets' maxima while every link has a "tl".
    int bits = 0;
    int64_t ctSum = 0;
    int64_t tlSum = 0;
    static constexpr int kCtDiffers = 1;
    static constexpr int kTlDiffers = 2;
};
// Sums of "ct" and "tl" over the item's cabinet links (missing or invalid values count 0) and
// whether the given totals disagree with them. Both texts empty: nothing is summed.
TCabinetLinkCheck checkCabinetLinkCounts(int64_t item, const QString& ctText, const QString& tlText);

// The key's link setting "po" for the cabinet; when that is empty the key's "cabpos", but only
// when the cabinet is the key's one and only cabinet; else ''.
QString keyCabinetPosition(int64_t key, int64_t cabinet);
// The first key of the cabinet (other than exceptKey) at exactly that position; 0 when none.
int64_t findKeyAtCabinetPosition(int64_t cabinet, const QString& position, int64_t exceptKey);
// Sorted display names (equal names kept) with the IDs as objects: the item's cabinets, or
// every active cabinet for ID 0.
std::unique_ptr<TStringList> cabinetNameList(int64_t id);
// Makes a building "Hauptgebäude" (text 116) when no active building exists and a cabinet
// "Hauptschrank" (text 117) when no active cabinet exists. With save this happens under the
// access lock after a reload and is saved. True when both exist afterwards (and, with save, the
// database is saved).
[[nodiscard]] bool ensureMainBuildingAndCabinet(bool save);

// The named values of a key copy in "embs": name, character 11, value, a TAB between entries
// (a TAB after the last one, as older data has it, is accepted when reading). The strings are
// cleared and get every non-empty name (in one update of the list).
void listEmbsNames(int64_t id, TStringList& strings);
// Sets (or with remove drops) the entries whose name equals name without regard to case; a
// matching entry takes the caller's spelling and, when value is not empty, the value. No match:
// name and value are appended (not when removing). "embs" is rewritten only after a change;
// true when it was.
bool setEmbsEntry(int64_t id, const QString& name, const QString& value, bool remove);

} // namespace clavora
