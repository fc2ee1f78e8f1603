#include "import/ImportProgressUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UserAuthUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/UnitCV100Win.h"

#include <QApplication>
#include <QWindow>
#include <utility>

namespace clavora {

namespace {

TImportFileChooser gChooser;

const platform::GlobalResetRegistrar kReset("ImportProgressUnit", [] { gChooser = nullptr; });

} // namespace

QWidget* importPanelOwner() {
    if (TShellServices* s = shellServices())
        if (QWidget* w = s->host().mainWidget()) return w;
    return QApplication::activeWindow();
}

void giveOwnTaskbarButton(QWidget* window) {
    if (!window) return;
    (void)window->winId(); // the native window, so that its transient parent can be dropped
    if (QWindow* handle = window->windowHandle()) handle->setTransientParent(nullptr);
    // It stands in for the main window, which hides meanwhile: closing it must not end the program.
    window->setAttribute(Qt::WA_QuitOnClose, false);
}

void TMinimiseWithMain::windowStateChanged(QWidget* window) {
    QWidget* main = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (window->windowState() & Qt::WindowMinimized) {
        if (main && main->isVisible() && !(main->windowState() & Qt::WindowMinimized)) {
            main->setWindowState(main->windowState() | Qt::WindowMinimized);
            m_minimisedMain = main;
        }
    } else if (m_minimisedMain) {
        m_minimisedMain->setWindowState(m_minimisedMain->windowState() & ~Qt::WindowMinimized);
        m_minimisedMain = nullptr;
    }
}

TImportFileChooser setImportFileChooser(TImportFileChooser chooser) {
    return std::exchange(gChooser, std::move(chooser));
}

QString chooseImportFile(const QString& title, const QString& filter) {
    if (gChooser) return gChooser(title, filter);
    return chooseOpenFileName(nullptr, title, shellGlobals().importPath, filter);
}

namespace {

TToolPlan importPassPlan() {
    TToolPlan plan;
    plan.rights = rightsOfClasses({rcKey, rcDoor, rcCylinder, rcGroup});
    // The main window's command asked the input guard already.
    plan.inputGuard = false;
    return plan;
}

} // namespace

bool isImportPassDenied() {
    return isToolDenied(importPassPlan());
}

TToolResult runImportPass(TToolProgress* progress, int32_t progressEvery,
                          const std::function<void(TToolContext&, TToolResult&)>& work) {
    TToolHooks hooks;
    hooks.progress = progress;
    TToolPlan plan = importPassPlan();
    plan.progressEvery = progressEvery;
    return runTool(hooks, plan, work);
}

int64_t importKeySystemNumber(const QString& name, bool checking) {
    if (!checking) return mainDB().getItemKeySystem(findOrCreateKeySystemRecordInBracket(name));
    TMiniDB& db = mainDB();
    TItemList records;
    db.fillItemsOfClass(rcKeySystem, records);
    for (const int64_t id : records)
        if (db.getItemFieldW(id, "k103") == name) return db.getItemKeySystem(id);
    return firstFreeKeySystemNumber();
}

} // namespace clavora
