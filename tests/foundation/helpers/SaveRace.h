#pragma once
// Shared by the save race test and its helper program: versions of a file that can be told
// complete, written through the temporary-file save and read back as the program reads.
#include "foundation/FileCtrl2.h"
#include "foundation/SLUnit.h"

#include <QByteArray>
#include <QString>

namespace clavora::test {

constexpr int kSaveRaceLines = 400;

// kSaveRaceLines lines "<tag> <i>", then "end <tag>".
inline TQStringList saveRaceVersion(const QByteArray& tag) {
    TQStringList list;
    for (int i = 0; i < kSaveRaceLines; ++i) list.add(tag + ' ' + QByteArray::number(i));
    list.add("end " + tag);
    return list;
}

inline bool saveRaceSave(const QString& file, const QByteArray& tag) {
    const TQStringList list = saveRaceVersion(tag);
    TResultRec rec;
    return saveToFile_asAnsi_detourTMP(&list, file, false, rec);
}

// '' when the file holds one complete version; else what was wrong.
inline QByteArray saveRaceCheck(const QString& file) {
    QByteArray data;
    const TStandardResult r = ReadFileToString(data, file);
    if (r == rFileNotFound) return "missing";
    if (r != rOk) return "unreadable " + QByteArray::number(r);
    const QList<QByteArray> lines = data.split('\n');
    if (lines.size() != kSaveRaceLines + 2 || !lines.last().isEmpty()) return "partial";
    const QByteArray last = lines.at(kSaveRaceLines).trimmed();
    if (!last.startsWith("end ")) return "partial";
    const QByteArray tag = last.mid(4);
    for (int i = 0; i < kSaveRaceLines; ++i)
        if (lines.at(i) != tag + ' ' + QByteArray::number(i) + '\r') return "mixed";
    return QByteArray();
}

} // namespace clavora::test
