// The keys card: the print button's menu and the printed key and holder lists.
#include "handover/FrameKeysUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "shell/BasicsWinUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinServices.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QListWidget>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>

namespace clavora {

// Puts a menu behind the keys card's print button and gathers what the card shows into one
// TKeyListPrint for the output hooks. A click refreshes the enabled entries, then opens the menu
// at the mouse. The key list and the holder list both start from listPrint(), which only reads the
// widgets, and each adds its own remembered template before handing over.
void TFrameKeys::buildPrintMenu() {
    PrintPopup = new QMenu(this);
    PrintKeyListsMenu = PrintPopup->addAction(QStringLiteral("Schl\u00FCssel-Liste ..."));
    PrintHoldersList = PrintPopup->addAction(QStringLiteral("Besitzer-Liste ..."));
    PrintEinzelquittungsMenu = PrintPopup->addAction(QStringLiteral("Einzelquittung (\u00DCbergabeprotokoll) ..."));
    connectCommand(PrintKeyListsMenu, [this] { (void)printListOf(false); });
    connectCommand(PrintHoldersList, [this] { (void)printHolderList(); });
    connectCommand(PrintEinzelquittungsMenu, [this] { (void)printReceiptFromPrintMenu(); });
    // The button opens the menu instead of printing the key list at once.
    PrintBtn->setToolTip(QStringLiteral("Liste drucken ..."));
    // Drops the clicked connections this card already has on the button; otherwise they would run
    // beside the menu.
    disconnect(PrintBtn, &QToolButton::clicked, this, nullptr);
    connect(PrintBtn, &QToolButton::clicked, this, [this] {
        if (commandAllowed()) printBtnClick();
    });
}

void TFrameKeys::printPopupPopup() {
    // clearCard() resets m_holdings, so the pointer is tested before its count.
    const bool holders = currentItem() != 0 && m_holdings && m_holdings->Count() > 0;
    PrintHoldersList->setEnabled(holders);
    PrintEinzelquittungsMenu->setEnabled(holders && selectedHolding() != nullptr);
}

void TFrameKeys::printBtnClick() {
    if (TShellServices* s = shellServices(); s && s->warnIfBusy()) return;
    // Nothing else here updates the entries, so this must run before the menu opens.
    printPopupPopup();
    PrintPopup->popup(QCursor::pos());
}

TKeyListPrint TFrameKeys::listPrint() const {
    TKeyListPrint p;
    p.shownRecord = currentItem();
    p.shownIsBunch = p.shownRecord != 0 && mainDB().getItemClass(p.shownRecord) == rcKeyBunch;
    p.shownName = KeyNameEd->text().trimmed();
    if (const auto listed = listedItemIds()) p.listedKeys.assign(listed->begin(), listed->end());
    // An entry without a numeric id reads as 0 and is left out.
    for (int i = 0; i < LinkKeysListBox->count(); ++i)
        if (const int64_t k = LinkKeysListBox->item(i)->data(Qt::UserRole).toLongLong(); k > 0) p.bunchKeys.push_back(k);
    // Without grid rows holderRows stays empty, without even a title row.
    if (p.shownRecord != 0 && OwnersGrid->rowCount() > 0) {
        QStringList head;
        for (int c = 0; c < OwnersGrid->columnCount(); ++c)
            if (!OwnersGrid->isColumnHidden(c)) {
                const QTableWidgetItem* h = OwnersGrid->horizontalHeaderItem(c);
                // A missing title or cell gives an empty text, so texts stay under their titles:
                // six columns with one hidden and two visible rows make three rows of five texts.
                head << (h ? h->text() : QString());
            }
        p.holderRows << head;
        for (int r = 0; r < OwnersGrid->rowCount(); ++r) {
            if (OwnersGrid->isRowHidden(r)) continue;
            QStringList row;
            for (int c = 0; c < OwnersGrid->columnCount(); ++c)
                if (!OwnersGrid->isColumnHidden(c)) {
                    const QTableWidgetItem* cell = OwnersGrid->item(r, c);
                    row << (cell ? cell->text() : QString());
                }
            p.holderRows << row;
        }
    }
    return p;
}

bool TFrameKeys::printListOf(bool preselectSpreadsheet) {
    TKeyListPrint p = listPrint();
    p.preselectSpreadsheet = preselectSpreadsheet;
    // Points at the card's own member, so a template stored through it outlasts this local p.
    p.rememberedTemplate = &m_keyListTemplate;
    return outputHooks().printKeyList(p, this);
}

bool TFrameKeys::printHolderList() {
    // Checked here too, for callers that don't come through the greyed menu entry.
    if (currentItem() == 0) return false;
    TKeyListPrint p = listPrint();
    p.rememberedTemplate = &m_holderListTemplate;
    return outputHooks().printHolderList(p, this);
}

} // namespace clavora
