#include "shell/QtTranslationsUnit.h"

#include "platform/GlobalResets.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace clavora {
namespace {

std::unique_ptr<QTranslator>& installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

void removeInstalled() {
    std::unique_ptr<QTranslator>& t = installed();
    if (t && QCoreApplication::instance()) QCoreApplication::removeTranslator(t.get());
    t.reset();
}

const platform::GlobalResetRegistrar kReset("shell.QtTranslations", [] { removeInstalled(); });

} // namespace

bool useQtTranslations(const QString& languageCode) {
    removeInstalled();
    const QString code = languageCode.left(2).toLower();
    if (!QCoreApplication::instance() || code.isEmpty() || code == QStringLiteral("en")) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    installed() = std::move(translator);
    return true;
}

} // namespace clavora
