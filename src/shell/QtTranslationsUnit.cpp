/*
 * Keeps at most one Qt translator installed, together with the language code it was loaded for. A
 * request for another language removes the old translator first, so a failed load leaves Qt's
 * texts untranslated rather than in the previous language.
 */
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
// The language the installed translator is for.
QString& installedCode() {
    static QString code;
    return code;
}

// The translator is taken out of the application before it is freed. Clearing the code keeps it in
// step with the empty translator.
void removeInstalled() {
    std::unique_ptr<QTranslator>& t = installed();
    if (t && QCoreApplication::instance()) QCoreApplication::removeTranslator(t.get());
    t.reset();
    installedCode().clear();
}

const platform::GlobalResetRegistrar kReset("shell.QtTranslations", [] { removeInstalled(); });

} // namespace

bool useQtTranslations(const QString& languageCode) {
    // Only the first two letters count: "DE" and "de_AT" both give "de" and load qtbase_de.
    const QString code = languageCode.left(2).toLower();
    // A re-texting in the same language keeps the translator (no reading, no change events).
    if (installed() && code == installedCode()) return true;
    removeInstalled();
    if (!QCoreApplication::instance() || code.isEmpty() || code == QStringLiteral("en")) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    installed() = std::move(translator);
    installedCode() = code;
    return true;
}

} // namespace clavora
