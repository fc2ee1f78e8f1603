#pragma once
// The record cards' pages in the main window: registerCardPages gives the page registry
// (shell/UnitCV100Win.h) the factory of every card page this layer builds; the program calls it
// once at start, before the main window creates its pages.

namespace clavora {

// Page 0 the login page, page 1 the buildings card, page 4 the groups card.
void registerCardPages();

} // namespace clavora
