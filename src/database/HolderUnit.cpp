/*
 * Keeps who holds the copies of an item as text in the item's "own" field: lines parted by ";",
 * their fields by "|". Loading turns the text into TOwnerInfo entries in a TOwnersInfoList, which
 * also remembers the lines as read. Saving rebuilds the lines, reloads the database under a
 * TItemWriteGuard and merges only this list's own changes into the text found there.
 * writeHolderEntry() takes that path for one change of quantity and keeps the links to the holder
 * in step within an update bracket. The remaining functions derive print values, display text, due
 * returns, counts and link repairs from the loaded entries.
 */
#include "database/HolderUnit.h"

#include "database/ItemListUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/StrToolsUnit.h"
#include "platform/GlobalResets.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "platform/Win1252.h"

#include <QDate>
#include <QRegularExpression>
#include <QFile>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <optional>
#include <limits>
#include <vector>

namespace clavora {

// Indexed by owner type. ownerDisplayText() reads it for types other than person, bunch and lost,
// after testing the range.
std::array<QString, kOwnerTypeCount> gOwnerTypeNames;

void resetOwnerTypeNames() {
    for (QString& name : gOwnerTypeNames) name.clear();
}

namespace {

constexpr QChar kCR(u'\r');
// In the time text of a THolderChange, only what follows the first such character is taken as the
// time.
constexpr QChar kNbsp(u'\u00A0');
constexpr QChar kReplaceMark(u'\u00FF'); // a remark or identifier beginning with it replaces
// parseOwnerLine() assigns the fields by position and buildOwnerLine() writes them in the same
// order, so a new field means changing both and this count together.
constexpr int kFieldCount = 12;
// The limit includes the "…" that ends a cut text.
constexpr int kDisplayTextMax = 40;
const char* const kErrorFileName = "Error OwnerList.txt";

// ---------------------------------------------------------------------------------------------
// Services

QString defaultSharedText(int number) {
    switch (number) {
    case 27:
        return QStringLiteral("Der Dateizugriff wird derzeit von einem anderen Benutzer blockiert.");
    case 50:
        return QStringLiteral("verloren");
    case 51:
        return QStringLiteral("verloren von");
    default:
        return QString();
    }
}

// States count from 1, so state 5 takes index 4, "verloren". A state outside 1 to 6 gives an empty
// text.
QString defaultCopyStateWord(int state) {
    static const char* const kWords[] = {"geliefert",  "ausgegeben", "zurückgegeben",
                                         "vernichtet", "verloren",   "wiedergefunden"};
    return state >= 1 && state <= 6 ? QString::fromUtf8(kWords[state - 1]) : QString();
}

void showErrorBox(const QString& text) {
    platform::MessageRequest request;
    request.type = platform::DialogType::Error;
    request.message = text;
    request.buttons = {platform::DialogButton{platform::mrOk, QStringLiteral("OK"), 0}};
    request.escapeResult = platform::mrOk; // a message: Escape closes it
    platform::presenter().showMessage(request);
}

// The static inside the function is built at the first call, so the services can be used whatever
// the start-up order of the other globals.
THolderServices& services() {
    static THolderServices s;
    return s;
}

QString sharedText(int number) {
    const THolderServices& s = services();
    return s.sharedText ? s.sharedText(number) : defaultSharedText(number);
}

// Without a handler the box takes text 27 straight from the built-in texts; the sharedText service
// is not asked.
void showFileAccessBlocked() {
    const THolderServices& s = services();
    if (s.showFileAccessBlocked) {
        s.showFileAccessBlocked();
    } else {
        showErrorBox(defaultSharedText(27));
    }
}

// True when this station already holds the item (or the whole database) in the lock list.
bool stationHoldsItem(TMiniDB& db, int64_t id) {
    const TItemsLock* lock = db.itemsLock();
    // Without a lock list nothing counts as held, and the guard goes on to make its own claim.
    if (!lock) return false;
    if (lock->allCount() > 0) return true;
    const QByteArray idText = QByteArray::number(id);
    // The entry is split into fields before the search, so that item 12 is not found inside a held
    // 123.
    const QByteArrayList held = commaTextToFields(lock->ownEntry());
    return held.contains(idText);
}

// The reservation of one item for a write: a reservation that the caller already holds is
// used and kept; one made here is a claim checked under the access lock that release() saves
// and gives up before it gives the lock back.
class TItemWriteGuard {
public:
    // The constructor takes nothing; acquire() must have returned true before anything is written.
    // The guard keeps a reference, so the database has to outlive it.
    TItemWriteGuard(TMiniDB& db, int64_t id) : m_db(db), m_id(id) {}

    // Takes the access lock (message when refused), reloads when asked and reserves the item
    // (message when refused). False when refused; nothing is held then.
    bool acquire(bool reloadFirst) {
        m_access = m_db.lockAccess();
        if (!m_access) {
            showFileAccessBlocked();
            return false;
        }
        // Reloading comes after the access lock is taken and before the item is claimed, so the
        // claim is made on the freshly read state.
        if (reloadFirst) m_db.reloadDB();
        // When the station holds the item already, m_claim stays empty and release() has no
        // reservation of its own to give up.
        if (!stationHoldsItem(m_db, m_id)) {
            // The access lock stays held from here to the save in release(), and every writer
            // of the lock list holds it: the claim is checked, not written (and synced) twice.
            m_claim = m_db.claimItemsInHold({QByteArray::number(m_id)});
            if (!m_claim) {
                // Told once the lock is given back: other workstations need not wait for the box.
                m_access.release();
                showEditRejected(m_claim.blockingStation(), false);
                return false;
            }
            m_db.setSaveAfterWriteBack(true);
        }
        // Set only when both the lock and the item are held. After a refused acquire() the
        // destructor therefore neither saves nor releases.
        m_held = true;
        return true;
    }
    // Saves; frees the reservation made here; gives the ticket back.
    void release() {
        // The exchange makes a second call do nothing, so an explicit release() followed by the
        // destructor saves once.
        if (!std::exchange(m_held, false)) return;
        (void)m_db.flushCacheAndSaveDB(); // the caller reads isModified()
        m_claim.release();
        m_access.release();
    }
    // Covers the early returns of callers, for instance when the item cannot be selected after a
    // successful acquire().
    ~TItemWriteGuard() { release(); }
    TItemWriteGuard(const TItemWriteGuard&) = delete;
    TItemWriteGuard& operator=(const TItemWriteGuard&) = delete;

private:
    TMiniDB& m_db;
    int64_t m_id;
    TAccessTicket m_access;
    TItemReservation m_claim;
    bool m_held = false;
};

// ---------------------------------------------------------------------------------------------
// Line parts

QString sanitized(const QString& text) {
    // Either separator inside a value would cut the line in the wrong place at the next read, so
    // "a;b|c" becomes "a,b/c". A "=" may stay, because parsing looks for the first one only and
    // that stands behind the key.
    if (!text.contains(u';') && !text.contains(u'|')) return text;
    QString out = text;
    out.replace(u';', u',');
    out.replace(u'|', u'/');
    return out;
}

// A decimal 64-bit number above 0, else 0.
int64_t positiveIdOr0(QStringView text) {
    // Empty text, "-5" and "12x" all give 0, which the callers treat as having no ID.
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    return ok && v > 0 ? v : 0;
}

// Negative numbers pass. Text that is no number or does not fit 32 bits, such as "3000000000",
// gives 0.
int32_t int32Or0(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

QString todayIso() {
    return FormatPackedDate(GetLocalPackedDate());
}

// ---------------------------------------------------------------------------------------------
// Reporting unreadable lines once per run

QSet<QString>& reportedLines() {
    // Lives for the whole run and is emptied only by resetReportedHolderLines(). Its entries join
    // database file, item ID and line.
    static QSet<QString> s;
    return s;
}

void reportUnreadableLines(const TOwnersInfoList& list) {
    if (list.unreadableLines().isEmpty()) return;
    // The line breaks keep the parts apart: item 1 with line "23" and item 12 with line "3" would
    // otherwise give the same entry and the second would go unreported.
    const QString prefix = (list.Database ? list.Database->fileName() : QString()) + QChar(u'\n') +
                           QString::number(list.ItemID) + QChar(u'\n');
    QString errorText;
    for (const QString& line : list.unreadableLines()) {
        // A known harmless remnant of old data: kept like every unreadable line, never
        // reported as damage.
        if (line.contains(QLatin1String("439-1||13:28:09|2"))) continue;
        // Only lines new to the set reach errorText. When none is new, the function leaves without
        // a log entry, a file or a box, so loading the same item again stays quiet.
        if (!reportedLines().contains(prefix + line)) {
            reportedLines().insert(prefix + line);
            errorText += line + kCR;
        }
    }
    if (errorText.isEmpty()) return;

    const QString fileName = list.Database ? list.Database->fileName() : QString();
    addMsg(globalStatusList(), slError, rDataError, "HolderUnit.loadOwnersFromText()",
           TCodePageString(QStringLiteral("Item %1, unreadable holder lines kept: %2")
                               .arg(list.ItemID)
                               .arg(errorText.trimmed())),
           fileName);

    QString message = QStringLiteral("Error in data line.") + kCR;
    if (list.Database && !list.Database->folder().isEmpty()) {
        const QString path = list.Database->folder() + QLatin1String(kErrorFileName);
        QFile file(path);
        // Truncating means the file holds the lines of the latest report only, not a growing log.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(platform::toWin1252(errorText));
        message += path;
    }
    platform::MessageRequest request;
    request.type = platform::DialogType::Error;
    request.message = message;
    request.hasInput = true;
    // The lines are shown in the box's input field, which is read-only here.
    request.inputEditable = false;
    request.inputText = errorText;
    request.buttons = {platform::DialogButton{platform::mrOk, QStringLiteral("OK"), 0}};
    request.escapeResult = platform::mrOk; // a message: Escape closes it
    platform::presenter().showMessage(request);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Services

const THolderServices& holderServices() {
    return services();
}

// Hands back the services in force until now, so that a caller can restore them with a second
// call.
THolderServices setHolderServices(THolderServices s) {
    THolderServices previous = std::move(services());
    services() = std::move(s);
    return previous;
}

void resetHolderServices() {
    // With an empty set the users of the services fall back on the built-in texts or an empty
    // value, as each function is tested before it is called.
    services() = THolderServices();
}

void resetReportedHolderLines() {
    // Lines told earlier in the run are reported again after this.
    reportedLines().clear();
}

// ---------------------------------------------------------------------------------------------
// Owner types

QChar ownerTypeLetter(int32_t ownerType) {
    // The inverse of the subtraction in parseOwnerLine(): type 0 gives "A", type 2 gives "C".
    return QChar(static_cast<char16_t>(u'A' + ownerType));
}

// The part of a line in front of "=". Type 0 with holder 57 gives "A57".
QString ownerKey(int32_t ownerType, int64_t holderID) {
    return ownerTypeLetter(ownerType) + QString::number(holderID);
}

int holderClassOfType(int32_t ownerType) {
    // The value 0 marks types whose holder is not linked as a record; writeHolderEntryInto() then
    // leaves the links alone.
    switch (ownerType) {
    case owAPerson:
        return rcPerson;
    case owBunch:
        return rcKeyBunch;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// TOwnerInfo

TOwnerInfo::~TOwnerInfo() {
    // An entry deleted on its own takes itself out of its list, so that the list keeps no pointer
    // to it. A list that is being cleared sets m_list to null first, and this step is skipped.
    if (m_list) m_list->extract(this);
}

// The owning list, the line as read and the mark for coming from the item are not copied: the copy
// belongs to no list and counts as a new line once added to one. A new field has to be added here
// by hand, or copies lose it.
std::unique_ptr<TOwnerInfo> TOwnerInfo::clone() const {
    auto copy = std::make_unique<TOwnerInfo>();
    copy->ItemID = ItemID;
    copy->Line = Line;
    copy->Key = Key;
    copy->Action = Action;
    copy->OwnerType = OwnerType;
    copy->HolderID = HolderID;
    copy->CabinetID = CabinetID;
    copy->Quantity = Quantity;
    copy->Date = Date;
    copy->Time = Time;
    copy->Deadline = Deadline;
    copy->Remark = Remark;
    copy->DocNumber = DocNumber;
    copy->CopyID = CopyID;
    copy->ProtocolID = ProtocolID;
    copy->GUID = GUID;
    copy->DocDate = DocDate;
    copy->DocGUID = DocGUID;
    copy->ExtraFields = ExtraFields;
    return copy;
}

// An empty or unreadable quantity counts as 0.
int32_t TOwnerInfo::quantityValue() const {
    return int32Or0(Quantity);
}

// ---------------------------------------------------------------------------------------------
// Parsing and building one line

TStandardResult parseOwnerLine(TOwnerInfo* entry, const QString& line, int64_t itemID, int64_t idFilter,
                               bool withLostAndDamaged) {
    // Three outcomes matter to the caller: rOk with the entry filled, rNoErr for a line that a
    // filter passes over, and an error for a line that cannot be read. In the last two cases the
    // entry is left untouched.
    if (!entry) return rObjectNIL;
    const qsizetype eq = line.indexOf(u'=');
    // "A5=" has its "=" at index 2 and is the shortest line accepted; a line without "=" gives -1
    // and fails here as well.
    if (eq < 2) return rDataError; // no letter and ID in front of "="

    // The letter is not checked against the known types. A character below "A" gives a negative
    // type, which ownerDisplayText() answers with "Type Error".
    const int32_t ownerType = static_cast<int32_t>(line.at(0).unicode()) - 'A';
    if (!withLostAndDamaged && (ownerType == owLost || ownerType == owDamaged)) return rNoErr;

    // For "A57=" the "=" stands at 3, so two characters from index 1 are read: "57". Characters
    // that are no number make the holder 0 and do not make the line unreadable.
    const int64_t holderID = positiveIdOr0(QStringView(line).mid(1, eq - 1));
    // A filter of 0 lets every holder through.
    if (idFilter != 0 && holderID != idFilter) return rNoErr;

    entry->Key = line.left(eq);
    entry->Line = line;
    entry->ItemID = itemID;
    entry->OwnerType = ownerType;
    entry->HolderID = holderID;

    // Cut the rest at each "|" in turn; a missing field is empty.
    std::array<QString, kFieldCount> fields;
    QString extra;
    qsizetype pos = eq + 1;
    // Equality with the size is allowed so that a line ending in "=" or "|" still yields its last,
    // empty field. In "A5=1|2024-01-02", 15 characters long, the second field runs from 5 to 15;
    // pos becomes 16 and the loop ends.
    for (int i = 0; i < kFieldCount && pos <= line.size(); ++i) {
        qsizetype bar = line.indexOf(u'|', pos);
        if (bar < 0) bar = line.size();
        fields[static_cast<size_t>(i)] = line.mid(pos, bar - pos);
        pos = bar + 1;
    }
    // After twelve fields pos stands one behind the twelfth bar, so pos - 1 is the bar itself.
    // When the line ended earlier, pos - 1 equals the size and nothing is left over.
    if (pos - 1 < line.size()) extra = line.mid(pos - 1); // beyond the twelfth, "|" included

    entry->Quantity = fields[0];
    entry->Date = fields[1];
    entry->Deadline = fields[2];
    entry->Remark = fields[3];
    entry->DocNumber = fields[4];
    entry->CopyID = fields[5];
    entry->ProtocolID = fields[6];
    QString time = fields[7];
    entry->CabinetID = positiveIdOr0(fields[8]);
    entry->GUID = fields[9];
    entry->DocDate = fields[10];
    entry->DocGUID = fields[11];
    entry->ExtraFields = extra;

    // A time behind a date keeps only the time: two characters in front of the first ":".
    const qsizetype colon = time.indexOf(u':');
    // "2024-05-01 13:45" has its first colon at 13 and is cut from 11 to "13:45". "9:05" and
    // "13:28:09" have it at 1 and 2 and stay whole. Text without a colon is no time and is
    // dropped.
    if (colon < 0) {
        time.clear();
    } else if (colon >= 3) {
        time = time.mid(colon - 2);
    }
    entry->Time = time;
    // The action is not part of the line. With 0, fillHandoverPrintFields() derives the state from
    // the owner type.
    entry->Action = 0;
    return rOk;
}

// GUIDs are compared as plain text in this code, so new ones all get the same form, with braces
// and capital letters.
QString newHolderGuid() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Not just a reader of the entry: a missing key is filled in, a missing GUID is assigned when
// assignGuid is set, and Line is replaced when storeLine is set. Callers that only want to compare
// pass false for both.
void buildOwnerLine(TOwnerInfo& entry, QString& line, bool assignGuid, bool storeLine) {
    if (assignGuid && entry.GUID.isEmpty()) entry.GUID = newHolderGuid();
    if (entry.Key.isEmpty()) entry.Key = ownerKey(entry.OwnerType, entry.HolderID);

    const QString* parts[] = {&entry.Quantity,  &entry.Date,   &entry.Deadline,   &entry.Remark,
                              &entry.DocNumber, &entry.CopyID, &entry.ProtocolID, &entry.Time};
    QString out;
    out.reserve(entry.Key.size() + 120);
    out += entry.Key;
    out += u'=';
    for (const QString* p : parts) {
        out += sanitized(*p);
        out += u'|';
    }
    // A missing cabinet is written as "0", which positiveIdOr0() reads back as none.
    out += QString::number(entry.CabinetID > 0 ? entry.CabinetID : 0);
    out += u'|';
    out += sanitized(entry.GUID);
    out += u'|';
    out += sanitized(entry.DocDate);
    out += u'|';
    out += sanitized(entry.DocGUID);
    // The extra fields still carry their leading "|", so no bar is added. They are not sanitized
    // either, as that would turn their bars into "/".
    out += entry.ExtraFields;
    // Bars at the end can go, since a missing field reads as empty: "A5=1|2024-01-02|||||||0|||"
    // is stored as "A5=1|2024-01-02|||||||0".
    qsizetype end = out.size();
    while (end > 0 && out.at(end - 1) == u'|') --end;
    out.truncate(end);

    line = out;
    if (storeLine) entry.Line = line;
}

// ---------------------------------------------------------------------------------------------
// TOwnersInfoList

TOwnersInfoList::~TOwnersInfoList() {
    // Must run before the base class is destroyed, so that the entries are detached from this list
    // by then.
    TOwnersInfoList::Clear();
}

// Without this, an entry destroyed while the list is being cleared would call extract() on that
// same list from its destructor.
void TOwnersInfoList::detachAll() {
    for (TObject* obj : *this) {
        if (obj) static_cast<TOwnerInfo*>(obj)->m_list = nullptr;
    }
}

// Drops the memory of the last read as well; a partial mark left over from it would block the next
// save. Database, ItemID and the filter settings stay as they are.
void TOwnersInfoList::Clear() {
    detachAll();
    TTypedObjectList<TOwnerInfo>::Clear();
    m_unreadable.clear();
    m_readText.clear();
    m_readParts.clear();
    m_partial = false;
}

// Moves the entry: it leaves its former list, so one entry is never in two lists. Null and an
// entry that is here already are ignored.
void TOwnersInfoList::addEntry(TOwnerInfo* entry) {
    if (!entry) return;
    if (entry->m_list == this) return;
    if (entry->m_list) entry->m_list->extract(entry);
    entry->m_list = this;
    // Coming from elsewhere it is a new line of this list.
    entry->m_readLine.clear();
    // With the mark off, applyChangesTo() adds the line to the item's text instead of looking for
    // an older version of it.
    entry->m_fromItem = false;
    add(entry);
}

// Ownership goes to the caller. For null or an entry that is not in this list the result is null
// and the entry is left as it was.
std::unique_ptr<TOwnerInfo> TOwnersInfoList::takeEntry(TOwnerInfo* entry) {
    if (!entry || extract(entry) < 0) return nullptr;
    entry->m_list = nullptr;
    entry->m_readLine.clear();
    entry->m_fromItem = false;
    return std::unique_ptr<TOwnerInfo>(entry);
}

// An entry that is not in this list is not deleted, because takeEntry() returns null for it.
void TOwnersInfoList::deleteEntry(TOwnerInfo* entry) {
    takeEntry(entry).reset();
}

// Returns false only for a null list. Trouble in the text is told by Status: rDataError when a
// line was unreadable, else rDataIncomplete when a filter passed one over, else rOk.
bool loadOwnersFromText(TOwnersInfoList* list, const QString& text, int64_t itemID, int64_t idFilter,
                        bool withLostAndDamaged) {
    if (!list) return false;
    list->Clear();
    list->ItemID = itemID;
    list->IDFilter = idFilter;
    list->WithLostAndDamaged = withLostAndDamaged;
    list->Status = rOk;
    list->setCapacity(128);
    // Kept unchanged, so that saveToItem() can tell whether the item's text has moved on since
    // this read.
    list->m_readText = text;

    bool unreadable = false;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u';', start);
        if (end < 0) end = text.size();
        const QString part = text.mid(start, end - start);
        start = end + 1;
        if (part.isEmpty()) continue; // nothing between two ";" (or an empty text)
        // Recorded whatever becomes of the part, filtered and unreadable ones included;
        // applyChangesTo() finds removed lines by comparing this record with what the list still
        // holds.
        list->m_readParts.append(part);

        auto entry = std::make_unique<TOwnerInfo>();
        switch (parseOwnerLine(entry.get(), part, itemID, idFilter, withLostAndDamaged)) {
        case rOk: {
            TOwnerInfo* added = entry.get();
            list->addEntry(std::move(entry));
            // Has to follow addEntry(), which clears the line as read and the mark.
            added->m_readLine = part;
            added->m_fromItem = true;
            break;
        }
        case rNoErr:
            // A filtered list must not be saved: the lines passed over are in m_readParts but in
            // no entry, so they would be taken for removed ones.
            list->m_partial = true;
            break;
        default:
            // The text is kept as it is, and toText() writes it back behind the readable lines, so
            // a save does not lose it.
            list->m_unreadable.append(part);
            unreadable = true;
            break;
        }
    }
    if (unreadable) {
        list->Status = rDataError;
    } else if (list->m_partial) {
        list->Status = rDataIncomplete;
    }
    reportUnreadableLines(*list);

    if (list->Count() > 0) {
        if (list->Capacity() > list->Count() + 1) list->setCapacity(list->Count() + 1);
        // The entries may now stand in another order than in the stored text, so toText() can
        // differ from that text without any change of content.
        list->sortByDate();
    } else {
        list->setCapacity(0);
    }
    return true;
}

// Database is set even when the item ID is 0; the entries are then left as they were and the
// result is false.
bool TOwnersInfoList::loadFromItem(TMiniDB& database, int64_t itemID, int64_t idFilter,
                                   bool withLostAndDamaged) {
    Database = &database;
    if (itemID == 0) return false;
    return loadOwnersFromText(this, database.getItemFieldW(itemID, "own"), itemID, idFilter,
                              withLostAndDamaged);
}

// The result is never null. When nothing could be loaded the list is empty, so callers go over it
// without a test.
std::unique_ptr<TOwnersInfoList> createOwnersInfoList(TMiniDB& database, int64_t itemID, int64_t idFilter,
                                                      bool withLostAndDamaged) {
    auto list = std::make_unique<TOwnersInfoList>(&database);
    list->loadFromItem(database, itemID, idFilter, withLostAndDamaged);
    return list;
}

bool loadAllHolders(TOwnersInfoList* list, TMiniDB& database, int64_t itemID) {
    // Filter 0 together with the lost and damaged types passes no line over, so a list loaded this
    // way can be saved.
    return list && list->loadFromItem(database, itemID, 0, true);
}

// Changes the entries on the way: those without a GUID get one, and each Line is rebuilt from the
// fields. A list read from lines without GUIDs therefore gives a text that differs from the one
// read.
void TOwnersInfoList::toText(QString& text) {
    text.clear();
    text.reserve(static_cast<qsizetype>(Count()) * 200);
    QString line;
    for (int32_t i = 0; i < Count(); ++i) {
        TOwnerInfo* entry = item(i);
        if (!entry) continue;
        buildOwnerLine(*entry, line, true, true);
        if (!text.isEmpty()) text += u';';
        text += line;
    }
    for (const QString& kept : m_unreadable) {
        if (!text.isEmpty()) text += u';';
        text += kept;
    }
}

QString TOwnersInfoList::toText() {
    QString text;
    toText(text);
    return text;
}

// True means that the item holds this list's changes or, inside an update bracket, that they were
// handed to the database and the commit still decides.
bool TOwnersInfoList::saveToItem() {
    if (!Database || ItemID == 0) return false;
    if (m_partial) {
        showErrorBox(QStringLiteral("Cannot save incomplete Owner List."));
        return false;
    }
    // Must come before applyChangesTo(), which compares each entry's Line, refreshed here, with
    // the line as read.
    const QString text = toText();
    // After a failed save the image may hold the text without the file holding it.
    if (!m_saveFailed && text == Database->getItemFieldW(ItemID, "own")) {
        markWritten();
        return true;
    }

    TItemWriteGuard guard(*Database, ItemID);
    // When this or the selection below fails, nothing has been written and the list keeps its
    // changes for another try.
    if (!guard.acquire(true)) return false;
    if (!Database->selectItem(ItemID)) return false;
    // The lines as they stand now, after the reload: another workstation may have changed them
    // since this list was read. Only this list's own changes go into them.
    const QString fresh = Database->getItemFieldW(ItemID, "own");
    QString merged;
    // Nobody changed the item since the read, so the whole text is taken over, order by date
    // included. Otherwise the changes are merged, and a list without changes leaves the current
    // text alone.
    if (fresh == m_readText) {
        merged = text;
    } else if (!applyChangesTo(fresh, merged)) {
        merged = fresh;
    }
    if (merged != fresh) Database->setItemFieldW(ItemID, "own", merged);
    // Released by hand, not by the destructor, because the save runs inside and its outcome is
    // tested next.
    guard.release();
    // Outside an update bracket the save has run: a database still modified was not saved.
    m_saveFailed = Database->updateNesting() == 0 && Database->isModified();
    // The lines as read are not brought up to date here, so the next call still sees the changes
    // as unsaved. Inside a bracket the flag stays false and the caller has to look at the commit.
    if (m_saveFailed) return false;
    markWritten();
    return true;
}

namespace {

// The GUID of a holder line; empty when it has none or cannot be read.
QString guidOfLine(const QString& line) {
    // Filter 0 and the lost and damaged types included mean that only an unreadable line fails
    // here.
    TOwnerInfo entry;
    return parseOwnerLine(&entry, line, 0, 0, true) == rOk ? entry.GUID : QString();
}

// A holder line as built without its GUID; the line itself when it cannot be read.
QString lineWithoutGuid(const QString& line) {
    // Rebuilding also evens out the notation: trailing bars and a date in front of the time
    // disappear, so two spellings of the same content compare equal.
    TOwnerInfo entry;
    if (parseOwnerLine(&entry, line, 0, 0, true) != rOk) return line;
    entry.GUID.clear();
    QString out;
    buildOwnerLine(entry, out, false, false);
    return out;
}

// Where the line read earlier stands among the current lines: by its GUID; a line without GUID
// by its text, else by its content (another workstation may have given it a GUID since).
// -1 when it is gone. byContent tells that the last way found it.
qsizetype findReadLine(const QStringList& parts, const QString& readLine, bool& byContent) {
    byContent = false;
    const QString guid = guidOfLine(readLine);
    if (!guid.isEmpty()) {
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (guidOfLine(parts.at(i)) == guid) return i;
        }
        // A line that had a GUID is gone when the GUID is gone; a line with equal content may be
        // another holding, so the search by text is not tried.
        return -1;
    }
    const qsizetype exact = parts.indexOf(readLine);
    if (exact >= 0) return exact;
    const QString content = lineWithoutGuid(readLine);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (lineWithoutGuid(parts.at(i)) == content) {
            byContent = true;
            return i;
        }
    }
    return -1;
}

} // namespace

// Works in two passes over the current lines: lines this list removed are taken out, then changed
// lines are replaced and new ones added. If "L1;L2" was read, L2 deleted here and L3 added
// elsewhere, "L1;L2;L3" becomes "L1;L3". Returns false when this list has no change of its own.
// Needs toText() to have run.
bool TOwnersInfoList::applyChangesTo(const QString& fresh, QString& merged) {
    QStringList parts;
    for (const QString& part : fresh.split(u';')) {
        if (!part.isEmpty()) parts.append(part);
    }
    bool changed = false;

    // Lines read but no longer held: removed by this list.
    QStringList held = m_unreadable;
    // The collection starts with the unreadable lines, as they are in no entry and would otherwise
    // be taken for removed.
    for (int32_t i = 0; i < Count(); ++i) {
        if (const TOwnerInfo* e = item(i); e && e->m_fromItem) held.append(e->m_readLine);
    }
    for (const QString& part : m_readParts) {
        // One match is used up per line. If two equal lines were read and one entry was deleted,
        // the first finds its match and the second counts as removed.
        if (held.removeOne(part)) continue;
        changed = true;
        bool byContent = false;
        const qsizetype at = findReadLine(parts, part, byContent);
        if (at >= 0) parts.removeAt(at);
    }

    for (int32_t i = 0; i < Count(); ++i) {
        TOwnerInfo* e = item(i);
        if (!e) continue;
        if (e->m_fromItem) {
            // A line that only received its GUID in toText() already counts as changed, since the
            // comparison is by text.
            if (e->Line == e->m_readLine) continue; // unchanged here: the current line stays
            changed = true;
            bool byContent = false;
            const qsizetype at = findReadLine(parts, e->m_readLine, byContent);
            // A line another workstation removed meanwhile stays removed: its copies were booked
            // there, and bringing the line back would count them twice.
            if (at < 0) continue;
            if (byContent) {
                // The other workstation named the line first; its GUID stays the line's name.
                const QString theirGuid = guidOfLine(parts.at(at));
                if (!theirGuid.isEmpty() && guidOfLine(e->m_readLine).isEmpty()) {
                    // toText() has just given this entry a GUID of its own; writing that one would
                    // rename a line the other workstation already knows by its GUID. The rebuild
                    // assigns none and stores the corrected Line.
                    e->GUID = theirGuid;
                    QString rebuilt;
                    buildOwnerLine(*e, rebuilt, false, true);
                }
            }
            parts[at] = e->Line;
        } else {
            changed = true;
            qsizetype at = -1;
            // If the current text already has a line with the new entry's GUID, that line is
            // replaced, so the holding does not appear twice.
            for (qsizetype k = 0; k < parts.size() && !e->GUID.isEmpty(); ++k) {
                if (guidOfLine(parts.at(k)) == e->GUID) {
                    at = k;
                    break;
                }
            }
            if (at >= 0) {
                parts[at] = e->Line;
            } else {
                parts.append(e->Line);
            }
        }
    }
    merged = parts.join(u';');
    return changed;
}

// Makes the entries as they stand the new starting point for comparison. Lines merged in from
// other workstations are not among them, so m_readText then differs from the item's text and the
// next save merges again.
void TOwnersInfoList::markWritten() {
    m_readParts.clear();
    for (int32_t i = 0; i < Count(); ++i) {
        TOwnerInfo* e = item(i);
        if (!e) continue;
        e->m_readLine = e->Line;
        e->m_fromItem = true;
        m_readParts.append(e->Line);
    }
    // The unreadable lines follow the entries, in the same order as in toText().
    m_readParts.append(m_unreadable);
    m_readText = m_readParts.join(u';');
}

// Compares the whole stored line. Empty text finds nothing, although an entry not yet built has an
// empty Line.
TOwnerInfo* TOwnersInfoList::findByLine(const QString& text) const {
    if (text.isEmpty()) return nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        if (TOwnerInfo* e = item(i); e && e->Line == text) return e;
    }
    return nullptr;
}

// An empty GUID would match the first entry without one, so writeHolderEntryInto() asks only when
// it has a GUID.
TOwnerInfo* TOwnersInfoList::findByGuid(const QString& guid) const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (TOwnerInfo* e = item(i); e && e->GUID == guid) return e;
    }
    return nullptr;
}

bool TOwnersInfoList::hasKey(const QString& key) const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (TOwnerInfo* e = item(i); e && e->Key == key) return true;
    }
    return false;
}

// A match of document number beats one of date, and that beats the key alone. The key must fit in
// any case.
TOwnerInfo* TOwnersInfoList::findBestEntry(const QString& key, const QString& dateText,
                                           const QString& docNumber) const {
    TOwnerInfo* byDoc = nullptr;
    TOwnerInfo* byDate = nullptr;
    TOwnerInfo* byKey = nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        TOwnerInfo* e = item(i);
        if (!e || e->Key != key) continue;
        // Later entries overwrite earlier ones, so the last match of each kind wins; after a load,
        // sorted by date, that is the one with the latest date.
        byKey = e;
        if (!docNumber.isEmpty() && e->DocNumber == docNumber) byDoc = e;
        if (!dateText.isEmpty() && e->Date == dateText) byDate = e;
    }
    return byDoc ? byDoc : (byDate ? byDate : byKey);
}

// Only fills the GUID fields; Line keeps its old text until the line is built again. The result
// tells whether there is anything to save.
bool TOwnersInfoList::ensureGuids() {
    bool given = false;
    for (int32_t i = 0; i < Count(); ++i) {
        TOwnerInfo* e = item(i);
        if (e && e->GUID.isEmpty()) {
            e->GUID = newHolderGuid();
            given = true;
        }
    }
    return given;
}

bool TOwnersInfoList::anyWithoutGuid() const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (TOwnerInfo* e = item(i); e && e->GUID.isEmpty()) return true;
    }
    return false;
}

// Sorts a copy of the pointers and then puts them back by position, so entries are neither created
// nor freed. The comparison has to cope with null entries, as the callers below do.
template <class Less> void TOwnersInfoList::stableBubbleSort(Less less) {
    // Equal texts keep their order.
    std::vector<TObject*> items(begin(), end());
    std::stable_sort(items.begin(), items.end(), [&](TObject* a, TObject* b) {
        return less(static_cast<TOwnerInfo*>(a), static_cast<TOwnerInfo*>(b));
    });
    for (size_t i = 0; i < items.size(); ++i) setItems(static_cast<int32_t>(i), items[i]);
}

// Dates are compared as text, which follows the calendar for year-month-day texts. Entries without
// a date come first.
void TOwnersInfoList::sortByDate() {
    stableBubbleSort([](const TOwnerInfo* a, const TOwnerInfo* b) {
        return (a ? a->Date : QString()) < (b ? b->Date : QString());
    });
}

// Entries without a deadline come first, as an empty text sorts before any other.
void TOwnersInfoList::sortByDeadline() {
    stableBubbleSort([](const TOwnerInfo* a, const TOwnerInfo* b) {
        return (a ? a->Deadline : QString()) < (b ? b->Deadline : QString());
    });
}

// ---------------------------------------------------------------------------------------------
// Changing holders

namespace {

// The holding that a line read before its lines got their GUIDs stands for: the line no longer
// equals it, so every field but the GUID is compared.
TOwnerInfo* sameHoldingAs(const TOwnersInfoList& list, TMiniDB& database, int64_t itemID,
                          const QString& lineText) {
    // The text is read through a list of its own, so that it is cut in the same way as the stored
    // lines. It must hold exactly one readable line, and that line must have no GUID.
    TOwnersInfoList read(&database);
    if (!loadOwnersFromText(&read, lineText, itemID, 0, true) || read.Count() != 1) return nullptr;
    const TOwnerInfo* h = read.item(0);
    if (!h || !h->GUID.isEmpty()) return nullptr;
    // The first equal entry is taken. A field added to TOwnerInfo belongs in this comparison too,
    // or holdings that differ only there are mixed up.
    for (int32_t i = 0; i < list.Count(); ++i) {
        TOwnerInfo* e = list.item(i);
        if (e && e->Key == h->Key && e->OwnerType == h->OwnerType && e->HolderID == h->HolderID &&
            e->CabinetID == h->CabinetID && e->Quantity == h->Quantity && e->Date == h->Date &&
            e->Time == h->Time && e->Deadline == h->Deadline && e->Remark == h->Remark &&
            e->DocNumber == h->DocNumber && e->CopyID == h->CopyID && e->ProtocolID == h->ProtocolID &&
            e->DocDate == h->DocDate && e->DocGUID == h->DocGUID && e->ExtraFields == h->ExtraFields)
            return e;
    }
    return nullptr;
}

} // namespace

// Finds the GUID of the holding that a line text stands for, giving GUIDs to the item's lines
// first when some have none. True with an empty guid means that no entry matches the text.
bool getOwnerLineGuid(TMiniDB& database, int64_t itemID, const QString& lineText, QString& guid) {
    guid.clear();
    if (itemID < 1) return false;
    TItemWriteGuard guard(database, itemID);
    if (!guard.acquire(false)) return false;
    database.reloadDB();
    bool saved = true;
    {
        TUpdateBracket bracket(database);
        TOwnersInfoList list(&database);
        loadAllHolders(&list, database, itemID);
        TOwnerInfo* found = list.findByLine(lineText);
        if (!found) found = sameHoldingAs(list, database, itemID, lineText);
        // The save gives every entry its GUID through toText(). The found pointer stays valid,
        // because saving does not load the list anew, so the GUID can be read from it afterwards.
        if (list.anyWithoutGuid()) list.saveToItem();
        if (found) guid = found->GUID;
        saved = bracket.commit();
    }
    // The bracket has ended with the block above, so the guard's own save runs outside it.
    guard.release();
    // GUIDs whose save failed were thrown away with it.
    if (!saved) guid.clear();
    return saved;
}

void appendHolderRemark(const QString& text, QString& remark) {
    if (text.isEmpty()) return;
    if (text.at(0) == kReplaceMark) {
        // The mark followed by text replaces the remark; the mark alone empties it.
        remark = text.mid(1);
    } else if (remark.isEmpty()) {
        remark = text;
    } else if (!(u' ' + remark + u' ').contains(u' ' + text + u' ')) {
        // Blanks around both texts make the test work on whole words: "box 1" is not found in "box
        // 12", so the result is "box 12 / box 1". Giving the same remark again adds nothing.
        remark += QStringLiteral(" / ") + text;
    }
    remark = sanitized(remark);
}

void sanitizeHolderField(const QString& text, QString& field) {
    if (text.isEmpty()) return;
    if (text.at(0) == kReplaceMark) {
        // Unlike for a remark, the mark clears the field whatever follows it. An empty text leaves
        // the field as it is.
        field.clear();
    } else {
        field = text;
    }
    field = sanitized(field);
}

namespace {

// Finds or creates the entry, adds the quantity change and adjusts link and fields to the result.
// Links and holder line go through one bracket, so they stand or fall together.
bool writeHolderEntryInto(TMiniDB& database, QString& guid, const THolderChange& change) {
    guid.clear();
    if (change.itemID == 0) return false;

    // The holders are read and written under the lock and the item's reservation after a
    // reload, so that a change of another workstation in between is not written over and a
    // refused reservation leaves links and holders as they were.
    TItemWriteGuard guard(database, change.itemID);
    if (!guard.acquire(true)) return false;
    if (!database.selectItem(change.itemID)) return false; // no such item: nothing to link or write
    // Optional so that it can be ended before the guard is released. Being declared after the
    // guard, it also ends first on an early return.
    std::optional<TUpdateBracket> bracket(std::in_place, database);

    bool result = false;
    std::optional<std::pair<int64_t, int>> queuedUnlink; // the holder's side, when queued
    TOwnersInfoList list(&database);
    if (loadAllHolders(&list, database, change.itemID)) {
        const QString key = ownerKey(change.owner.Kind, change.owner.HolderId);
        TOwnerInfo* entry = nullptr;
        if (change.findExisting) {
            // The GUID names one line exactly. Only when none is given or it is not found does the
            // search by key, date and document number decide.
            if (!change.guidText.isEmpty()) entry = list.findByGuid(change.guidText);
            if (!entry) entry = list.findBestEntry(key, FormatPackedDate(change.date), change.docNumber);
        }
        // Owns a new entry until it joins the list. If the change ends at quantity 0, it is
        // dropped without ever having been in the list.
        std::unique_ptr<TOwnerInfo> fresh;
        if (!entry) {
            fresh = std::make_unique<TOwnerInfo>();
            fresh->ItemID = change.itemID;
            fresh->OwnerType = change.owner.Kind;
            fresh->HolderID = change.owner.HolderId;
            fresh->Key = key;
            entry = fresh.get();
        }

        // The time of an existing entry is never overwritten.
        if (entry->Time.isEmpty() && !change.timeText.isEmpty()) {
            const qsizetype nbsp = change.timeText.indexOf(kNbsp);
            entry->Time = nbsp >= 0 ? change.timeText.mid(nbsp + 1) : change.timeText;
        }
        // Added in 64 bits and then limited: 2147483647 plus 1 stays 2147483647 instead of turning
        // negative.
        const int64_t sum = int64_t(entry->quantityValue()) + change.quantityChange;
        const int32_t quantity = static_cast<int32_t>(std::clamp<int64_t>(
            sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        entry->Quantity = QString::number(quantity);

        const int itemClass = database.classOfItem(change.itemID);
        if (quantity == 0) {
            // The entry goes; so does the link to its holder when no other entry names it.
            const QString entryKey = entry->Key;
            // Key, type and holder are copied, because the entry is destroyed below while the link
            // still has to be dealt with.
            const int32_t entryType = entry->OwnerType;
            const int64_t holderID = entry->HolderID;
            if (fresh) {
                fresh.reset();
            } else {
                list.deleteEntry(entry);
            }
            entry = nullptr;
            const int typeClass = holderClassOfType(entryType);
            // Tested after the entry has gone: if another line still names "A57", the holder goes
            // on holding copies and the link has to stay.
            if (typeClass != 0 && holderID > 0 && !list.hasKey(entryKey)) {
                // The class recorded for the holder counts; the one derived from the owner type
                // steps in when the database knows no class for the ID.
                const int holderClass =
                    database.classOfItem(holderID) ? database.classOfItem(holderID) : typeClass;
                if (change.holderUnlinks) {
                    // The holder's side (its link and its options of the link) goes at the
                    // queue's flush: reading the holder's record for every key taken back
                    // would cost what the holder holds.
                    database.removeOneWayLink(change.itemID, holderID, holderClass);
                    database.deleteLinkSettings(change.itemID, holderID, false);
                    // Remembered only, and put into the queue at the end once the write stands.
                    // The class is that of the item, as the list on the holder's side is kept by
                    // it.
                    queuedUnlink = {holderID, itemClass};
                } else {
                    database.unlinkItems(change.itemID, holderID, itemClass, holderClass);
                }
            }
        } else {
            const int typeClass = holderClassOfType(entry->OwnerType);
            if (typeClass != 0 && entry->HolderID > 0) {
                const int holderClass =
                    database.classOfItem(entry->HolderID) ? database.classOfItem(entry->HolderID) : typeClass;
                database.linkItems(change.itemID, entry->HolderID, itemClass, holderClass);
            }
            // Date 0 means none given: an entry keeps its date, and a new one gets today's.
            if (change.date == 0) {
                if (entry->Date.isEmpty()) entry->Date = todayIso();
            } else {
                const QString dateText = FormatPackedDate(change.date);
                // The earliest date stays. With "2024-05-10" stored, a change dated 2024-05-01
                // moves the date back, while one dated 2024-06-01 leaves it.
                if (entry->Date.isEmpty() || dateText < entry->Date) entry->Date = dateText;
            }
            // A negative value removes the deadline, 0 keeps it and a positive one sets it.
            if (change.deadline < 0) {
                entry->Deadline.clear();
            } else if (change.deadline > 0) {
                entry->Deadline = FormatPackedDate(change.deadline);
            }
            appendHolderRemark(change.remark, entry->Remark);
            // An empty text or a cabinet 0 keeps the old value here, so these fields can be
            // replaced but not cleared through a change.
            if (!change.docNumber.isEmpty()) entry->DocNumber = change.docNumber;
            sanitizeHolderField(change.copyID, entry->CopyID);
            if (!change.protocolID.isEmpty()) entry->ProtocolID = change.protocolID;
            if (change.cabinetID != 0) entry->CabinetID = change.cabinetID;
            // The list takes over ownership, while entry goes on pointing to the same object for
            // the GUID below.
            if (fresh) list.addEntry(std::move(fresh));
        }

        result = list.saveToItem();
        // The GUID exists by now at the latest, as the save builds every line. A removed entry
        // leaves guid empty.
        if (result && entry) guid = entry->GUID;
    }

    // A write that failed leaves nothing of it (links included); outside a caller's bracket the
    // commit saves, and a failed save throws the write away as well.
    if (result) result = bracket->commit();
    // Without a commit this discards the write. It has to come before release(), whose save should
    // not run while the bracket is open.
    bracket.reset();
    guard.release();
    if (!result) guid.clear();
    // Only a write that stands hands its holder's side on.
    if (result && queuedUnlink) change.holderUnlinks->add(queuedUnlink->first, queuedUnlink->second, change.itemID);
    return result;
}

} // namespace

namespace {
// Negative means no limit, 0 refuses every write, and a positive number is how many more may go
// through.
std::atomic<int> g_holderWritesBeforeFailure{-1};
const platform::GlobalResetRegistrar kHolderWriteSeamReset("database.HolderUnit.writeSeam",
                                                          [] { g_holderWritesBeforeFailure = -1; });

// Whether the next holder write may go on (the test seam counts it).
bool holderWriteAllowed() {
    // A failed exchange loads the current value into left and the loop tries again, so two threads
    // cannot use up the same count.
    int left = g_holderWritesBeforeFailure.load();
    while (left > 0 && !g_holderWritesBeforeFailure.compare_exchange_weak(left, left - 1)) {
    }
    // Here left is the value before the subtraction. Set to 2, the first call sees 2, the second 1
    // and both pass; the third sees 0 and is refused.
    return left != 0;
}
} // namespace

// Gathers the items by holder and class in order of first arrival. Three keys taken back from one
// holder make one group, which flush() handles with a single removal call.
void THolderUnlinks::add(int64_t holder, int kindOfItem, int64_t item) {
    const TListKey list{holder, kindOfItem};
    // The size of m_pending is the index a new group will get. If the group exists already,
    // try_emplace() leaves its index unchanged.
    const auto [at, fresh] = m_indexOf.try_emplace(list, m_pending.size());
    if (fresh) m_pending.emplace_back(list, std::vector<int64_t>{});
    m_pending[at->second].second.push_back(item);
}

bool THolderUnlinks::flush(TMiniDB& database) {
    if (m_pending.empty()) return true;
    // The queue is emptied before the work starts, so a flush that fails does not keep its items
    // for a second call.
    const auto pending = std::exchange(m_pending, {});
    m_indexOf.clear();
    // Stands behind the test for an empty queue, so that a flush with nothing to do uses up none
    // of the counted writes.
    if (!holderWriteAllowed()) return false;
    TUpdateBracket bracket(database);
    for (const auto& [list, items] : pending) {
        const int64_t holder = list.first;
        (void)database.removeOneWayLinks(holder, items, list.second);
        // 0 removed is also the answer of a list that has none of the items any more; what
        // counts is whether the holder's record was read (its edit then goes with the bracket).
        const bool read = database.currentID() == holder;
        // A holder that no longer has a record has no link to remove, which is no failure.
        const bool gone = database.hasLines() && database.lineOfItem(holder) < 0;
        if (!read && !gone) {
            // Takes back the groups handled before this one too: either all holders are updated or
            // none.
            bracket.rollback();
            return false;
        }
        // The holder's options of the ended links, while its record is the current one.
        if (read)
            for (const int64_t item : items) database.deleteLinkSettings(holder, item, false);
    }
    return bracket.commit();
}

// Returns the previous setting, so that a caller can put it back. Any negative count is stored as
// -1.
int setHolderWritesBeforeFailure(int count) {
    return g_holderWritesBeforeFailure.exchange(count < 0 ? -1 : count);
}

THolderWriteResult writeHolderEntry(TMiniDB& database, const THolderChange& change) {
    THolderWriteResult result;
    // A refused write touches nothing: neither lock nor reload is tried.
    if (!holderWriteAllowed()) return result;
    result.ok = writeHolderEntryInto(database, result.guid, change);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Print values and display text

void fillHandoverPrintFields(TMiniDB& database, const TOwnerInfo& entry, bool defaultDeadline,
                             TQStringList& values, TItemsByClass& items) {
    clearItemsByClass(items);
    // When two of the records share a class, the later one takes the place, so a holder goes
    // before the item and a cabinet before both. IDs without a class are left out.
    for (const int64_t id : {entry.ItemID, entry.HolderID, entry.CabinetID}) {
        const int cls = id > 0 ? database.classOfItem(id) : 0;
        if (cls != 0) items[static_cast<size_t>(cls)] = id;
    }

    const THolderServices& s = services();
    auto put = [&values](const char* name, const QString& value) {
        // An empty value is written too, so that no older value of the name stays in effect.
        const QByteArray n(name);
        // When setting an empty value fails and the name is still absent, a bare "name=" line is
        // added by hand.
        if (!TQStringList::setValueX(&values, n, TCodePageString(value)) && value.isEmpty() &&
            values.indexOfName(TCodePageString(n)) < 0) {
            values.add(TCodePageString(n + '='));
        }
    };

    // The entry's own deadline goes first. Otherwise, if asked for, it is one year and one day
    // from today: on 2024-03-10 that gives 2025-03-11. Without either it prints empty.
    QString deadline;
    if (!entry.Deadline.isEmpty()) {
        deadline = IsoDateToDisplayDate(entry.Deadline);
    } else if (defaultDeadline) {
        const QDate later = PackedDateToDate(GetLocalPackedDate()).addYears(1).addDays(1);
        deadline = IsoDateToDisplayDate(FormatPackedDate(DateToPackedDate(later)));
    }
    const QString hook =
        s.cabinetPosition ? s.cabinetPosition(database, entry.ItemID, entry.CabinetID) : QString();
    int state = entry.Action;
    // Only an entry without an action gets its state from the owner type. Types not named here
    // keep 0, for which the built-in words give an empty text.
    if (state == 0) {
        switch (entry.OwnerType) {
        case owAPerson:
        case owBunch:
            state = 2; // issued
            break;
        case owDamaged:
            state = 4;
            break;
        case owLost:
            state = 5;
            break;
        default:
            break;
        }
    }
    const QString verb = s.copyStateWord ? s.copyStateWord(state) : defaultCopyStateWord(state);

    put("item.copyid", entry.CopyID);
    put("handover.date", IsoDateToDisplayDate(entry.Date.isEmpty() ? todayIso() : entry.Date));
    put("handover.time", entry.Time);
    put("handover.returndeadline", deadline);
    put("handover.user", s.userPrintName ? s.userPrintName() : QString());
    put("handover.remark", entry.Remark);
    put("handover.documentnumber", entry.DocNumber);
    put("handover.guid", entry.GUID);
    // A missing quantity prints as 1, although quantityValue() counts it as 0.
    put("handover.quantity", entry.Quantity.isEmpty() ? QStringLiteral("1") : entry.Quantity);
    put("handover.hook", hook);
    put("item.hook", hook);
    put("handover.actionverb", verb);
}

void ownerDisplayText(TMiniDB& database, QString& text, const THolderRef& owner) {
    switch (owner.Kind) {
    case owAPerson:
    case owBunch:
        // A name of 45 characters keeps its first 39 and gets "…" as the fortieth.
        text = QString::fromUtf8(database.buildItemText(owner.HolderId, false, 0));
        // A cut name says so: its last place shows "…".
        if (text.size() > kDisplayTextMax) text = text.left(kDisplayTextMax - 1) + u'\u2026';
        return;
    case owLost: {
        const QString name =
            owner.HolderId > 0 ? QString::fromUtf8(database.getCachedName(owner.HolderId)) : QString();
        // The longer wording is used only when a name is found; a holder ID without one reads like
        // no holder at all.
        text = name.isEmpty() ? sharedText(50) : sharedText(51) + u' ' + name;
        return;
    }
    default:
        // Guards the array access, since a type read from a line can lie outside the table.
        if (owner.Kind >= 0 && owner.Kind < kOwnerTypeCount) {
            text = gOwnerTypeNames[static_cast<size_t>(owner.Kind)];
        } else {
            text = QStringLiteral("Type Error");
        }
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Queries

std::unique_ptr<TItemList> ownerIdsOfType(TMiniDB& database, int64_t itemID, int32_t ownerType) {
    auto ids = std::make_unique<TItemList>();
    // Lost and damaged lines are loaded as well, as the type asked for may be one of them.
    const auto list = createOwnersInfoList(database, itemID, 0, true);
    for (int32_t i = 0; i < list->Count(); ++i) {
        if (const TOwnerInfo* e = list->item(i); e && e->OwnerType == ownerType) ids->add(e->HolderID);
    }
    return ids;
}

bool hasHolderWithCopyId(TMiniDB& database, int64_t itemID, const QString& copyID) {
    if (itemID == 0 || copyID.isEmpty()) return false;
    // Both sides are raised to capitals, so "k-7" finds "K-7".
    const QString wanted = copyID.toUpper();
    const auto list = createOwnersInfoList(database, itemID, 0, true);
    for (int32_t i = 0; i < list->Count(); ++i) {
        if (const TOwnerInfo* e = list->item(i); e && e->CopyID.toUpper() == wanted) return true;
    }
    return false;
}

int32_t countHoldersOfType(TMiniDB& database, int64_t itemID, int32_t ownerType, bool sumQuantities) {
    int64_t n = 0;
    const auto list = createOwnersInfoList(database, itemID, 0, true);
    for (int32_t i = 0; i < list->Count(); ++i) {
        const TOwnerInfo* e = list->item(i);
        if (!e || e->OwnerType != ownerType) continue;
        // An entry without a readable quantity adds 0 to the sum but 1 to the count of entries.
        n += sumQuantities ? e->quantityValue() : 1;
    }
    return static_cast<int32_t>(n);
}

int32_t countCopiesOutOfStock(TMiniDB& database, int64_t itemID) {
    int64_t n = 0;
    const auto list = createOwnersInfoList(database, itemID, 0, true);
    for (int32_t i = 0; i < list->Count(); ++i) {
        const TOwnerInfo* e = list->item(i);
        // Works on the order of the owner types: any type numbered between these two would count
        // as out of stock too.
        if (e && e->OwnerType >= owAPerson && e->OwnerType <= owBunch) n += e->quantityValue();
    }
    return static_cast<int32_t>(n);
}

void collectCopyIds(TMiniDB& database, int64_t itemID, QStringList& strings) {
    const auto list = createOwnersInfoList(database, itemID, 0, true);
    for (int32_t i = 0; i < list->Count(); ++i) {
        const TOwnerInfo* e = list->item(i);
        // Adds to what the caller's list already has. Upper and lower case make different
        // identifiers here, unlike in hasHolderWithCopyId().
        if (e && !e->CopyID.isEmpty() && !strings.contains(e->CopyID)) strings.append(e->CopyID);
    }
}

void holderCopyIdsText(TMiniDB& database, QString& text, int64_t itemID, int64_t holderID) {
    text.clear();
    const auto list = createOwnersInfoList(database, itemID, holderID, true);
    int count = 0;
    QStringList ids; // a holding without an identifier adds none
    for (int32_t i = 0; i < list->Count(); ++i) {
        const TOwnerInfo* e = list->item(i);
        // The loader treats a holder ID of 0 as no filter, so the holder is tested again here.
        if (!e || e->HolderID != holderID) continue;
        ++count;
        if (!e->CopyID.isEmpty()) ids << e->CopyID;
    }
    // The number appears from two holdings on, the identifiers whenever there are any. Each part
    // brings its leading blank, so the text can be put straight behind a name.
    if (count > 1) text = QStringLiteral(" (") + GetLngTextFmtInt(13, count) + u')';
    if (!ids.isEmpty()) text += QStringLiteral(" (") + ids.join(QStringLiteral(", ")) + u')';
}

PackedDate dueDateOfText(const QString& text) {
    // Partial dates read as packed with day (and month) 0, so "2026-12" is due from the first
    // day of December on and "2026" from the first day of the year.
    return ParseDateText(text.trimmed(), false, false);
}

// A holding is due when its deadline, or the leaving date of the person who has it, falls on or
// before the horizon. The entries returned are moved out of the loaded lists and belong to the
// result.
std::unique_ptr<TOwnersInfoList> collectDueReturns(TMiniDB& database, int32_t days, PackedDate date,
                                                   const QString& department) {
    auto result = std::make_unique<TOwnersInfoList>(&database);
    if (!database.isLoaded()) return result;

    const QString dept = department.toUpper();
    // A date given by the caller is the horizon and days is ignored. Otherwise it is today moved
    // on by days, so 0 means today.
    PackedDate due = date;
    if (due < 1) {
        due = GetLocalPackedDate();
        for (int32_t i = 0; i < days; ++i) due = PackedDateNextDay(due);
    }

    TItemList items;
    // Loaded anew for each item, which clears what is left in it; the due entries have moved to
    // the result by then.
    TOwnersInfoList holders(&database);
    for (const int cls : {int(rcKey), int(rcKeyBunch)}) {
        database.fillActiveItemsOfClass(cls, items);
        for (const int64_t itemID : items) {
            loadAllHolders(&holders, database, itemID);
            // Walk a snapshot: due entries leave the list on the way.
            std::vector<TOwnerInfo*> entries;
            entries.reserve(static_cast<size_t>(holders.Count()));
            for (int32_t i = 0; i < holders.Count(); ++i) entries.push_back(holders.item(i));
            for (TOwnerInfo* e : entries) {
                if (!e) continue;
                bool isDue = false;
                bool decided = false;
                // The department and the leaving date are tested only for persons. Holders of
                // another class pass the department filter and are judged by their deadline.
                if (e->HolderID > 0 && database.classOfItem(e->HolderID) == rcPerson) {
                    if (!dept.isEmpty() && database.getItemFieldW(e->HolderID, "Abt").toUpper() != dept)
                        continue;
                    // A person leaving within the horizon makes the holding due even if its own
                    // deadline is later or missing. Lost copies are left to their deadline.
                    if (e->OwnerType != owLost) {
                        const PackedDate leaving = dueDateOfText(database.getItemFieldW(e->HolderID, "Out"));
                        if (leaving > 0 && leaving <= due) isDue = decided = true;
                    }
                }
                // A deadline that reads as no date is not due (it is no day on or before the
                // horizon).
                if (!decided && !e->Deadline.isEmpty()) {
                    const PackedDate deadline = dueDateOfText(e->Deadline);
                    isDue = deadline > 0 && deadline <= due;
                }
                // Adding takes the entry out of holders at once, so going through holders by index
                // would skip the entry behind it.
                if (isDue) result->addEntry(e);
            }
        }
    }
    return result;
}

int32_t countDueReturns(TMiniDB& database) {
    return collectDueReturns(database, 0, 0, QString())->Count();
}

// ---------------------------------------------------------------------------------------------
// Link repair

int32_t repairHolderLinks(TMiniDB& database, int64_t itemID) {
    // Takes the holder lines as the truth: first missing links are made, then links to persons
    // without a line are removed. The result counts the links changed.
    if (itemID < 1) return 0;
    int32_t changes = 0;
    const int itemClass = database.classOfItem(itemID);

    std::vector<int64_t> holders;
    {
        const auto list = createOwnersInfoList(database, itemID, 0, true);
        for (int32_t i = 0; i < list->Count(); ++i) {
            const TOwnerInfo* e = list->item(i);
            if (!e || (e->OwnerType != owAPerson && e->OwnerType != owBunch) || e->HolderID < 1) continue;
            // A holder with several lines is handled once.
            if (std::find(holders.begin(), holders.end(), e->HolderID) == holders.end())
                holders.push_back(e->HolderID);
        }
    }

    for (const int64_t holder : holders) {
        // A holder that is no record cannot carry a link; linking it would be retried forever.
        const int holderClass = database.classOfItem(holder);
        if (holderClass == 0) continue;
        // A link is kept on both records. If either side lacks it, the pair is linked again.
        if (database.isLinkedTo(itemID, holderClass, holder) &&
            database.isLinkedTo(holder, itemClass, itemID)) {
            continue;
        }
        database.linkItems(itemID, holder, itemClass, holderClass);
        ++changes;
    }

    // Only links to persons are cleared away; a link to a bunch without a holder line stays.
    TItemList persons;
    database.getItemLinks(itemID, rcPerson, persons);
    for (const int64_t person : persons) {
        if (std::find(holders.begin(), holders.end(), person) != holders.end()) continue;
        database.unlinkItems(itemID, person, itemClass, rcPerson);
        ++changes;
    }
    return changes;
}

int32_t repairHolderLinksOfClass(TMiniDB& database, int recordClass) {
    TItemList items;
    database.fillActiveItemsOfClass(recordClass, items);
    int32_t changes = 0;
    for (int32_t i = 0; i < items.count(); ++i) {
        // Lets the application handle its messages before the first item and then before every
        // eighth, so that it keeps responding during a long run.
        if (i % 8 == 0) platform::messagePump().processMessages();
        changes += repairHolderLinks(database, items.get(i));
    }
    return changes;
}

int32_t repairAllHolderLinks(TMiniDB& database) {
    // The language does not fix which of the two passes runs first; the sum does not depend on it.
    return repairHolderLinksOfClass(database, rcKey) + repairHolderLinksOfClass(database, rcKeyBunch);
}

} // namespace clavora
