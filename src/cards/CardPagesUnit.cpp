/*
 * Connects the page numbers of the main window with the card frames behind them. Each registration
 * hands over a small factory rather than a frame, so nothing is built here: a frame comes into
 * being when its factory is called with the parent widget.
 */
#include "cards/CardPagesUnit.h"

#include "cards/FrameBuildings2Unit.h"
#include "cards/FrameCabinetUnit.h"
#include "cards/FrameCylsUnit.h"
#include "cards/FrameDoors2Unit.h"
#include "cards/FrameGroupsUnit.h"
#include "cards/FrameLoginUnit.h"
#include "cards/FramePersons2Unit.h"
#include "cards/FrameUsersUnit.h"
#include "shell/UnitCV100Win.h"

namespace clavora {

// The lambdas capture nothing, so they stay valid after this function returns. Each names
// TPageFrame* as its return type, which gives all factories the same signature whatever frame they
// make.
void registerCardPages() {
    TPageRegistry& pages = pageRegistry();
    pages.registerPage(pgLogin, [](QWidget* parent) -> TPageFrame* { return new TFrameLogin(parent); });
    pages.registerPage(pgBuildings,
                       [](QWidget* parent) -> TPageFrame* { return new TFrameBuildings2(parent); });
    pages.registerPage(pgDoors, [](QWidget* parent) -> TPageFrame* { return new TFrameDoors2(parent); });
    pages.registerPage(pgCylinders, [](QWidget* parent) -> TPageFrame* { return new TFrameCyls(parent); });
    pages.registerPage(pgCabinets, [](QWidget* parent) -> TPageFrame* { return new TFrameCabinet(parent); });
    pages.registerPage(pgGroups, [](QWidget* parent) -> TPageFrame* { return new TFrameGroups(parent); });
    pages.registerPage(pgPersons, [](QWidget* parent) -> TPageFrame* { return new TFramePersons(parent); });
    pages.registerPage(pgUsers, [](QWidget* parent) -> TPageFrame* { return new TFrameUsers(parent); });
}

} // namespace clavora
