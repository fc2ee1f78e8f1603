#include "foundation/NotRecommendedUnit.h"

#include "foundation/MsgDlgUnit.h"
#include "platform/Presenter.h"

namespace clavora {

int AskNotRecommended(const QString& message) {
    platform::MessageRequest r;
    r.type = platform::DialogType::Confirmation;
    r.caption = MsgDlgUnit::DialogTypeCaption(r.type);
    r.message = message;
    // The first button has the focus and takes Enter: the answer that changes nothing.
    r.buttons = {{platform::mrCancel, QStringLiteral("Cancel"), 0},
                 {platform::mrYes, QStringLiteral("Yes"), 0}};
    r.escapeResult = platform::mrCancel;
    r.defaultResult = platform::mrCancel;
    MsgDlgUnit::TranslateMessageRequest(r);
    return platform::presenter().showMessage(r).result;
}

} // namespace clavora
