// The windows the main menu opens that live in units of their own: the program connects them
// to its main window; a window made in a test without them says that they are not available.
#include "shell/ContactFormUnit.h"
#include "shell/DBExportFormUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/LoginSessionUnit.h"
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
    // The menu's Logout asks the login page whether its client list or a client's user list
    // shows; a window without login page counts as showing the client list.
    form.loginShowsClientList = [&form] {
        const auto* page = dynamic_cast<const TLoginPage*>(form.pageFrame(pgLogin));
        return !page || page->showsClientList();
    };
}

} // namespace clavora
