#pragma once
// Test seam of syncFolder (OsFile.h): called with the folder, on the syncing thread, before each
// folder sync. Tests see there which files stand in a folder when its entries reach the disk.
// Empty: nothing is called.
#include <QString>

#include <functional>

namespace clavora::platform {

using FolderSyncWatcher = std::function<void(const QString& folder)>;
// Returns the one set before.
FolderSyncWatcher setFolderSyncWatcher(FolderSyncWatcher watcher);

} // namespace clavora::platform
