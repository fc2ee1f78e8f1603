#pragma once
// The record cards' pages in the page registry of the main window: each page of this layer
// registers its factory here; the program calls registerCardPages() once before the main
// window is made.

namespace clavora {

// Registers the factories of the card pages with pageRegistry() (page 0: the login page).
void registerCardPages();

} // namespace clavora
