/*
 * Lists the regular files of a folder whose names start with a prefix, or lets an installed probe
 * answer instead. Names come bare and in directory order, and a read that breaks off yields
 * nullopt, not a partial list.
 */
#include "platform/FolderListing.h"

#include "platform/GlobalResets.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>

namespace clavora::platform {

namespace {

using Probe = std::function<std::optional<QStringList>(const QString&, const QString&)>;

Probe& probe() {
    static Probe p;
    return p;
}

const GlobalResetRegistrar kReset("platform.FolderListing", [] { probe() = nullptr; });

} // namespace

std::optional<QStringList> listFolderFiles(const QString& folder, const QString& prefix) {
    if (probe()) return probe()(folder, prefix);
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return std::nullopt;
    QStringList names;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        // The file is looked up separately only where the file system does not report the entry
        // type.
        if (name.startsWith(prefix, Qt::CaseInsensitive) &&
            (entry->d_type == DT_REG ||
             (entry->d_type == DT_UNKNOWN && QFileInfo(folder + QLatin1Char('/') + name).isFile())))
            names.append(name);
        errno = 0;
    }
    const bool whole = errno == 0;
    ::closedir(dir);
    if (!whole) return std::nullopt;
    return names;
}

void setFolderListingProbe(Probe p) {
    probe() = std::move(p);
}

} // namespace clavora::platform
