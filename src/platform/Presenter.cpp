#include "platform/Presenter.h"

#include <cstdio>

namespace clavora::platform {

void LoggingPresenter::plainMessage(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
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

} // namespace clavora::platform
