/*
 * Keeps the list of clients whose databases one installation serves, turns their stored paths into
 * data folders, and answers questions about doors, keys, cylinders and buildings over the links in
 * a database. Path and register work hangs on one shared state object, and determineClientsRoot
 * has to fill its root before relative paths or the root's own register can be used. A register
 * file passes from raw lines through field splitting and decoding into records; adding or removing
 * a client loads that file afresh, changes the copy, writes it and then rereads both registers
 * into the state. The link queries at the end work purely on the database handed to them and build
 * on one another, from plain link lists up to the buildings a person's keys reach.
 */
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/KeySettingsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/RegistryUnit.h"
#include "foundation/StrToolsUnit.h"
#include "platform/Clock.h"
#include "platform/Win1252.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <unordered_set>
#include <vector>

namespace clavora {

namespace {

// The single set of module data behind the global accessors below, which hand out references into
// it, so a caller's write takes effect at once for the functions here.
struct State {
    QString clientsRoot;
    bool clientsRootCreated = false;
    QString multiSubscriberPath;
    TMandantInfosArray clientRegister;
    std::optional<TMandantInfoRec> currentClient;
    std::optional<TMandantInfoRec> clientForNextLogin;
    TSpreadsheetLinesReader spreadsheetReader;
    bool registerWritten = false;
};

// Built at the first call, so its use does not depend on the order in which static objects of
// different source files are initialised.
State& state() {
    static State s;
    return s;
}

// Held outside State, so resetMandantUnit leaves it as it is.
TMLStringList* g_texts = nullptr;

// Text 1 marks sandbox copies in registerSandboxClient; text 2 titles the entry made by
// addDefaultClientEntry.
QString unitText(int number) {
    TMLStringList* t = UnitTextTable(g_texts, "MandantUnit",
                                     {
                                         {1, u"Sandkasten"},
                                         {2, u"Original-Datenbank"},
                                     });
    return GetUnitText(t, number).Text;
}

QString ansiToWide(const QByteArray& s) {
    return platform::fromWin1252(s);
}

// The second to fourth characters of the extension (with its dot), upper-cased, are XLS or ODS.
bool isSpreadsheetFile(const QString& fileName) {
    // The folder part is dropped first so that a dot in a folder name does not count:
    // "/a.xls/list" leaves "list", which has no dot, and the answer is false.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return false;
    // Three characters are enough to catch the longer forms too: "list.xlsx" and "list.xlsm" both
    // give XLS.
    const QString kind = name.mid(dot + 1, 3).toUpper();
    return kind == u"XLS" || kind == u"ODS";
}

bool isDelimiter(QChar c) {
    return c == u'/' || c == u'\\';
}

// The deepest existing folder of path, with symbolic links resolved, followed by the part that
// does not exist yet.
QString resolveExisting(const QString& cleaned) {
    // Example: for "/data/c/new/x" where "/data/c" exists and links to "/mnt/c", the loop moves
    // "/x" and then "/new" into rest, and the result is "/mnt/c/new/x".
    QString existing = cleaned;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype cut = existing.lastIndexOf(u'/');
        // No delimiter is left, or just the one at the start, so there is no shorter folder to try
        // and the path goes back unresolved.
        if (cut <= 0) return cleaned;
        // The cut part keeps its leading '/', so the pieces join again without adding a delimiter.
        rest = existing.mid(cut) + rest;
        existing = existing.left(cut);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return canonical.isEmpty() ? cleaned : canonical + rest;
}

// Compares text with a '/' closing both sides, so "/data/ab" is not taken to lie in "/data/a",
// while a folder does count as inside itself. Both arguments must have been cleaned before,
// because "." and ".." segments are not resolved here.
bool isInsideFolder(const QString& path, const QString& folder) {
    const QString f = folder.endsWith(u'/') ? folder : folder + u'/';
    const QString p = path.endsWith(u'/') ? path : path + u'/';
    return p.startsWith(f);
}

// A path that names a folder here: absolute, no character that file names cannot hold.
bool isAcceptablePath(const QString& path) {
    if (!IsAbsolutePath(path)) return false;
    for (QChar c : path)
        if (c.unicode() < 32 || QStringView(u"*?<>|\"").contains(c)) return false;
    return true;
}

// The fields in file order: name, text1, text2, text3, path, sandbox flag. The indices used in
// loadClientRegister and the order in clientRegisterLine have to agree with this.
struct RegisterFields {
    QByteArray f[6];
};

// Splits a register line at TAB; each field is trimmed on its own (so that an empty first
// field stays the name).
RegisterFields splitRegisterLine(const QByteArray& line) {
    RegisterFields out;
    qsizetype start = 0;
    // Text after a sixth TAB is dropped, and fields a short line lacks stay empty: "A", TAB, "B"
    // fills f[0] and f[1] and leaves the other four empty.
    for (int i = 0; i < 6; ++i) {
        qsizetype tab = line.indexOf('\t', start);
        if (tab < 0) tab = line.size();
        out.f[i] = trimBlanks(line.mid(start, tab - start));
        // Without a further TAB the field just taken ran to the end of the line, so nothing is
        // left to split.
        if (tab >= line.size()) break;
        start = tab + 1;
    }
    return out;
}

// One field as the register reader gives it back: a line break or TAB cannot stand inside a
// field and becomes a blank; a field that begins with a quote would be unquoted (or, unclosed,
// would run into the next field), so it is written in double quotes with its inner double
// quotes doubled.
QString registerField(const QString& text) {
    QString field = text;
    for (QChar& c : field)
        if (c.unicode() < 32) c = u' ';
    if (field.isEmpty() || (field.front() != u'"' && field.front() != u'\'')) return field;
    // Example: the text "Haus" Nord, with its quotes, becomes """Haus"" Nord" in the file. Quotes
    // that stand later in a field with another first character need no such treatment and were
    // returned unchanged above.
    field.replace(u'"', QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

// A field's text. The file's mark is gone already, so a leading U+FEFF is a character of the
// field and is kept (Qt's plain UTF-8 decoding would drop it as another mark).
QString decodeRegisterField(const QByteArray& bytes, uint16_t codePage) {
    if (codePage != kCpUtf8) return decodeCodePage(bytes, codePage);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Brings either kind of register file to the same form, one TAB-separated line per row.
// Spreadsheets go through the installed reader; text files are loaded with a code page per line
// and then converted from CSV.
TStandardResult loadRegisterLines(const QString& path, TStringList& lines) {
    if (isSpreadsheetFile(path)) {
        const TSpreadsheetLinesReader& reader = state().spreadsheetReader;
        // A missing spreadsheet is reported as not openable rather than not found, so
        // addClientToRegister stops there instead of starting a new register.
        if (!reader || !QFileInfo::exists(path)) return rCannotOpenFile;
        return reader(path, lines) ? rOk : rCannotOpenFile;
    }
    // Checked before loading, so an oversized file is not read into memory. The code differs from
    // rFileNotFound, which also keeps addClientToRegister from replacing the file.
    if (GetFileSizeByName(path) > kMaxClientRegisterBytes) return rFileReadErr;
    const TStandardResult r = loadFileToStringlist(path, &lines, true, true, kCpAcp);
    if (r != rOk) return r;
    // The conversion works on bare bytes, so the lines are copied out here and put back
    // afterwards.
    QList<QByteArray> bytes;
    bytes.reserve(lines.count());
    for (int i = 0; i < lines.count(); ++i) bytes << lines.get(i);
    csvLinesToTab(bytes);
    // Each line keeps the code page it was loaded with, because decodeRegisterField needs it
    // later; the loop ends with the shorter of the two lists.
    for (int i = 0; i < lines.count() && i < bytes.size(); ++i)
        lines.put(i, TCodePageString(bytes[i], lines.codePage(i)));
    return rOk;
}

// A stored path as a local one, made absolute against the clients root: '\\' is read as '/',
// and a path led by a single '\\' (relative to the drive on the system that wrote it) is taken
// relative to the root.
QString absoluteAgainstRoot(const QString& storedPath, bool& relative) {
    QString path = storedPath;
    // This has to come before the conversion: once the backslash has become '/', the path would
    // pass as absolute and the root would not be applied. A path such as \\server\share keeps both
    // of its leading characters.
    if (path.startsWith(u'\\') && !path.startsWith(u"\\\\")) path.remove(0, 1);
    path = StoredPathToLocal(path);
    // Taken before the path is made absolute, since afterwards the difference is lost;
    // clientDataPath needs it to decide whether the path must stay below the root.
    relative = !IsAbsolutePath(path);
    MakePathAbsolute(state().clientsRoot, path);
    return path;
}

QString absoluteAgainstRoot(const QString& storedPath) {
    bool relative = false;
    return absoluteAgainstRoot(storedPath, relative);
}

// The start options' data folder (see determineClientsRoot).
QString dataFolderFromOptions(bool dataFileRequired) {
    const QString exeFolder = IniRoots().ExeFolder;
    // "datapath" is tried first; if it is absent, not absolute or lacks the required data file,
    // "datafile" gets its turn instead of the search ending here.
    QString value = PgmParams().getParamValue(QStringLiteral("datapath")).trimmed();
    if (!value.isEmpty()) {
        ExpandUserNamePlaceholder(value);
        value = StoredPathToLocal(value);
        MakePathAbsolute(exeFolder, value);
        const QString folder = FolderWithTrailingBackslash(value);
        if (IsAbsolutePath(folder) && (!dataFileRequired || FileExistsW(folder + QStringLiteral("Data.ada"))))
            return folder;
    }
    value = PgmParams().getParamValue(QStringLiteral("datafile")).trimmed();
    if (!value.isEmpty()) {
        ExpandUserNamePlaceholder(value);
        value = StoredPathToLocal(value);
        MakePathAbsolute(exeFolder, value);
        // The option names the file itself, so that file is what is tested, whatever its name; its
        // folder is taken afterwards.
        if (IsAbsolutePath(value) && (!dataFileRequired || FileExistsW(value)))
            return FolderWithTrailingBackslash(QFileInfo(value).path());
    }
    return QString();
}

const QString kProductData = QStringLiteral("Tarvo/Clavora/Data/");

} // namespace

// ---------------------------------------------------------------------------------------------
// Module state

QString& gClientsRoot() {
    return state().clientsRoot;
}
bool& gClientsRootCreated() {
    return state().clientsRootCreated;
}
QString& gMultiSubscriberPath() {
    return state().multiSubscriberPath;
}
TMandantInfosArray& gClientRegister() {
    return state().clientRegister;
}
std::optional<TMandantInfoRec>& gCurrentClient() {
    return state().currentClient;
}
std::optional<TMandantInfoRec>& gClientForNextLogin() {
    return state().clientForNextLogin;
}

void resetMandantUnit() {
    // Assigns into the same object, so references obtained from the accessors stay valid and now
    // show cleared values. The installed spreadsheet reader is dropped as well and has to be set
    // again.
    state() = State();
}

// The previous reader is moved out and returned, so a caller can put it back later; an empty
// function removes the reader.
TSpreadsheetLinesReader setSpreadsheetLinesReader(TSpreadsheetLinesReader reader) {
    TSpreadsheetLinesReader prev = std::move(state().spreadsheetReader);
    state().spreadsheetReader = std::move(reader);
    return prev;
}

// ---------------------------------------------------------------------------------------------
// Names and folders

bool isValidClientName(const QByteArray& name) {
    // The name is held in Windows-1252, one byte per character, so the byte count is the character
    // count.
    if (name.size() > kMaxClientNameLength) return false;
    for (char ch : name) {
        // Plain char may be signed; without the cast, bytes from 192 up would be negative and
        // accented letters would fail the range test.
        const auto c = static_cast<unsigned char>(ch);
        const bool ok = c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        (c >= 'a' && c <= 'z') || c >= 192;
        if (!ok) return false;
    }
    return true;
}

QString clientDataFolderName(const TMandantInfoRec& client) {
    if (!isValidClientName(client.name)) return QString();
    if (client.name.isEmpty()) return QStringLiteral("Data");
    return QStringLiteral("Data-") + ansiToWide(client.name);
}

// The checks run in a fixed order: make absolute, test the characters, clean, then compare with
// the root. A path stored as absolute skips the comparison and may lie anywhere except at "/"
// itself.
QString clientDataPath(const TMandantInfoRec& client) {
    const QString& root = state().clientsRoot;
    const QString stored = client.path.trimmed();
    // The root is handed back as it is, so this is also '' while no root is known.
    if (stored.isEmpty()) return root;
    bool relative = false;
    const QString path = absoluteAgainstRoot(stored, relative);
    // A relative path has nothing to be resolved against without a root.
    if (relative && root.isEmpty()) return QString();
    if (!isAcceptablePath(path)) return QString();
    // Cleaning resolves ".." before the tests below and drops a trailing '/', which is why one is
    // added again at the end.
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned == u"/") return QString();
    if (relative) {
        // A path below the root must stay there, also where links lead.
        const QString cleanRoot = QDir::cleanPath(root);
        // With the root "/srv/c/", the stored path "../other" becomes "/srv/other" and is refused,
        // while "a/../b" becomes "/srv/c/b/" and passes.
        if (!isInsideFolder(cleaned, cleanRoot)) return QString();
        // Both sides are resolved, because the root may itself be reached through a link;
        // resolving the client's path alone would make its own sub-folders look foreign.
        if (!isInsideFolder(resolveExisting(cleaned), resolveExisting(cleanRoot))) return QString();
    }
    return cleaned + u'/';
}

// Example: for the client "Nord" and the sub-folder "\Backup\" the result is the data path
// followed by "Backup-Nord/".
QString clientDataSubPath(const TMandantInfoRec& client, const QString& subFolder) {
    const QString data = clientDataPath(client);
    if (data.isEmpty() || !isValidClientName(client.name)) return QString();
    QString sub = subFolder;
    // Just one delimiter goes at each end; a second one stays in the text and makes the name fail
    // the test below.
    if (!sub.isEmpty() && isDelimiter(sub.front())) sub.remove(0, 1);
    if (!sub.isEmpty() && isDelimiter(sub.back())) sub.chop(1);
    sub = sub.trimmed();
    if (sub.isEmpty()) return data;
    if (sub == u"." || sub == u".." || sub.contains(u'/') || sub.contains(u'\\') || !IsValidFileName(sub))
        return QString();
    const QString name = ansiToWide(client.name);
    return data + sub + (name.isEmpty() ? QString() : u'-' + name) + u'/';
}

QString newSandboxFolder() {
    const QString& root = state().clientsRoot;
    if (root.isEmpty()) return QString();
    // Dots separate the time parts because Windows does not allow a colon in file names. The stamp
    // is exact to the second, so a second call within the same second finds the folder and returns
    // ''.
    const QString stamp = platform::currentClock().now().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QString folder = FolderWithTrailingBackslash(root) + QStringLiteral("Sandbox ") + stamp;
    // mkdir creates just the last level, so the clients root must already exist.
    if (QFileInfo::exists(folder) || !QDir().mkdir(folder)) return QString();
    return folder + u'/';
}

// ---------------------------------------------------------------------------------------------
// Register

QString clientNameAndPath(const TMandantInfoRec* client) {
    // This text is what identifies a client when entries are compared. Because the path is made
    // absolute, a relative and an absolute spelling of the same folder can match, and the text
    // changes when the root does.
    if (!client) return QString();
    const QString path = client->path.isEmpty() ? state().clientsRoot : absoluteAgainstRoot(client->path);
    return ansiToWide(client->name) + u'\t' + path;
}

QString clientRegisterLine(const TMandantInfoRec& client) {
    const QChar tab = u'\t';
    // The field order must stay in step with the indices loadClientRegister reads.
    return registerField(ansiToWide(client.name)) + tab + registerField(ansiToWide(client.text1)) + tab +
           registerField(ansiToWide(client.text2)) + tab + registerField(ansiToWide(client.text3)) + tab +
           registerField(client.path) + tab + (client.sandbox ? u'1' : u'0');
}

QString clientRegisterPath(bool secondRegister) {
    if (secondRegister) return state().multiSubscriberPath;
    const QString& root = state().clientsRoot;
    if (root.isEmpty()) return QString();
    return FolderWithTrailingBackslash(root) + QString::fromLatin1(kClientRegisterFileName);
}

// Appends to the array rather than replacing it, so both registers can be read into one list, one
// after the other.
TStandardResult loadClientRegister(bool secondRegister, TMandantInfosArray& clients) {
    const QString path = clientRegisterPath(secondRegister);
    // No path counts as no file. For addClientToRegister this means it carries on with an empty
    // list, and it is the save that then fails.
    if (path.isEmpty()) return rFileNotFound;
    TStringList lines;
    const TStandardResult r = loadRegisterLines(path, lines);
    if (r != rOk) return r;
    const int first = clients.empty() ? 1 : 2;
    for (int i = first; i < lines.count(); ++i) {
        const QByteArray raw = lines.get(i);
        if (!containsNonBlank(raw)) continue;
        const uint16_t cp = lines.codePage(i);
        const RegisterFields fields = splitRegisterLine(raw);
        // Names and texts are kept in Windows-1252 whatever the file's encoding; trimmed once
        // more as kept, so that no blank or control character stands at an end for the writer
        // to turn into a blank and the next read to trim.
        auto ansi = [cp](const QByteArray& b) {
            return trimBlanks(platform::toWin1252(decodeRegisterField(b, cp)));
        };
        const QByteArray name = ansi(fields.f[0]);
        if (i >= 2 && !isValidClientName(name)) continue;
        TMandantInfoRec rec;
        // Cut before trimming, so that the cut never leaves a blank or control character at the
        // end that the writer would turn into a blank and the next read would trim away.
        rec.name = trimBlanks(name.left(kMaxClientNameLength));
        rec.text1 = ansi(fields.f[1]);
        rec.text2 = ansi(fields.f[2]);
        rec.text3 = ansi(fields.f[3]);
        rec.path = trimBlanksW(decodeRegisterField(fields.f[4], cp));
        rec.fromSecondRegister = secondRegister;
        // Anything but exactly "1", including a missing field, means no sandbox.
        rec.sandbox = fields.f[5] == "1";
        clients.push_back(std::move(rec));
    }
    if (clients.size() == 1) clients.clear(); // a title alone is no register
    return rOk;
}

void reloadClientRegister() {
    State& s = state();
    s.currentClient.reset();
    s.clientRegister.clear();
    // The second register goes first, so its title becomes entry 0 when it has clients. The
    // results of both loads are not looked at: a file that is missing or does not read adds
    // nothing.
    loadClientRegister(true, s.clientRegister);
    const size_t fromSecond = s.clientRegister.size();
    loadClientRegister(false, s.clientRegister);
    // loadClientRegister empties a list holding just a title, so a size of 0 here means the second
    // register gave no clients. If neither file gave entries, the register stays empty and gets no
    // default entry.
    if (fromSecond == 0 && !s.clientRegister.empty()) addDefaultClientEntry(s.clientRegister);
}

bool saveClientRegister(const TMandantInfosArray& clients, bool secondRegister) {
    const QString path = clientRegisterPath(secondRegister);
    if (path.isEmpty()) return false;
    if (isSpreadsheetFile(path)) {
        // This message is written in English: it is translated from English.
        MsgError(TranslateText(QStringLiteral("An Excel file cannot be saved."), kLangEnglish).Text);
        return false;
    }
    if (!secondRegister && clients.size() < 2) {
        TResultRec rec;
        // When the deletion fails, the code goes on to write the file with at most its title,
        // which loadClientRegister reads back as no register.
        if (deleteFileEvenIfReadOnly(path, rec)) return true;
    }
    TStringList lines;
    lines.add(TCodePageString(QByteArray(), kCpAnsi));
    // The title always stands in line 1, so that no client is taken for the title when read.
    for (size_t i = 0; i < clients.size(); ++i)
        if (i == 0 || clients[i].fromSecondRegister == secondRegister)
            lines.add(TCodePageString(clientRegisterLine(clients[i])));
    TResultRec rec;
    return saveToFile_asAnsi_detourTMP(&lines, path, false, rec);
}

namespace {
// The register the program holds follows a file it wrote: the client list offered at the next
// login shows what the files hold.
bool heldRegisterReread(bool written) {
    if (!written) return false;
    state().registerWritten = true;
    // reloadClientRegister clears the current client, so a copy is kept and put back, even when
    // its entry was the one just removed.
    const std::optional<TMandantInfoRec> current = state().currentClient;
    reloadClientRegister();
    state().currentClient = current;
    return true;
}
} // namespace

bool clientRegisterWrittenThisRun() {
    return state().registerWritten;
}

bool addClientToRegister(const TMandantInfoRec& client, bool secondRegister) {
    // Works on what the file holds now, not on the merged register in memory, so entries of the
    // other register do not come into it.
    TMandantInfosArray clients;
    const TStandardResult r = loadClientRegister(secondRegister, clients);
    // A file that exists but did not read is never written over.
    if (r != rOk && r != rFileNotFound) return false;
    // Index 0 is reserved for the title; without it the new client would land there and be treated
    // as one.
    if (clients.empty()) addClientTitleEntry(clients);
    TMandantInfoRec rec = client;
    // saveClientRegister filters by this flag, so an entry carrying the other value would be left
    // out of the file.
    rec.fromSecondRegister = secondRegister;
    int index = 0;
    // An entry that is already there gives false, and nothing is written.
    if (!addClientIfMissing(rec, clients, index)) return false;
    return heldRegisterReread(saveClientRegister(clients, secondRegister));
}

bool removeClientFromRegister(const TMandantInfoRec& client, bool secondRegister) {
    TMandantInfosArray clients;
    const TStandardResult r = loadClientRegister(secondRegister, clients);
    if (r == rFileNotFound) return true;
    if (r != rOk) return false;
    if (clients.size() < 2) return true;
    const QString key = clientNameAndPath(&client);
    // Starts behind the title, which is therefore not removed.
    for (size_t i = 1; i < clients.size(); ++i) {
        if (clientNameAndPath(&clients[i]) == key) {
            // Just the first match goes. If the title alone remains, the size is 1 and
            // saveClientRegister deletes the root's file, while a second register is rewritten
            // with its title.
            clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
            return heldRegisterReread(saveClientRegister(clients, secondRegister));
        }
    }
    return true;
}

bool addClientIfMissing(const TMandantInfoRec& client, TMandantInfosArray& clients, int& index) {
    const QString key = clientNameAndPath(&client).toUpper();
    // The title is not compared. It has neither name nor path, so its key equals that of the
    // original database's entry, which could not be added if the loop began at 0.
    for (size_t i = 1; i < clients.size(); ++i) {
        if (clientNameAndPath(&clients[i]).toUpper() == key) {
            index = static_cast<int>(i);
            return false;
        }
    }
    clients.push_back(client);
    index = static_cast<int>(clients.size()) - 1;
    return true;
}

// Callers use this on an empty array; there the search finds nothing and the title lands at index
// 0, where the other functions expect it.
void addClientTitleEntry(TMandantInfosArray& clients) {
    TMandantInfoRec title;
    title.text1 = "Title";
    int index = 0;
    addClientIfMissing(title, clients, index);
}

void addDefaultClientEntry(TMandantInfosArray& clients) {
    if (clients.empty()) addClientTitleEntry(clients);
    TMandantInfoRec original;
    original.text1 = platform::toWin1252(unitText(2));
    int index = 0;
    addClientIfMissing(original, clients, index);
}

bool selectClient(const TMandantInfoRec& client) {
    const QString folder = clientDataPath(client);
    if (folder.isEmpty()) return false;
    // Set before the folder is switched, so the client stays current even when setDataFolder
    // returns false.
    state().currentClient = client;
    return setDataFolder(folder);
}

bool registerSandboxClient(const QString& sandboxPath) {
    // Without a current client the copy starts from an empty record; otherwise the name and the
    // other texts carry over.
    TMandantInfoRec rec = state().currentClient.value_or(TMandantInfoRec());
    rec.fromSecondRegister = false;
    // Example: "Haus Nord" becomes "Haus Nord SANDKASTEN" when the unit text is the built-in one;
    // trimming removes the leading blank that an empty title would leave.
    rec.text1 = trimBlanks(rec.text1 + ' ' + platform::toWin1252(unitText(1).toUpper()));
    rec.path = sandboxPath;
    rec.sandbox = true;
    // On failure, which includes an entry that already exists, neither the registry value nor the
    // next login is touched.
    if (!addClientToRegister(rec, false)) return false;
    writeRegString(false, QStringLiteral("LastSubscriber"), clientNameAndPath(&rec));
    // Also where a start option names the data folder and no client list is shown.
    state().clientForNextLogin = rec;
    return true;
}

bool determineClientsRoot(bool dataFileRequired, bool createAllowed) {
    State& s = state();
    // A root that is already known is kept, whatever the arguments ask for now.
    if (!s.clientsRoot.isEmpty()) return true;
    QString root = dataFolderFromOptions(dataFileRequired);
    if (root.isEmpty()) root = getDataFolder(createAllowed);
    const TIniRoots roots = IniRoots();
    if (root.isEmpty()) {
        for (const QString& base : {roots.CommonAppDataFolder, roots.AppDataFolder}) {
            if (base.isEmpty()) continue;
            const QString folder = FolderWithTrailingBackslash(base) + kProductData;
            // The data file is required here even when dataFileRequired is false, so an empty
            // product folder does not end the search.
            if (FileExistsW(folder + QStringLiteral("Data.ada"))) {
                root = folder;
                break;
            }
        }
    }
    if (root.isEmpty()) root = getDefaultDataFolder();
    if (root.isEmpty() && createAllowed) {
        for (const QString& base : {roots.CommonAppDataFolder, roots.AppDataFolder}) {
            // Making a temporary file shows whether the base folder can be written to; if not, the
            // next base is tried.
            if (base.isEmpty() || MakeTempFileName(FolderWithTrailingBackslash(base), false) != rOk) continue;
            const QString folder = FolderWithTrailingBackslash(base) + kProductData;
            // Looked up before mkpath, because afterwards the folder exists either way and
            // gClientsRootCreated could not tell a new one from an old one.
            const bool existed = QFileInfo(folder).isDir();
            if (!existed && !QDir().mkpath(folder)) continue;
            s.clientsRootCreated = !existed;
            root = folder;
            break;
        }
    }
    if (!root.isEmpty()) s.clientsRoot = FolderWithTrailingBackslash(root);
    return !s.clientsRoot.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Item relation queries

namespace {

// The record class numbers double as the link kinds, so the list of linked doors is asked for with
// the class of a door.
constexpr int kLinkBuildings = rcBuilding;
constexpr int kLinkDoors = rcDoor;
constexpr int kLinkKeys = rcKey;
constexpr int kLinkCylinders = rcCylinder;
constexpr int kLinkGroups = rcGroup;
constexpr int kLinkBunches = rcKeyBunch;

// The result is not null; for an item below 1 it is an empty list and the database is not asked,
// so callers can loop over it without a test.
std::unique_ptr<TItemList> linksOf(TMiniDB& db, int64_t item, int kind) {
    auto list = std::make_unique<TItemList>();
    if (item >= 1) db.getItemLinks(item, kind, *list);
    return list;
}

// Appends IDs to a list with repetitions removed, as appending and then removing the
// repetitions of the whole list would, without scanning the list at each step.
class UniqueAppender {
public:
    // Keeps a reference, so the list must outlive the appender. IDs put into the list by other
    // means after the first add are unknown to m_seen and could be repeated.
    explicit UniqueAppender(TItemList& list) : m_list(list) {}
    void add(const TItemList& more) {
        start();
        for (const int64_t id : more)
            if (m_seen.insert(id).second) m_list.add(id);
    }
    void add(int64_t id) {
        start();
        if (m_seen.insert(id).second) m_list.add(id);
    }

private:
    // Runs at the first add, so a list to which nothing is added keeps its own repetitions.
    // Example: a list 5, 5, 7 to which 7 and 9 are added ends as 5, 7, 9.
    void start() {
        if (m_started) return;
        m_started = true;
        m_list.removeDuplicates();
        m_seen.reserve(static_cast<size_t>(m_list.count()) * 2);
        for (const int64_t id : m_list) m_seen.insert(id);
    }
    TItemList& m_list;
    std::unordered_set<int64_t> m_seen;
    bool m_started = false;
};

void addDoorsOfCylinders(TMiniDB& db, const TItemList& cylinders, TItemList& doors) {
    UniqueAppender appender(doors);
    TItemList links;
    for (const int64_t cylinder : cylinders) {
        db.getItemLinks(cylinder, kLinkDoors, links);
        appender.add(links);
    }
}

} // namespace

int64_t masterKeySystemOf(TMiniDB& db, int64_t item) {
    // The 0 returned here doubles as "no master key", which doorsOpenedByKey relies on in its
    // condition.
    if (item < 1 || db.getItemField(item, "kt") != "5") return 0;
    return db.getItemKeySystem(item);
}

std::unique_ptr<TItemList> childItemsOf(TMiniDB& db, int64_t item, bool withSelf) {
    auto list = std::make_unique<TItemList>();
    if (item < 1) return list;
    db.getItemLinks(item, TMiniDB::kLinkChildren, *list);
    if (withSelf) list->add(item);
    return list;
}

std::unique_ptr<TItemList> linkedKeysOf(TMiniDB& db, int64_t item) {
    return linksOf(db, item, kLinkKeys);
}

std::unique_ptr<TItemList> keysOfItem(TMiniDB& db, int64_t item, bool withBunches, bool expandBunches) {
    auto keys = linksOf(db, item, kLinkKeys);
    if (!withBunches) return keys;
    const auto bunches = linksOf(db, item, kLinkBunches);
    if (!expandBunches) {
        // The result then mixes key IDs and bunch IDs in one list, keys first, and a caller has to
        // tell them apart by item class.
        keys->addList(bunches.get());
        return keys;
    }
    // Example: with direct keys 3 and 4 and a bunch holding 4 and 8, the result is 3, 4, 8.
    UniqueAppender appender(*keys);
    TItemList bunchKeys;
    for (const int64_t bunch : *bunches) {
        db.getItemLinks(bunch, kLinkKeys, bunchKeys);
        appender.add(bunchKeys);
    }
    return keys;
}

std::unique_ptr<TItemList> doorsOfKeySystem(TMiniDB& db, int64_t keySystem) {
    auto doors = std::make_unique<TItemList>();
    if (keySystem < 1) return doors;
    TItemList all;
    db.fillActiveItemsOfClass(rcDoor, all);
    // Goes through the active doors one by one, so the cost depends on how many there are, not on
    // the size of the key system. Each pass adds its door once at most.
    for (const int64_t door : all) {
        if (db.getItemKeySystem(door) == keySystem) {
            doors->add(door);
            continue;
        }
        // Asked only when the door's own key system did not match, and just the first linked
        // cylinder counts.
        const int64_t cylinder = db.getFirstLinkedItem(door, kLinkCylinders);
        if (cylinder > 0 && db.getItemKeySystem(cylinder) == keySystem) doors->add(door);
    }
    return doors;
}

void addDoorsOfCylinder(TMiniDB& db, int64_t cylinder, TItemList& list) {
    TItemList doors;
    if (cylinder >= 1) db.getItemLinks(cylinder, kLinkDoors, doors);
    list.addList(&doors);
    // Covers the whole list, so repetitions that were there before the call go too.
    list.removeDuplicates();
}

std::unique_ptr<TItemList> cylindersClosedBy(TMiniDB& db, int64_t item, bool direct, bool throughGroups) {
    auto cylinders = direct ? linksOf(db, item, kLinkCylinders) : std::make_unique<TItemList>();
    if (!throughGroups || item < 1) return cylinders;
    // Depth first in link order, each group once; an explicit stack keeps long chains of
    // groups off the call stack. A group is tested when it is taken, so the order is that of
    // visiting the groups one after the other recursively.
    UniqueAppender appender(*cylinders);
    std::unordered_set<int64_t> visited;
    std::vector<int64_t> pending;
    TItemList links;
    auto pushGroupsOf = [&](int64_t id) {
        db.getItemLinks(id, kLinkGroups, links);
        // Pushed in reverse, because the stack gives back the last one first. Example: an item
        // links to groups 1 and 2, and group 1 to group 3; 2 and 1 are pushed, 1 is taken, 3 is
        // pushed, and the order of visits is 1, 3, 2.
        for (int32_t i = links.count() - 1; i >= 0; --i)
            if (!visited.count(links.get(i))) pending.push_back(links.get(i));
    };
    pushGroupsOf(item);
    while (!pending.empty()) {
        const int64_t group = pending.back();
        pending.pop_back();
        // A group reached by two ways can be pending twice before it is taken; the second copy is
        // dropped here, which also ends cycles.
        if (!visited.insert(group).second) continue;
        db.getItemLinks(group, kLinkCylinders, links);
        // Must come before pushGroupsOf, which refills the same links list with groups.
        appender.add(links);
        pushGroupsOf(group);
    }
    return cylinders;
}

std::unique_ptr<TItemList> doorsOpenedByKey(TMiniDB& db, int64_t key) {
    // A key system of 0 is false here, so such a key is resolved through its links like an
    // ordinary one.
    if (const int64_t keySystem = masterKeySystemOf(db, key)) return doorsOfKeySystem(db, keySystem);
    auto doors = linksOf(db, key, kLinkDoors);
    if (key < 1) return doors;
    addDoorsOfCylinders(db, *cylindersClosedBy(db, key, true, true), *doors);
    return doors;
}

std::unique_ptr<TItemList> doorsOpenedByBunch(TMiniDB& db, int64_t bunch) {
    auto doors = std::make_unique<TItemList>();
    UniqueAppender appender(*doors);
    const auto keys = linksOf(db, bunch, kLinkKeys);
    // Each key is resolved as a single key would be, so a general master key on the bunch brings
    // in the doors of its whole key system.
    for (const int64_t key : *keys) appender.add(*doorsOpenedByKey(db, key));
    return doors;
}

std::unique_ptr<TItemList> doorsOpenedBy(TMiniDB& db, int64_t item) {
    if (item >= 1 && db.getItemClass(item) == rcKeyBunch) return doorsOpenedByBunch(db, item);
    return doorsOpenedByKey(db, item);
}

std::unique_ptr<TItemList> doorsRelatedTo(TMiniDB& db, int64_t item) {
    // An item below 1 is given class 0 without asking the database and ends in the default case.
    switch (item >= 1 ? db.getItemClass(item) : 0) {
    case rcBuilding:
    case rcCylinder:
        return linksOf(db, item, kLinkDoors);
    case rcDoor: {
        auto list = std::make_unique<TItemList>();
        // Returning the door itself lets callers loop over doors without treating this class
        // separately.
        list->add(item);
        return list;
    }
    case rcKey:
        return doorsOpenedByKey(db, item);
    case rcGroup: {
        auto doors = std::make_unique<TItemList>();
        addDoorsOfCylinders(db, *cylindersClosedBy(db, item, true, true), *doors);
        return doors;
    }
    case rcKeyBunch:
        return doorsOpenedByBunch(db, item);
    default:
        return std::make_unique<TItemList>();
    }
}

std::unique_ptr<TItemList> buildingsOfPersonKeys(TMiniDB& db, int64_t person) {
    const auto keys = keysOfItem(db, person, true, true);
    // nullptr means no keys at all; an empty list means there are keys, but none leads to a door
    // with a building.
    if (keys->count() == 0) return nullptr;
    auto buildings = std::make_unique<TItemList>();
    UniqueAppender appender(*buildings);
    for (const int64_t key : *keys) {
        const auto doors = doorsRelatedTo(db, key);
        for (const int64_t door : *doors) {
            const int64_t building = db.getFirstLinkedItem(door, kLinkBuildings);
            // A door without a building gives 0 and is left out of the list.
            if (building != 0) appender.add(building);
        }
    }
    return buildings;
}

bool personKeysReachBuildings(TMiniDB& db, int64_t person, const TItemList* buildings) {
    if (person == 0 || !buildings || buildings->count() == 0) return false;
    const auto reached = buildingsOfPersonKeys(db, person);
    if (!reached) return false;
    for (const int64_t building : *reached)
        if (buildings->indexOf(building) >= 0) return true;
    return false;
}

bool isBuildingInList(TMiniDB& db, int64_t item, const TItemList* buildings) {
    if (item == 0 || !buildings) return false;
    // An item without a building yields 0, which matches if the list itself contains 0.
    return buildings->indexOf(db.getFirstLinkedItem(item, kLinkBuildings)) >= 0;
}

bool isInBuildingSet(TMiniDB& db, int64_t item, int64_t building, const TItemList* buildings) {
    // With 0, the comparison below matches tested items that have no building; items that have one
    // must then be found through the list.
    if (building == kAllBuildings) building = 0;
    std::unique_ptr<TItemList> tested;
    // doorsRelatedTo gives an empty list for a person, so the person's own building link is tested
    // instead.
    if (item >= 1 && db.getItemClass(item) == rcPerson) {
        tested = std::make_unique<TItemList>();
        tested->add(item);
    } else {
        tested = doorsRelatedTo(db, item);
    }
    for (const int64_t id : *tested) {
        const int64_t first = db.getFirstLinkedItem(id, kLinkBuildings);
        // One match is enough. If the item has no related doors, the loop does not run and the
        // answer is false for whatever building was asked.
        if (first == building || (buildings && buildings->indexOf(first) >= 0)) return true;
    }
    return false;
}

int32_t getStickerSetting(TMiniDB* db) {
    constexpr int32_t kDefault = 4;
    if (!db || !db->isLoaded()) return kDefault;
    bool ok = false;
    const int32_t value = db->getUserIniValue("stic").trimmed().toInt(&ok);
    // toInt gives 0 for text that is not a number, so both tests lead to the default; a negative
    // number is passed through as it is.
    return ok && value != 0 ? value : kDefault;
}

} // namespace clavora
