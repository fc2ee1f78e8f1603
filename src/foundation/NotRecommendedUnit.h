#pragma once
// The question whose Yes goes on against the advice it gives ("Continue anyway? (not
// recommended)"): a confirmation, titled and marked as a question, whose safe answer stands
// first, has the focus and takes Enter; Escape and the close box give it too.
#include <QString>

namespace clavora {

// Cancel and Yes, translated; the modal result (mrCancel unless Yes was chosen on purpose).
int AskNotRecommended(const QString& message);

} // namespace clavora
