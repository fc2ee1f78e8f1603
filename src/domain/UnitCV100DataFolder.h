#pragma once
// Opening the current client's database in the main database, and the places of the data
// folder: the journal, the documents folder with one subfolder per year, receipt file names,
// the two plain logs, the program's registry values and the manual's address.
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <cstdint>

namespace clavora {

// True when the main database is open afterwards. An open database is answered at once; without
// a data folder the clients root becomes it (false when none is found); then the current
// client's database ("Data" or "Data-<name>") is opened with the application name "Clavora".
bool openMainDatabase();
// A data folder that does not exist (a "datapath" option, a moved folder) is made; when that
// fails the user is told that the folder does not exist and false comes back. True for an
// existing folder and for an empty path.
[[nodiscard]] bool ensureDataFolderExists(const QString& folder);
// Points the yearly journal at the data folder with the current client's file-name prefix.
void afterMainDatabaseOpened();

// The configured documents folder, else the data folder + "Documents/"; '' without either.
QString documentsFolder();
// documentsFolder + subFolder + "/" ('' for an empty subFolder or without documents folder);
// with create the folder is made with its parents ('' when that fails).
QString documentsSubFolder(const QString& subFolder, bool create);
// documentsSubFolder of the current year, named "<year> attached files" when attached.
QString yearDocumentsFolder(bool attached, bool create);

// The path of a new receipt or protocol, with the moment and GUID it was made for.
struct TDocumentFilePath {
    QString path; // '' when the year's folder cannot be had
    QDateTime when;
    QUuid guid;
};
// In the folder of when's year (made): "yyyy-mm-dd hh.nn" + " #" + name1 + " " + name2 (each
// only when not empty once made file-name safe) + " {GUID}" + ".docx" or ".pdf". An invalid
// when becomes now, a null guid a new one.
TDocumentFilePath makeDocumentFilePath(const QString& name1, const QString& name2, const QDateTime& when,
                                       const QUuid& guid, bool docx);
// The first file whose name contains name ("*" + name + ".*") in documentsSubFolder(subFolder1),
// then (subFolder2); folder + file name. '' when none, and with showError "Datei nicht
// gefunden." with the searched places in a box the user can copy from.
QString findDocumentFile(const QString& name, const QString& subFolder1, const QString& subFolder2,
                         bool showError);

// Appends "yyyy-mm-dd hh:nn:ss" TAB status TAB text TAB detail as one line (CR, LF and TAB in
// the fields become blanks), making the file and its folder. Nothing when the file name, status
// or text is empty or the file name is not an absolute path; write errors are ignored.
void appendLogFileLine(const QString& fileName, const QString& status, const QString& text,
                       const QString& detail);
// To the error log with status "Error".
void writeErrorLog(const QString& text, const QString& detail);
void writeErrorLog_fileNotLoaded(const QString& fileName);
// To the success log with status "OK".
void writeSuccessLog(const QString& text, const QString& detail);

// "Exec" (the program file) and "Ver" under the program's key of the user's registry, only
// when the ini file lies in the program folder. True when written.
bool writeRegistryExecAndVer();
// Notes today as the login date and writes it as "LoginDate". True when written.
bool writeLoginDate();

// The "program files missing" message in the language (0: the interface language).
void showProgramFilesMissing(uint8_t lang);
// The manual's address for the interface language: its own page for Danish (6) and Dutch (19),
// else the language file's phrase 281. The shell opens it by its web-link rule.
QString manualPageAddress();

} // namespace clavora
