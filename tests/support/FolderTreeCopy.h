#pragma once
// Copies the files of a folder tree (links left out) below another folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace clavora::test {

inline bool copyFolderTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dest = to + src.mid(from.size());
        if (!QDir().mkpath(QFileInfo(dest).absolutePath()) || !QFile::copy(src, dest)) return false;
    }
    return true;
}

} // namespace clavora::test
