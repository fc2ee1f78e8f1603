/*
 * Reads an XML plan into a tree, picks a table of element names by the document element, and walks
 * the tree twice with one TXmlPlanImport object. The checking pass asks about an unknown building
 * and looks records up; the importing pass then makes, fills and links them. The object carries
 * the building answer from the first pass to the second, while the key system and the lookup
 * tables are set anew in each. Within a pass, cylinders come before keys and locks, because a
 * German lock finds its cylinders through links made just before. A pass writes inside an update
 * bracket that is committed at its very end.
 */
#include "import/ImportXmlUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Lookups.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/WideSLUnit.h"
#include "import/ImportBookingUnit.h"
#include "import/ImportProgressUnit.h"
#include "shell/ToolsFormUnit.h"
#include "shell/UnitCV100WinServices.h"

namespace clavora {

namespace ImportXmlUnit {
namespace {
// The numbers are what callers pass to GetText, so renumbering an entry changes which message
// appears. The static pointer keeps its value between calls and is handed to UnitTextTable each
// time.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "ImportXmlUnit",
        {
            {2, u"Bitte senden Sie Ihre XML-Datei zur Pr\u00FCfung an TARVO."},
            {5, u"Die XML-Datei wird gepr\u00FCft."},
            {7, u"Ladefehler!#13#Der Importvorgang konnte nicht gestartet werden."},
            {8, u"Die XML-Datei wird importiert."},
            {9, u"Die XML-Datei wurde unvollst\u00E4ndig importiert."},
            {10, u"Die XML-Datei wurde nicht importiert."},
            {11, u"Die XML-Datei ist unvollst\u00E4ndig oder fehlerhaft.#13#Es wurde nichts importiert."},
            {12, u"Das Wurzelelement der XML-Datei ist \"%1\"; erwartet wird \"Portier\", \"portier\" oder "
                 u"\"ExportByKeyPlanner\".#13#Es wurde nichts importiert."},
            // The end tags that closed nothing, each as "</b> in <a>".
            {13,
             u"Die XML-Datei enth\u00E4lt End-Tags, die kein Element schlie\u00DFen: %1.#13#Sie wurden "
             u"\u00FCbergangen; das Element, in dem sie stehen, l\u00E4uft bis zu seinem eigenen End-Tag."},
            // The title of the file dialog.
            {20, u"Importieren"},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace ImportXmlUnit

namespace {

using ImportXmlUnit::GetText;

// Messages run before every 64th element of a list.
constexpr int32_t kProgressEvery = 64;

// Surrounding blanks are accepted. Empty text, text with anything but a whole number, and a number
// beyond 32 bits all give 0, which the element methods treat as no count.
int32_t intOf(const QString& text) {
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// An empty tag means the dialect has no such element, and a null node means the parent is absent.
// Both read as empty text, so the importers need no dialect checks: a key planner file has no
// article tag, gets an empty article and leaves "ctyp" alone.
QString childText(const TTarvoXmlNode* node, const QString& tag) {
    return (node && !tag.isEmpty()) ? node->getChildText(tag) : QString();
}

// The same guard for lists: a plan without a key section, or a dialect without single keys, gives
// an empty list that the loops in work simply pass over.
std::vector<TTarvoXmlNode*> childrenOf(const TTarvoXmlNode* node, const QString& tag) {
    if (!node || tag.isEmpty()) return {};
    return node->getChildren(tag);
}

// imptotal := previous (0 when empty or not a number) + count.
void parkCount(TMiniDB& db, int64_t id, int32_t count) {
    // Counts add up over the elements that name the same record: pieces of 3 and then 2 leave "3"
    // and then "5". The sum is formed in 64 bits, so adding two 32-bit counts cannot overflow.
    const int64_t previous = intOf(db.getItemFieldW(id, "imptotal"));
    (void)db.setItemField(id, "imptotal", QByteArray::number(previous + count));
}

// An id of 0 stands for a record that was not found or could not be made. Skipping it here lets
// the callers link without testing each id first.
void link(TMiniDB& db, int64_t a, int64_t b) {
    if (a != 0 && b != 0) db.linkItems(a, b, db.getItemClass(a), db.getItemClass(b));
}

} // namespace

// ----- dialects --------------------------------------------------------------------------------

TXmlDialect detectXmlDialect(const TTarvoXmlNode* documentElement) {
    if (!documentElement) return xdNone;
    const QString tag = documentElement->getTagName();
    // The comparison is case-sensitive, and it has to be: "portier" and "Portier" lead to
    // different spellings of several element names in setNodeNames.
    if (tag == QStringLiteral("portier")) return xdGermanLower;
    if (tag == QStringLiteral("Portier")) return xdGerman;
    if (tag == QStringLiteral("ExportByKeyPlanner")) return xdKeyPlanner;
    return xdNone;
}

bool setNodeNames(TNodeNamesRec& n, int dialect) {
    // Starts from empty names, so whatever a dialect does not set below stays empty. For the key
    // planner that covers the article, both lengths, the cylinder's key and the single keys; its
    // groupKeyKind stays 0 and german stays false.
    n = TNodeNamesRec();
    if (dialect == xdKeyPlanner) {
        n.rootTag = QStringLiteral("ExportByKeyPlanner");
        n.cylindersTag = QStringLiteral("Cylinders");
        n.cylinderTag = QStringLiteral("Cylinder");
        n.positionTag = QStringLiteral("PositionNumber");
        n.cylinderNameTag = QStringLiteral("ShortDescription");
        n.piecesTag = QStringLiteral("Pieces");
        n.doorTag = QStringLiteral("DoorDescription");
        n.roomTag = QStringLiteral("RoomDescription");
        n.keysTag = QStringLiteral("Keys");
        n.groupKeyTag = QStringLiteral("Key");
        n.keyNameTag = QStringLiteral("ShortDescription");
        n.keyCountTag = QStringLiteral("Pieces");
        n.locksTag = QStringLiteral("Locks");
        n.lockTag = QStringLiteral("Lock");
        n.lockKeyTag = QStringLiteral("KeyPositionNumber");
        n.lockCylinderTag = QStringLiteral("CylinderPositionNumber");
        return true;
    }
    // Any other value, xdNone included, leaves the names empty and returns false, which
    // importXmlFile takes as an unsupported document.
    if (dialect != xdGerman && dialect != xdGermanLower) return false;
    // The two German variants differ in the case of a few names.
    const bool upper = dialect == xdGerman;
    n.rootTag = upper ? QStringLiteral("Portier") : QStringLiteral("portier");
    n.cylindersTag = QStringLiteral("Zylinder");
    n.cylinderTag = QStringLiteral("Schliessung");
    n.positionTag = QStringLiteral("Sortierung");
    n.cylinderNameTag = upper ? QStringLiteral("Schluesselnummer") : QStringLiteral("SchluesselNummer");
    n.piecesTag = QStringLiteral("Zylinderanzahl");
    n.articleTag = upper ? QStringLiteral("Artikelnummer") : QStringLiteral("ArtikelNummer");
    n.outerLengthTag = QStringLiteral("aAussen");
    n.innerLengthTag = QStringLiteral("bInnen");
    // In the German dialects one element serves twice: the cylinder's designation is also the name
    // of the key that locks it. importXmlCylinder links the two, and importXmlLock relies on that
    // link later.
    n.cylinderKeyTag = n.cylinderNameTag;
    n.doorTag = upper ? QStringLiteral("Tuernr") : QStringLiteral("TuerNr");
    n.roomTag = QStringLiteral("Raumbezeichnung");
    n.keysTag = QStringLiteral("Schluessel");
    n.groupKeyTag = QStringLiteral("Gruppenschluessel");
    n.singleKeyTag = QStringLiteral("Einzelschluessel");
    // The kind that work passes to importXmlKey for group keys. In the key planner dialect it
    // stays 0, and then "kt" is not written.
    n.groupKeyKind = 2;
    n.keyNameTag = n.cylinderNameTag;
    n.keyCountTag = QStringLiteral("Anzahl");
    // Container and entries have the same name here. work first takes the container from the
    // document element and then asks that container for its children of this name.
    n.locksTag = QStringLiteral("Funktion");
    n.lockTag = QStringLiteral("Funktion");
    n.lockKeyTag = upper ? QStringLiteral("Schluesselnummer_Aus") : QStringLiteral("SchluesselNummer_Aus");
    n.lockCylinderTag = upper ? QStringLiteral("Schluesselnummer_In") : QStringLiteral("SchluesselNummer_In");
    n.german = true;
    return true;
}

// ----- lookups ---------------------------------------------------------------------------------

void TXmlPlanImport::indexRecords() {
    TMiniDB& db = mainDB();
    // Cleared first because the same object runs both passes, and ids or key-system membership
    // from the checking pass must not leak into the import.
    m_cylindersByPosition.clear();
    m_doorsByName.clear();
    m_keysByName.clear();
    for (const int64_t id : activeItemsOfClassInKeySystem(rcCylinder, m_keySystem))
        m_cylindersByPosition[db.getItemFieldW(id, "k603")].push_back(id);
    // Doors are indexed across all key systems, unlike cylinders and keys. Which system a door
    // belongs to is decided at lookup time in findDoorForKeySystem.
    TItemList doors;
    db.fillActiveItemsOfClass(rcDoor, doors);
    for (const int64_t id : doors) m_doorsByName[db.getItemFieldW(id, "n").toUpper()].push_back(id);
    for (const int64_t id : activeItemsOfClassInKeySystem(rcKey, m_keySystem)) {
        const QString name = db.getItemFieldW(id, "n").toUpper();
        // When several keys share an upper-case name, the first one enumerated is kept, so later
        // lookups give the same key each time.
        if (!m_keysByName.contains(name)) m_keysByName.insert(name, id);
    }
}

std::vector<int64_t> TXmlPlanImport::findCylindersByPosition(const QString& designation) const {
    // Returns a copy, empty for an unknown designation, so the caller's list does not change when
    // the index grows.
    return m_cylindersByPosition.value(designation);
}

int64_t TXmlPlanImport::findCylinderByPositionAndLength(const QString& designation,
                                                        const QString& length) const {
    TMiniDB& db = mainDB();
    // Both lengths go through the same reduction, so they are compared in reduced form and not as
    // typed. A cylinder with the right designation but another length does not match, and
    // importXmlCylinder then makes a separate one.
    const QString wanted = reduceToAlnumAndDots(length);
    const auto it = m_cylindersByPosition.constFind(designation);
    if (it == m_cylindersByPosition.constEnd()) return 0;
    for (const int64_t id : *it)
        if (reduceToAlnumAndDots(db.getItemFieldW(id, "len")) == wanted) return id;
    return 0;
}

int64_t TXmlPlanImport::findDoorForKeySystem(const QString& name) const {
    if (name.isEmpty()) return 0;
    TMiniDB& db = mainDB();
    const auto it = m_doorsByName.constFind(name.toUpper());
    if (it == m_doorsByName.constEnd()) return 0;
    int64_t withoutSystem = 0;
    // The door's key system by its links as they stand now (the pass links doors as it goes).
    for (const int64_t door : *it) {
        // A door with a linked cylinder counts as belonging to that cylinder's key system; without
        // one, the door's own key system is used. A door of this system wins at once, one with no
        // system is kept as second choice, and a door of another system is passed over, so the
        // caller makes a new one.
        const int64_t cylinder = db.getFirstLinkedItem(door, rcCylinder);
        const int64_t number = db.getItemKeySystem(cylinder != 0 ? cylinder : door);
        if (number == m_keySystem) return door;
        if (number == 0) withoutSystem = door;
    }
    return withoutSystem;
}

int64_t TXmlPlanImport::findKeyByName(const QString& name) const {
    if (name.isEmpty()) return 0;
    return m_keysByName.value(name.toUpper(), 0);
}

int64_t TXmlPlanImport::newKey(const QString& name) {
    TMiniDB& db = mainDB();
    const int64_t key = db.newNamedItem(rcKey, name.toUtf8(), QByteArray());
    if (key == 0) return 0;
    db.setItemKeySystem(key, m_keySystem);
    const QString upper = name.toUpper();
    // Entered in the index at once, so the next element with this name, in whatever case, finds
    // this key and does not make a second one. An existing entry keeps its place.
    if (!m_keysByName.contains(upper)) m_keysByName.insert(upper, key);
    return key;
}

// ----- elements --------------------------------------------------------------------------------

bool TXmlPlanImport::importXmlCylinder(TTarvoXmlNode* element) {
    TMiniDB& db = mainDB();
    const QString designation = childText(element, m_names.cylinderNameTag);
    const int32_t pieces = intOf(childText(element, m_names.piecesTag));
    // Without a designation or a non-zero piece count the element is skipped whole: no cylinder,
    // no key and no door come from it.
    if (designation.isEmpty() || pieces == 0) return false;
    const QString article = childText(element, m_names.articleTag);
    const QString outer = childText(element, m_names.outerLengthTag);
    const QString inner = childText(element, m_names.innerLengthTag);
    // Outer "30" and inner "35" give "30/35"; with one of them missing the other stands alone, and
    // with both missing the length is empty.
    const QString length = !outer.isEmpty() && !inner.isEmpty() ? outer + u'/' + inner
                           : !outer.isEmpty()                   ? outer
                                                                : inner;
    int64_t cylinder = findCylinderByPositionAndLength(designation, length);
    // The checking pass ends here, after reading and looking up; everything below writes.
    if (m_checking) return true;

    if (cylinder == 0) {
        // Designation and length are joined with two blanks, for example "12  30/35". The name is
        // only for display here, since the lookup goes by "k603" and "len".
        const QString name = length.isEmpty() ? designation : designation + QStringLiteral("  ") + length;
        cylinder = db.newNamedItem(rcCylinder, name.toUtf8(), QByteArray());
        if (cylinder == 0) return true;
        db.setItemKeySystem(cylinder, m_keySystem);
        (void)db.setItemFieldW(cylinder, "k603", designation);
        (void)db.setItemFieldW(cylinder, "len", length);
        // Needed so that a second element with the same designation and length adds its pieces to
        // this cylinder.
        m_cylindersByPosition[designation].push_back(cylinder);
    }
    // An empty article does not wipe the type an existing cylinder already has.
    if (!article.isEmpty()) (void)db.setItemFieldW(cylinder, "ctyp", article);
    parkCount(db, cylinder, pieces);

    // The key that locks this cylinder.
    if (const QString keyName = childText(element, m_names.cylinderKeyTag); !keyName.isEmpty()) {
        // The key may not have been listed yet, as cylinders are read before keys. It is made by
        // name here, and its own element later finds it and adds kind and count.
        int64_t key = findKeyByName(keyName);
        if (key == 0) key = newKey(keyName);
        link(db, key, cylinder);
    }

    const QString doorText = childText(element, m_names.doorTag);
    const QString room = childText(element, m_names.roomTag);
    // The room stands in as the door's name when the door text is empty; without either, the
    // cylinder stays without a door.
    const QString doorName = doorText.isEmpty() ? room : doorText;
    if (doorName.isEmpty()) return true;
    const int32_t position = intOf(childText(element, m_names.positionTag));
    int64_t door = findDoorForKeySystem(doorName);
    if (door == 0) {
        door = db.newNamedItem(rcDoor, doorName.toUtf8(), QByteArray());
        if (door == 0) return true;
        // Indexed at once so that further cylinders of the same door find it. Room, position and
        // building are written for new doors only; a door that was found keeps its own.
        m_doorsByName[doorName.toUpper()].push_back(door);
        (void)db.setItemFieldW(door, "rom", room);
        if (position > 0) (void)db.setItemFieldInt(door, "pos", position);
        link(db, door, m_building);
    }
    link(db, door, cylinder);
    return true;
}

bool TXmlPlanImport::importXmlKey(TTarvoXmlNode* element, int32_t kind) {
    TMiniDB& db = mainDB();
    const QString name = childText(element, m_names.keyNameTag);
    const int32_t count = intOf(childText(element, m_names.keyCountTag));
    // A key element without a name or with a count of 0 is passed over, even if the key exists.
    if (name.isEmpty() || count == 0) return false;
    int64_t key = findKeyByName(name);
    if (m_checking) return true;
    if (key == 0) key = newKey(name);
    if (key == 0) return true;
    // Kind 1 marks single keys and 2 the German group keys. With kind 0 a key keeps the "kt" it
    // has.
    if (kind > 0) (void)db.setItemFieldInt(key, "kt", kind);
    parkCount(db, key, count);
    return true;
}

bool TXmlPlanImport::importXmlLock(TTarvoXmlNode* element) {
    TMiniDB& db = mainDB();
    const QString keyText = childText(element, m_names.lockKeyTag);
    const QString cylinderText = childText(element, m_names.lockCylinderTag);
    if (keyText.isEmpty() || cylinderText.isEmpty()) return false;
    std::vector<int64_t> cylinders;
    // The key planner names the cylinder directly, and the text is matched against "k603". Several
    // cylinders may share it, and the key is linked to all of them.
    if (!m_names.german) {
        cylinders = findCylindersByPosition(cylinderText);
    } else if (const int64_t lockedKey = findKeyByName(cylinderText); lockedKey != 0) {
        // In the German dialect a lock names the key whose cylinders the other key opens too.
        TItemList linked;
        db.getItemLinks(lockedKey, rcCylinder, linked);
        for (const int64_t id : linked) cylinders.push_back(id);
    }
    // Checked before the key is looked up, so a lock that leads to no cylinder makes no key
    // either.
    if (cylinders.empty()) return false;
    if (m_checking) return true;
    int64_t key = findKeyByName(keyText);
    if (key == 0) key = newKey(keyText);
    for (const int64_t cylinder : cylinders) link(db, key, cylinder);
    return true;
}

// ----- a pass ----------------------------------------------------------------------------------

void TXmlPlanImport::work(TToolContext& context) {
    TMiniDB& db = context.db();
    // A pass that is cancelled or fails keeps nothing of what it wrote, its key system and
    // building included: half a plan is no plan.
    TUpdateBracket pass(db);
    // The key system comes first, because indexRecords selects cylinders and keys by its number
    // and new records are put into it. Returning here leaves the bracket uncommitted; runPass sees
    // the flag and shows the message.
    if (!m_keySystemName.isEmpty()) {
        m_keySystem = importKeySystemNumber(m_keySystemName, m_checking);
        if (m_keySystem == 0) {
            m_keySystemFailed = true;
            return;
        }
    }
    // The checking pass writes nothing: the building is made by the import.
    if (m_building == 0 && !m_buildingToMake.isEmpty() && !m_checking) {
        // Another workstation may have made it meanwhile.
        m_building = findBuildingByName(m_buildingToMake);
        if (m_building == 0)
            m_building = db.newNamedItem(rcBuilding, m_buildingToMake.toUtf8(), QByteArray());
    }
    // Built after the key system is settled and before the first element, since the element
    // methods search only these tables, not the database.
    indexRecords();
    const TTarvoXmlNode* cylindersElement = m_element->findChild(m_names.cylindersTag);
    const TTarvoXmlNode* keysElement = m_element->findChild(m_names.keysTag);
    const TTarvoXmlNode* locksElement = m_element->findChild(m_names.locksTag);
    const auto cylinders = childrenOf(cylindersElement, m_names.cylinderTag);
    const auto singleKeys = childrenOf(keysElement, m_names.singleKeyTag);
    const auto groupKeys = childrenOf(keysElement, m_names.groupKeyTag);
    const auto locks = childrenOf(locksElement, m_names.lockTag);
    // The total covers all four lists, so the single counter in step runs through cylinders, keys
    // and locks without starting over.
    context.setTotal(
        static_cast<int32_t>(cylinders.size() + singleKeys.size() + groupKeys.size() + locks.size()));
    int32_t done = 0;
    auto step = [&] { return context.step(done++); };
    for (TTarvoXmlNode* e : cylinders) {
        if (!step()) return;
        (void)importXmlCylinder(e);
    }
    for (TTarvoXmlNode* e : singleKeys) {
        if (!step()) return;
        (void)importXmlKey(e, 1);
    }
    for (TTarvoXmlNode* e : groupKeys) {
        if (!step()) return;
        (void)importXmlKey(e, m_names.groupKeyKind);
    }
    // Locks come last: a German lock asks for the cylinders linked to a key, and those links are
    // made by the cylinder loop above.
    for (TTarvoXmlNode* e : locks) {
        if (!step()) return;
        (void)importXmlLock(e);
    }
    (void)applyImportTotalsToKeys(db, false);
    (void)applyImportTotalsToCylinders(db, false);
    // Inside the frame's bracket: the frame's end saves.
    (void)pass.commit();
}

bool TXmlPlanImport::runPass(bool checking, TToolProgress* progress) {
    m_checking = checking;
    QString buildingName =
        childText(m_element->findChild(QStringLiteral("Gebaeude")), QStringLiteral("Bezeichnung")).trimmed();
    if (buildingName.isEmpty())
        buildingName =
            childText(m_element->findChild(QStringLiteral("Anlage")), QStringLiteral("Bezeichnung"))
                .trimmed();
    m_building = findBuildingByName(buildingName);
    // The checking pass makes nothing: the import makes a building the user agreed to there, and
    // leaves one he declined, without asking again.
    const bool answered = !checking && !buildingName.isEmpty() && m_buildingAsked == buildingName;
    const bool agreed = answered && !m_buildingDeclined && m_buildingToMake == buildingName;
    if (!agreed) m_buildingToMake.clear();
    if (checking) {
        m_buildingAsked.clear();
        m_buildingDeclined = false;
    }
    // Skipped when the building exists, when the plan names none, or when the answer is already
    // known.
    if (m_building == 0 && !buildingName.isEmpty() && !answered) {
        // Asked before the lock is taken, so that no other workstation waits for the answer; the
        // wait panel steps aside for the question and comes back with the pass.
        if (progress) progress->end();
        const int answer =
            ShowTranslatedDialog(UnitCV100::GetTextFmt(13, buildingName) + u'\r' + UnitCV100::GetText(118),
                                 DialogType::Confirmation, mbYes | mbNo | mbCancel);
        // Anything but yes or no ends the pass before the answer is recorded, and importXmlFile
        // then imports nothing.
        if (answer == platform::mrYes)
            m_buildingToMake = buildingName;
        else if (answer != platform::mrNo)
            return false;
        m_buildingAsked = buildingName;
        m_buildingDeclined = answer == platform::mrNo;
    }
    // The key system's record is found or made inside the pass, with its one save.
    m_keySystem = 1;
    // Reset together with m_keySystem for each pass. A plan that names no key system is imported
    // into number 1.
    m_keySystemFailed = false;
    m_keySystemName =
        childText(m_element->findChild(QStringLiteral("Anlage")), QStringLiteral("Schliessanlage")).trimmed();
    const TToolResult result = runImportPass(
        progress, kProgressEvery, [&](TToolContext& context, TToolResult&) { work(context); },
        checking ? TPassSave::Untold : TPassSave::OnTheBar, TPassCancel::KeepsNothing);
    // A pass that was thrown away takes its key-system name with it.
    if (!checking && result.status != TToolStatus::Done) loadKeySystemNames();
    // Tested before the general status so that this failure gets its own message.
    if (m_keySystemFailed) {
        MsgError(UnitCV100::GetText(149));
        return false;
    }
    return result.status == TToolStatus::Done;
}

// ----- the command -----------------------------------------------------------------------------

bool importXmlFile(const QString& fileName) {
    const QString file =
        fileName.isEmpty() ? chooseImportFile(GetText(20), QStringLiteral("XML  (*.xml)|*.xml|all files|*.*"))
                           : fileName;
    if (file.isEmpty()) return false;
    TWaitPanelToolProgress checkingPanel(importPanelOwner(), GetText(5));
    checkingPanel.begin(0);

    const TXmlFileText read = TTarvoXmlFile::readFileText(file);
    const QString& text = read.text;
    // The declaration must be complete within the first 12 characters. Its five characters can
    // therefore start at position 7 at the latest, which leaves room for a byte order mark or a
    // few blanks; a file without a declaration is refused.
    if (const qsizetype at = QStringView(text).left(12).indexOf(u"<?xml");
        read.result != rOk || at < 0 || at > 7) {
        checkingPanel.end();
        MsgError(GetText(7));
        return false;
    }
    TTarvoXmlFile document;
    if (document.loadFromText(text) != rOk) {
        checkingPanel.end();
        MsgError(GetText(7));
        return false;
    }
    // A file cut off is not taken in part. End tags that close nothing are passed over (the
    // file is read whole).
    if (!document.damageText(QString(), true).isEmpty()) {
        checkingPanel.end();
        MsgError(GetText(11));
        return false;
    }
    // The element belongs to the document, and the import keeps a plain pointer to it. The
    // document has to outlive both passes, which its place in this function ensures.
    TTarvoXmlNode* element = document.getDocumentElement();
    TNodeNamesRec names;
    if (!setNodeNames(names, detectXmlDialect(element))) {
        checkingPanel.end();
        MsgError(GetText(2));
        return false;
    }
    if (!mainDB().isLoaded()) {
        checkingPanel.end();
        if (TShellServices* s = shellServices()) s->showCannotCreateDBMessage();
        return false;
    }

    // One object for both passes, so that the answer about the building reaches the import.
    TXmlPlanImport run(element, names);
    if (!run.runPass(true, &checkingPanel)) {
        checkingPanel.end();
        MsgError(GetText(10));
        return false;
    }
    checkingPanel.end();
    bool imported = false;
    {
        // The panel has its own block and is gone before a message or the closing notice appears.
        TWaitPanelToolProgress importingPanel(importPanelOwner(), GetText(8));
        importingPanel.begin(0);
        imported = run.runPass(false, &importingPanel);
        importingPanel.end();
    }
    // A pass that was cancelled or failed wrote nothing.
    if (!imported) {
        MsgError(GetText(10));
        return false;
    }
    // Done after the import has been saved and before the notice, so that cached texts match the
    // new records.
    mainDB().rebuildTextCache();
    showImportClosingNotice();
    return true;
}

} // namespace clavora
