#pragma once
// What the table import window holds, without widgets: the loaded table, the content, the
// column list, the choices of key system, building and date format, the options; loading a
// table, reading and writing mapping profiles, and the unattended import of the start option
// "autoImport".
#include "import/ImportProfileUnit.h"
#include "import/ImportRunUnit.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace clavora {

struct TImportChoice {
    QString text;
    int64_t value = 0;
};

class TImportSession {
public:
    TImportSetup setup;
    // The table contents in their order (text, class), the key systems and buildings with
    // "laut Tabelle" (0) first, the date formats.
    std::vector<TImportChoice> contents, keySystems, buildings, recordTypes;
    QStringList dateFormats;

    // Refills the choices from the database; keeps the selections that still exist.
    void prepare();
    // The field definitions a column may fill for the content (read-only ones left out), then
    // "(ignorieren)" and, for handovers, the repeat marker.
    std::vector<TImportColumn> fieldChoice() const;
    // The column lists the main window's commands start with (by record kind).
    void applyPreset(int kind);
    // A column list as the command preset it is cut to the columns of a narrower table when the
    // table is loaded; a list the user made or loaded stays as it is.
    std::vector<TImportColumn> presetColumns;
    QString columnText(const TImportColumn& column) const;

    // Reads a .csv, .txt, .xls, .xlsx or .ods file into the table; false (the message shown, or
    // with quiet the error log) when it cannot be read or holds nothing.
    bool loadTableFile(const QString& fileName, bool quiet);
    void clearTable();

    TImportProfile makeProfile() const;
    // Writes the profile; false (shown) when there is nothing to save or the file cannot be
    // written.
    bool saveProfile(const QString& fileName) const;
    // Reads the profile; noAsk: the table it names is loaded without asking. False when the
    // file is no profile or cannot be read (shown, or logged with quiet).
    bool loadImportProfile(const QString& fileName, bool noAsk, bool quiet);
};

// The start option "autoImport": the profile (relative names under the ini's "ImportPath")
// imported without questions; "Import successful" or "Import failed" in the logs.
bool runAutoImportProfile(TImportSession& session, const QString& profileFile, bool quiet);
// Its steps: the field definitions loaded and a user logged in ("Login missing" in the error
// log otherwise); the profile's full name; the closing log line.
[[nodiscard]] bool autoImportReady(bool quiet);
QString autoImportProfileFile(const QString& profileFile);
void logAutoImport(bool ok, const QString& file);

} // namespace clavora
