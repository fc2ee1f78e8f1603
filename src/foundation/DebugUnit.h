#pragma once
#include <QString>

namespace clavora {

// The plain, untranslated message box for internal error reports.
void DebugMessage(const QString& text);

} // namespace clavora
