#pragma once
// The choice of the handover protocol's columns ("Ausleihübersicht"): the catalog of the
// protocol's columns in a check list with arrows for the order; saving writes the choice into
// the settings record ("PrtFieldsLendCtrl"), which the protocol and the persons card's key grid
// read. The dialog closes itself after saving; its window has no OK and Cancel buttons.
#include "output/PrintFieldsFrameUnit.h"

#include <QPointer>
#include <QString>

namespace clavora {

class TContentForm;
class TMiniDB;
class TWindowFrame;

// The catalog of the protocol's columns with the stored choice applied: their order, their ticks.
QList<TPrintField> handoverProtocolFields(const QByteArray& stored);
// Writes the choice text into the settings record under the access lock; false when the
// lock, the reservation or the save failed (nothing is stored then).
[[nodiscard]] bool storeHandoverProtocolFields(TMiniDB& db, const QString& codesText);

class THandoverProtocolFieldsFrame : public TPrintFieldsFrame {
    Q_OBJECT
public:
    explicit THandoverProtocolFieldsFrame(QWidget* parent = nullptr);
    // The catalog and the stored choice into the list.
    void loadFields();
    // The save button: the choice of every column (order and ticks) written, the pages
    // refreshed, the window closed; a refused write is shown and the window stays open.
    void saveBtnClick();
    bool saved() const { return m_saved; }

    QPointer<TWindowFrame> Window;

private:
    bool m_saved = false;
};

// Shows the dialog in a window frame of the form (nothing without a form or while one is
// shown); true when a choice was saved.
bool showHandoverProtocolFieldsDialog(TContentForm* form);

} // namespace clavora
