// The windows the main menu opens that live in units of their own: the program connects them
// to its main window; a window made in a test without them says that they are not available.
#include "shell/ContactFormUnit.h"
#include "shell/DBExportFormUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/SeekUnit.h"

namespace clavora {

void connectProgramWindows(TClavoForm& form) {
    form.onExtendedSearch = [&form] {
        if (form.services()) (void)showExtendedSearch(*form.services());
    };
    form.onShowHelp = [&form](int page) { (void)showHelpForPage(form, page); };
    form.onShowInfo = [&form] { showInfoWindow(&form); };
    form.onExportDatabase = [&form] { (void)showDatabaseExport(&form); };
}

} // namespace clavora
