/*
 * Records each request, then picks the answer in a fixed order: Escape, Enter, queued answer,
 * default.
 */
#include "support/doubles/RecordingPresenter.h"

namespace clavora::platform {

MessageAnswer RecordingPresenter::showMessage(const MessageRequest& request) {
    requests.push_back(request);
    shown << request.message;
    // Runs before an answer is picked, so the hook can still queue one or change the flags.
    if (whileShown) whileShown(request);
    if (answerWithEscape) {
        if (request.escapeResult != mrNone) {
            MessageAnswer a;
            a.result = request.escapeResult;
            a.inputText = request.inputText;
            return a;
        }
        // Escape has no result here, so the box falls through to the Enter, queued or default
        // answer.
        ++stoodOnEscape;
    }
    if (answerWithEnter && !request.buttons.isEmpty() && !request.answeredOnPurpose) {
        MessageAnswer a;
        a.result = defaultButtonResult(request);
        a.inputText = request.inputText;
        return a;
    }
    if (answers.empty()) return defaultAnswer(request);
    MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
}

QList<int> buttonResults(const MessageRequest& request) {
    QList<int> out;
    for (const DialogButton& b : request.buttons) out << b.result;
    return out;
}

} // namespace clavora::platform
