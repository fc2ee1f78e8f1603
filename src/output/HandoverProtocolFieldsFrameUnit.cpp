/*
 * Lets the user tick and order the columns of the handover protocol and keeps the choice as a text
 * of codes in the settings record. The catalog supplies the columns, the stored text is laid over
 * it, and saving writes the list's order back. The dialog function builds the window, runs it
 * modally and then asks the frame whether a save took place; the frame closes the window itself
 * after a successful write.
 */
#include "output/HandoverProtocolFieldsFrameUnit.h"

#include "database/AccessRefusalUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "foundation/LngUnit.h"
#include "output/ItemTableOfAPersonUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

namespace clavora {

namespace {
// Esc closes the window, which has no Cancel button to answer it.
class TEscapeCloses final : public QObject {
public:
    explicit TEscapeCloses(TWindowFrame* window) : QObject(window), m_window(window) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_window->closeWith(kResultClosed);
            return true;
        }
        return false;
    }

private:
    TWindowFrame* m_window;
};

// One dialog at a time.
bool& dialogShown() {
    // Handed out by reference so that the dialog function can set and clear it. Each way out after
    // it was set has to clear it, or the dialog could not be opened again while the program runs.
    static bool shown = false;
    return shown;
}
QList<TPrintField> catalogFields() {
    QList<TPrintField> items;
    for (const auto& [caption, code] : protocolColumnCatalog()) items.append({caption, static_cast<uint32_t>(code), false});
    return items;
}

} // namespace

QList<TPrintField> handoverProtocolFields(const QByteArray& stored) {
    TPrintFieldsChoice choice;
    choice.setFields(catalogFields(), QString::fromLatin1(stored));
    return choice.items();
}

bool storeHandoverProtocolFields(TMiniDB& db, const QString& codesText) {
    if (!db.isLoaded()) return false;
    return writeSettingsRecord(db, [&codesText](TMiniDB& d, int64_t settings) {
        (void)d.setItemField(settings, "PrtFieldsLendCtrl", codesText.toLatin1());
    });
}

THandoverProtocolFieldsFrame::THandoverProtocolFieldsFrame(QWidget* parent) : TPrintFieldsFrame(parent) {
    setObjectName(QStringLiteral("HandoverProtocolFieldsFrame"));
    connect(SaveBtn, &QPushButton::clicked, this, [this] { saveBtnClick(); });
}

void THandoverProtocolFieldsFrame::loadFields() {
    // The choice as the file has it now: another workstation may have saved one.
    if (mainDB().isLoaded()) (void)mainDB().reloadDB();
    setFields(catalogFields(), QString::fromLatin1(getPrtFieldsLendCtrl()), true);
}

void THandoverProtocolFieldsFrame::saveBtnClick() {
    // Disabled before messages are processed, so that a second click in that time cannot start
    // another save. It is enabled again only when the write failed.
    SaveBtn->setEnabled(false);
    processMessagesCounted();
    const QString codes = getFields(true).savedOrder;
    if (!storeHandoverProtocolFields(mainDB(), codes)) {
        tellUntoldAccessRefusal();
        SaveBtn->setEnabled(true);
        return;
    }
    // Set before the window closes, since the dialog function reads it once showModal has
    // returned.
    m_saved = true;
    // The persons card's key grid shows the chosen columns.
    if (TShellServices* s = shellServices()) s->refreshAllTabs(false);
    if (Window) Window->closeWith(kResultClosed);
}

bool showHandoverProtocolFieldsDialog(TContentForm* form) {
    if (!form || dialogShown()) return false;
    dialogShown() = true;
    QPointer<TWindowFrame> window = form->newWindowFrame(true);
    if (!window) {
        dialogShown() = false;
        return false;
    }
    QPointer<THandoverProtocolFieldsFrame> frame = new THandoverProtocolFieldsFrame;
    frame->Window = window;
    // Loaded before the height is worked out, which depends on the number of rows.
    frame->loadFields();
    window->setContent(frame, false);
    window->FootPanel->hide();
    window->setTitle(QStringLiteral("Ausleih\u00FCbersicht"), kLangGerman);
    zoomForm(window, 1);
    // As high as the list of every column needs.
    const int rows = frame->Box->sizeHintForRow(0) * frame->Box->count() + 2 * frame->Box->frameWidth() + zoomY(4);
    // With 20 rows of 18 pixels, a frame width of 1 and zoomY(4) giving 4, rows is 360 + 2 + 4 =
    // 366; the save panel, two text lines for the group box and a margin come on top.
    const int height = rows + frame->SavePanel->sizeHint().height() +
                       2 * frame->GroupBox->fontMetrics().height() + zoomY(36);
    window->setContentSize(zoomX(350), height);
    auto* escape = new TEscapeCloses(window);
    window->installEventFilter(escape);
    frame->Box->installEventFilter(escape);
    window->showModal(frame->Box);
    // Read before the window is deleted; the pointer is null if the frame was destroyed while the
    // dialog ran.
    const bool saved = frame && frame->saved();
    delete window.data();
    dialogShown() = false;
    return saved;
}

} // namespace clavora
