/*
 * Opens the main database in the current client's data folder and works out where documents, plain
 * logs and registry values go. openMainDatabase settles the data folder first, makes it if needed,
 * opens the database there and only then points the history at it. Document paths go through
 * documentsSubFolder on top of documentsFolder, so one configured folder moves them together. Log
 * file names and the login date live in shellGlobals(), while the data path and the registry key
 * come from PgmSet(). Failures come back as false, as an empty path, or silently in the case of
 * the logs.
 */
#include "domain/UnitCV100DataFolder.h"

#include "database/HistoryUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/FileCtrl2.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/KeySettingsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/RegistryUnit.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace clavora {

namespace {

// The manual's own pages of the languages the language file gives no address for.
constexpr const char* kManualPageDanish = "https://clavora.example.org/manual/da/";
constexpr const char* kManualPageDutch = "https://clavora.example.org/manual/nl/";

// A field of a plain log line: line breaks and TABs would split the line or its columns.
QString logField(const QString& text) {
    // Each character is replaced on its own, so the length stays: "a", CR, LF, "b" becomes "a",
    // two blanks, "b".
    QString s = text;
    for (QChar& c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
    return s;
}

// The folder's files whose names contain name, by name; folders and links left out.
QString firstFileContaining(const QString& folder, const QString& name) {
    // An empty path must stop here, since QDir takes it as the working directory and would search
    // there.
    if (folder.isEmpty()) return {};
    // The pattern asks for the name directly before a dot: for "17" the file "A 17.pdf" matches,
    // "A 17 b.pdf" does not.
    const QFileInfoList found =
        QDir(folder).entryInfoList({QLatin1Char('*') + name + QStringLiteral(".*")},
                                   QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
    // No separator is added, so folder has to end in one, as the paths from documentsSubFolder do.
    // Of several matches the first by name wins; names that begin with a date in year, month, day
    // order thus give the earliest.
    return found.isEmpty() ? QString() : folder + found.first().fileName();
}

bool writeRegistryValue(const platform::RegistryValue& value, const QString& name) {
    const QString key = PgmSet().RegistryKey;
    if (key.isEmpty()) return false;
    TRegistry2 reg;
    return reg.openKey(key, true) && reg.writeValue(name, value);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The main database

bool openMainDatabase() {
    TMiniDB& db = mainDB();
    // An open database is left as it is: neither the data path nor the history folder is set
    // again.
    if (db.isLoaded()) return true;
    if (PgmSet().DataPath.isEmpty()) {
        if (gClientsRoot().isEmpty() && !determineClientsRoot(false, false)) return false;
        // Tested again after determineClientsRoot, so that setDataFolder is not given an empty
        // root even when that call answered true.
        if (gClientsRoot().isEmpty()) return false;
        // Key settings that do not read fall back to their defaults; the open goes on.
        (void)setDataFolder(gClientsRoot());
    }
    const std::optional<TMandantInfoRec>& client = gCurrentClient();
    // The title is settled before the folder is made, so a client without a usable name leaves no
    // new folder behind.
    const QString title = client ? clientDataFolderName(*client) : QStringLiteral("Data");
    if (title.isEmpty()) return false;
    if (!ensureDataFolderExists(PgmSet().DataPath)) return false;
    if (!db.openDB(PgmSet().DataPath, title, "Clavora")) return false;
    // Reached only after a successful open; a failed one leaves the history pointing where it did
    // before.
    afterMainDatabaseOpened();
    return true;
}

bool ensureDataFolderExists(const QString& folder) {
    if (folder.isEmpty() || QFileInfo(folder).isDir()) return true;
    // mkpath makes missing parents too. It is not tried when a plain file already has this name;
    // that case goes straight to the message.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder)) return true;
    MsgError(TranslateText(QStringLiteral("Der Datenordner existiert nicht und kann nicht angelegt werden:"),
                           kLangGerman)
                 .Text +
             u'\r' + folder);
    return false;
}

void afterMainDatabaseOpened() {
    const QString& dataPath = PgmSet().DataPath;
    // Without a data path the history keeps the folder it had.
    if (dataPath.isEmpty()) return;
    setHistoryDataFolder(dataPath);
    setHistoryLogSubfolderOfCurrentClient();
}

// ---------------------------------------------------------------------------------------------
// Documents

QString documentsFolder() {
    const QString& configured = shellGlobals().documentsFolder;
    if (!configured.isEmpty()) return FolderWithTrailingBackslash(configured);
    const QString& dataPath = PgmSet().DataPath;
    // Ends in a separator like the configured folder above, because documentsSubFolder appends the
    // subfolder's name directly.
    return dataPath.isEmpty() ? QString()
                              : FolderWithTrailingBackslash(dataPath) + QStringLiteral("Documents/");
}

QString documentsSubFolder(const QString& subFolder, bool create) {
    const QString base = documentsFolder();
    // An empty subfolder gives no path instead of the documents folder itself, so findDocumentFile
    // with an unused second folder does not search the root.
    if (subFolder.isEmpty() || base.isEmpty()) return {};
    const QString folder = FolderWithTrailingBackslash(base + subFolder);
    // An existing folder counts as success. Without create the path comes back whether or not the
    // folder exists, and the caller has to test that.
    if (create && !QDir().mkpath(folder)) return {};
    return folder;
}

QString yearDocumentsFolder(bool attached, bool create) {
    const QString year = QString::number(GetCurrentYear());
    if (!attached) return documentsSubFolder(year, create);
    // The folder's words follow the language shown; a folder of the year that a workstation
    // in another language made already is used, so that a year's files stay together.
    const QString english = QStringLiteral("attached files");
    // The order counts: the first word also names a new folder, the other two are only compared
    // with folders that exist.
    const QStringList words{TranslateText(english, kLangEnglish).Text, english,
                            TranslateTextTo(GlobalLngEnv(), english, kLangEnglish, kLangGerman, kLangGerman).Text};
    for (const QString& word : words) {
        // Asked without create: a probe that made the folder would let the first word win at once,
        // and a folder under another word would go unnoticed.
        const QString folder = documentsSubFolder(year + u' ' + word, false);
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    }
    return documentsSubFolder(year + u' ' + words.first(), create);
}

TDocumentFilePath makeDocumentFilePath(const QString& name1, const QString& name2, const QDateTime& when,
                                       const QUuid& guid, bool docx) {
    // The moment is settled first, because both the year's folder and the file name come from it.
    // A document dated last December therefore goes to last year's folder, not to the current one.
    TDocumentFilePath result{QString(), when.isValid() ? when : platform::currentClock().now(), guid};
    const QString folder = documentsSubFolder(QString::number(result.when.date().year()), true);
    // Here the path stays empty while the moment is filled in; a null guid is still null, since a
    // new one is made further down.
    if (folder.isEmpty()) return result;
    const auto safe = [](const QString& name) {
        QString s;
        ReplaceInvalidFileNameChars(s, name.trimmed(), QLatin1Char('_'), 50);
        return s;
    };
    // In Qt's format MM is the month and mm the minute. The dot replaces the colon, which Windows
    // does not allow in file names. With name1 "17" and name2 "Tor" the result reads "2024-05-03
    // 14.07 #17 Tor {GUID}.pdf".
    QString file = result.when.toString(QStringLiteral("yyyy-MM-dd hh.mm"));
    if (const QString n1 = safe(name1); !n1.isEmpty()) file += QStringLiteral(" #") + n1;
    if (const QString n2 = safe(name2); !n2.isEmpty()) file += QLatin1Char(' ') + n2;
    // The GUID keeps two documents of the same minute and names apart. Standing right before the
    // extension, it is also something findDocumentFile can search for.
    if (result.guid.isNull()) result.guid = QUuid::createUuid();
    file += QLatin1Char(' ') + result.guid.toString(QUuid::WithBraces).toUpper();
    file += docx ? QStringLiteral(".docx") : QStringLiteral(".pdf");
    result.path = folder + file;
    return result;
}

QString findDocumentFile(const QString& name, const QString& subFolder1, const QString& subFolder2,
                         bool showError) {
    const QString first = documentsSubFolder(subFolder1, false);
    const QString second = documentsSubFolder(subFolder2, false);
    QString found = firstFileContaining(first, name);
    // The second folder is searched only when the first gave nothing, so a match in the first
    // hides one in the second.
    if (found.isEmpty()) found = firstFileContaining(second, name);
    if (found.isEmpty() && showError) {
        const QString mask = QLatin1Char('*') + name + QStringLiteral(".*");
        QStringList places;
        for (const QString& folder : {first, second})
            if (!folder.isEmpty()) places << folder + mask;
        (void)ShowTextForCopy(UnitCV100::GetText(43), places.join(QLatin1Char('\r')));
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Plain logs

void appendLogFileLine(const QString& fileName, const QString& status, const QString& text,
                       const QString& detail) {
    // The names come from ini settings: only an absolute path is written to.
    if (fileName.isEmpty() || status.isEmpty() || text.isEmpty() || !IsAbsolutePath(fileName)) return;
    const QFileInfo info(fileName);
    if (info.isDir() || !QDir().mkpath(info.path())) return;
    QFile file(fileName);
    // Reading is needed to look at the last byte, Append to put the new line at the end.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) return;
    // A last line its writer did not end (it was stopped while writing) is ended first, so that
    // this line begins a line of its own.
    QString lineEnd;
    if (file.size() > 0 && file.seek(file.size() - 1)) {
        const QByteArray last = file.read(1);
        // A lone CR means the writer stopped between CR and LF, so only the LF is added; any other
        // ending gets both.
        if (last != "\n") lineEnd = last == "\r" ? QStringLiteral("\n") : QStringLiteral("\r\n");
    }
    // An empty detail still leaves its TAB, so each line has four columns.
    const QString line = lineEnd + platform::currentClock().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                         QLatin1Char('\t') + logField(status) + QLatin1Char('\t') + logField(text) +
                         QLatin1Char('\t') + logField(detail) + QStringLiteral("\r\n");
    file.write(line.toUtf8());
}

void writeErrorLog(const QString& text, const QString& detail) {
    // An unset log file name is empty, which makes appendLogFileLine return without writing.
    appendLogFileLine(shellGlobals().errorLogFile, QStringLiteral("Error"), text, detail);
}

void writeErrorLog_fileNotLoaded(const QString& fileName) {
    writeErrorLog(QStringLiteral("File could not be loaded:"), fileName);
}

void writeSuccessLog(const QString& text, const QString& detail) {
    appendLogFileLine(shellGlobals().successLogFile, QStringLiteral("OK"), text, detail);
}

// ---------------------------------------------------------------------------------------------
// Registry values, messages, manual

bool writeRegistryExecAndVer() {
    if (!IniInProgramFolder()) return false;
    // "Ver" is written only after "Exec" succeeded; if "Ver" then fails, "Exec" stays written and
    // the answer is false.
    return writeRegistryValue(platform::RegistryValue::string(GetExeName()), QStringLiteral("Exec")) &&
           writeRegistryValue(platform::RegistryValue::string(kPgmVersion), QStringLiteral("Ver"));
}

bool writeLoginDate() {
    // Set before the registry is touched, so the session has its login date even when false comes
    // back.
    shellGlobals().loginDate = GetLocalPackedDate();
    return writeRegistryValue(
        platform::RegistryValue::integer(static_cast<quint32>(shellGlobals().loginDate)),
        QStringLiteral("LoginDate"));
}

void showProgramFilesMissing(uint8_t lang) {
    MsgError(ProgramFilesMissingText(lang != 0 ? lang : GetCurrentLanguage()));
}

QString manualPageAddress() {
    switch (GetCurrentLanguage()) {
    case 6:
        return QString::fromLatin1(kManualPageDanish);
    case 19:
        return QString::fromLatin1(kManualPageDutch);
    default:
        return GetLngText(281);
    }
}

} // namespace clavora
