#pragma once
// Mass renaming: the name "n" of many records rewritten by one of four fixed rules: persons
// "first last" to "last, first", cylinders after locking number and length, keys after their
// locking number (alone or with the current name), and the records listed on a page cut at a
// search word. Each run goes through the tool frame (domain/ToolFrameUnit.h): rights, input
// guard, file lock, whole database reserved, reload, one bracket and one save, progress and
// cancel. Every changed name gets a rename line in the journal, written after the save.
//
// The rules themselves are pure functions: they return the new name, or nothing when the record
// keeps its name.
#include "domain/ToolFrameUnit.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace clavora {

// How keys are named from their locking number (the order of the dialog's choice list).
enum class TKeyNaming : int { Number = 0, NumberThenName = 1, NameThenNumber = 2 };

namespace MassRenameUnit {
// "Vorname Nachname" → "Nachname, Vorname": split at the first blank when it is not the first
// character and the name holds no comma. A name whose part after the blank is empty stays.
std::optional<QString> personLastFirst(const QString& name);
// The number (trimmed), two blanks and the length as stored; the number alone without length;
// nothing without number.
std::optional<QString> cylinderName(const QString& number, const QString& length);
// The key's new name by the rule; nothing without number.
std::optional<QString> keyName(TKeyNaming rule, const QString& number, const QString& name);
// The text before the first occurrence of word (exact case), trimmed; nothing when the word is
// empty or missing, or when the name would become empty.
std::optional<QString> nameCutAtWord(const QString& name, const QString& word);
} // namespace MassRenameUnit

// The class-wide renamings; each asks "Alle Datensätze (%1) jetzt umbenennen?" first. The
// count of the result is the number of records whose name changed.
TToolResult renamePersonsLastFirst(const TToolHooks& hooks);
// Also removes the second name "n2" of every cylinder it names.
TToolResult renameCylindersByNumber(const TToolHooks& hooks);
// Key bunches are not touched.
TToolResult renameKeysByNumber(TKeyNaming rule, const TToolHooks& hooks);
// The records (repeated ids count once) cut at the search word, after a question naming how many
// names change; the end says how many did. A word no name holds is told and nothing runs; nothing
// runs for an empty word or an empty list either (status Done, count 0).
TToolResult removeNamePart(const std::vector<int64_t>& records, const QString& word, const TToolHooks& hooks);

} // namespace clavora
