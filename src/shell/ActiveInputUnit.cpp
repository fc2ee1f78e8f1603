#include "shell/ActiveInputUnit.h"

#include "foundation/MsgDlgUnit.h"
#include "platform/Presenter.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"

namespace clavora {

bool settleInputBeforeEnd(TShellServices& services) {
    TPageHost& host = services.host();
    // A page that stays in edit after its answer ends the loop, so each page is asked once.
    for (int page = services.findEditingPage(); page >= 0; page = services.findEditingPage()) {
        host.goToPage(page, true);
        TPageFrame* frame = host.pageFrame(page);
        if (!frame) return false;
        int answer = platform::mrCancel;
        {
            platform::ScopedPresenter scoped(services.presenter());
            answer = AskYesNoCancel(UnitCV100Win::GetText(15));
        }
        if (answer == platform::mrYes)
            (void)frame->letterCommand(u'S'); // a refused save was told and keeps the edit
        else if (answer == platform::mrNo)
            frame->cancelEdit();
        else
            return false;
        if (frame->isEditing()) return false;
    }
    return true;
}

} // namespace clavora
