/*
 * Decides who shows a message box: an installed presenter, else a logger on standard error, with a
 * queue in front of both while a HeldBackMessages scope is open. presenter() makes that choice
 * anew on every call. Open scopes share one depth counter and one queue, and the end of the
 * outermost scope replays the queue in order. The globals have no lock of their own.
 */
#include "platform/Presenter.h"
#include "platform/GlobalResets.h"
#include "platform/HeldBackMessages.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace clavora::platform {

MessageAnswer defaultAnswer(const MessageRequest& request) {
    MessageAnswer a;
    // With defaultResult mrNone and the buttons Yes and No the answer is mrYes (6); with no
    // buttons it stays mrNone.
    a.result = request.defaultResult != mrNone
                   ? request.defaultResult
                   : (request.buttons.isEmpty() ? mrNone : request.buttons.first().result);
    a.inputText = request.inputText;
    return a;
}

// defaultButton counts only when the box has it: mrNo asked of a box with just OK gives mrOk.
int defaultButtonResult(const MessageRequest& request) {
    for (const DialogButton& b : request.buttons)
        if (b.result == request.defaultButton) return b.result;
    return request.buttons.isEmpty() ? mrNone : request.buttons.first().result;
}

void LoggingPresenter::plainMessage(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

MessageAnswer LoggingPresenter::showMessage(const MessageRequest& request) {
    QString text = request.message;
    // A bare carriage return would send a terminal back to the start of the line, to write over
    // the text.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "[%s] %s\n", request.caption.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
    return defaultAnswer(request);
}

namespace {
LoggingPresenter g_logging;
Presenter* g_presenter = nullptr;

Presenter& current() {
    return g_presenter ? *g_presenter : g_logging;
}

// What HeldBackMessages scopes keep: a plain message's text, or a box.
struct HeldBack {
    bool plain = false;
    QString text;
    MessageRequest request;
};

class HoldingPresenter final : public Presenter {
public:
    void plainMessage(const QString& text) override { held.push_back({true, text, {}}); }
    MessageAnswer showMessage(const MessageRequest& request) override {
        // Goes to current(), since presenter() would lead back here and recurse without end.
        if (!canBeHeldBack(request)) return current().showMessage(request);
        held.push_back({false, QString(), request});
        // The caller goes on with this answer at once; what the user picks in the later replay is
        // discarded.
        return defaultAnswer(request);
    }
    int depth = 0;
    std::vector<HeldBack> held;
};
HoldingPresenter g_holding;
} // namespace

Presenter& presenter() {
    return g_holding.depth > 0 ? static_cast<Presenter&>(g_holding) : current();
}

bool canBeHeldBack(const MessageRequest& request) {
    return request.buttons.size() <= 1 && !request.hasInput && request.checkBoxText.isEmpty();
}

HeldBackMessages::HeldBackMessages() {
    ++g_holding.depth;
}

void HeldBackMessages::end() {
    // Each scope lowers the depth once, however often end() is called.
    if (!std::exchange(m_open, false)) return;
    // (A reset between tests may have closed every scope already.)
    if (g_holding.depth > 0) --g_holding.depth;
    if (g_holding.depth > 0) return;
    // Shown in their order; one shown meanwhile that opens a scope of its own keeps its own.
    const std::vector<HeldBack> held = std::exchange(g_holding.held, {});
    for (const HeldBack& h : held) {
        if (h.plain)
            presenter().plainMessage(h.text);
        else
            (void)presenter().showMessage(h.request);
    }
}

Presenter* setPresenter(Presenter* p) {
    Presenter* prev = g_presenter;
    g_presenter = p;
    return prev;
}

namespace {
// Back to the real logging presenter after each test.
const GlobalResetRegistrar g_reset("platform.Presenter", [] {
    setPresenter(nullptr);
    g_holding.depth = 0;
    g_holding.held.clear();
});
} // namespace

} // namespace clavora::platform
