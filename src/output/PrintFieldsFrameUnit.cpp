/*
 * Keeps a list of print fields with order and ticks as plain data and mirrors it into a check list
 * widget. The data object decides: arrows, double clicks and check boxes change it first, and the
 * widget is then refilled from it where the rows or ticks have to follow. The text that getFields
 * builds can be handed back to setFields to restore the same order and ticks. The save button's
 * state is copied from saveEnabled, which loading clears and every accepted change sets.
 */
#include "output/PrintFieldsFrameUnit.h"

#include "database/Base32Unit.h"
#include "foundation/LngUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace clavora {

void TPrintFieldsChoice::setFields(const QList<TPrintField>& items, const QString& savedOrder) {
    m_items = items;
    for (TPrintField& f : m_items) {
        // The tick is split off the code here so that codes compare equal to the saved ones below.
        // With a saved order the given ticks are dropped, and a field the order does not name ends
        // up unticked.
        const bool tickBit = f.code & kFieldTicked;
        f.code &= ~kFieldTicked;
        f.ticked = savedOrder.isEmpty() ? (tickBit || f.ticked) : false;
    }
    // Rows before next are already placed. With item codes 1, 2, 3 and saved codes 3, 1, the first
    // pass moves 3 to row 0 and the second finds 1 at row 1, giving 3, 1, 2.
    int next = 0;
    for (const QString& part : savedOrder.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const uint32_t raw = static_cast<uint32_t>(Base32ToInt(part.trimmed().toLatin1()));
        if (raw == 0) continue;
        const bool ticked = raw & kFieldTicked;
        const uint32_t code = raw & ~kFieldTicked;
        // Starting at next keeps placed rows out of the search, so a code repeated in the saved
        // order cannot move its field again or change its tick.
        for (int i = next; i < m_items.size(); ++i) {
            if (m_items.at(i).code != code) continue;
            m_items.move(i, next);
            m_items[next].ticked = ticked;
            ++next;
            break;
        }
    }
    // Loading is not an edit, so there is nothing to save yet.
    saveEnabled = false;
}

TPrintFieldsResult TPrintFieldsChoice::getFields(bool allItems) const {
    TPrintFieldsResult r;
    QStringList order;
    for (const TPrintField& f : m_items) {
        // Codes and text stay in step, one entry per accepted field. An unticked field with code 5
        // gives 5, a ticked one 0x40000005, so the tick survives even when all fields are
        // returned.
        if (!allItems && !f.ticked) continue;
        const uint32_t code = f.code | (f.ticked ? kFieldTicked : 0);
        r.codes << code;
        order << QString::fromLatin1(IntToBase32(code, false));
    }
    r.savedOrder = order.join(QLatin1Char(';'));
    return r;
}

bool TPrintFieldsChoice::moveUp(int index) {
    // Refuses the top row and also -1, which the list widget reports when no row is current.
    if (index <= 0 || index >= m_items.size()) return false;
    m_items.swapItemsAt(index, index - 1);
    saveEnabled = true;
    return true;
}

bool TPrintFieldsChoice::moveDown(int index) {
    if (index < 0 || index + 1 >= m_items.size()) return false;
    m_items.swapItemsAt(index, index + 1);
    saveEnabled = true;
    return true;
}

// An index outside the list is ignored; an index inside it counts as a change even when the tick
// already had that value.
void TPrintFieldsChoice::setTicked(int index, bool ticked) {
    if (index < 0 || index >= m_items.size()) return;
    m_items[index].ticked = ticked;
    saveEnabled = true;
}

void TPrintFieldsChoice::toggle(int index) {
    if (index >= 0 && index < m_items.size()) setTicked(index, !m_items.at(index).ticked);
}

// ---------------------------------------------------------------------------------------------
// The frame

TPrintFieldsFrame::TPrintFieldsFrame(QWidget* parent) : TContentFrame(parent) {
    setObjectName(QStringLiteral("PrintFieldsFrame"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GroupBox = new QGroupBox(QStringLiteral(" Zu druckende Felder "), this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    outer->addWidget(GroupBox);
    auto* layout = new QVBoxLayout(GroupBox);
    auto* row = new QHBoxLayout;
    Box = new QListWidget(GroupBox);
    Box->setObjectName(QStringLiteral("Box"));
    row->addWidget(Box, 1);
    auto* arrows = new QVBoxLayout;
    UpBtn = new QToolButton(GroupBox);
    UpBtn->setObjectName(QStringLiteral("UpBtn"));
    UpBtn->setArrowType(Qt::UpArrow);
    DownBtn = new QToolButton(GroupBox);
    DownBtn->setObjectName(QStringLiteral("DownBtn"));
    DownBtn->setArrowType(Qt::DownArrow);
    arrows->addWidget(UpBtn);
    arrows->addWidget(DownBtn);
    arrows->addStretch(1);
    row->addLayout(arrows);
    layout->addLayout(row, 1);
    SavePanel = new QWidget(GroupBox);
    SavePanel->setObjectName(QStringLiteral("SavePanel"));
    auto* saveRow = new QHBoxLayout(SavePanel);
    saveRow->setContentsMargins(0, 0, 0, 0);
    SaveBtn = new QPushButton(QStringLiteral("Speichern"), SavePanel);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    saveRow->addWidget(SaveBtn);
    saveRow->addStretch(1);
    layout->addWidget(SavePanel);

    connect(UpBtn, &QToolButton::clicked, this, [this] { move(true); });
    connect(DownBtn, &QToolButton::clicked, this, [this] { move(false); });
    // The row is read first because fillBox clears the list and deletes the clicked item, which
    // must not be touched afterwards.
    connect(Box, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int i = Box->row(item);
        m_choice.toggle(i);
        fillBox(i);
    });
    // Setting flags and check states in fillBox emits this signal too. Without the m_filling
    // guard, a half-built row could overwrite its field's tick and enable saving on a mere refill.
    connect(Box, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_filling) return;
        m_choice.setTicked(Box->row(item), item->checkState() == Qt::Checked);
        SaveBtn->setEnabled(m_choice.saveEnabled);
    });
    RegisterFormTranslator(this);
}

void TPrintFieldsFrame::setFields(const QList<TPrintField>& items, const QString& savedOrder,
                                  bool showSaveButton) {
    SavePanel->setVisible(showSaveButton);
    m_choice.setFields(items, savedOrder);
    fillBox(0);
}

// Rebuilds all rows from the choice, so row numbers equal indexes in its list; the handlers rely
// on that. An out-of-range current row, such as 0 in an empty list, selects nothing.
void TPrintFieldsFrame::fillBox(int current) {
    m_filling = true;
    Box->clear();
    for (const TPrintField& f : m_choice.items()) {
        auto* item = new QListWidgetItem(f.name, Box);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(f.ticked ? Qt::Checked : Qt::Unchecked);
    }
    if (current >= 0 && current < Box->count()) Box->setCurrentRow(current);
    SaveBtn->setEnabled(m_choice.saveEnabled);
    m_filling = false;
}

// The selection follows the moved field, so repeated clicks carry it further: row 3 moved up is
// selected again as row 2. A refused move leaves the widget untouched.
void TPrintFieldsFrame::move(bool up) {
    const int i = Box->currentRow();
    if (up ? m_choice.moveUp(i) : m_choice.moveDown(i)) fillBox(up ? i - 1 : i + 1);
}

} // namespace clavora
