#include "output/OutputHooksInstallUnit.h"

#include "output/ExcelUnit.h"
#include "output/MsgDlgFrameUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/RecordListPrintUnit.h"
#include "shell/ContentFormUnit.h"

#include <QWidget>
#include <memory>

namespace clavora {

namespace {
TContentForm* formOf(QWidget* owner) {
    if (!owner) return nullptr;
    QWidget* top = owner->window();
    if (auto* f = qobject_cast<TContentForm*>(top)) return f;
    return top ? top->findChild<TContentForm*>() : nullptr;
}
} // namespace

bool TListOutputHooks::printTable(const QList<QStringList>& rows, QWidget* owner) {
    return printTableRows(rows, QString(), owner, false);
}

bool TListOutputHooks::printList(const QList<QStringList>& rows, const QString& title, QWidget* owner,
                                 bool preselectSpreadsheet) {
    return printTableRows(rows, title, owner, preselectSpreadsheet);
}

bool TListOutputHooks::gridToSpreadsheetFile(const TStringGridModel& grid, int firstCol, int firstRow,
                                             const QString& fileName) {
    return clavora::gridToSpreadsheetFile(grid, firstCol, firstRow, fileName);
}

bool TListOutputHooks::readSpreadsheetToLines(const QString& fileName, QStringList& lines) {
    return loadSpreadsheetLines(fileName, lines);
}

void TListOutputHooks::showMsgDlgFrameInfo(QWidget* owner, const QString& text) {
    clavora::showMsgDlgFrameInfo(formOf(owner), text);
}

// The doors' and cylinders' lists with their own column sets
bool TListOutputHooks::printRecordList(const TRecordListPrint& request, QWidget* owner) {
    return printRecordListWithDialog(request, owner);
}

void installOutputHooks() {
    clavora::installOutputHooks(std::make_unique<TListOutputHooks>());
}

} // namespace clavora
