#pragma once
// What a refused date is told: the order in which typed dates are read (that of the desktop's
// date format, or of the ini's DateFormat, whatever the language shown), with examples that
// are taken in that order.
#include <QString>

namespace clavora {

// "Dates are read day first (day, month, year), e.g. 14.03.2026 or 2026-03-14." in the order
// and with the separator in use.
QString dateOrderHintText();
// Phrase 230 ("A date is invalid or missing."), a CR and dateOrderHintText.
QString unreadableDateText();

} // namespace clavora
