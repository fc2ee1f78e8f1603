#pragma once
// The choice of the fields a print lists and their order: a check list of field names with up
// and down arrows and a save button. The order is kept as ";"-separated base-32 codes; bit 30
// of a code means the field is ticked.
//
// TPrintFieldsChoice holds the rules without widgets; TPrintFieldsFrame shows it.
#include "shell/ContentFrameUnit.h"

#include <QList>
#include <QString>
#include <cstdint>

class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace clavora {

constexpr uint32_t kFieldTicked = 0x40000000;

struct TPrintField {
    QString name;
    uint32_t code = 0; // without the tick bit
    bool ticked = false;
};

struct TPrintFieldsResult {
    QList<uint32_t> codes; // with the tick bit where ticked
    QString savedOrder;
};

class TPrintFieldsChoice {
public:
    // Items: names with their codes (the tick bit ticks them when the order is empty). A saved
    // order puts the fields it names first, in its order and with its ticks; the others follow
    // in their given order, unticked. Codes it names that no item carries are skipped.
    void setFields(const QList<TPrintField>& items, const QString& savedOrder);
    // Every item (or only the ticked ones) in display order, and the order text of them.
    TPrintFieldsResult getFields(bool allItems) const;
    // Moves the item one place; false at the ends (nothing changes then).
    bool moveUp(int index);
    bool moveDown(int index);
    void setTicked(int index, bool ticked);
    void toggle(int index);

    const QList<TPrintField>& items() const { return m_items; }
    bool saveEnabled = false;

private:
    QList<TPrintField> m_items;
};

class TPrintFieldsFrame : public TContentFrame {
    Q_OBJECT
public:
    explicit TPrintFieldsFrame(QWidget* parent = nullptr);
    void setFields(const QList<TPrintField>& items, const QString& savedOrder, bool showSaveButton);
    TPrintFieldsResult getFields(bool allItems) const { return m_choice.getFields(allItems); }
    TPrintFieldsChoice& choice() { return m_choice; }

    QGroupBox* GroupBox;
    QListWidget* Box;
    QToolButton* UpBtn;
    QToolButton* DownBtn;
    QWidget* SavePanel;
    QPushButton* SaveBtn;

private:
    void fillBox(int current);
    void move(bool up);
    TPrintFieldsChoice m_choice;
    bool m_filling = false;
};

} // namespace clavora
