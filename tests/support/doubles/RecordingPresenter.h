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
};

} // namespace clavora::platform
