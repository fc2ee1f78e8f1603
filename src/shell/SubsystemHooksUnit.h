#pragma once
// The calls the shell makes into the subsystems built above it: the key handover (basket,
// barcode search, stock overview, returns, deadlines), the output (tables as HTML or PDF,
// spreadsheets, linked files, information frames), the import and the administration
// (settings, choosers, tools, installation). Each subsystem installs its implementation at
// start; until then the placeholder stands in: queries answer "nothing" (0, false, empty)
// without a message, and commands the user started say that the function is not available
// yet. The record cards are reached through the pages (shell/UnitCV100Win.h).
#include "database/ItemListUnit.h"
#include "foundation/ErrorUnit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace clavora {

class TStringGridModel;
class TOwnerInfo;

// "This function is not available yet." as an information (commands of missing subsystems).
void showNotAvailableYet();

// ---------------------------------------------------------------------------------------------
// Key handover

class THandoverHooks {
public:
    virtual ~THandoverHooks() = default;
    // The basket: the number of records added (0: nothing added).
    virtual int32_t addToBasket(int64_t id) {
        (void)id;
        return 0;
    }
    virtual int32_t addListToBasket(const TItemList& items) {
        (void)items;
        return 0;
    }
    // A holding (a line of a key's holders) for taking back; 1 when added or already there.
    virtual int32_t addHoldingToBasket(const TOwnerInfo& holding) {
        (void)holding;
        return 0;
    }
    // Every holding of the person for taking back, the basket shown; the number added.
    virtual int32_t addHoldingsOfPersonToBasket(int64_t person) {
        (void)person;
        showNotAvailableYet();
        return 0;
    }
    virtual void showBasketWindow() {}
    virtual void hideBasketWindow() {}
    // The basket emptied (rows, marks, the chosen action, the remembered take-back) and hidden:
    // its records belong to the user who collected them.
    virtual void emptyBasket() {}
    virtual void toggleBasketWindow() { showNotAvailableYet(); }
    virtual void retextBasketWindow() {}
    virtual bool isBasketWindowVisible() const { return false; }
    // The barcode search; the record found, else 0.
    virtual int64_t showBarcodeForm(int64_t id) {
        (void)id;
        showNotAvailableYet();
        return 0;
    }
    virtual void openKeyBoxForm() { showNotAvailableYet(); }
    // The stock overview's filters as a card presets them before it opens the overview (class
    // 4 keys, 6 cylinders; a text of two double quotes empties its box).
    virtual void presetKeyBoxFilters(int cls, int64_t keySystem, int64_t group, const QString& lockingNumber,
                                     const QString& length) {
        (void)cls, (void)keySystem, (void)group, (void)lockingNumber, (void)length;
    }
    // Holdings whose return deadline has passed.
    virtual int32_t countOverdueDeadlines() { return 0; }
    // Returns every copy of the key (holder 0: of every holder); true when all were returned.
    virtual bool returnKeyCopies(int64_t key, int64_t holder, const QString& remark, int32_t date) {
        (void)key, (void)holder, (void)remark, (void)date;
        return false;
    }
    virtual bool returnAllKeysOfPerson(int64_t person, const QString& remark, int32_t date) {
        (void)person, (void)remark, (void)date;
        return false;
    }
    // Returns each holder entry of the key (lost and damaged ones included) on its own; the
    // number of entries returned.
    virtual int32_t returnHolderEntriesOfKey(int64_t key, const QString& remark, int32_t date) {
        (void)key, (void)remark, (void)date;
        return 0;
    }
    // The details of one holding (date, deadline, remark, identifier); true when it was changed.
    virtual bool showHoldingDetails(const TOwnerInfo& holding, QWidget* owner) {
        (void)holding, (void)owner;
        showNotAvailableYet();
        return false;
    }
    // The basket as the double-lock dialog reads it: the records its data rows name, in order;
    // nullopt while the basket window was never made.
    virtual std::optional<TItemList> basketRecords() { return std::nullopt; }
    // Takes the rows that name these records out of the basket.
    virtual void removeFromBasket(const TItemList& records) { (void)records; }
    // The holdings (each with its GUID) as rows of the basket, the basket shown when asked; the
    // number of rows added. Until the basket takes holdings, their keys and bunches are added.
    virtual int32_t addHoldingsToBasket(const std::vector<const TOwnerInfo*>& holdings, bool show);
};

// ---------------------------------------------------------------------------------------------
// Output

// A card's list of records printed or exported with the card's own column set: the choice
// between the shown record (option 0, offered only with one shown) and the records of the list
// (option 1, chosen first).
struct TRecordListPrint {
    uint8_t cls = 0;             // the record class (3 doors, 5 persons, 6 cylinders)
    int64_t shown = 0;           // the record shown on the card; 0 none
    std::vector<int64_t> listed; // the records the list shows, in its order
    QString shownChoice;         // "nur die angezeigte Tür"
    QString listedChoice;        // "die in der Liste angezeigten Türen"
    QString failureText;         // the plain message when the output routine fails ("Err #54r")
    bool preselectSpreadsheet = false;
};

// The cabinets card's list of the keys in the shown cabinet, printed or exported as one choice.
struct TCabinetListPrint {
    int64_t cabinet = 0;
    QString cabinetName;
    QList<QStringList> rows; // the keys grid as shown, its captions first
    bool preselectSpreadsheet = false;
    int64_t* rememberedTemplate = nullptr; // the template chosen last for this list (in and out)
};

// What the keys card offers for its printed lists.
struct TKeyListPrint {
    int64_t shownRecord = 0; // the key or bunch shown; 0 none
    bool shownIsBunch = false;
    QString shownName;                   // the name field as shown
    std::vector<int64_t> listedKeys;     // the card's list, in list order
    std::vector<int64_t> bunchKeys;      // the keys on the shown bunch
    QList<QStringList> holderRows;       // the holders grid as shown, its captions first
    bool preselectSpreadsheet = false;
    int64_t* rememberedTemplate = nullptr; // the template chosen last for this list (in and out)
};

class TOutputHooks {
public:
    virtual ~TOutputHooks() = default;
    // The print-or-export dialog for the rows (the first row holds the column captions); true
    // when printed or exported.
    virtual bool printTable(const QList<QStringList>& rows, QWidget* owner) {
        (void)rows, (void)owner;
        showNotAvailableYet();
        return false;
    }
    // The same with the list's title.
    virtual bool printList(const QList<QStringList>& rows, const QString& title, QWidget* owner) {
        (void)title;
        return printTable(rows, owner);
    }
    // Writes the grid's trimmed non-empty cells from the first column and row into a
    // spreadsheet file of the type its extension names; success.
    virtual bool gridToSpreadsheetFile(const TStringGridModel& grid, int firstCol, int firstRow,
                                       const QString& fileName) {
        (void)grid, (void)firstCol, (void)firstRow, (void)fileName;
        return false;
    }
    // One line per row of the active sheet, each cell followed by a TAB; false when the file
    // cannot be read.
    virtual bool readSpreadsheetToLines(const QString& fileName, QStringList& lines) {
        (void)fileName, (void)lines;
        return false;
    }
    // A modal information frame titled "Info".
    virtual void showMsgDlgFrameInfo(QWidget* owner, const QString& text);
    // Lets the user pick a file and links it to the record; true when one was added.
    virtual bool addLinkedFile(int64_t id) {
        (void)id;
        showNotAvailableYet();
        return false;
    }
    virtual void showLinkedFilesFrame(QWidget* owner, int64_t id) {
        (void)owner, (void)id;
        showNotAvailableYet();
    }
    // A holding's files in the linked files of its holder: a file the user picks attached to
    // the holding's entry (found by the holding's GUID, else made under the holding's date with
    // the title); true when one was attached.
    virtual bool addHoldingLinkedFile(int64_t holder, const QString& holdingDate, const QString& holdingGuid,
                                      const QString& title) {
        (void)holder, (void)holdingDate, (void)holdingGuid, (void)title;
        showNotAvailableYet();
        return false;
    }
    // The linked-files window of the holder with the holding's entry selected; false (nothing
    // shown) when the holder has no entry for the holding.
    virtual bool showHoldingLinkedFiles(QWidget* owner, int64_t holder, const QString& holdingGuid) {
        (void)owner, (void)holder, (void)holdingGuid;
        showNotAvailableYet();
        return false;
    }
    // The full path of the record's first linked file; '' when none.
    virtual QString firstLinkedFilePath(int64_t id) {
        (void)id;
        return {};
    }
    // A card's list with its own column set (see TRecordListPrint); true when the output
    // routine ran.
    virtual bool printRecordList(const TRecordListPrint& request, QWidget* owner) {
        (void)request, (void)owner;
        showNotAvailableYet();
        return false;
    }
    // The single receipt of one holding of a key or bunch (the print-selection dialog first).
    virtual void runSingleReceipt(const TOwnerInfo& holding, QWidget* owner) {
        (void)holding, (void)owner;
        showNotAvailableYet();
    }
    // The handover protocol of a person with the items they hold.
    virtual void runHandoverProtocol(int64_t person, QWidget* owner) {
        (void)person, (void)owner;
        showNotAvailableYet();
    }
    // The choice of the handover protocol's columns, which the persons card's key grid shows
    // too (the caller asks the right first); true when a choice was saved.
    virtual bool showHandoverProtocolFields(QWidget* owner) {
        (void)owner;
        showNotAvailableYet();
        return false;
    }
    // The print templates of the receipts and lists, each opened in the template editor;
    // false when the output has no such window.
    virtual bool showPrintTemplates(QWidget* owner) {
        (void)owner;
        return false;
    }
    // The keys card's key list and holders list through the print dialog; true when output
    // was made.
    virtual bool printKeyList(const TKeyListPrint& list, QWidget* owner) {
        (void)list, (void)owner;
        showNotAvailableYet();
        return false;
    }
    virtual bool printHolderList(const TKeyListPrint& list, QWidget* owner) {
        (void)list, (void)owner;
        showNotAvailableYet();
        return false;
    }
    virtual bool printCabinetList(const TCabinetListPrint& list, QWidget* owner) {
        (void)list, (void)owner;
        showNotAvailableYet();
        return false;
    }
};

// True when the second to fourth characters of the file name's extension, upper-cased, are
// "XLS" or "ODS".
bool isSpreadsheetFile(const QString& fileName);

// ---------------------------------------------------------------------------------------------
// Import

class TImportHooks {
public:
    virtual ~TImportHooks() = default;
    // Record kind: 0 none, 3 doors, 4 keys, 5 persons, 15 key handovers.
    virtual bool showImportForm(int kind) {
        (void)kind;
        showNotAvailableYet();
        return false;
    }
    // The table import for no preset kind, opened by the Big-Key command.
    virtual bool showBigKeyImportForm() { return showImportForm(0); }
    virtual void runLockingPlanImport() { showNotAvailableYet(); }
    virtual void runKwdImport() { showNotAvailableYet(); }
    virtual void runXmlImport() { showNotAvailableYet(); }
    // Without dialogs (start option "autoImport"); the program's exit status: 0 every row
    // imported, 1 nothing or not all (the run failed or stopped), 2 imported with rows it passed
    // over (named in the error log).
    virtual int runAutoImport(const QString& fileName, bool endAfter) {
        (void)fileName, (void)endAfter;
        return 1;
    }
    virtual void showImportBookings() { showNotAvailableYet(); }
    // The record to show afterwards, or 0.
    virtual int64_t showLockingPlanWindow() {
        showNotAvailableYet();
        return 0;
    }
};

// ---------------------------------------------------------------------------------------------
// Administration

class TAdminHooks {
public:
    virtual ~TAdminHooks() = default;
    // Until the settings page exists, its print-template page is the output's templates window.
    virtual void showSettingsPage(QWidget* mainWindow, bool atTemplates);
    virtual void showDatabaseChoice() { showNotAvailableYet(); }
    virtual void showKeySystemsDialog() { showNotAvailableYet(); }
    virtual void showRelationsWindow() { showNotAvailableYet(); }
    virtual void showChangeLog() { showNotAvailableYet(); }
    virtual void showDatabaseEditor() { showNotAvailableYet(); }
    virtual void showDemoDataDialog() { showNotAvailableYet(); }
    virtual void runStockCountImport() { showNotAvailableYet(); }
    virtual void exportStockCountTemplate() { showNotAvailableYet(); }
    // True when names were changed.
    virtual bool showMassRenameDialog() {
        showNotAvailableYet();
        return false;
    }
    // True when the tab word of the class was changed.
    virtual bool showTabWordingDialog(QWidget* mainWindow, int cls) {
        (void)mainWindow, (void)cls;
        showNotAvailableYet();
        return false;
    }
    // The chosen key system's number or building's ID; 0 when cancelled.
    virtual int64_t chooseKeySystem(const QString& title) {
        (void)title;
        showNotAvailableYet();
        return 0;
    }
    // The same where "-" (0, the records without a key system) may be chosen; nothing when
    // cancelled.
    virtual std::optional<int64_t> chooseKeySystemOrNone(const QString& title) {
        (void)title;
        showNotAvailableYet();
        return std::nullopt;
    }
    virtual int64_t chooseBuilding(const QString& title) {
        (void)title;
        showNotAvailableYet();
        return 0;
    }
    virtual bool showKsToolForm() {
        showNotAvailableYet();
        return false;
    }
    virtual bool showCabinetToolForm() {
        showNotAvailableYet();
        return false;
    }
    virtual void showDataFoldersWindow() { showNotAvailableYet(); }
    // A text in a window of the content window owner, modally, titled by a German text.
    virtual void showTextWindow(QWidget* owner, const QString& germanTitle, const QString& text,
                                bool readOnly, bool wordWrap) {
        (void)owner, (void)germanTitle, (void)text, (void)readOnly, (void)wordWrap;
        showNotAvailableYet();
    }
    // Installation: the installer file built (start option "MakeSetup"), the program removed
    // by its install log ("action=uninstall"), installed from a start option's command string
    // ("install.cs"; startedProgram: the installed program was started), and the install
    // dialog (true when installed). Until the administration is in, the start options log that
    // they are not available and fail.
    virtual bool makeSetupFile();
    virtual bool uninstallByLog();
    virtual TResultRec installByCommandString(const QString& command, bool& startedProgram);
    virtual bool showInstallWindow(QWidget* mainWindow) {
        (void)mainWindow;
        showNotAvailableYet();
        return false;
    }
    virtual void showKeysAndHoldersWindow() { showNotAvailableYet(); }
    // The first start of a program that carries its system files: they are extracted into the
    // folder, which becomes the program folder; a result of rErr or above when that failed.
    // Until the administration is in, nothing is extracted.
    virtual TResultRec extractSystemFiles(const QString& folder) {
        (void)folder;
        return TResultRec();
    }
    // The demo tour.
    virtual void prepareDemoTour(QWidget* mainWindow) { (void)mainWindow; }
    virtual void startDemoTour() { showNotAvailableYet(); }
    virtual void stopDemoTour() {}
    virtual void retextDemoTour() {}
    virtual void placeDemoTour() {}
};

// ---------------------------------------------------------------------------------------------
// The hooks in force: the installed ones, else the placeholders. Installing takes ownership;
// nullptr brings the placeholder back. The test resets bring back all placeholders.

THandoverHooks& handoverHooks();
TOutputHooks& outputHooks();
TImportHooks& importHooks();
TAdminHooks& adminHooks();
void installHandoverHooks(std::unique_ptr<THandoverHooks> hooks);
void installOutputHooks(std::unique_ptr<TOutputHooks> hooks);
void installImportHooks(std::unique_ptr<TImportHooks> hooks);
void installAdminHooks(std::unique_ptr<TAdminHooks> hooks);

} // namespace clavora
