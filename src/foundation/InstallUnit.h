#pragma once
// System files read straight from the program file's own sections, so that a program that
// carries them runs before anything is installed; the program folder comes second. (The
// section format and the lookup of one entry: SelfLoadSectionsUnit.h.)
#include "foundation/ErrorUnit.h"

#include <QByteArray>
#include <QString>

namespace clavora {

class TFileSections;

// The bytes of a system file: from the section ("MiscSysFiles" for the system files) when it
// carries the file, else from the exe folder + path, else from the program folder + path.
// path is relative to the program folder ("System\Fields.csv"); a full path is taken from its
// "System" folder on. '' when none has it (or the path leaves the program folder).
QByteArray loadSystemFile(const QByteArray& sectionName, const QString& path);

// Writes a section of the program file somewhere, as the installer does it.
class TInstallFileSaver {
public:
    virtual ~TInstallFileSaver() = default;
    // Creates the folders, writes the file and records it; rOk on success.
    virtual TStandardResult saveFile(const QString& path, const QByteArray& bytes) = 0;
};

// Reads the named section (compressed) from sections, or from the program file's when none is
// given, and with write saves it to path through install when given, else directly. A failure
// carries the function "extractAndSaveFile()", the section name as detail and the path.
TResultRec extractAndSaveFile(bool write, TFileSections* sections, TInstallFileSaver* install,
                              const QByteArray& sectionName, const QString& path);

// What a failed install step means, in words of the user's language: the sentence for the
// failure's kind, then the folder, file or section it concerns.
QString installFailureText(const TResultRec& rec);

} // namespace clavora
