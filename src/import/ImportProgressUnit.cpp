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
#include <algorithm>
#include <cmath>
#include <limits>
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

// The share of an importing pass's bar its save takes: of a plan of 20,000 rows the save took
// about two thirds of the run.
constexpr double kPassSaveShare = 0.6;

// The bar of a pass whose save goes on where the work's total ends.
class TSaveOnTheBar final : public TToolProgress {
public:
    explicit TSaveOnTheBar(TToolProgress& bar) : m_bar(bar) {}
    void begin(int32_t total) override {
        m_work = std::clamp(total, 0, std::numeric_limits<int32_t>::max() / 4);
        // A panel begun without a total (the frame's first begin) has no stretch for the save.
        m_save = m_work == 0 ? 0
                             : std::max(1, static_cast<int32_t>(
                                               std::ceil(m_work * kPassSaveShare / (1.0 - kPassSaveShare))));
        m_shown = -1;
        m_bar.begin(m_work + m_save);
    }
    void setPosition(int32_t position) override {
        m_shown = position;
        m_bar.setPosition(position);
    }
    bool cancelRequested() override { return m_bar.cancelRequested(); }
    void end() override { m_bar.end(); }
    // A step of the database's save.
    void saveStep(int32_t done, int32_t of) {
        if (m_save == 0 || of <= 0) return;
        const int32_t at = m_work + static_cast<int32_t>(m_save * saveStretchAt(done, of));
        if (at > m_shown) setPosition(at);
    }

private:
    TToolProgress& m_bar;
    int32_t m_work = 0;
    int32_t m_save = 0;
    int32_t m_shown = -1;
};

} // namespace

double saveStretchAt(int32_t done, int32_t of) {
    constexpr double kFileSteps = double(TMiniDB::kSaveSteps - 1) / TMiniDB::kSaveSteps;
    constexpr double kFileShare = 0.25;
    const double told = of > 0 ? std::clamp(double(done) / of, 0.0, 1.0) : 1.0;
    return told <= kFileSteps ? told / kFileSteps * kFileShare
                              : kFileShare + (told - kFileSteps) / (1.0 - kFileSteps) * (1.0 - kFileShare);
}

bool isImportPassDenied() {
    return isToolDenied(importPassPlan());
}

TToolResult runImportPass(TToolProgress* progress, int32_t progressEvery,
                          const std::function<void(TToolContext&, TToolResult&)>& work, TPassSave save,
                          TPassCancel cancel) {
    TToolHooks hooks;
    hooks.progress = progress;
    TToolPlan plan = importPassPlan();
    plan.progressEvery = progressEvery;
    plan.cancelKeepsNothing = cancel == TPassCancel::KeepsNothing;
    if (save == TPassSave::Untold || !progress) return runTool(hooks, plan, work);
    TSaveOnTheBar bar(*progress);
    hooks.progress = &bar;
    const TSaveProgressScope saveSteps(mainDB(),
                                       [&bar](int32_t done, int32_t of) { bar.saveStep(done, of); });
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
