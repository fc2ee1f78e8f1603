#pragma once
// A presenter for tests: records what was shown and gives scripted answers (default answers
// when none is left).
#include "platform/Presenter.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace clavora::platform {

class RecordingPresenter final : public Presenter {
public:
    void plainMessage(const QString& text) override { shown << text; }
    MessageAnswer showMessage(const MessageRequest& request) override;
    void queueAnswer(int result, bool checked = false, const QString& input = QString()) {
        answers.push_back(MessageAnswer{result, checked, input});
    }
    QStringList shown;                    // plain messages and dialog texts in order
    std::vector<MessageRequest> requests; // every dialog shown
    std::deque<MessageAnswer> answers;    // next answers
    // Run while a dialog is shown, as the user acting before he answers it.
    std::function<void(const MessageRequest&)> whileShown;
    // Every box is answered as Escape answers it (before any queued answer); a box Escape
    // leaves standing is counted in stoodOnEscape and then answered as queued (or by default).
    bool answerWithEscape = false;
    int stoodOnEscape = 0;
    // Every box is answered as Enter answers it as it opens: with its default button (before
    // any queued answer); a box to be read first takes no Enter and is answered as queued.
    bool answerWithEnter = false;
};

// The modal results of a box's buttons, in their order.
QList<int> buttonResults(const MessageRequest& request);

} // namespace clavora::platform
