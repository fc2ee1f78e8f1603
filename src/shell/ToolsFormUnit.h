#pragma once
// The special functions dialog: the database tools that change many records at once, on the
// pages "Massenlöschung", "Automatisierung" and "Kompatibilität", and the administrator's
// freeing of lock-list lines that no run frees ("Arbeitsplätze"). The dialog is thin: each
// button asks what the tool needs (a key system, a building, a remark) and runs the tool,
// whose frame gets the shell's wait panel, input guard, refresh and page switch.
#include "domain/MassDeleteUnit.h"
#include "domain/ToolFrameUnit.h"
#include "shell/WaitPanelUnit.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;
class QTabWidget;

namespace clavora {

class TShellServices;

// The tool frame's wait panel as a wait panel with progress bar and cancel button on a widget
// (without the button when withCancel is off: a run that must not stop halfway).
class TWaitPanelToolProgress final : public TToolProgress {
public:
    TWaitPanelToolProgress(QWidget* owner, const QString& message, bool withCancel = true);
    ~TWaitPanelToolProgress() override;
    TWaitPanelToolProgress(const TWaitPanelToolProgress&) = delete;
    TWaitPanelToolProgress& operator=(const TWaitPanelToolProgress&) = delete;

    void begin(int32_t total) override;
    void setPosition(int32_t position) override;
    bool cancelRequested() override;
    void end() override;
    // The panel's message for the run's next step (kept for a panel shown later).
    void setMessage(const QString& message);
    // The panel while a run shows it.
    TWaitPanel* panel() const { return m_panel.data(); }

private:
    QPointer<QWidget> m_owner;
    QString m_message;
    QPointer<TWaitPanel> m_panel;
    bool m_withCancel = true;
};

// The hooks of a tool run from the shell services: the input guard, the refresh of every page
// and the page switch of the main window; progress as given.
TToolHooks shellToolHooks(TShellServices& services, TToolProgress* progress);

class TSpecialDeleteForm final : public QDialog {
    Q_OBJECT
public:
    enum Page : int { pgMassDelete = 0, pgAutomation = 1, pgCompatibility = 2, pgWorkstations = 3 };

    TSpecialDeleteForm(TShellServices& services, TKeyReturnService& returns, QWidget* parent = nullptr);
    ~TSpecialDeleteForm() override;

    // Prepares the pages (the deletion page when asked, else it leaves the deletion page for
    // "Automatisierung") and the text at the top.
    void prepare(bool onDeletionPage);

    QTabWidget* pages() const { return m_pages; }
    QLabel* topText() const { return m_topText; }
    // The button by its component name, or null.
    QPushButton* button(const QString& name) const;

private:
    QPushButton* addButton(QWidget* page, const char* name, const QString& caption,
                           void (TSpecialDeleteForm::*handler)());
    TToolHooks hooks();

    void deletePersonsWithoutKeysClick();
    void deleteAllPersonsClick();
    void deleteAllKeysClick();
    void deleteAllKeyIssuancesClick();
    void deleteAllDoorsClick();
    void deleteAllCylsClick();
    void deleteAllIrrevocableClick();
    void changeKsClick();
    void changeCabClick();
    void assignDoorsClick();
    void newKeysClick();
    void newCylsClick();
    void esCylClick();
    void gsClick();
    void meldKeysClick();
    void meldCylsClick();
    void meldKeys2Click();
    void doorsToCylsClick();
    void convertCylsClick();
    void convertKeysClick();
    void delRedundantLinksClick();
    void freeStationsClick();

    TShellServices& m_services;
    TKeyReturnService& m_returns;
    TWaitPanelToolProgress m_progress;
    QTabWidget* m_pages = nullptr;
    QLabel* m_topText = nullptr;
    // Why the freeing of stations' entries is greyed (shown without the right).
    QLabel* m_freeStationsReason = nullptr;
};

// The returns the tools book, through the key handover's hooks in force (handoverHooks()),
// dated today.
TKeyReturnService& handoverKeyReturns();

// Reloads and refreshes when another workstation changed the database, prepares the dialog
// (made on first use and kept; the services and returns of the first call stay with it) and
// shows it modally.
void showSpecialDeleteForm(TShellServices& services, TKeyReturnService& returns, bool onDeletionPage);
// The same with the returns of the key handover (handoverKeyReturns()): the program's form.
void showSpecialDeleteForm(TShellServices& services, bool onDeletionPage);
// The dialog while it exists.
TSpecialDeleteForm* specialDeleteForm();

} // namespace clavora
