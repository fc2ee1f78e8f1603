#pragma once
// An event filter of the whole application, installed once: the filter is the application's
// child under its own name, and a later install finds it there.
#include <QCoreApplication>
#include <QLatin1String>

namespace clavora {

// Makes a `TFilter` (constructed with its parent) as the running application's child named
// `name` and installs it as its event filter. False when there is no application or the filter
// is installed already.
template <class TFilter> bool installAppFilterOnce(const char* name) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QObject*>(QLatin1String(name), Qt::FindDirectChildrenOnly)) return false;
    auto* filter = new TFilter(app);
    filter->setObjectName(QLatin1String(name));
    app->installEventFilter(filter);
    return true;
}

} // namespace clavora
