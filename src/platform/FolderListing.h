#pragma once
// A listing of a folder that tells a failed read from an empty folder.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace clavora::platform {

// The names of the regular files in the folder (hidden ones included) that start with the
// prefix, without regard to case; none when the folder cannot be read whole.
std::optional<QStringList> listFolderFiles(const QString& folder, const QString& prefix);
// Replaces the listing for tests (a folder that cannot be read); an empty one restores the
// system's.
void setFolderListingProbe(
    std::function<std::optional<QStringList>(const QString& folder, const QString& prefix)> probe);

} // namespace clavora::platform
