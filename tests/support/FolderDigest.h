#pragma once
// The MD5 of every file below a folder, by its path relative to the folder: a command that must
// leave the data folder untouched is checked on every file in it, not on the database alone.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <map>

namespace clavora::test {

using FolderDigest = std::map<QString, QByteArray>;

inline FolderDigest folderDigest(const QString& folder) {
    FolderDigest digest;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QCryptographicHash md5(QCryptographicHash::Md5);
        if (file.open(QIODevice::ReadOnly)) md5.addData(&file);
        digest[root.relativeFilePath(path)] = file.isOpen() ? md5.result().toHex() : QByteArray("unreadable");
    }
    return digest;
}

} // namespace clavora::test
