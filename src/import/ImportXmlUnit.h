#pragma once
// The import of XML planning files in three dialects, told apart by the exact name of the
// document element: "ExportByKeyPlanner" (English), "Portier" and "portier" (German, whose
// element names differ in case). The plan's key system, building, cylinders, doors and keys are
// found or made in the client database, doors and keys linked to cylinders, and the piece
// counts parked in "imptotal" and then made the stock counters. Two passes run over the same
// tree: a checking pass that makes only the building and the key system, then the import.
#include "database/ItemListUnit.h"
#include "import/XmlUnit.h"

#include <QString>
#include <cstdint>

namespace clavora {

class TToolContext;
class TToolProgress;
class TMiniDB;

namespace ImportXmlUnit {
QString GetText(int number);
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

    // One pass: the building question (before any lock), then under the tool frame the
    // building and key system, the cylinders, keys and locks, and the parked totals. False
    // when the question was cancelled, the lock or reservation refused, the key system could
    // not be made, the user cancelled the checking pass or the save failed.
    bool runPass(bool checking, TToolProgress* progress);

    // One element each; true when it carried what the import needs.
    bool importXmlCylinder(TTarvoXmlNode* element);
    bool importXmlKey(TTarvoXmlNode* element, int32_t kind);
    bool importXmlLock(TTarvoXmlNode* element);

    int64_t importKeySystem() const { return m_keySystem; }
    int64_t importBuilding() const { return m_building; }

private:
    void work(TToolContext& context);
    int64_t findKeyByName(const QString& name);
    int64_t newKey(const QString& name);

    TTarvoXmlNode* m_element;
    TNodeNamesRec m_names;
    bool m_checking = false;
    int64_t m_keySystem = 1;
    int64_t m_building = 0;
    QString m_buildingToMake;
};

// Lookups among the records that are not deleted (the key system given).
TItemList findCylindersByPosition(const QString& designation, int64_t keySystem);
int64_t findCylinderByPositionAndLength(const QString& designation, const QString& length, int64_t keySystem);
int64_t findDoorForKeySystem(const QString& name, int64_t keySystem);

// The menu command: the file chosen (fileName '' asks), read, checked, imported in two passes
// with the wait panel, the closing notice. True when the checking pass succeeded.
bool importXmlFile(const QString& fileName = QString());

} // namespace clavora
