#pragma once
// The record cards' pages in the main window: registerCardPages gives the page registry
// (shell/UnitCV100Win.h) the factory of every card page this layer builds; the program calls it
// once at start, before the main window creates its pages.

namespace clavora {

void registerCardPages();

} // namespace clavora
