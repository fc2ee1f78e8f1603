#pragma once
// The key-system and cabinet tools of the special functions: every building, door, key,
// cylinder and group of one key system moved to another, and all keys of one key system
// assigned to one key cabinet. Both run under the tool frame (rights, confirmation, file lock,
// whole database reserved, reload, one bracket, one save, progress and cancel).
#include "domain/ToolFrameUnit.h"

#include <cstdint>

namespace clavora {

namespace KsToolUnit {
// "KsToolFormUnit" texts 1 to 4 and "CabinetTool" texts 1 to 3.
QString ksToolText(int number);
QString cabinetToolText(int number);
} // namespace KsToolUnit

// Sets "ks" of every active building, door, key, cylinder and group with key system from
// (0: none) to to (0: the field goes). Persons, cabinets and key bunches stay. Nothing runs
// when from equals to (status Done, count 0, no question).
TToolResult moveKeySystem(int64_t from, int64_t to, const TToolHooks& hooks);

// Makes cabinet (0: none) the cabinet of every key of the key system (deleted keys included);
// with onlyOrphans, keys that hang in a cabinet already keep it.
TToolResult assignKeysToCabinet(int64_t keySystem, int64_t cabinet, bool onlyOrphans, const TToolHooks& hooks);

} // namespace clavora
