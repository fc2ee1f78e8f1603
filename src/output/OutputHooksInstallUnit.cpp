#include "output/OutputHooksInstallUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "output/ExcelUnit.h"
#include "output/LinkedFilesFrameUnit.h"
#include "output/MsgDlgFrameUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintTemplatesFrameUnit.h"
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

// Linked files of a record and the print templates
bool TListOutputHooks::addLinkedFile(int64_t id) {
    return pickAndAddLinkedFile(mainDB(), id, QString(), QString(), false, &chooseLinkedFile) > 0;
}

void TListOutputHooks::showLinkedFilesFrame(QWidget* owner, int64_t id) {
    if (id > 0 && mainDB().isLoaded()) clavora::showLinkedFilesFrame(formOf(owner), mainDB(), id, QString());
}

bool TListOutputHooks::showPrintTemplates(QWidget* owner) {
    clavora::showPrintTemplates(formOf(owner));
    return true;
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

void installOutputHooks() {
    clavora::installOutputHooks(std::make_unique<TListOutputHooks>());
}

} // namespace clavora
