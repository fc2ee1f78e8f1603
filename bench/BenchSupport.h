// Shared pieces of the benchmark programs: the clock and a presenter that keeps every text a box
// would have shown, so that a run can report a message as a failure.
#pragma once

#include "platform/Presenter.h"

#include <QStringList>

#include <chrono>

namespace clavora::bench {

using SteadyClock = std::chrono::steady_clock;

inline double secondsSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double>(SteadyClock::now() - t0).count();
}

// Answers by default; with confirm set, a confirmation is given (tools that ask first).
class QuietPresenter final : public platform::Presenter {
public:
    explicit QuietPresenter(bool confirm = false) : m_confirm(confirm) {}
    void plainMessage(const QString& text) override { shown << text; }
    platform::MessageAnswer showMessage(const platform::MessageRequest& request) override {
        shown << request.message;
        if (m_confirm && request.type == platform::DialogType::Confirmation)
            return platform::MessageAnswer{platform::mrYes, false, {}};
        return platform::defaultAnswer(request);
    }
    QStringList shown;

private:
    bool m_confirm;
};

} // namespace clavora::bench
