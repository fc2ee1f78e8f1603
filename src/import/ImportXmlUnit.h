#pragma once
// The import of XML planning files in three dialects, told apart by the exact name of the
// document element: "ExportByKeyPlanner" (English), "Portier" and "portier" (German, whose
// element names differ in case). The plan's key system, building, cylinders, doors and keys are
// found or made in the client database, doors and keys linked to cylinders, and the piece
// counts parked in "imptotal" and then made the stock counters. Two passes run over the same
// tree: a checking pass that writes nothing, then the import.
#include "database/ItemListUnit.h"
#include "import/XmlUnit.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace clavora {

class TToolContext;
class TToolProgress;
class TMiniDB;

namespace ImportXmlUnit {
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace ImportXmlUnit

enum TXmlDialect : int { xdNone = 1, xdGermanLower = 2, xdGerman = 3, xdKeyPlanner = 4 };

// The element names of one dialect; '' where the dialect has no such element.
struct TNodeNamesRec {
    QString rootTag, cylindersTag, cylinderTag, positionTag, cylinderNameTag, piecesTag, articleTag,
        outerLengthTag, innerLengthTag, cylinderKeyTag, doorTag, roomTag, keysTag, groupKeyTag, singleKeyTag;
    int32_t groupKeyKind = 0;
    QString keyNameTag, keyCountTag, locksTag, lockTag, lockKeyTag, lockCylinderTag;
    bool german = false;
};

// The dialect of the document element (null: none).
TXmlDialect detectXmlDialect(const TTarvoXmlNode* documentElement);
// False for a dialect other than the three.
bool setNodeNames(TNodeNamesRec& names, int dialect);

// One import of one document.
class TXmlPlanImport {
public:
    TXmlPlanImport(TTarvoXmlNode* documentElement, const TNodeNamesRec& names)
        : m_element(documentElement), m_names(names) {}

    // One pass: the building question (before any lock; asked once when the checking pass was
    // told yes), then under the tool frame the building and key system, the cylinders, keys
    // and locks, and the parked totals; the checking pass only reads. False
    // when the question was cancelled, the lock or reservation refused, the key system could
    // not be made, the user cancelled the pass or the save failed; the importing pass then
    // wrote nothing. The importing pass's bar goes on through its save.
    bool runPass(bool checking, TToolProgress* progress);

    // One element each; true when it carried what the import needs.
    bool importXmlCylinder(TTarvoXmlNode* element);
    bool importXmlKey(TTarvoXmlNode* element, int32_t kind);
    bool importXmlLock(TTarvoXmlNode* element);

    int64_t importKeySystem() const { return m_keySystem; }
    int64_t importBuilding() const { return m_building; }

private:
    void work(TToolContext& context);
    // The pass's lookups among the records that are not deleted, built once when the pass
    // starts and kept up to date with the records it makes: cylinders of the key system by
    // their position ("k603"), doors by name (upper case), keys of the key system by name
    // (upper case); each list in id order, as a scan would find them.
    void indexRecords();
    std::vector<int64_t> findCylindersByPosition(const QString& designation) const;
    int64_t findCylinderByPositionAndLength(const QString& designation, const QString& length) const;
    int64_t findDoorForKeySystem(const QString& name) const;
    int64_t findKeyByName(const QString& name) const;
    int64_t newKey(const QString& name);

    TTarvoXmlNode* m_element;
    TNodeNamesRec m_names;
    bool m_checking = false;
    // The plan's key-system name; its record is found or made inside the pass.
    QString m_keySystemName;
    bool m_keySystemFailed = false;
    int64_t m_keySystem = 1;
    int64_t m_building = 0;
    QString m_buildingToMake;
    // The unknown building the checking pass asked about, and whether the answer was No.
    QString m_buildingAsked;
    bool m_buildingDeclined = false;
    QHash<QString, std::vector<int64_t>> m_cylindersByPosition;
    QHash<QString, std::vector<int64_t>> m_doorsByName;
    QHash<QString, int64_t> m_keysByName;
};

// The menu command: the file chosen (fileName '' asks), read, checked, imported in two passes
// with the wait panel (Cancel in either pass imports nothing), the closing notice. True when the
// plan was imported.
bool importXmlFile(const QString& fileName = QString());

} // namespace clavora
