#pragma once
// The shell's files and folders: system and help files, picture filters, links, the receipts
// of handovers in the documents folder, spreadsheet export of a grid, choosing a database,
// starting a second instance on another data folder, copying a record into the databases of
// the other clients, renaming a department, and desktop shortcuts.
//
// Stored names are data: a receipt is looked up by its stored name as literal text (no
// wildcards; a name with a path separator is refused), and a year folder only by four digits.
#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;

namespace clavora {

class TOwnerInfo;
class TShellServices;
class TStringGridModel;

// ----- system and help files -----------------------------------------------------------------

// The program folder + "System/" + name; with mustExist '' when missing, then with
// tryIniFolder the ini file's folder + "System/" + name ('' when missing too).
QString getSystemFilePath(const QString& name, bool mustExist, bool tryIniFolder);
// The program folder + "System/Languages/" + "de" or "en" + "/Help/".
QString getLanguageHelpFolder();
// '' for an empty name; else the help folder + name, '' with mustExist when missing.
QString getHelpFilePath(const QString& name, bool mustExist);
// "Bilder|*.jp*;*.bmp;*.gif;*.png;*.tif*" + extraPatterns + the single types + extraEntries;
// a type the installation's picture reader cannot read is left out.
QString getPictureFileFilter(const QString& extraPatterns, const QString& extraEntries);

// ----- links ---------------------------------------------------------------------------------

// Whether web links may be opened (an administrator can switch them off).
bool& gWebLinksEnabled();
// The persons card's "Inhalt von Schlüsselbunden auflisten": the keys on a bunch are listed
// under it in the person's keys and in the handover protocol (off at start, for the run).
bool& gListBunchContents();
// Hands the link (also "mailto:") to the desktop.
void openUrl(const QString& url);
// openUrl when links are enabled; otherwise tells the user they were switched off.
void openWebLinkIfAllowed(const QString& url);

// ----- receipts and documents ----------------------------------------------------------------

// The first file (by name) in the documents year folder of dateA, then of dateB, whose name
// before its extension ends with name (case ignored). '' for an empty name, a name holding a
// path separator, or when none is found (with showError the not-found message). With services
// given, a wait message is shown meanwhile.
QString findReceiptFile(const QString& name, const QString& dateA, const QString& dateB, bool showError,
                        TShellServices* services = nullptr);
// findReceiptFile with the entry's document GUID (field 12), document date and handover date.
QString findReceiptFileOfOwnerInfo(const TOwnerInfo& entry, bool showError,
                                   TShellServices* services = nullptr);
// Finds the receipt and opens it (openStoredDocument); whether it was found.
bool openReceiptOfOwnerInfo(const TOwnerInfo& entry, bool showError, TShellServices* services = nullptr);
// Whether the path, links resolved, is a regular file inside the documents folder: only such
// files are opened or handed out as stored documents.
bool isStoredDocumentFile(const QString& path);
// Hands a stored document to the desktop's opener: only a file isStoredDocumentFile accepts
// (any other is refused with a message), and a program file only after the user said Yes.
// Whether it was handed on.
bool openStoredDocument(const QString& path, TShellServices* services = nullptr);

// "Quittung/Beleg anzeigen" for a holding (keys card and persons card): the receipt found is
// opened (openStoredDocument); without one the user is asked whether to make a new one.
enum class TReceiptShow { Opened, NotOpened, MakeNew };
TReceiptShow showReceiptOfHolding(const TOwnerInfo& holding, TShellServices* services = nullptr);
// Lets the journal find the stored document of a handover PDF by its GUID and date
// (findReceiptFile, no message).
void installReceiptFinderForJournal();

// Copies the handover documents the journal names for the record into a new subfolder of this
// run's temporary folder ("Documents" translated, a blank, the record's name made safe; made
// for the user alone); the folder when at least one file was copied, else ''. Only regular
// files inside the documents folder are copied (links resolved), each once, under its own
// name, and two different files of the same name both (the second as "name (2).pdf"); the
// user is told when there is nothing or a copy failed. '' for id 0.
QString copyHistoryDocumentsToTemp(int64_t id, TShellServices& services);
// "Alle Belege zu dieser Person anzeigen": copyHistoryDocumentsToTemp, then the two hints and
// the folder opened in the file manager; the folder ('' when there was none to show).
QString showAllDocumentsOf(int64_t id, TShellServices& services);
// Copies the files into the folder under their own names, never overwriting, letting pending
// messages run before each; the number of files not copied.
int copyFilesToFolder(const QStringList& files, const QString& folder);

// ----- spreadsheet export ----------------------------------------------------------------------

// "Tabelle" (translated), a blank, today's date in the short format, ".xlsx".
QString defaultExportFileName();
// Nothing without the print-and-export right (refusal shown); else the save dialog, then the
// grid from the first column and row into the spreadsheet file; the file shown, or the error.
// The wait message stands over messageOwner when given (a window over the main one), else over
// the main window.
void exportGridToExcel(const TStringGridModel& grid, int firstCol, int firstRow, TShellServices* services,
                       QWidget* messageOwner = nullptr);
// The same for rows of texts, the first row the column titles (a page's grid as shown).
void exportRowsToExcel(const QList<QStringList>& rows, TShellServices* services, QWidget* messageOwner = nullptr);

// ----- databases -----------------------------------------------------------------------------

// The open dialog for a database file; '' when cancelled.
QString askDatabaseFileName(bool anyDataFile);
// The arguments a new instance on folder is started with.
QStringList newInstanceArguments(const QString& folder);
// The folder as stored in "DataPath": relative to the program folder when it lies inside it.
QString dataPathToStore(const QString& folder);
// Stores the folder as "DataPath", starts a new instance with an argument list and asks this
// instance to end; false for an empty folder or when the start failed.
bool openDatabaseInNewInstance(const QString& folder);

struct TCopyToClientsResult {
    bool copied = false;     // the record was read and the copies ran
    int32_t copiedCount = 0; // databases written
    QStringList failed;      // clients whose database did not open or take the copy
};
// Copies the record into the database of every other registered client after the user's
// right for the record's class (refused: nothing is read or written). The record is read
// (a GUID given when it has none) under the main database's access lock and its reservation;
// each other database is written under its own access lock, reload and update bracket. A
// client without database file fails (none is made). The result is shown to the user.
TCopyToClientsResult copyRecordToOtherClientDBs(int64_t id, TShellServices& services);

// Renames the department of every person whose "Abt" equals oldName, after the right to edit
// persons, under the access lock and the reservation of those persons; true when the names
// were changed.
bool renameDepartment(const QString& oldName, const QString& newName, TShellServices& services);

// ----- shortcuts -----------------------------------------------------------------------------

// A desktop entry (folder + "/" + name + ".desktop" unless the name ends with it, case
// ignored) that starts target with the arguments, each quoted and escaped; false when it
// cannot be written.
bool createShortcut(const QString& target, const QStringList& arguments, const QString& folder,
                    const QString& name);
// The Exec value of a desktop entry for the program and arguments.
QString desktopExecLine(const QString& target, const QStringList& arguments);

} // namespace clavora
