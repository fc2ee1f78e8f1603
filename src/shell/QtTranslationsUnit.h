#pragma once
// Qt's own windows (the file chooser, the buttons of its standard dialogs) in the language the
// program speaks: the translations Qt ships for its base module, taken from Qt's translations
// folder. One translator at a time; English needs none.
#include <QString>

namespace clavora {

// Installs Qt's translation for the language code ("DE", "EN", ...) and removes the one before.
// Whether a translation is now in use (false for English, a language Qt has none for, or no
// application object).
bool useQtTranslations(const QString& languageCode);

} // namespace clavora
