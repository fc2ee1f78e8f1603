#include "import/ImportProgressUnit.h"

#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/UnitCV100Win.h"
#include "shell/WaitPanelUnit.h"

#include <QApplication>
#include <QFileDialog>
#include <utility>

namespace clavora {

namespace {

TImportFileChooser gChooser;

const platform::GlobalResetRegistrar kReset("ImportProgressUnit", [] { gChooser = nullptr; });

QWidget* mainWidgetForPanels() {
    if (TShellServices* s = shellServices())
        if (QWidget* w = s->host().mainWidget()) return w;
    return QApplication::activeWindow();
}

} // namespace

TImportProgress::TImportProgress(const QString& message, const QString& cancelCaption)
    : m_message(message), m_cancelCaption(cancelCaption) {}

TImportProgress::~TImportProgress() {
    end();
}

void TImportProgress::begin(int32_t total) {
    if (!m_panel)
        if (QWidget* owner = mainWidgetForPanels()) m_panel = showWaitPanel(owner, m_message, m_cancelCaption);
    if (m_panel) m_panel->setMax(total);
    processMessagesCounted();
}

void TImportProgress::setPosition(int32_t position) {
    if (m_panel) m_panel->setPosition(position);
    processMessagesCounted();
}

bool TImportProgress::cancelRequested() {
    return m_panel && m_panel->cancelled();
}

void TImportProgress::end() {
    delete m_panel.data();
    m_panel = nullptr;
}

TImportFileChooser setImportFileChooser(TImportFileChooser chooser) {
    return std::exchange(gChooser, std::move(chooser));
}

QString chooseImportFile(const QString& title, const QString& filter) {
    if (gChooser) return gChooser(title, filter);
    // "name (*.x)|*.x|..." pairs into the dialog's filter lines.
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].simplified();
        filters << (name.contains(u'(') ? name : name + QStringLiteral(" (") + parts[i + 1] + u')');
    }
    QFileDialog dialog(nullptr, title, shellGlobals().importPath);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setNameFilters(filters);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!executeCommonDialog(&dialog) || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

TToolResult runImportPass(TToolProgress* progress, int32_t progressEvery,
                          const std::function<void(TToolContext&, TToolResult&)>& work) {
    TToolHooks hooks;
    hooks.progress = progress;
    TToolPlan plan;
    plan.rights = {UserCanEditKeys};
    // The main window's command asked the input guard already.
    plan.inputGuard = false;
    plan.progressEvery = progressEvery;
    return runTool(hooks, plan, work);
}

} // namespace clavora
