#include "shell/LoginSessionUnit.h"

#include "database/HistoryUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TimeBackUnit.h"
#include "domain/OnlyThisHouseUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Locksmith.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UnitCV100Sandbox.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100SortKeys.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/FileCtrl2.h"
#include "foundation/HashRandomUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/KeySettingsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "platform/FolderLocks.h"
#include "platform/GlobalResets.h"
#include "platform/OsFile.h"
#include "platform/Registry.h"
#include "platform/Win1252.h"
#include "shell/BasicsWinUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/ReceiveFormUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinServices.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <algorithm>
#include <cctype>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Texts and state

namespace {
TMLStringList* g_texts = nullptr;

TMLStringList* texts() {
    return UnitTextTable(g_texts, "FrameLogin",
                         {
                             {1, u"Benutzername oder Passwort falsch."},
                             {2, u"Die automatische Anmeldung ist fehlgeschlagen."},
                             {3, u"Die Schl\u00FCsseldatei wurde nicht gefunden."},
                             {4, u"Die Schl\u00FCsseldatei geh\u00F6rt nicht Ihnen oder ist auch f\u00FCr andere "
                                 u"lesbar. Nur Sie d\u00FCrfen sie lesen k\u00F6nnen (chmod 600)."},
                             {5, u"Der Anmeldeschl\u00FCssel wurde als Text angegeben. Geben Sie den Pfad "
                                 u"der Schl\u00FCsseldatei an."},
                             {6, u"Der Anmeldeschl\u00FCssel gilt nicht mehr: Er wurde ersetzt oder "
                                 u"entfernt, oder das Passwort wurde ge\u00E4ndert."},
                             {7, u"Ihr Passwort ist in dieser Datenbank ein anderes als in der "
                                 u"Datenbank, aus der Sie kommen."},
                             {8, u"Ihr Benutzer ist in dieser Datenbank nicht vorhanden."},
                             {9, u"Die Anmeldedaten sind ung\u00FCltig oder abgelaufen."},
                         });
}

bool g_loggedIn = false;
QByteArray g_userRef;
bool g_backupOnLogin = false;
bool g_minStockKeysSet = false;
bool g_openedNewDatabase = false;
// The "autoLogin" value the login page has used (a run's start options do not change).
QString g_spentAutoLogin;
// The snapshot a view of a past state was opened from.
QString g_viewSnapshot;

const platform::GlobalResetRegistrar g_reset("shell.LoginSessionUnit", [] {
    g_loggedIn = false;
    g_openedNewDatabase = false;
    g_spentAutoLogin.clear();
    g_viewSnapshot.clear();
    g_userRef.clear();
    g_backupOnLogin = false;
    g_minStockKeysSet = false;
});

QString option(const char* name) {
    return PgmParams().getParamValue(QString::fromLatin1(name));
}

// Trimmed of control characters and blanks at both ends.
QString dataFolderSetting(const char* key) {
    QString v = getOptionOrIniValue(true, QString::fromLatin1(key));
    qsizetype b = 0, e = v.size();
    while (b < e && v[b].unicode() <= u' ') ++b;
    while (e > b && v[e - 1].unicode() <= u' ') --e;
    return v.mid(b, e - b);
}

QString fieldText(const QByteArray& bytes) {
    return platform::fromWin1252(bytes).trimmed();
}
} // namespace

namespace FrameLogin {
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace FrameLogin

bool isLoggedIn() {
    return g_loggedIn;
}
const QByteArray& loggedInUserRef() {
    return g_userRef;
}

void clearLoginState() {
    g_loggedIn = false;
    g_userRef.clear();
    mainDB().setActingUserID(0);
    shellGlobals().currentUserName.clear();
    setHistoryUserRef(QByteArray());
}

bool backupReminderWanted() {
    return g_backupOnLogin;
}
bool minStockKeysSet() {
    return g_minStockKeysSet;
}
void setMinStockKeysFlag(bool on) {
    g_minStockKeysSet = on;
}
void loadMinStockKeysFlag(TMiniDB& db) {
    const int64_t settings = db.isLoaded() ? db.getSettingsItemID(false) : 0;
    g_minStockKeysSet = settings > 0 && !db.getItemField(settings, "MinStkKeys").isEmpty();
}
bool openedNewDatabase() {
    return g_openedNewDatabase;
}
void firstLoginStepsDone() {
    g_openedNewDatabase = false;
}

// ---------------------------------------------------------------------------------------------
// Start of the login

TStandardResult loginStartResult(bool registerHasClients, bool autoLogin, bool autoImport) {
    if (!registerHasClients) return rNoData;
    return autoLogin && autoImport ? rInternalErr : rOk;
}

TStandardResult startLoginSession() {
    clearLoginState();
    // A data folder named at start reads no register; a register this run wrote since (a sandbox
    // made) is read again, so that the client list shows the files in the language of this login.
    const bool folderNamed = !option("datafile").isEmpty() || !option("datapath").isEmpty();
    if (!folderNamed || clientRegisterWrittenThisRun()) reloadClientRegister();
    // A sandbox just made is entered at once, whether or not a client list would be shown.
    if (std::optional<TMandantInfoRec> next = std::exchange(gClientForNextLogin(), std::nullopt)) {
        if (selectClient(*next)) return rNoData;
        gCurrentClient().reset();
    }
    const TStandardResult r =
        loginStartResult(!gClientRegister().empty(), autoLoginPending(), !option("autoImport").isEmpty());
    if (r == rInternalErr) writeErrorLog(QStringLiteral("Login incomplete: database selection required"), {});
    return r;
}

TClientGrid buildClientGrid(TMandantInfosArray& clients, const QString& lastSubscriber) {
    TClientGrid grid;
    if (clients.empty()) return grid;
    const auto columnsOf = [](const TMandantInfoRec& t) {
        std::vector<int> used;
        if (!t.name.trimmed().isEmpty()) used.push_back(0);
        if (!t.text1.trimmed().isEmpty()) used.push_back(1);
        if (!t.text2.trimmed().isEmpty()) used.push_back(2);
        if (!t.text3.trimmed().isEmpty()) used.push_back(3);
        if (!t.path.trimmed().isEmpty()) used.push_back(4);
        return used;
    };
    std::vector<int> used = columnsOf(clients[0]);
    if (used.empty()) {
        clients[0].name = "ID";
        clients[0].text1 = "Title";
        used = columnsOf(clients[0]);
    }
    const auto cell = [](const TMandantInfoRec& c, int column) {
        switch (column) {
        case 0:
            return fieldText(c.name);
        case 1:
            return fieldText(c.text1);
        case 2:
            return fieldText(c.text2);
        case 3:
            return fieldText(c.text3);
        default:
            return c.path;
        }
    };
    for (const int column : used) grid.titles << cell(clients[0], column);
    for (size_t i = 1; i < clients.size(); ++i) {
        QStringList row;
        for (const int column : used) row << cell(clients[i], column);
        grid.rows.push_back(row);
        grid.clientIndex.push_back(static_cast<int>(i));
        if (grid.selectedRow < 0 && !lastSubscriber.isEmpty() &&
            clientNameAndPath(&clients[i]) == lastSubscriber)
            grid.selectedRow = static_cast<int>(grid.rows.size()) - 1;
    }
    return grid;
}

bool chooseClient(int clientIndex) {
    const TMandantInfosArray& clients = gClientRegister();
    if (clientIndex < 1 || static_cast<size_t>(clientIndex) >= clients.size()) return false;
    gCurrentClient() = clients[static_cast<size_t>(clientIndex)];
    return true;
}

// ---------------------------------------------------------------------------------------------
// Opening the database

void applyDataFolderSettings() {
    TShellGlobals& g = shellGlobals();
    bool terms = false;
    if (const QString v = dataFolderSetting("PersonsTerm"); !v.isEmpty()) g.personsTerm = v, terms = true;
    if (const QString v = dataFolderSetting("PersonsDeptTerm"); !v.isEmpty()) g.deptTerm = v, terms = true;
    if (terms) initSharedTexts();
    if (const QString v = dataFolderSetting("DocPath"); !v.isEmpty())
        g.documentsFolder = FolderWithTrailingBackslash(v);
    if (!g_backupOnLogin) g_backupOnLogin = dataFolderSetting("BackupInterval").toInt() != 0;
    if (dataFolderSetting("WebLinks") == QStringLiteral("0")) gWebLinksEnabled() = false;
    g.someViews = dataFolderSetting("SomeViews").toLatin1().left(7);
    applyStationIdentity();
    loadFormTemplates(0);
}

void applyStationIdentity() {
    // Two running programs of one user on one computer must never share a line of the lock
    // list: each would take the other's reservations for its own, keep them after its own
    // write and stay busy when the other is long gone. Neither "AltBlocking" nor the way the
    // program was started (a second start may not see the first one) changes that.
    if (!stationName().contains("@@")) setStationIdentity(true);
}

namespace {
int64_t autoLoginKeyUser(const QString& text, QByteArray& key); // below

// Whether this start is a jump out of another database (a login token that names the user by
// GUID, not yet spent): such a session only looks, and its open writes nothing into the folder.
bool startIsLookOnlyJump() {
    if (shellGlobals().timeTravelMode || !autoLoginPending()) return false;
    const QString value = option("autoLogin");
    QByteArray key;
    return !value.endsWith(QLatin1String(".key")) && autoLoginKeyUser(value, key) <= 0;
}

// Once per open: a folder whose file system keeps locks on each computer, or may, cannot keep
// several computers from overwriting each other's work.
void warnIfLocksNotShared(const QString& folder) {
    const platform::FolderLockSharing sharing = platform::folderLockSharing(folder);
    if (sharing.sharing == platform::LockSharing::Shared) return;
    const QString fileSystem = sharing.fileSystem.isEmpty() ? QStringLiteral("?") : sharing.fileSystem;
    MsgWarning(ReplacePlaceholders(Unit1::GetText(sharing.sharing == platform::LockSharing::NotShared ? 47 : 48),
                                   {folder, fileSystem}));
}
} // namespace

TOpenReport openClientDatabase() {
    TShellGlobals& g = shellGlobals();
    TMiniDB& db = mainDB();
    TOpenReport report;
    setRunLooksOnly(startIsLookOnlyJump());
    const QString dataPath = PgmSet().DataPath;
    g.sandboxMode = gCurrentClient() ? gCurrentClient()->sandbox : false;

    if (!ensureDataFolderExists(dataPath)) {
        CloseLoaderWindow();
        g.readOnly = true;
        report.outcome = TOpenOutcome::NotWritable;
        return report;
    }
    // Drive letters and network shares of drive letters do not exist here: no network warning.
    if (!dataPath.isEmpty() && MakeTempFileName(FolderWithTrailingBackslash(dataPath), false) != rOk) {
        CloseLoaderWindow();
        MsgError(Unit1::GetTextFmt(2, dataPath));
        g.readOnly = true;
        report.outcome = TOpenOutcome::NotWritable;
        return report;
    }
    applyDataFolderSettings();

    QString dataFile = option("datafile");
    if (!dataFile.isEmpty()) MakePathAbsolute(PgmSet().ExeFolder, dataFile);
    if (g.timeTravelMode && dataFile.isEmpty()) {
        // A moment without its snapshot: the month's snapshot of the client's time-travel
        // folder; without one there is no past state to show, and today's data is not shown
        // in its place.
        const QString clientName = gCurrentClient() ? platform::fromWin1252(gCurrentClient()->name) : QString();
        dataFile = existingSnapshotIn(timeTravelFolderOf(dataPath, clientName),
                                      utcDateTimeValue(g.timeTravelDate.toUTC()));
        if (dataFile.isEmpty()) {
            CloseLoaderWindow();
            MsgError(Unit1::GetTextFmt(46, QLocale().toString(g.timeTravelDate, QLocale::ShortFormat)));
            report.outcome = TOpenOutcome::OpenFailed;
            return report;
        }
    }
    bool opened = false;
    if (g.timeTravelMode && !dataFile.isEmpty()) {
        // The snapshot with its month's journal replayed up to the moment, as a file of its own.
        QString viewFile;
        opened = prepareTimeTravelView(dataFile, utcDateTimeValue(g.timeTravelDate.toUTC()), viewFile) &&
                 db.openDBFile(viewFile, "Clavora");
        // The login token of the view is proved with the user's record in the database file
        // beside this snapshot's time-travel folder.
        g_viewSnapshot = dataFile;
    } else if (!dataFile.isEmpty()) {
        opened = db.openDBFile(dataFile, "Clavora");
    } else if (!dataPath.isEmpty()) {
        const QString title =
            gCurrentClient() ? clientDataFolderName(*gCurrentClient()) : QStringLiteral("Data");
        opened = !title.isEmpty() && db.openDB(dataPath, title, "Clavora");
    } else {
        report.outcome = TOpenOutcome::NothingOpened;
        return report;
    }
    if (!opened) {
        CloseLoaderWindow();
        MsgError(Unit1::GetTextFmt(4, dataPath.isEmpty() ? dataFile : dataPath));
        report.outcome = TOpenOutcome::OpenFailed;
        return report;
    }
    report.outcome = TOpenOutcome::Opened;
    if (!g.timeTravelMode) warnIfLocksNotShared(dataPath.isEmpty() ? QFileInfo(dataFile).absolutePath() : dataPath);
    // Noted before anything is saved: the first login's steps are for a database made now.
    g_openedNewDatabase = db.isNewFile();
    afterMainDatabaseOpened();
    setHistoryDatabase(&db);

    if (db.itemsLock() && db.itemsLock()->hadEntry()) {
        MsgError(Unit1::GetText(25) + QLatin1Char('\r') + Unit1::GetText(26) + QLatin1Char('\r') +
                 Unit1::GetText(27));
        g.readOnly = true;
        report.inUseHere = true;
    }
    // Journal lines of a save that a stopped process of this computer did not append yet. A
    // read-only session writes nothing: they wait for the next start that may write. (A sandbox
    // has a journal of its own in its folder and writes it like its database.)
    if (!g.timeTravelMode && !g.readOnly) (void)replayHistoryPendingLines(db);
    // No password stays in clear in the file once a workstation may write it.
    if (!g.timeTravelMode && !g.readOnly) (void)hashPlainPasswords(db);
    if (!g.readOnly && !g.sandboxMode && !g.timeTravelMode && !dataPath.isEmpty())
        (void)attachTimeTravelJournal(
            db, dataPath, gCurrentClient() ? platform::fromWin1252(gCurrentClient()->name) : QString());
    if (g.timeTravelMode) {
        // A past state is only looked at: no journal entries, no saving, no change journal.
        historyLog().setWritable(false);
        db.setLoadState(lsTimeTravel);
        db.setSaveAfterWriteBack(false);
        db.setJournalSkipID(TMiniDB::kJournalSkipAll);
    }

    if (shellGlobals().locksmithDB) {
        (void)shellGlobals().locksmithDB->closeDB();
        shellGlobals().locksmithDB.reset();
    }
    (void)openLocksmithDB(false);
    loadMinStockKeysFlag(db);
    shellGlobals().planView = db.getIniValue(0, "PlanView");
    loadKeySystemNames();
    return report;
}

// ---------------------------------------------------------------------------------------------
// Users and the login

std::vector<TLoginUser> listLoginUsers(TMiniDB& db) {
    std::vector<TLoginUser> users;
    userRightsInUse() = false;
    TItemList ids;
    if (!db.isLoaded() || !db.fillActiveItemsOfClass(rcUser, ids)) return users;
    for (const int64_t id : ids) {
        const QString name = db.getItemFieldW(id, "n");
        users.push_back({id, name.isEmpty() ? QString::number(id) : name});
        if (db.hasItemField(id, "rg")) userRightsInUse() = true;
    }
    return users;
}

std::vector<TLoginUser> sortedByName(std::vector<TLoginUser> users) {
    std::sort(users.begin(), users.end(), [](const TLoginUser& a, const TLoginUser& b) {
        const int order = a.text.compare(b.text, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    return users;
}

int preselectedUser(const std::vector<TLoginUser>& users, int64_t autoUserID, const QString& lastUser) {
    if (users.empty()) return -1;
    for (size_t i = 0; autoUserID > 0 && i < users.size(); ++i)
        if (users[i].id == autoUserID) return static_cast<int>(i);
    for (size_t i = 0; !lastUser.isEmpty() && i < users.size(); ++i)
        if (users[i].text.compare(lastUser, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return 0;
}

TLoginDecision decideLogin(const QString& typedName, const QString& password, int64_t tokenUserID) {
    TMiniDB& db = mainDB();
    TLoginDecision d;
    const QString wanted = typedName.trimmed().toUpper();
    int named = 0;
    int64_t found = 0;
    TItemList ids;
    if (db.isLoaded()) (void)db.fillActiveItemsOfClass(rcUser, ids);
    for (const int64_t id : ids) {
        const QString name = db.getItemFieldW(id, "n");
        if (name.isEmpty()) continue;
        ++named;
        if (found == 0 && name.toUpper() == wanted) {
            found = id;
            d.userName = name;
        }
    }
    if (named == 0) {
        d.verdict = TLoginVerdict::LoggedInWithoutUser;
        d.userName = QString::fromLatin1(kNoNameUser);
        return d;
    }
    if (found > 0) {
        const QString p = password.trimmed();
        // The token was checked against this database when the instance started.
        const bool accepted =
            (p.isEmpty() && tokenUserID > 0) ? tokenUserID == found : checkUserPassword(found, p);
        if (accepted) {
            d.verdict = TLoginVerdict::LoggedIn;
            d.userID = found;
            return d;
        }
    }
    d.userName.clear();
    return d;
}

void recordLogin(const TLoginDecision& d) {
    if (d.verdict == TLoginVerdict::Refused) return;
    g_loggedIn = true;
    (void)writeRegistryExecAndVer();
    const bool named = d.verdict == TLoginVerdict::LoggedIn;
    const int64_t id = named ? d.userID : 0;
    const QString name = named ? d.userName : QString::fromLatin1(kNoNameUser);
    if (named) (void)setRegistryValue(QStringLiteral("LastUser"), name);
    mainDB().setActingUserID(id);
    loadMinStockKeysFlag(mainDB());
    shellGlobals().currentUserName = name;
    g_userRef = historyUserRefOf(id, name.toUtf8());
    setHistoryUserRef(g_userRef);
    logHistoryLogin(rcUser, id, name.toUtf8());
}

QString wrongLoginText() {
    QString text = FrameLogin::GetText(1);
    const QString admins = usersWithRight(UserCanEditUsers);
    if (!admins.isEmpty()) text += QStringLiteral("\r\r") + GetLngTextCr(29) + QStringLiteral(":\r") + admins;
    return text;
}

// ---------------------------------------------------------------------------------------------
// Automatic login

QString writeLoginToken(int64_t userID) {
    QString file;
    return writeAutoLoginToken(userID, file, &mainDB()) ? file : QString();
}

TTokenCheck checkLoginToken(const QString& tokenFile, TMiniDB& db, TTokenBinding binding,
                            const QString& snapshotPath) {
    TTokenCheck check;
    // The age is read before the file is consumed; the file system's clock is the real one.
    struct stat st {};
    const bool stated = !tokenFile.isEmpty() && ::lstat(QFile::encodeName(tokenFile).constData(), &st) == 0;
    int64_t user = 0;
    QString problem;
    bool admitted = false;
    const bool consumed = consumeAutoLoginToken(tokenFile, db, user, &problem, binding, snapshotPath, &admitted);
    if (!consumed) {
        check.problem = problem.isEmpty() ? QStringLiteral("token refused") : problem;
        if (problem == QLatin1String(kTokenProofMismatch))
            check.refusal = TAutoLoginRefusal::PasswordDiffers;
        else if (problem == QLatin1String(kTokenUserMissing))
            check.refusal = TAutoLoginRefusal::UserUnknown;
        return check;
    }
    const qint64 age = QDateTime::currentSecsSinceEpoch() - static_cast<qint64>(st.st_mtime);
    if (!stated || age > kLoginTokenMaxAgeSeconds || age < -60) {
        check.problem = QStringLiteral("token not fresh");
        return check;
    }
    check.userID = user;
    check.admittedToView = admitted;
    return check;
}

namespace {
constexpr int kAutoLoginKeyBytes = 24;

// Bound to the user it was made for: the hash covers his GUID, which no other user shares.
QByteArray autoLoginKeyHash(QByteArrayView key, const QByteArray& guid) {
    return QMessageAuthenticationCode::hash("LoginKey\n" + guid, key.toByteArray(), QCryptographicHash::Sha256)
        .toHex();
}

// A key file holds "<ID>;<key>" and a line end.
constexpr qint64 kMaxKeyFileBytes = 256;

// The user's key file: beside the user's registry hive (so owner-only in his configuration
// folder), named by the database and the user, so that users and clients never share one.
QString autoLoginKeyFile(TMiniDB& db, int64_t userID, const QByteArray& guid) {
    const QString hive = platform::registryFiles().userFile;
    if (hive.isEmpty() || db.fileName().isEmpty()) return {};
    const QByteArray name = QCryptographicHash::hash(QFile::encodeName(db.fileName()) + '\n' + guid + '\n' +
                                                         QByteArray::number(static_cast<qlonglong>(userID)),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(32);
    return QFileInfo(hive).absolutePath() + QStringLiteral("/LoginKey-") + QString::fromLatin1(name) +
           QStringLiteral(".key");
}

// Writes the text into a new owner-only file beside path, to be renamed onto it; its name.
QString writeOwnerOnlyFile(const QString& path, const QByteArray& text) {
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) return {};
    const QString made = path + QStringLiteral(".new");
    (void)QFile::remove(made);
    return platform::writeNewOwnerOnlyFile(made, text) ? made : QString();
}

// The text of a key file that is a regular file of this user nobody else may read; '' else,
// with the reason.
QString readKeyFile(const QString& path, TAutoLoginRefusal& refusal) {
    refusal = TAutoLoginRefusal::KeyFileMissing;
    if (!QDir::isAbsolutePath(path)) return {};
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A link in the key file's place is somebody else's file.
        if (errno == ELOOP) refusal = TAutoLoginRefusal::KeyFileOpen;
        return {};
    }
    struct stat st {};
    QByteArray text;
    refusal = TAutoLoginRefusal::KeyFileOpen;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        st.st_size <= kMaxKeyFileBytes) {
        text.resize(static_cast<qsizetype>(st.st_size));
        const ssize_t n = ::read(fd, text.data(), static_cast<size_t>(text.size()));
        text.truncate(n < 0 ? 0 : n);
        refusal = TAutoLoginRefusal::None;
    }
    ::close(fd);
    return QString::fromLatin1(text.trimmed());
}

// "<ID>;<key>" with a key of base64url characters only; the ID, else 0.
int64_t autoLoginKeyUser(const QString& text, QByteArray& key) {
    const qsizetype semi = text.indexOf(QLatin1Char(';'));
    if (semi <= 0) return 0;
    bool ok = false;
    const qlonglong id = text.left(semi).toLongLong(&ok);
    key = text.mid(semi + 1).toLatin1();
    if (!ok || id <= 0 || key.size() < 32 || key.size() > 64) return 0;
    for (const char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return 0;
    return id;
}
} // namespace

QString makeAutoLoginKey(int64_t userID) {
    TMiniDB& db = mainDB();
    if (userID <= 0 || !db.isLoaded() || shellGlobals().readOnly) return {};
    QByteArray raw;
    if (!randomBytesString(raw, kAutoLoginKeyBytes) || raw.size() != kAutoLoginKeyBytes) return {};
    const QByteArray key = raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QString file;
    {
        const TAccessTicket access = db.lockAccess();
        if (!access) return {};
        (void)db.reloadDB();
        if (db.classOfItem(userID) != rcUser) return {};
        // The user's record is written like every other: not while another station edits it.
        const TItemReservation reserved = db.reserveItems({QByteArray::number(static_cast<qlonglong>(userID))});
        if (!reserved) return {};
        TUpdateBracket bracket(db);
        const QByteArray guid = db.ensureItemGUID(userID);
        if (guid.isEmpty()) return {};
        file = autoLoginKeyFile(db, userID, guid);
        // The key goes into the file, never onto a command line where others could read it.
        const QString made =
            writeOwnerOnlyFile(file, QByteArray::number(static_cast<qlonglong>(userID)) + ';' + key + '\n');
        if (made.isEmpty()) return {};
        if (!db.setIniValue(userID, kAutoLoginKeyField, autoLoginKeyHash(key, guid)) || !bracket.commit() ||
            ::rename(QFile::encodeName(made).constData(), QFile::encodeName(file).constData()) != 0) {
            QFile::remove(made);
            return {};
        }
    }
    return QStringLiteral("autoLogin=") + file;
}

bool revokeAutoLoginKey(int64_t userID) {
    TMiniDB& db = mainDB();
    if (userID <= 0 || !db.isLoaded()) return false;
    if (!hasAutoLoginKey(db, userID)) return true;
    if (shellGlobals().readOnly) return false;
    {
        const TAccessTicket access = db.lockAccess();
        if (!access) return false;
        (void)db.reloadDB();
        if (!hasAutoLoginKey(db, userID)) return true;
        const TItemReservation reserved = db.reserveItems({QByteArray::number(static_cast<qlonglong>(userID))});
        if (!reserved) return false;
        TUpdateBracket bracket(db);
        if (!db.setIniValue(userID, kAutoLoginKeyField, QByteArray()) || !bracket.commit()) return false;
    }
    // The key file lies with this computer's user; another user's file stays, useless.
    const QString file = autoLoginKeyFile(db, userID, db.getItemField(userID, "GUID"));
    if (!file.isEmpty()) QFile::remove(file);
    return true;
}

bool hasAutoLoginKey(TMiniDB& db, int64_t userID) {
    return userID > 0 && db.isLoaded() && !db.getIniValue(userID, kAutoLoginKeyField).isEmpty();
}

int64_t checkAutoLoginKey(TMiniDB& db, const QString& text) {
    QByteArray key;
    const int64_t id = autoLoginKeyUser(text, key);
    if (id <= 0 || !db.isLoaded() || db.classOfItem(id) != rcUser || !db.isItemActive(id)) return 0;
    const QByteArray stored = db.getIniValue(id, kAutoLoginKeyField);
    const QByteArray guid = db.getItemField(id, "GUID");
    if (stored.isEmpty() || guid.isEmpty()) return 0;
    // Compared in constant time: the hash is not secret, but nothing is learnt from timing.
    return constantTimeEqual(stored, autoLoginKeyHash(key, guid)) ? id : 0;
}

bool autoLoginPending() {
    const QString value = option("autoLogin");
    return !value.isEmpty() && value != g_spentAutoLogin;
}

void spendAutoLogin() {
    g_spentAutoLogin = option("autoLogin");
}

QString autoLoginRefusalText(TAutoLoginRefusal refusal) {
    int reason = 9;
    switch (refusal) {
    case TAutoLoginRefusal::None:
        return {};
    case TAutoLoginRefusal::KeyFileMissing:
        reason = 3;
        break;
    case TAutoLoginRefusal::KeyFileOpen:
        reason = 4;
        break;
    case TAutoLoginRefusal::KeyAsText:
        reason = 5;
        break;
    case TAutoLoginRefusal::KeyInvalid:
        reason = 6;
        break;
    case TAutoLoginRefusal::PasswordDiffers:
        reason = 7;
        break;
    case TAutoLoginRefusal::UserUnknown:
        reason = 8;
        break;
    case TAutoLoginRefusal::TokenInvalid:
        break;
    }
    return FrameLogin::GetText(2) + QLatin1Char('\r') + FrameLogin::GetText(reason);
}

TAutoLogin resolveAutoLogin() {
    TAutoLogin a;
    const QString value = option("autoLogin");
    if (value.isEmpty()) return a;
    a.requested = true;
    if (value.endsWith(QLatin1String(".key"))) {
        // A standing key, read from its owner-only file, is checked against its user's own
        // stored hash and logs him in as a typed password would.
        const QString text = readKeyFile(value, a.refusal);
        if (a.refusal != TAutoLoginRefusal::None) {
            a.problem = QStringLiteral("login key file refused");
            return a;
        }
        a.userID = checkAutoLoginKey(mainDB(), text);
        if (a.userID == 0) {
            a.refusal = TAutoLoginRefusal::KeyInvalid;
            a.problem = QStringLiteral("login key refused");
        }
        return a;
    }
    QByteArray key;
    if (autoLoginKeyUser(value, key) > 0) {
        // The key itself on the command line, where every user of the computer may read it.
        a.refusal = TAutoLoginRefusal::KeyAsText;
        a.problem = QStringLiteral("login key given as text");
        return a;
    }
    // A token file comes from another instance: the view of a past state of this database
    // names the user by his ID; any other start is a jump from another database, where the
    // user is known only by his GUID and his password hash, and which may only look.
    TShellGlobals& g = shellGlobals();
    const TTokenBinding binding = g.timeTravelMode ? TTokenBinding::SameDatabase : TTokenBinding::UserGuid;
    const TTokenCheck check = checkLoginToken(value, mainDB(), binding, g_viewSnapshot);
    a.userID = check.userID;
    a.problem = check.problem;
    if (!a.ok()) a.refusal = check.refusal;
    g.viewGuestUserID = a.ok() && check.admittedToView ? a.userID : 0;
    // A jump's database was opened to look only (startIsLookOnlyJump): a login typed after a
    // refused token looks only as well.
    if (binding == TTokenBinding::UserGuid && (a.ok() || runLooksOnly())) {
        a.readOnly = true;
        g.readOnly = true;
    }
    return a;
}

// ---------------------------------------------------------------------------------------------
// After the login

void loadUserViewSettings(int64_t userID) {
    TMiniDB& db = mainDB();
    // Without users (ID 0) the choices are kept in the database's settings record.
    if (userID >= 0 && db.isLoaded()) {
        const QByteArray viewTab = db.getIniValue(userID, "ViewTab");
        if (viewTab.size() >= 4) gViewTab() = viewTab.left(7);
        gViewTabMore() =
            db.getIniValue(userID, "ViewTabMore").left(static_cast<qsizetype>(kViewTabMorePages.size()));
        if (db.getIniValue(userID, "SigPad") == "0") shellGlobals().sigPadEnabled = false;
        const QByteArray planView = db.getIniValue(userID, "PlanView");
        if (!planView.isEmpty()) shellGlobals().planView = planView;
        loadViewSort(userID);
        return;
    }
    loadViewSort();
}

QByteArray paddedViewTab(QByteArray viewTab) {
    while (viewTab.size() < 4) viewTab.append('1');
    while (viewTab.size() < 6) viewTab.append('0');
    return viewTab;
}

TAfterLoginPlan planAfterLogin(const TUserAuth& auth, bool readOnly, int stickerClass) {
    TAfterLoginPlan plan;
    const bool noIssue = auth.Rights[UserCanKeyIssue] == UaNo;
    const bool noReturn = auth.Rights[UserCanKeyReturn] == UaNo;
    plan.showTransferTab = !(noIssue && noReturn) && !readOnly;
    const int page = getPageOfClass(stickerClass);
    plan.firstPage = page > 0 ? page : pgKeys;
    return plan;
}

void applyUserRights(int64_t userID) {
    if (userID > 0) {
        loadUserRights(userID);
        return;
    }
    // The login without users: nobody could be given rights yet, so the first user can be made.
    userAuth() = TUserAuth();
    userAuth().setAll(UaYesAll);
}

TAfterLoginPages runAfterLoginPageSteps(TPageHost& host,
                                        const std::function<void(const QString&)>& showHelp) {
    for (const int p : {pgKeys, pgDoors, pgPersons})
        if (TPageFrame* frame = host.pageFrame(p)) frame->setViewMode();
    // A handover page made before this login starts empty for the new user.
    if (TPageFrame* transfer = host.pageFrame(pgTransfer)) transfer->resetRows();

    // The deadlines page is made now, so that its list and its no-result notice are there when
    // the user opens it; it counts with the horizon it shows.
    TAfterLoginPages out;
    if (TPageFrame* limits = host.createPageFrame(pgLimits)) {
        out.dueHoldings = limits->searchDeadlines();
        if (out.dueHoldings > 0) {
            host.goToPage(pgLimits, true);
            out.deadlinesShown = true;
        } else {
            limits->hideSearchNotice();
        }
    }

    const QString index = QStringLiteral("index.html");
    if (showHelp) showHelp(index);
    if (TPageFrame* transfer = host.pageFrame(pgTransfer)) transfer->showPageHelp(index);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Logout

namespace {
// The user's last records forgotten like every other write: access lock, reload, the user's
// record reserved at this workstation, the field emptied and committed (saved), the record
// freed. Refused (another workstation holds the record, or the lock): the field stays as it is.
bool clearLastItems(TMiniDB& db, int64_t user) {
    const TAccessTicket access = db.lockAccess();
    if (!access) return false;
    (void)db.reloadDB();
    if (!db.isItemActive(user) || db.getItemField(user, "LastItems").isEmpty()) return true;
    const TItemReservation reserved = db.reserveItems({QByteArray::number(user)});
    if (!reserved) return false;
    TUpdateBracket bracket(db);
    (void)db.setItemField(user, "LastItems", "");
    return bracket.commit(); // a failed save was shown and is thrown away
}
} // namespace

TLogoutOutcome logoutSession(TShellServices& services, bool force, const TLogoutHooks& hooks) {
    TLogoutOutcome out;
    TShellGlobals& g = shellGlobals();
    TMiniDB& db = mainDB();
    TPageHost& host = services.host();
    if (hooks.closeCommonDialog) hooks.closeCommonDialog();
    if (hooks.stopDemoTour) hooks.stopDemoTour();
    if (force)
        services.cancelEdits(kAllPages);
    else if (services.warnIfInputActive())
        return out;
    g.createdItems.clear();
    if (hooks.hideBasket) hooks.hideBasket();
    if (hooks.closeAllWindowFrames && !hooks.closeAllWindowFrames(force) && !force) return out;

    const int64_t user = currentUserID();
    if (!(force && !db.isModified()) && user > 0 && db.isLoaded() && db.loadState() == lsNormal &&
        !g.readOnly && db.hasItemField(user, "LastItems"))
        (void)clearLastItems(db, user);
    if (hooks.releasePhotoStore) hooks.releasePhotoStore();
    // The next user starts with the restriction dialog's own choices.
    resetOnlyThisHouseForm();
    host.setPageControlEnabled(false);

    out.endProgram = db.loadState() != lsNormal || !historyLog().writable() || g.readOnly || g.timeTravelMode;
    if (db.isLoaded()) {
        if (db.closeDB() >= rErr && db.isLoaded()) {
            // The changes could not be saved (the failure was shown): the user stays logged in.
            host.setPageControlEnabled(true);
            return out;
        }
    }
    (void)historyLog().flushAll(true, false);
    if (!out.endProgram) {
        if (TPageFrame* journal = host.pageFrame(pgHistory)) journal->clearGrid();
        historyLog().closeAll();
    }
    if (g.sandboxMode && !force && AskYesNoDefaultNo(Unit1::GetText(44)) == platform::mrYes) {
        processMessagesCounted();
        const QString folder = gCurrentClient() ? clientDataPath(*gCurrentClient()) : QString();
        if (removeSandbox()) {
            out.endProgram = true;
            MsgInfo(GetLngTextCr(293));
        } else {
            // Not deleted (the folder or its register entry stayed): say so and go back to the
            // login page, where the sandbox can still be chosen.
            MsgError(Unit1::GetTextFmt(45, QDir::toNativeSeparators(folder)));
        }
    }
    clearLoginState();
    userAuth() = TUserAuth();
    // Back on the clients root, its ini and key settings with it (a sandbox had its own).
    (void)setDataFolder(gClientsRoot());
    gCurrentClient().reset();
    if (hooks.emptyBasket) hooks.emptyBasket();
    out.loggedOut = true;
    return out;
}

} // namespace clavora
