// The rights and restrictions dialogs' state: what they read from and write to a user record.
#include "cards/AuthorisationsModelUnit.h"

#include "cards/CardWriteUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/StrToolsUnit.h"
#include "shell/UnitCV100WinLists.h"

namespace clavora {

namespace AuthorisationsFormUnit {
namespace {
// Keeps the state behind the rights and restrictions dialogs and turns it into fields of a user
// record. TAuthorisationsModel decodes a rights string into one selected choice per row and packs
// the choices into bytes again, encoded for that user. TDisallowModel sorts key systems and
// buildings into visible and hidden lists, moves entries between them and stores the hidden IDs.
// Both write through writeUserFields, which checks the right to edit users and commits the fields
// together. The rights string itself is not written here but returned to the caller.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "AuthorisationsForm",
        {
            {1, u"Nein;f\u00FCr alle Schl\u00FCsselschr\u00E4nke;nur zugewiesene Schr\u00E4nke"},
            {2, u"Nein;Ja"},
            {3, u"Benutzer-Berechtigungen f\u00FCr %1"},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace AuthorisationsFormUnit

// The array order is the order on screen, while the tag is the 1-based place of the right's byte
// in the plain rights string. Tags must stay within 1 to kAuthorisationRows, the size of the
// buffer plainRights fills, and changing one would give strings already stored another meaning.
const std::array<TAuthorisationRow, kAuthorisationRows>& authorisationRows() {
    static const std::array<TAuthorisationRow, kAuthorisationRows> rows{{
        {1, UserCanEditPersons, u"Personen", "PersonsCombo", false},
        {2, UserCanEditKeys, u"Schl\u00FCssel", "KeysCombo", true},
        {3, UserCanEditDoors, u"T\u00FCren", "DoorsCombo", false},
        {4, UserCanEditSystems, u"Geb\u00E4ude / Schlie\u00DFanlagen", "SystemsCombo", false},
        {5, UserCanEditUsers, u"Benutzer + Benutzerrechte", "UsersCombo", false},
        {6, UserCanKeyIssue, u"Schl\u00FCssel ausgeben", "IssueCombo", true},
        {7, UserCanKeyReturn, u"Schl\u00FCssel zur\u00FCcknehmen", "ReturnCombo", true},
        {8, UserCanKeyLost, u"Verlust / Gefunden", "LostCombo", true},
        {9, UserCanKeyOrder, u"Defekt / Nachlieferungen", "OrderCombo", true},
        {10, UserCanSettings, u"Einstellungen \u00E4ndern", "SettingsCombo", false},
        {11, UserCanTextSettings, u"Ausdrucke konfigurieren", "TextSettingsCombo", false},
        {12, UserCanPrint, u"Listen drucken/exportieren", "PrintCombo", false},
    }};
    return rows;
}

// The number is an index into authorisationRows(), not a tag: 5 means the row with tag 6.
const std::array<TAuthorisationGroup, 3>& authorisationGroups() {
    static const std::array<TAuthorisationGroup, 3> groups{{
        {u"Stammdaten \u00E4ndern", 0},
        {u"\u00DCbergabe", 5},
        {u"Sonstiges", 9},
    }};
    return groups;
}

// Adds dots until the text reaches the target width. With a measure that counts characters and a
// target of 10, "Keys" becomes "Keys" with two blanks and four dots, while a caption of seven
// characters comes back bare, since the shortest leader already fills the width.
QString padWithDotLeaders(const QString& caption, const std::function<int(const QString&)>& textWidth,
                          int target) {
    QString text = caption;
    // Dots from an earlier call are cut off first, so padding a padded caption does not add a
    // second leader.
    const qsizetype cut = text.indexOf(QStringLiteral("  ."));
    if (cut >= 0) text.truncate(cut);
    QString padded = text + QStringLiteral("  .");
    if (textWidth(padded) >= target) return text;
    // A bound on the dots, so that a measure that never grows cannot hold the dialog.
    for (int i = 0; i < 400 && textWidth(padded) < target; ++i) padded += QLatin1Char('.');
    return padded;
}

namespace {

// "saco", "cnvks", "cnvb" of the user, written at once under the card write protocol.
bool writeUserFields(int64_t user, const std::vector<std::pair<const char*, QByteArray>>& fields) {
    // Both models write through here, so this one check covers the cabinet flag and the
    // restrictions.
    if (userAuth().isDenied(UserCanEditUsers)) return false;
    TMiniDB& db = mainDB();
    TCardWrite w(db);
    // The record is reserved before a field is touched; when that fails, no field has been set or
    // deleted.
    if (!w || !w.reserve({user})) return false;
    for (const auto& [key, value] : fields) {
        // An empty value removes the field instead of storing an empty one. For "saco" this
        // matters, because its mere presence counts as set.
        if (value.isEmpty())
            db.deleteItemField(user, key);
        else
            db.setItemField(user, key, value);
    }
    return w.commit();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rights

TAuthorisationsModel::TAuthorisationsModel(int64_t userID, const QByteArray& rightsString) : m_user(userID) {
    QByteArray plain = rightsString;
    // A string that cannot be decoded is treated like none at all: the rights are then denied if
    // rights are in use, and granted if not.
    if (!idBoundDecode(0, plain, false)) plain.clear();
    const bool stored = !plain.isEmpty() || userRightsInUse();
    for (int row = 0; row < kAuthorisationRows; ++row) {
        const int tag = authorisationRows()[static_cast<size_t>(row)].tag;
        int v = 2; // without stored rights while none are in use: every right granted
        if (stored) {
            // A string too short for a tag denies that right: with 10 stored bytes, tags 11 and 12
            // get 0. The cast to an unsigned byte keeps large bytes from turning negative, so the
            // check for values above 3 catches them.
            v = tag <= plain.size() ? static_cast<uint8_t>(plain[tag - 1]) : 0;
            if (v > 3) v = 0;
        }
        fill(row, v);
    }
    onlyAssignedCabinets = userID > 0 && mainDB().hasItemField(userID, "saco");
}

void TAuthorisationsModel::fill(int row, int value) {
    Box& box = m_boxes[static_cast<size_t>(row)];
    // A row that normally offers two choices gets the list of three when its stored value is
    // UaAssignedCabinet, so that the box has an entry for it.
    const bool three =
        authorisationRows()[static_cast<size_t>(row)].threeChoices || value == UaAssignedCabinet;
    box.choices = AuthorisationsFormUnit::GetText(three ? 1 : 2).split(QLatin1Char(';'));
    // Nothing stored for a right (or a value no box has) denies it: the box shows "Nein".
    box.selected = value >= 1 && value <= 3 ? value - 1 : 0;
}

QString TAuthorisationsModel::caption() const {
    return AuthorisationsFormUnit::GetTextFmt(3, QString::fromUtf8(mainDB().getItemName(m_user)));
}

QString TAuthorisationsModel::label(int row) const {
    if (row < 0 || row >= kAuthorisationRows) return {};
    // This row takes its label from the vocabulary; the text in the table is not used for it.
    if (authorisationRows()[static_cast<size_t>(row)].right == UserCanEditKeys) return wordKeys().Text;
    return QString::fromUtf16(authorisationRows()[static_cast<size_t>(row)].label);
}

QStringList TAuthorisationsModel::choices(int row) const {
    return row >= 0 && row < kAuthorisationRows ? m_boxes[static_cast<size_t>(row)].choices : QStringList();
}

int TAuthorisationsModel::selectedIndex(int row) const {
    return row >= 0 && row < kAuthorisationRows ? m_boxes[static_cast<size_t>(row)].selected : -1;
}

void TAuthorisationsModel::select(int row, int index) {
    if (row < 0 || row >= kAuthorisationRows) return;
    Box& box = m_boxes[static_cast<size_t>(row)];
    // An index of -1 is let through as "nothing chosen". The upper limit depends on the row's own
    // list, and a refused index leaves the earlier choice in place.
    if (index < -1 || index >= box.choices.size()) return;
    box.selected = index;
}

// The value is the index plus one: "Nein" gives 1, "Ja" gives 2, the third choice 3, and no
// selection 0. A right read as 0 is shown as "Nein" and therefore comes out as 1.
TUserAuthorisation TAuthorisationsModel::value(int row) const {
    return static_cast<TUserAuthorisation>(selectedIndex(row) + 1);
}

uint32_t TAuthorisationsModel::colour(int row) const {
    const int selected = selectedIndex(row);
    if (selected < 0) return kChoiceColourNone;
    // The second and third choice share a colour, so it tells whether a right is granted, not how
    // far it reaches.
    return selected == 0 ? kChoiceColourNo : kChoiceColourYes;
}

void TAuthorisationsModel::setAllYes() {
    // Index 1 is the unrestricted grant in both lists, so this also lifts a limit to assigned
    // cabinets.
    for (Box& box : m_boxes) box.selected = 1;
}

void TAuthorisationsModel::setAllNo() {
    for (Box& box : m_boxes) box.selected = 0;
}

QByteArray TAuthorisationsModel::plainRights() const {
    // Bytes are placed by tag and not by row, the way the constructor reads them.
    QByteArray plain(kAuthorisationRows, '\0');
    for (int row = 0; row < kAuthorisationRows; ++row)
        plain[authorisationRows()[static_cast<size_t>(row)].tag - 1] = static_cast<char>(value(row));
    return plain;
}

QByteArray TAuthorisationsModel::rightsString() const {
    QByteArray out;
    // Only the low 32 bits of the user ID enter the encoding: 4294967301 counts as 5.
    idBoundEncode(out, static_cast<uint32_t>(static_cast<uint64_t>(m_user) & 0xFFFFFFFFu), plainRights(),
                  false);
    return out;
}

std::optional<QByteArray> TAuthorisationsModel::apply() const {
    // The flag is written first; if that is refused no rights string is returned, so the caller
    // has nothing to store.
    if (!writeUserFields(m_user, {{"saco", onlyAssignedCabinets ? QByteArray("y") : QByteArray()}}))
        return std::nullopt;
    return rightsString();
}

// ---------------------------------------------------------------------------------------------
// Restrictions

TDisallowModel::TDisallowModel(int64_t userID) : m_user(userID) {
    reload();
}

QString TDisallowModel::visibleHeading(Pair pair) {
    return pair == KeySystems ? GetLngText(50) : wordBuildings().Text;
}

// Rebuilds all lists from the database and drops moves that were not saved. A hidden ID whose key
// system has no name, or whose building is not in the building list, enters neither list, so the
// next save leaves it out.
void TDisallowModel::reload() {
    TMiniDB& db = mainDB();
    TItemList hiddenSystems;
    TItemList hiddenBuildings;
    if (m_user > 0) {
        semicolonTextToItemList(db.getItemField(m_user, "cnvks"), hiddenSystems);
        semicolonTextToItemList(db.getItemField(m_user, "cnvb"), hiddenBuildings);
    }
    for (auto& list : m_visible) list.clear();
    for (auto& list : m_hidden) list.clear();
    for (int k = 1; k <= kMaxKeySystemSlot; ++k) {
        const QString& name = shellGlobals().keySystemNames[static_cast<size_t>(k)];
        if (name.isEmpty()) continue;
        (hiddenSystems.indexOf(k) >= 0 ? m_hidden : m_visible)[KeySystems].push_back({name, k});
    }
    for (const auto& [name, id] : buildBuildingList(false, false))
        (hiddenBuildings.indexOf(id) >= 0 ? m_hidden : m_visible)[Buildings].push_back({name, id});
    m_dirty = false;
}

bool TDisallowModel::disallow(Pair pair, int visibleIndex) {
    auto& from = m_visible[pair];
    if (visibleIndex < 0 || visibleIndex >= static_cast<int>(from.size())) return false;
    // Copied before the erase, which would invalidate the entry. Disallowing index 1 of A, B, C
    // leaves A, C and appends B to the hidden list; C is now index 1, so several moves in a row
    // must start from the highest index.
    m_hidden[pair].push_back(from[static_cast<size_t>(visibleIndex)]);
    from.erase(from.begin() + visibleIndex);
    m_dirty = true;
    return true;
}

bool TDisallowModel::allow(Pair pair, int hiddenIndex) {
    auto& from = m_hidden[pair];
    if (hiddenIndex < 0 || hiddenIndex >= static_cast<int>(from.size())) return false;
    // The entry returns at the end of the visible list, not at its old place; reload restores the
    // usual order.
    m_visible[pair].push_back(from[static_cast<size_t>(hiddenIndex)]);
    from.erase(from.begin() + hiddenIndex);
    m_dirty = true;
    return true;
}

bool TDisallowModel::save() {
    const auto joined = [](const std::vector<TDisallowEntry>& list) {
        // Hidden entries 3 and 7 give "3;7"; an empty list gives an empty text, which deletes the
        // field.
        QByteArrayList ids;
        for (const TDisallowEntry& e : list) ids << QByteArray::number(static_cast<qlonglong>(e.id));
        return ids.join(';');
    };
    const QByteArray systems = joined(m_hidden[KeySystems]);
    const QByteArray buildings = joined(m_hidden[Buildings]);
    // Both fields go in one call and so in one commit. On failure the dirty mark stays and the
    // running session keeps its old restrictions.
    if (!writeUserFields(m_user, {{"cnvks", systems}, {"cnvb", buildings}})) return false;
    m_dirty = false;
    // When users change their own record, the session's lists are refreshed from the texts just
    // stored. The callback comes last, so that it finds both lists up to date.
    if (m_user == currentUserID()) {
        semicolonTextToItemList(systems, userAuth().HiddenKeySystems);
        semicolonTextToItemList(buildings, userAuth().HiddenBuildings);
        if (onOwnChange) onOwnChange();
    }
    return true;
}

} // namespace clavora
