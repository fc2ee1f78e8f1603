// Files, folders and the databases of the other clients.
#include "shell/UnitCV100WinFiles.h"

#include "database/HistoryUnit.h"
#include "database/HolderUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/GlobalResets.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContactUnit.h"
#include "shell/FileListUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/LoginSessionUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"

#include <algorithm>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QFileInfo>
#include <QPointer>
#include <QLocale>
#include <QSaveFile>

namespace clavora {

namespace {
// Finds and opens receipts and other program files, exports grids to spreadsheets, carries records
// into other clients' databases, renames departments and writes desktop shortcuts. A receipt goes
// from its name and dates to a path in a year folder, and that path must pass isStoredDocumentFile
// before it is opened or copied out. Changes to a database follow a fixed order: access ticket,
// reload, then an update bracket whose commit decides success, with the items of the main database
// reserved in between. The tickets, reservations and brackets are locals, so the block structure
// decides how long they are held. Two switches are the shared state kept here, handed out by
// reference and put back by the global reset.
bool webLinksEnabled = true;
bool listBunchContents = false;
// The values must match the initialisers above, so that a reset leaves the same state as a fresh
// start.
void resetFiles() {
    webLinksEnabled = true;
    listBunchContents = false;
}
const platform::GlobalResetRegistrar kReset("shell.UnitCV100Win.files", &resetFiles);

// Runs fn with the services' presenter in force (the global one without services).
template <class F> void present(TShellServices* services, F&& fn) {
    // fn has finished when this returns, so callers may capture locals by reference and read an
    // answer straight afterwards. The scoped presenter covers just this one call.
    if (!services) {
        fn();
        return;
    }
    platform::ScopedPresenter scoped(services->presenter());
    fn();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// System and help files

QString getSystemFilePath(const QString& name, bool mustExist, bool tryIniFolder) {
    // The program folder comes first. With mustExist off its path is returned unchecked and the
    // ini folder is not consulted, whatever tryIniFolder says; with it on, an empty result means
    // the file was found in none of the places tried.
    const QString path = withTrailingDelimiter(PgmSet().PgmFolder) + QStringLiteral("System/") + name;
    if (!mustExist || QFileInfo::exists(path)) return path;
    if (tryIniFolder) {
        const QString ini = iniFolder();
        if (!ini.isEmpty()) {
            const QString other = withTrailingDelimiter(ini) + QStringLiteral("System/") + name;
            if (QFileInfo::exists(other)) return other;
        }
    }
    return {};
}

QString getLanguageHelpFolder() {
    const uint8_t lang = GetCurrentLanguage();
    // Language 0 means that none is set here, so the user's language decides. Whatever is not
    // German ends up with the English help.
    const bool german = lang == kLangGerman || (lang == 0 && UserLanguage() == kLangGerman);
    return withTrailingDelimiter(PgmSet().PgmFolder) + QStringLiteral("System/Languages/") +
           (german ? QStringLiteral("de") : QStringLiteral("en")) + QStringLiteral("/Help/");
}

QString getHelpFilePath(const QString& name, bool mustExist) {
    if (name.isEmpty()) return {};
    const QString path = getLanguageHelpFolder() + name;
    // The path is in one language folder only: a page missing there gives an empty result when
    // mustExist is set, with no try in the other language.
    return mustExist && !QFileInfo::exists(path) ? QString() : path;
}

// Builds one string of title and pattern pairs separated by "|", the first pair covering all
// readable kinds. If just JPEG and PNG are readable, the result is text 95, then
// "|*.jp*;*.png|JPEG|*.jp*|PNG|*.png". The extras are appended as they are, so extraPatterns must
// bring its own leading ";" and extraEntries its own leading "|".
QString getPictureFileFilter(const QString& extraPatterns, const QString& extraEntries) {
    // A kind the picture reader of this installation cannot read is not offered.
    static const struct {
        const char* name;
        const char* patterns;
        const char* format;
    } kinds[] = {{"JPEG", "*.jp*", "jpeg"},
                 {"BMP", "*.bmp", "bmp"},
                 {"GIF", "*.gif", "gif"},
                 {"PNG", "*.png", "png"},
                 {"TIFF", "*.tif*", "tiff"}};
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList patterns;
    QString entries;
    for (const auto& kind : kinds) {
        if (!readable.contains(QByteArray(kind.format))) continue;
        patterns << QLatin1String(kind.patterns);
        entries += u'|' + QLatin1String(kind.name) + u'|' + QLatin1String(kind.patterns);
    }
    return UnitCV100::GetText(95) + u'|' + patterns.join(u';') + extraPatterns + entries + extraEntries;
}

// ---------------------------------------------------------------------------------------------
// Links

bool& gWebLinksEnabled() {
    return webLinksEnabled;
}

bool& gListBunchContents() {
    return listBunchContents;
}

void openUrl(const QString& url) {
    openUrlFromControl(nullptr, url);
}

// With links switched off the address is shown as text instead, so the user still learns it.
// openUrl itself does not look at the switch.
void openWebLinkIfAllowed(const QString& url) {
    if (webLinksEnabled) {
        openUrl(url);
        return;
    }
    MsgInfo(UnitCV100Win::GetText(7) + QStringLiteral("\r\r") + url);
}

// ---------------------------------------------------------------------------------------------
// Receipts

namespace {
// The year folder named by the date's first four characters, when they are digits.
QString yearFolderOf(const QString& date) {
    const QString year = date.left(4);
    // The size test is needed as well as the digit test: left(4) of an empty date is empty, and
    // all_of is true for an empty range. "2024-05-01" gives the folder "2024"; "24-5" gives none.
    if (year.size() != 4 || !std::all_of(year.begin(), year.end(), [](QChar c) { return c.isDigit(); }))
        return {};
    return documentsSubFolder(year, false);
}

// The name has to be the end of the file's base name, without regard to case: "abc1" finds
// "Receipt ABC1.pdf". With several matches the first by file name wins, and subfolders are not
// searched. An empty name would match the first file, so the caller must rule it out.
QString findInFolder(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return {};
    QDir dir(folder);
    // Every file is listed and compared as text: the stored name is never a pattern.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& file : files) {
        const QString base = QFileInfo(file).completeBaseName();
        if (base.endsWith(name, Qt::CaseInsensitive)) return dir.filePath(file);
    }
    return {};
}
} // namespace

bool isStoredDocumentFile(const QString& path) {
    if (path.isEmpty()) return false;
    // Canonical paths have links and ".." resolved, so a link inside the folder that points
    // outside is refused. They are empty for something that does not exist, which is why both are
    // tested before the comparison.
    const QString root = QFileInfo(documentsFolder()).canonicalFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || real.isEmpty() || !QFileInfo(real).isFile()) return false;
    // The added slash keeps a neighbouring folder out: with the root "/data/docs", the path
    // "/data/docs2/a.pdf" does not match.
    return real.startsWith(root + QLatin1Char('/'));
}

bool openStoredDocument(const QString& path, TShellServices* services) {
    if (!isStoredDocumentFile(path)) {
        // A link that leads out of the documents folder, or no plain file: never handed on.
        present(services, [&] {
            // The line-break mark is replaced before the path goes in, so a path that happens to
            // contain the mark is shown unchanged.
            MsgError(TranslateText(QStringLiteral("Die Datei liegt nicht im Dokumente-Ordner und wird nicht ge\u00F6ffnet:#13#%1"),
                                   kLangGerman)
                         .Text.replace(QStringLiteral("#13#"), QStringLiteral("\r"))
                         .replace(QStringLiteral("%1"), path));
        });
        return false;
    }
    const QString file = QFileInfo(path).absoluteFilePath();
    if (isProgramFile(file)) {
        // Starts as No, so that a program is launched only after an explicit Yes.
        int answer = platform::mrNo;
        present(services, [&] {
            answer = AskYesNo(TranslateText(QStringLiteral("Der Beleg ist ein Programm:#13#%1#13#Wirklich starten?"),
                                            kLangGerman)
                                  .Text
                                  .replace(QStringLiteral("#13#"), QStringLiteral("\r"))
                                  .replace(QStringLiteral("%1"), file));
        });
        if (answer != platform::mrYes) return false;
    }
    return openLocalFile(file);
}

// The search runs without its error message because a missing receipt leads to a question here.
// NotOpened stands both for a receipt that was found but not opened and for a declined question;
// MakeNew only reports the wish, and the caller has to make the receipt.
TReceiptShow showReceiptOfHolding(const TOwnerInfo& holding, TShellServices* services) {
    const QString path = findReceiptFileOfOwnerInfo(holding, false, services);
    if (!path.isEmpty()) return openStoredDocument(path, services) ? TReceiptShow::Opened : TReceiptShow::NotOpened;
    int answer = platform::mrCancel;
    present(services, [&] { answer = AskYesCancel(GetLngTextCr(97) + QLatin1Char('\r') + UnitCV100::GetText(153)); });
    return answer == platform::mrYes ? TReceiptShow::MakeNew : TReceiptShow::NotOpened;
}

// A name that is empty or contains a slash, a backslash or ".." gives an empty result at once,
// without a message even when showError is set. Services may be null; then no wait panel is shown.
QString findReceiptFile(const QString& name, const QString& dateA, const QString& dateB, bool showError,
                        TShellServices* services) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QStringLiteral("..")))
        return {};
    if (services) services->showWaitPanelOnMain(UnitCV100::GetText(45));
    // The year of dateA is searched before that of dateB. With dates from 2023 and 2024, a receipt
    // present in both folders is taken from 2023.
    QString path = findInFolder(yearFolderOf(dateA), name);
    if (path.isEmpty()) path = findInFolder(yearFolderOf(dateB), name);
    // The panel goes away before the message below, so the user is not asked to confirm something
    // under a wait panel.
    if (services) services->hideWaitMessage();
    if (path.isEmpty() && showError) present(services, [&] { MsgFileNotFound(name); });
    return path;
}

QString findReceiptFileOfOwnerInfo(const TOwnerInfo& entry, bool showError, TShellServices* services) {
    // The year of DocDate is tried first, since it may differ from the year of the holding's Date.
    return findReceiptFile(entry.DocGUID, entry.DocDate, entry.Date, showError, services);
}

// The result tells whether a receipt was found, not whether it was opened: a refused or declined
// opening still gives true.
bool openReceiptOfOwnerInfo(const TOwnerInfo& entry, bool showError, TShellServices* services) {
    const QString path = findReceiptFileOfOwnerInfo(entry, showError, services);
    if (path.isEmpty()) return false;
    (void)openStoredDocument(path, services);
    return true;
}

void installReceiptFinderForJournal() {
    setHandoverPdfFinder([](const QString& pdfGuidText, const QByteArray& pdfDate) {
        const QString date = QString::fromLatin1(pdfDate);
        // The journal has a single date, so it serves as both. Without services there is no wait
        // panel, and a miss stays silent.
        return findReceiptFile(pdfGuidText, date, date, false);
    });
}

// Returns the number of files that were not copied, so 0 is full success. A name already taken in
// the folder counts as a failure and the existing file stays as it is; the remaining files are
// still tried.
int copyFilesToFolder(const QStringList& files, const QString& folder) {
    const QDir target(folder);
    int failed = 0;
    for (const QString& file : files) {
        platform::messagePump().processMessages();
        const QFileInfo source(file);
        const QString name = source.fileName();
        // Only a plain file is taken, and only by its own name into the folder.
        const bool ok = source.isFile() && !source.isSymLink() && !name.isEmpty() &&
                        name != QStringLiteral("..") && name != QStringLiteral(".") &&
                        !QFileInfo::exists(target.filePath(name)) && QFile::copy(file, target.filePath(name));
        if (!ok) ++failed;
    }
    return failed;
}

namespace {
// Copies the file under its own name into the folder, or, when that name is taken there, as
// "base (2).ext", "base (3).ext", ...; never over an existing file.
bool copyUnderFreeName(const QString& source, const QString& name, const QDir& target) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
        name.contains(QLatin1Char('/')))
        return false;
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // The number goes before the last extension: "Receipt.2024.pdf" splits into "Receipt.2024" and
    // ".pdf", so the second try is "Receipt.2024 (2).pdf". Without an extension the number goes at
    // the end.
    const QString base = name.left(name.size() - suffix.size());
    for (int n = 1; n <= 100; ++n) {
        const QString candidate = n == 1 ? name : base + QStringLiteral(" (%1)").arg(n) + suffix;
        // exists() follows links and is false for a link whose target is gone, so links are tested
        // separately; otherwise such a name would count as free.
        if (QFileInfo::exists(target.filePath(candidate)) || QFileInfo(target.filePath(candidate)).isSymLink())
            continue;
        // The first free name settles the outcome: a copy that fails here is not tried again under
        // a higher number.
        return QFile::copy(source, target.filePath(candidate));
    }
    return false;
}
} // namespace

// Returns the new folder only when at least one document arrived in it, otherwise an empty string.
// A partial success gives both the folder and the message with the number of failures.
QString copyHistoryDocumentsToTemp(int64_t id, TShellServices& services) {
    if (id == 0) return {};
    services.showWaitMessage();
    QString result;
    QStringList paths;
    collectHandoverPdfPaths(id, &paths);
    if (paths.isEmpty()) {
        present(&services, [] { MsgInfo(GetLngTextCr(97)); });
    } else {
        QString folder;
        newInstanceTempSubfolder(folder, TranslateText(QStringLiteral("Documents"), kLangEnglish).Text +
                                             QLatin1Char(' ') + QString::fromUtf8(mainDB().getCachedName(id)));
        if (folder.isEmpty()) {
            present(&services, [] { MsgError(GetLngTextCr(285)); });
        } else {
            // Only documents inside the documents folder are handed out, each file once (the
            // same file may be named by several paths); others count as failed.
            const QDir target(folder);
            QStringList copiedFrom;
            int failed = 0;
            int copied = 0;
            for (const QString& path : paths) {
                platform::messagePump().processMessages();
                if (!isStoredDocumentFile(path)) {
                    ++failed;
                    continue;
                }
                // The canonical path identifies the file. A repeat counts neither as copied nor as
                // failed: two paths to one file plus one path outside the documents folder give 1
                // copied and 1 failed.
                const QString real = QFileInfo(path).canonicalFilePath();
                if (copiedFrom.contains(real)) continue;
                // The content comes from the resolved file, but the copy keeps the name under
                // which the path listed it.
                if (copyUnderFreeName(real, QFileInfo(path).fileName(), target)) {
                    copiedFrom << real;
                    ++copied;
                } else {
                    ++failed;
                }
            }
            if (failed > 0)
                present(&services, [failed] { MsgError(GetLngTextFmt(284, QString::number(failed))); });
            if (copied > 0) result = folder;
        }
    }
    services.hideWaitMessage();
    return result;
}

// An empty folder name needs no message here, since copyHistoryDocumentsToTemp has already
// reported why. The folder is returned even if the file manager does not open.
QString showAllDocumentsOf(int64_t id, TShellServices& services) {
    const QString folder = copyHistoryDocumentsToTemp(id, services);
    if (folder.isEmpty()) return {};
    present(&services, [] { MsgInfo(GetLngTextCr(288) + QLatin1Char('\r') + GetLngTextCr(289)); });
    (void)exploreFolder(folder);
    return folder;
}

// ---------------------------------------------------------------------------------------------
// Spreadsheet export

QString defaultExportFileName() {
    // Some locales write the short date with slashes, which would be read as folders in a file
    // name: "5/1/24" becomes "5-1-24".
    return TranslateText(QStringLiteral("Tabelle"), kLangGerman).Text + QLatin1Char(' ') +
           QLocale()
               .toString(QDate::currentDate(), QLocale::ShortFormat)
               .replace(QLatin1Char('/'), QLatin1Char('-')) +
           QStringLiteral(".xlsx");
}

void exportGridToExcel(const TStringGridModel& grid, int firstCol, int firstRow, TShellServices* services,
                       QWidget* messageOwner) {
    if (userAuth().isDenied(UserCanPrint)) return;
    QFileDialog* dialog = getExcelCsvSaveDialog(defaultExportFileName());
    if (!dialog || !executeCommonDialog(dialog) || dialog->selectedFiles().isEmpty()) return;
    const QString file = dialog->selectedFiles().first();
    // A guarded pointer, because the panel may be destroyed with its owner while messages are
    // processed or the export runs. It is then null, and the delete below does nothing.
    QPointer<TWaitPanel> ownPanel;
    if (messageOwner) {
        ownPanel = showWaitPanel(messageOwner, UnitCV100::GetText(154));
        processMessagesCounted();
    } else if (services) {
        services->showExportMessage();
    }
    const bool ok = outputHooks().gridToSpreadsheetFile(grid, firstCol, firstRow, file);
    // Must make the same choice as above: messageOwner takes precedence over the services, so
    // exactly the panel that was shown is removed.
    if (messageOwner)
        delete ownPanel.data();
    else if (services)
        services->hideWaitMessage();
    if (ok)
        showFileInExplorer(file);
    else
        present(services, [] { MsgError(UnitCV100::GetText(74)); });
}

void exportRowsToExcel(const QList<QStringList>& rows, TShellServices* services, QWidget* messageOwner) {
    // The widest row sets the column count, and both dimensions are at least 1, so an empty list
    // still makes a valid grid. Rows of 3, 5 and 2 cells give 5 columns and 3 rows, with the
    // missing cells left unset.
    int columns = 1;
    for (const QStringList& row : rows) columns = std::max(columns, static_cast<int>(row.size()));
    TStringGridModel grid(columns, std::max(1, static_cast<int>(rows.size())), 0, 1);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) grid.setCell(c, r, rows[r][c]);
    exportGridToExcel(grid, 0, 0, services, messageOwner);
}

// ---------------------------------------------------------------------------------------------
// Databases

QString askDatabaseFileName(bool anyDataFile) {
    // anyDataFile widens the choice from exactly "Data.ada" and "Data.adaX" to names that begin
    // with "Data", such as "Data2.ada".
    const QString filter = UnitCV100::GetText(103) + (anyDataFile ? QStringLiteral(" (Data*.ada Data*.adaX)")
                                                                  : QStringLiteral(" (Data.ada Data.adaX)"));
    QFileDialog dialog(nullptr, UnitCV100Win::GetText(13), mainDB().folder(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!executeCommonDialog(&dialog) || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

// A folder below the program folder is stored relative to it: with the program in "/opt/app",
// "/opt/app/Data/A" becomes "Data/A". The trailing delimiter keeps "/opt/app2" from matching, and
// a program folder of "/" is excluded because it would shorten every absolute path. Other folders
// are returned as given.
QString dataPathToStore(const QString& folder) {
    const QString program = withTrailingDelimiter(QDir::cleanPath(PgmSet().PgmFolder));
    const QString clean = QDir::cleanPath(folder);
    if (!program.isEmpty() && program != QLatin1String("/") &&
        withTrailingDelimiter(clean).startsWith(program, Qt::CaseInsensitive))
        return clean.mid(program.size());
    return folder;
}

QStringList newInstanceArguments(const QString& folder) {
    return {QStringLiteral("wait:2"), QStringLiteral("multistart"), QStringLiteral("DataPath=") + folder};
}

bool openDatabaseInNewInstance(const QString& folder) {
    if (folder.isEmpty()) return false;
    // A failed save is reported but does not stop the switch, since the new instance gets the full
    // folder as an argument anyway.
    if (!setIniValue(false, QStringLiteral("DataPath"), dataPathToStore(folder)))
        MsgInfo(GetLngTextCr(114) + QLatin1Char('\r') + GetLngTextCr(115) + QLatin1Char('\r') +
                GetLngTextCr(116));
    QString program = withTrailingDelimiter(PgmSet().PgmFolder) + QStringLiteral("Start");
    // Without an executable "Start" in the program folder, this program's own file is launched
    // instead.
    if (!QFileInfo(program).isExecutable()) program = GetExeName();
    processMessagesCounted();
    // The data folder is one argument of the list, never part of a command string.
    if (!RunProgram(program, newInstanceArguments(folder))) return false;
    processMessagesCounted();
    // The end is requested only after the launch succeeded; otherwise the user would be left with
    // no running program.
    requestProgramEnd();
    return true;
}

namespace {
// The database file of a client: folder + title + ".ada" or ".adaX"; '' when neither exists.
bool clientDatabaseExists(const QString& folder, const QString& title) {
    // The title is joined directly to the folder, so the folder has to end with its delimiter.
    return QFileInfo::exists(folder + title + QStringLiteral(".ada")) ||
           QFileInfo::exists(folder + title + QStringLiteral(".adaX"));
}

// True only when the record is saved in that client's file and is found there again by its GUID.
// The inner block ends the bracket and the ticket before the database is closed.
bool copyIntoClient(const TMandantInfoRec& client, int cls, const QByteArray& guid,
                    const TStringList& fields) {
    const QString folder = clientDataPath(client);
    const QString title = clientDataFolderName(client);
    if (folder.isEmpty() || title.isEmpty() || !clientDatabaseExists(folder, title)) return false;
    TMiniDB other;
    if (!other.openDB(folder, title, "Clavora")) return false;
    bool ok = false;
    {
        const TAccessTicket ticket = other.lockAccess();
        if (ticket && other.reloadDB() < rlNoAccess) {
            // That client's own rule: the copy of a user never leaves it without anybody who may
            // give the right to edit users.
            const bool hadUserAdmin = cls == rcUser && anyHolderOfRight(other, UserCanEditUsers);
            TUpdateBracket bracket(other);
            const int64_t id = other.importItemByGUID(cls, guid, fields);
            // A standing login key stays with the record it was made in.
            if (id > 0 && cls == rcUser) (void)other.setIniValue(id, kAutoLoginKeyField, QByteArray());
            // Importing a user can overwrite the last one who may edit users. If there was such a
            // user before and there is none afterwards, the import is not committed; a client that
            // had none before is not held up by this.
            const bool keepsAdmin = !hadUserAdmin || anyHolderOfRight(other, UserCanEditUsers);
            // The order matters: commit is reached only with an imported record and the rule above
            // kept. The lookup afterwards confirms that the GUID leads to the same record.
            ok = id > 0 && keepsAdmin && bracket.commit() && !other.isModified() &&
                 other.findItemByGUID(guid, cls) == id;
        }
    }
    // closeDB stands first so that it also runs when ok is false.
    return other.closeDB() == rOk && ok;
}
} // namespace

// Works in two stages. The fields and the GUID are first collected under this database's lock;
// that lock and the reservation end with the block, before the first other client is opened. The
// other databases therefore work from the collected fields and do not hold up users of this one.
TCopyToClientsResult copyRecordToOtherClientDBs(int64_t id, TShellServices& services) {
    TCopyToClientsResult result;
    TMiniDB& db = mainDB();
    // The copy writes a record of the class in every other client's database (and gives this
    // one its GUID): the user's right for the class first.
    {
        platform::ScopedPresenter scoped(services.presenter());
        if (userAuth().isDeniedFor(editRightOfClass(db.getItemClass(id)), id, false)) return result;
    }
    int cls = 0;
    QByteArray guid;
    TStringList fields;
    {
        const TAccessTicket ticket = db.lockAccess(services.host().mainWidget());
        if (!ticket) {
            services.showFileAccessBlocked();
            return result;
        }
        (void)db.reloadDB();
        TItemReservation reservation = db.reserveItems({QByteArray::number(id)});
        if (!reservation) {
            platform::ScopedPresenter scoped(services.presenter());
            showEditRejected(reservation.blockingStation(), false);
            return result;
        }
        TUpdateBracket bracket(db);
        // The class is read again after the reload, because another workstation may have deleted
        // the record in the meantime; 0 then leads to the error message below.
        cls = db.getItemClass(id);
        if (cls != 0) {
            guid = db.ensureItemGUID(id);
            (void)db.copyItemFieldsTo(id, fields);
        }
        db.releaseCurrentItem();
        // A GUID that did not reach the file would make a second copy elsewhere next time.
        if (!bracket.commit() || db.isModified()) guid.clear();
    }
    if (guid.isEmpty() || cls == 0) {
        platform::ScopedPresenter scoped(services.presenter());
        MsgError(UnitCV100Win::GetText(12));
        return result;
    }
    // Says that the record was ready to be copied, not that a client took it: copiedCount and
    // failed hold the outcome for the clients.
    result.copied = true;
    services.showWaitMessage();
    // Local copies of the register and the current client, so that code run by the message
    // processing in the loop cannot change the list being walked.
    const TMandantInfosArray clients = gClientRegister();
    const std::optional<TMandantInfoRec> current = gCurrentClient();
    // Entry 0 is left out, as is the current client, recognised by name and path. With 4 entries
    // and entry 2 current, entries 1 and 3 are the targets; if 3 fails, the message counts 1 copy
    // and lists the name of 3.
    for (size_t i = 1; i < clients.size(); ++i) {
        const TMandantInfoRec& client = clients[i];
        if (current && clientNameAndPath(&client) == clientNameAndPath(&*current)) continue;
        processMessagesCounted();
        if (copyIntoClient(client, cls, guid, fields))
            ++result.copiedCount;
        else
            result.failed.append(QString::fromLatin1(client.text1));
    }
    services.hideWaitMessage();
    QString text = UnitCV100Win::GetTextFmt(10, QString::number(result.copiedCount));
    if (!result.failed.isEmpty())
        text += QStringLiteral("\r\r") + UnitCV100Win::GetText(11) + QLatin1Char('\r') +
                result.failed.join(QLatin1Char('\r'));
    platform::ScopedPresenter scoped(services.presenter());
    MsgInfo(text);
    return result;
}

// True only when at least one person was changed and the change reached the file. A name that no
// person carries gives false without a message.
bool renameDepartment(const QString& oldName, const QString& newName, TShellServices& services) {
    if (services.warnIfInputActive()) return false;
    {
        // The department is a field of the persons: their right before anything is locked.
        platform::ScopedPresenter scoped(services.presenter());
        if (userAuth().isDenied(UserCanEditPersons)) return false;
    }
    TMiniDB& db = mainDB();
    const TAccessTicket ticket = db.lockAccess(services.host().mainWidget());
    if (!ticket) {
        services.showFileAccessBlocked();
        return false;
    }
    // The rename needs the database to itself, so another attending station ends it here, before
    // anything is reloaded or reserved.
    if (const TItemsLock* lock = db.itemsLock()) {
        if (const QByteArray station = lock->getAttendingStation(); !station.isEmpty()) {
            platform::ScopedPresenter scoped(services.presenter());
            showNoExclusiveAccess(station);
            return false;
        }
    }
    (void)db.reloadDB();
    TItemList persons;
    db.fillItemsOfClass(rcPerson, persons);
    QByteArrayList concerned;
    std::vector<int64_t> ids;
    for (const int64_t person : persons) {
        // The comparison is exact, including case: renaming "Sales" leaves persons with "sales"
        // untouched.
        if (db.getItemFieldW(person, "Abt") != oldName) continue;
        ids.push_back(person);
        concerned.append(QByteArray::number(person));
    }
    if (ids.empty()) return false;
    // All persons concerned are reserved in one go before the first is changed, so one who is
    // being edited elsewhere stops the whole rename rather than leaving it half done.
    TItemReservation reservation = db.reserveItems(concerned);
    if (!reservation) {
        platform::ScopedPresenter scoped(services.presenter());
        showEditRejected(reservation.blockingStation(), true);
        return false;
    }
    {
        // One bracket spans all persons, so they are saved together by a single commit.
        TUpdateBracket bracket(db);
        for (const int64_t person : ids) {
            (void)db.setItemFieldW(person, "Abt", newName);
            db.updateTextCacheEntry(person);
        }
        if (!bracket.commit()) return false; // the failed save was shown
    }
    return !db.isModified();
}

// ---------------------------------------------------------------------------------------------
// Shortcuts

namespace {
// A value of type string: backslash and control characters escaped.
QString escapeDesktopString(const QString& s) {
    QString out;
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One Exec argument: always quoted, with ", `, $ and \ escaped, % doubled.
QString quoteExecArgument(const QString& arg) {
    QString out = QStringLiteral("\"");
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        // A percent sign starts a field code in an Exec line, and the doubled sign stands for a
        // literal one: 5% is written as 5%%.
        if (c == QLatin1Char('%')) out += QLatin1Char('%');
        // The entry has to stay on one line, so a line break inside an argument becomes a blank.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            out += QLatin1Char(' ');
            continue;
        }
        out += c;
    }
    return out + QLatin1Char('"');
}
} // namespace

// Two layers of escaping, applied in this order because a reader undoes them in reverse: first the
// quoting of each argument, then the rules for string values. One backslash in a path becomes two
// by the quoting and four in the file; a dollar sign ends up behind two backslashes.
QString desktopExecLine(const QString& target, const QStringList& arguments) {
    QString line = quoteExecArgument(target);
    for (const QString& a : arguments) line += QLatin1Char(' ') + quoteExecArgument(a);
    return escapeDesktopString(line);
}

bool createShortcut(const QString& target, const QStringList& arguments, const QString& folder,
                    const QString& name) {
    if (target.isEmpty() || folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return false;
    QString file = name;
    if (!file.toLower().endsWith(QLatin1String(".desktop"))) file += QStringLiteral(".desktop");
    // Only the last extension is cut, so the name "My.Tool" makes the file "My.Tool.desktop" with
    // the title "My.Tool".
    const QString title = QFileInfo(file).completeBaseName();
    // QSaveFile writes to a temporary file and replaces the target at commit, so a shortcut that
    // already exists survives a failed write.
    QSaveFile out(withTrailingDelimiter(folder) + file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") +
                         escapeDesktopString(title) + QStringLiteral("\nExec=") +
                         desktopExecLine(target, arguments) + QStringLiteral("\nTerminal=false\n");
    const QByteArray bytes = text.toUtf8();
    // The comparison is in bytes of the UTF-8 text, not in characters, and a short write counts as
    // a failure.
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace clavora
