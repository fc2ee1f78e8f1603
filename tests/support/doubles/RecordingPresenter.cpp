#include "support/doubles/RecordingPresenter.h"

namespace clavora::platform {

MessageAnswer RecordingPresenter::showMessage(const MessageRequest& request) {
    requests.push_back(request);
    shown << request.message;
    if (whileShown) whileShown(request);
    if (answers.empty()) return defaultAnswer(request);
    MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
}

} // namespace clavora::platform
