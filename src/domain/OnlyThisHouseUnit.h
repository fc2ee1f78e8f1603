#pragma once
// The restriction of the doors, keys, cylinders and persons pages to one building: the choices
// of the restriction dialog, kept between its showings, and the filters they set. The dialog
// itself is the shell's: it is asked through a function, and the pages' filters are set through
// TBuildingFilterTarget, which the shell implements on its page frames.
#include <cstdint>
#include <functional>

namespace clavora {

// The dialog's check boxes.
struct TOnlyThisHouseChoice {
    bool doors = true;      // only doors of this building
    bool keySystem = false; // only keys and cylinders of the building's key system
    bool keys = true;       // only keys and cylinders of this building
    bool persons = false;   // only persons assigned to this building
    bool dontAskAgain = false;
};

// The list filters of the pages (each page is made when needed, not shown, and its list is
// refreshed after the filter is set).
class TBuildingFilterTarget {
public:
    virtual ~TBuildingFilterTarget() = default;
    virtual void filterDoorsByBuilding(int64_t building) = 0;
    virtual void filterKeysByKeySystem(int64_t keySystem) = 0;
    virtual void filterCylindersByKeySystem(int64_t keySystem) = 0;
    virtual void filterKeysByBuilding(int64_t building) = 0;
    virtual void filterCylindersByBuilding(int64_t building) = 0;
    virtual void filterPersonsByBuilding(int64_t building) = 0;
};

// The choices as the dialog shows them next time, and whether its key-system box is enabled.
TOnlyThisHouseChoice& onlyThisHouseChoice();
bool onlyThisHouseKeySystemEnabled();
// The five boxes back to their defaults.
void resetOnlyThisHouseForm();

// The building's key system ("ks"; 1001 stands for the building's own: 1001 + its ID); 0 none.
int64_t keySystemOfBuilding(int64_t building);

// Asks the dialog (the choices to edit, whether the key-system box is enabled); true for OK.
using TOnlyThisHouseAsk = std::function<bool(TOnlyThisHouseChoice& choice, bool keySystemEnabled)>;

// Prepares the choices for the building (a building without key system clears and disables the
// key-system box, keeping its state for the next building with one), asks unless a double click
// (alwaysAsk false) finds "do not ask again" ticked, then sets the ticked filters in the order
// doors, key system, keys and cylinders of the building, persons. False when nothing was set
// (building 0 or the dialog cancelled).
bool showOnlyThisHouse(int64_t building, bool alwaysAsk, const TOnlyThisHouseAsk& ask,
                       TBuildingFilterTarget& target);

} // namespace clavora
