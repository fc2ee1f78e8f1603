#include "platform/Presenter.h"
#include "platform/GlobalResets.h"

#include <cstdio>

namespace clavora::platform {

MessageAnswer defaultAnswer(const MessageRequest& request) {
    MessageAnswer a;
    a.result = request.defaultResult != mrNone
                   ? request.defaultResult
                   : (request.buttons.isEmpty() ? mrNone : request.buttons.first().result);
    a.inputText = request.inputText;
    return a;
}

void LoggingPresenter::plainMessage(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

MessageAnswer LoggingPresenter::showMessage(const MessageRequest& request) {
    QString text = request.message;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "[%s] %s\n", request.caption.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
    return defaultAnswer(request);
}

namespace {
LoggingPresenter g_logging;
Presenter* g_presenter = nullptr;
} // namespace

Presenter& presenter() { return g_presenter ? *g_presenter : g_logging; }

Presenter* setPresenter(Presenter* p) {
    Presenter* prev = g_presenter;
    g_presenter = p;
    return prev;
}

namespace {
// Back to the real logging presenter after each test.
const GlobalResetRegistrar g_reset("platform.Presenter", [] { setPresenter(nullptr); });
} // namespace

} // namespace clavora::platform
