#pragma once
// Sandbox copies of the client database and the removal of erased records from the
// time-travel data.
//
// A sandbox is a throw-away copy of the current client's database and journal files in a new
// folder "Sandbox <date time>" directly below the clients root, registered as an extra client
// marked as sandbox. At creation the folder gets the marker file "Sandbox.marker". Removing a
// sandbox deletes a folder only when it is one the program made: a real folder (no link)
// whose resolved path lies directly in the clients root and that holds the marker as a plain
// file. Deleting never follows a symbolic link: links inside are removed themselves, their
// targets stay.
//
// The time-travel snapshots ("yyyy/yyyy-mm.ada") and journals ("yyyy/yyyy-mm.tbl") of the
// current client keep every record's past lines; when a record is erased for good its lines
// are blanked there too, so that no past state brings it back.
#include <QString>
#include <cstdint>

namespace clavora {

// The marker file that tells a folder made as a sandbox.
inline constexpr char kSandboxMarkerFileName[] = "Sandbox.marker";

// Makes a sandbox folder, copies the data into it (copyDatabaseToSandbox) and registers it as
// a sandbox client that becomes the last-used client. True when registered. A copy that fails
// half way leaves the folder with what was copied and registers nothing.
[[nodiscard]] bool createSandbox();
// Saves the open main database and writes its lines under its own file name into the folder
// (made when missing), then copies every year's journal file there; all under the default
// access lock. True when everything was copied.
[[nodiscard]] bool copyDatabaseToSandbox(const QString& folder);
// When the current client is a sandbox whose data path holds "Sandbox" and is a folder this
// program made (see above): deletes the folder with its contents and drops the client from
// its register. True when both were done; false (and nothing deleted) for any other folder.
// A folder that could not be deleted completely keeps its register entry.
[[nodiscard]] bool removeSandbox();
// Blanks the record's lines in every monthly snapshot and journal of the current client, from
// the month of tomorrow's UTC date back to January 2004, each file rewritten under the access
// lock. Messages run after each file. False when a file could not be rewritten (older months
// keep the record) or the program is ending; true for ID 0 or a client without time-travel
// folder.
[[nodiscard]] bool eraseItemFromTimeTravel(int64_t id);
// Makes every line that begins with "i=" + id + "," or holds a TAB followed by it an empty
// line (line ends and all other bytes kept). The file is replaced only once its new content
// is complete. True when nothing was to be done (empty name, ID 0, missing file, no such
// line) or the file was written; false when it could not be read or written.
[[nodiscard]] bool removeItemLinesFromFile(const QString& fileName, int64_t id);

} // namespace clavora
