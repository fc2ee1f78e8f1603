#pragma once
// The installer: turns a setup file (the program with its install files appended as sections,
// see admin/SetupBuilderUnit.h) into an installed program under a prefix.
//
// Where things go here:
//   prefix       ~/.local/opt/Tarvo/Clavora/ for one user, /opt/Tarvo/Clavora/ for all users
//   menu entry   a .desktop file in the user's applications folder (all users: the system's)
//   desktop icon a .desktop file on the user's desktop, when there is a desktop folder
//   uninstall    a manifest "<product> yyyy-mm-dd hh.nn.ss.ini" in the user's data folder for an
//                install inside the user's home; for one outside it (/opt ...) in
//                <prefix>System/Uninstall/, where every user and the uninstaller find it; the menu
//                entry and desktop icon carry an "Uninstall" action that starts the uninstaller
//   log          <prefix>System/install.log (UTF-8 with BOM, CR LF), listing every file written
//                and every folder made, which the uninstaller works from
// A file name carried in a section is checked before anything is written: relative, no "..",
// no drive letter, no NUL; '\' is read as '/'. Nothing runs through a shell. An install that
// needs administrator rights is handed to a copy of the program started through the desktop's
// rights tool (pkexec); without one the user is told the command to run.
#include "foundation/ErrorUnit.h"
#include "foundation/InstallUnit.h"

#include <QByteArray>
#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace clavora {

class TFileSections;

// What is installed (the product's description).
struct TInstallOptions {
    QString DisplayName; // "Clavora": shortcut names, manifest
    QString Version;     // "2025-09"
    QString ProductName; // "Clavora": prefix of the manifest's name
    QString ExeName;     // the program file's name in the prefix (kProgramFileName)
    QString Publisher;
    QString InfoUrl;
    uint32_t EstimatedSizeKB = 43008;
    // The data folder the installed program opens: the installing program's, else the user's
    // default one; written as "DataPath" into the installed program's ini when that names none.
    QString DataFolder;
    bool Installed = false;      // the last run ended without error
    bool ProgramStarted = false; // ... and started the installed program
    QStringList FailedWrites;    // the last run's menu entry, icon or log that could not be written
};
TInstallOptions fillProgramDescriptor();
// The user's default data folder: $XDG_DATA_HOME/Tarvo/Clavora/Data/.
QString defaultUserDataFolder();

// Where and how to install. The first SizeOfRec (7) bytes travel in a command string.
struct TInstallOrderRec {
    uint16_t SizeOfRec = 7;
    uint8_t DesktopIcon = 0;
    uint8_t StartMenuEntry = 0;
    uint8_t AllUsers = 0;
    uint8_t UninstallEntry = 0;
    uint8_t StartProgram = 0;
    QString DestPath; // the prefix, ending with '/'
};

// The folders outside the prefix that an install writes to.
struct TInstallPlaces {
    QString UserApplications;   // $XDG_DATA_HOME/applications/
    QString SystemApplications; // /usr/local/share/applications/
    QString Desktop;            // the desktop folder; '' when there is none
    QString Manifests;          // $XDG_DATA_HOME/Tarvo/Clavora/Uninstall/
    QString Autostart;          // $XDG_CONFIG_HOME/autostart/ (the deadline check's entry)
    // The installing user's home; an install outside it keeps its manifest in the prefix.
    // Empty: every install counts as one of this user.
    QString UserHome;
    // The home of the user who started this run with administrator rights (through pkexec or
    // sudo); '' otherwise. An install with rights records it in its log: the entries that
    // user's own process writes afterwards are in no install log, and the uninstaller looks for
    // them there.
    QString InvokingUserHome;
};
TInstallPlaces defaultInstallPlaces();
// The places of the user whose home this is, as his own process finds them where his
// environment names no other folders (the desktop folder "Desktop"); no system folder.
TInstallPlaces userPlacesOfHome(const QString& home);
// The home of the user who started this run with administrator rights; '' when the run has
// none, or was started by the administrator himself.
QString invokingUserHome();

// The two default prefixes (with trailing '/').
QString userInstallPrefix();
QString systemInstallPrefix();
// Where the manifest of an install into prefix goes (see above).
QString uninstallManifestFolder(const QString& prefix, const TInstallPlaces& places);
// The manifests' folder inside a prefix.
inline const QString kPrefixManifestsName = QStringLiteral("System/Uninstall/");
// Whether a folder is there and writable, or can be made (its nearest existing parent is a
// writable folder).
bool folderWritableOrCreatable(const QString& folder);

// The program file's name in the prefix (whatever the installer file is called).
inline const QString kProgramFileName = QStringLiteral("clavora");
// The file name of the menu entry and of the desktop icon.
inline const QString kMenuEntryFileName = QStringLiteral("Tarvo-Clavora.desktop");
inline const QString kDesktopIconFileName = QStringLiteral("Clavora.desktop");
// The icon shipped in the System folder.
inline const QString kIconFileName = QStringLiteral("System/Clavora.svg");
// The install log below the prefix.
inline const QString kInstallLogName = QStringLiteral("System/install.log");
// The user's own log of the menu entry and desktop icon his process wrote for an install that
// ran with administrator rights (they are in no install log): in his manifests folder, one
// for each prefix, holding "PgmPath=", a "File=" line for each entry and a "Dir=" line for each
// folder the process made for them.
QString userEntriesLogPath(const QString& manifests, const QString& prefix);
constexpr int64_t kMaxUserEntriesLogBytes = 1024 * 1024;
// The "File=" lines of such a log; nullopt when it is not the log of prefix.
std::optional<QStringList> userEntriesOfLog(const QByteArray& text, const QString& prefix);
// Its "Dir=" lines, as above.
std::optional<QStringList> userFoldersOfLog(const QByteArray& text, const QString& prefix);
// Whether the program is installed in prefix (its program file and its install log are there).
bool isInstalledIn(const QString& prefix, const TInstallOptions& options);

// One installation run.
class TInstall final : public TInstallFileSaver {
public:
    // sections: the setup file's sections (the running program's when null).
    TInstall(const TInstallOptions& options, const TInstallOrderRec& order, TFileSections* sections = nullptr,
             TInstallPlaces places = defaultInstallPlaces());

    // Writes a file below the prefix or one of the places, creating its folders, and records
    // it. Refuses a link in the file's place and a folder that leads out of the prefix.
    TStandardResult saveFile(const QString& path, const QByteArray& bytes) override;
    // Creates the folder and its missing parents; each one made is recorded.
    bool forceInstallDirs(const QString& folder);
    void addWrittenFile(const QString& path);

    TInstallOptions Options;
    TInstallOrderRec Order;
    TInstallPlaces Places;
    QStringList CreatedDirs;  // in the order made
    QStringList WrittenFiles; // each once
    QStringList LogLines;     // "name=value"
    QStringList FailedWrites; // the menu entry, icon or log that could not be written
    TFileSections* Sections = nullptr;
};

// A file name of a section as a relative path with '/', or nullopt when it is refused
// (empty, absolute, a drive letter, "..", ".", an empty part, NUL or a control character).
std::optional<QString> checkedSectionFileName(const QByteArray& name);

// First phase: the sections checked (with checkFiles: every one readable, every file name
// sound), the prefix made and write-tested. Nothing is written before the checks passed.
TResultRec doInstall_Begin(TInstall& install, bool checkFiles);
// Second phase: the files written, the manifest, the menu entry and desktop icon, the log
// (written whatever failed, as soon as anything was written); the installed program started
// when asked.
TResultRec doInstall_Finish(TInstall& install, bool extractFiles);
// The install sections read (and with write saved below the prefix).
TResultRec extractAllCVInstallFiles(TInstall& install, bool withProgramFiles, bool write);
// The extraction the two phases call: extractAllCVInstallFiles unless replaced (tests); an unset
// one makes the phases answer rParametersErr.
using TExtractInstallFilesProc = std::function<TResultRec(TInstall&, bool withProgramFiles, bool write)>;
TExtractInstallFilesProc& ExtractInstallFilesProc();
// Run once when the program sets up its administration: the installer needs the program's
// folder; when it is still empty the debug message "Error: PgmSet not initialized" is shown.
void initInstallUnit();
// The first start of a program that carries its system files: the system and language files
// (without the program files) extracted into folder, which then becomes the program folder
// of TPgmSet; the result of the extraction (rCannotCreateFolder without a folder).
TResultRec installCvTEMP(const QString& folder, TFileSections* sections = nullptr);
// The files of one file-list section; every name is checked before the first file is
// written (rInvalidFilename names the refused one). Without install only the check runs.
TResultRec saveFilesFromCommandStr(const QByteArray& sectionData, const QString& destFolder, TInstall* install);
// The files an older version left in the prefix and this one no longer has: "uninstall.exe",
// the folder "Help", and "Clavora.lng", "DemoTour.lng", "DemoData-DE-PL.csv", "LockingPlan.lng"
// and "SoCert.xml" directly in "System/". Only inside the prefix, no link followed or removed;
// failures are ignored.
void deleteObsoleteFiles(const TInstall& install);
// "FolderId.ini" in the folder.
TResultRec saveFolderId(TInstall& install, const QString& folder);
QByteArray folderIdText(const QString& version, const QString& guid);

// The manifest of the install (the uninstall entry); false when it cannot be written.
bool writeUninstallEntry(TInstall& install, const QDateTime& localNow);
bool createDesktopShortcut(TInstall& install);
bool createStartMenuShortcut(TInstall& install);
// A .desktop file that starts exePath, with its folder as working folder and the icon, and an
// "Uninstall" action that starts it with "action=uninstall".
QByteArray desktopEntryText(const QString& name, const QString& exePath, const QString& iconPath);
// The Exec line that desktopEntryText writes for exePath (the uninstaller knows its own
// menu entries by it).
QByteArray desktopExecLine(const QString& exePath);

QByteArray installLogText(const TInstall& install);
// The log of what the install wrote; also written when a later step failed, so that the
// uninstaller can remove what is there.
bool writeInstallLog(TInstall& install);
// realPath lies in realRoot or is it (both already resolved, without trailing '/').
bool realPathInside(const QString& realPath, const QString& realRoot);
QString installedExePath(const TInstall& install);

// Starts the installed program with the done message as its start message.
bool startInstalledProgram(const QString& exePath);
// Phrase 74, with the flag phrase 140, then phrase 141 with the program file's name.
QString buildInstallDoneMessage(bool withPhrase140);
// The start message's longest text.
constexpr int kMaxStartMessageChars = 2000;

// Install orders as command strings (group 1, command '(' holding the order's first bytes, a
// tab, DestPath, a tab).
QByteArray InstallOrderToCommandStr(TInstallOrderRec& order);
std::optional<TInstallOrderRec> CommandStrToInstallOrder(const QByteArray& cmdStr);
// Whether the Base64 text holds the order (its SizeOfRec and DestPath); each fault shown as a
// plain message with showErrors ("Err DecodeStringBase64()", "Err CommandStrToInstallOrder()",
// "Err OrderRec.SizeOfRec", "Err OrderRec.DestPath8").
bool checkInstallCommandStr(const QString& base64Text, const TInstallOrderRec& order, bool showErrors);
// The arguments for the rights tool: this program file with "multistart", "action=install.cs",
// "install.cs=<Base64>" and the data folder, behind an env call that carries the display.
QStringList elevatedInstallArguments(const QString& exePath, const QString& base64Text,
                                     const QString& dataFolder, const QProcessEnvironment& environment);
// The install handed to a copy of this program with administrator rights, asked for through
// the desktop's rights tool (pkexec). The copy never starts the installed program (it would run
// as the administrator).
struct TElevatedInstall {
    bool asked = false;    // the rights tool was started ...
    bool started = false;  // ... successfully
    QString manualCommand; // the command to run by hand ('' when the order does not encode)
    // The rights tool's exit status once it ended: 0 installed; 126 and 127 the rights were
    // refused or nobody could be asked for them; else the copy with rights failed.
    int exitStatus = -1;
    bool refused() const { return started && (exitStatus == 126 || exitStatus == 127); }
};
// The order the copy with rights carries out: it starts nothing and writes no entry of one
// user (it runs with the administrator's home, where such an entry would land); a menu entry
// of all users stays with it.
TInstallOrderRec elevatedInstallOrder(const TInstallOrderRec& order);
TElevatedInstall runInstallElevated(TInstallOrderRec& order, const TInstallOptions& options,
                                    const QString& elevationTool);
// The entries of the installing user that the copy with rights leaves out (the menu entry of
// this user, the desktop icon), written by the user's own process and listed in his entries
// log; the paths that could not be written (the log's too: the uninstall would not find them).
QStringList createUserShortcuts(const TInstallOptions& options, const TInstallOrderRec& order,
                                const TInstallPlaces& places);
// The text when the rights tool refused (the authentication was cancelled or no agent asks).
QString elevationRefusedText();
// The text when the copy with rights ended with the exit status.
QString elevatedInstallFailedText(int exitStatus);
// The desktop's rights tool; '' when there is none.
QString elevationToolPath();
// A failure that may come from missing rights (the install may then be asked for with them).
bool mayNeedAdminRights(TStandardResult code);
// The advice to run the install with administrator rights, and the same with the command.
QString runWithAdminRightsText();
QString runInstallByHandText(const QString& command);
// Said after the command where this user's menu entry or desktop icon was asked for: they are
// made when the program is installed by the time the message is closed.
QString userEntriesAfterCommandText();

TResultRec doInstall_byCommandStr(const QByteArray& cmdStr, TInstallOptions& options,
                                  TFileSections* sections = nullptr, const TInstallPlaces& places = defaultInstallPlaces());
// The start option "install.cs" (Base64 of a command string).
TResultRec doInstall_byCommandlineParameter(const QString& base64, TInstallOptions& options,
                                            TFileSections* sections = nullptr,
                                            const TInstallPlaces& places = defaultInstallPlaces());
// Both phases in one (the install dialog's direct install).
TResultRec doFullInstall(TInstallOptions& options, TInstallOrderRec& order, TFileSections* sections = nullptr,
                         const TInstallPlaces& places = defaultInstallPlaces());

} // namespace clavora
