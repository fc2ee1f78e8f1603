#pragma once
// What the planning-file imports share around their runs: the wait panel over the main window
// (with or without a cancel button) as the tool frame's progress, the choice of the file to
// import (a seam the tests replace), and one pass of an import under the tool frame (file
// lock, whole database reserved, reload, one update bracket, one save).
#include "domain/ToolFrameUnit.h"
#include "shell/WaitPanelUnit.h"

#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace clavora {

class TImportProgress final : public TToolProgress {
public:
    // cancelCaption '' shows no cancel button.
    TImportProgress(const QString& message, const QString& cancelCaption);
    ~TImportProgress() override;
    TImportProgress(const TImportProgress&) = delete;
    TImportProgress& operator=(const TImportProgress&) = delete;

    void begin(int32_t total) override;
    void setPosition(int32_t position) override;
    bool cancelRequested() override;
    void end() override;
    TWaitPanel* panel() const { return m_panel.data(); }

private:
    QString m_message;
    QString m_cancelCaption;
    QPointer<TWaitPanel> m_panel;
};

// The file to import, '' when cancelled: title, default extension (".xml") and filter
// ("XML  (*.xml)|*.xml|all files|*.*").
using TImportFileChooser = std::function<QString(const QString& title, const QString& filter)>;
TImportFileChooser setImportFileChooser(TImportFileChooser chooser);
QString chooseImportFile(const QString& title, const QString& filter);

// One pass under the tool frame: the rights to edit key systems and keys, the file lock, the
// whole database reserved, the reload, one bracket whose end is the pass's one save.
TToolResult runImportPass(TToolProgress* progress, int32_t progressEvery,
                          const std::function<void(TToolContext&, TToolResult&)>& work);

} // namespace clavora
