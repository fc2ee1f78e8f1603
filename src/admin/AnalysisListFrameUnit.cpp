/*
 * Builds the frame that analysis lists are shown in, runs its export, print and close buttons and
 * opens it as a modal window. A derived frame adds its own controls in its constructor and
 * supplies the output table and title through virtual methods. Export writes the table the grid
 * holds, while print asks for a freshly built one. A button ends the window through closeWith,
 * whose result comes back from showAnalysisListWindow once the modal loop is over. A small guard
 * class puts up the shell's wait message for the length of a scope.
 */
#include "admin/AnalysisListFrameUnit.h"

#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/LngUnit.h"
#include "shell/BitmapFiltersUnit.h"
#include "output/ExcelUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/TableGridUnit.h"
#include "output/TableUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/ZoomUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace clavora {

TListWait::TListWait() {
    TShellServices* services = shellServices();
    // A wait panel shown by the caller stays its own.
    if (!services || services->isWaitMessageShown()) return;
    services->showWaitMessage();
    m_shown = true;
}

// Takes down only a message this guard put up, and asks for the services again because they may
// have gone since the constructor ran.
TListWait::~TListWait() {
    if (!m_shown) return;
    if (TShellServices* services = shellServices()) services->hideWaitMessage();
}

namespace {

QPushButton* namedButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TAnalysisListFrame::TAnalysisListFrame(QWidget* parent, const char* objectName, const char* gridName)
    : TContentFrame(parent) {
    setObjectName(QString::fromLatin1(objectName));
    setPlacementMode(plFill);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    createGradientImage(TopPanel, 100);
    Grid = new TTableGrid(this);
    Grid->setObjectName(QString::fromLatin1(gridName));

    FootPanel = new QWidget(this);
    FootPanel->setObjectName(QStringLiteral("FootPanel"));
    createGradientImage(FootPanel, 60);
    ExportBtn = namedButton(FootPanel, "ExportBtn", QStringLiteral("Exportieren"));
    ExportBtn->setToolTip(QStringLiteral("Exportieren als Excel- oder CSV-Datei"));
    PrintBtn = namedButton(FootPanel, "PrintBtn", QStringLiteral("PDF/Drucken"));
    EscBtn = namedButton(FootPanel, "EscBtn", QStringLiteral("Schlie\u00DFen"));
    EscBtn->setToolTip(QStringLiteral("Fenster schlie\u00DFen"));
    // Export and print on the left, the go-to buttons after them, Close at the right; a
    // narrow window continues the row on a next line, every button whole.
    auto* foot = new TWrapRowLayout(FootPanel, zoomX(6), zoomY(4));
    foot->setContentsMargins(zoomX(8), zoomY(6), zoomX(8), zoomY(6));
    foot->addWidget(ExportBtn);
    foot->addWidget(PrintBtn);
    // Starts empty: addGotoButton fills it later, and the group already has its place between
    // print and close.
    m_gotoButtons = new QHBoxLayout;
    m_gotoButtons->setContentsMargins(0, 0, 0, 0);
    foot->addGroup(m_gotoButtons);
    foot->addRightWidget(EscBtn);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(TopPanel);
    m_layout->addWidget(Grid, 1);
    m_layout->addWidget(FootPanel);

    connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    connect(EscBtn, &QPushButton::clicked, this, [this] { closeWith(kResultClosed); });
}

QPushButton* TAnalysisListFrame::addGotoButton(const char* name, const QString& caption) {
    QPushButton* b = namedButton(FootPanel, name, caption);
    m_gotoButtons->addWidget(b);
    return b;
}

void TAnalysisListFrame::addBelowGrid(QWidget* widget) {
    // Inserting at the foot's index keeps the foot last. With the grid's stretch factor of 1 the
    // two share the height, and when the grid is hidden the widget gets all of it.
    m_layout->insertWidget(m_layout->indexOf(FootPanel), widget, 1);
}

const TTableRow* TAnalysisListFrame::currentBodyRow() const {
    const TTable* table = Grid->table();
    // Header rows and a missing or outdated row number give nullptr: with fixedRows 1 and Count 5
    // only rows 1 to 4 pass. The pointer leads into the grid's table, so it must not be kept
    // across a refill.
    const int32_t row = Grid->marks().currentRow;
    if (!table || row < table->fixedRows || row >= table->Count()) return nullptr;
    return table->item(row);
}

void TAnalysisListFrame::closeWith(int result) {
    if (TWindowFrame* w = host()) w->closeWith(result);
}

QString TAnalysisListFrame::translated(const QString& german) {
    return TranslateText(GlobalLngEnv(), german, kLangGerman).Text;
}

void TAnalysisListFrame::ExportBtnClick() {
    if (userAuth().isDenied(UserCanPrint)) return;
    const TTable* table = Grid->table();
    if (!table) return;
    const QString file = chooseSpreadsheetFile(defaultExportFileName());
    if (file.isEmpty()) return;
    TShellServices* services = shellServices();
    if (services) services->showExportMessage();
    const QPoint origin = exportOrigin();
    const bool ok = tableToSpreadsheetFile(*table, origin.x(), origin.y(), file);
    // The wait message goes before either outcome, so it does not cover the error box.
    if (services) services->hideWaitMessage();
    if (ok)
        (void)showFileInExplorer(file);
    else
        MsgError(UnitCV100::GetText(74));
}

void TAnalysisListFrame::PrintBtnClick() {
    // The grid's table as a plain table; the spreadsheet is the export button's.
    if (userAuth().isDenied(UserCanPrint)) return;
    if (std::unique_ptr<TTable> table = outputTable()) (void)printTable(*table, outputTitle(), this);
}

int showAnalysisListWindow(TContentForm* form, TAnalysisListFrame* content, const QString& germanTitle,
                           const std::function<void()>& prepare, QWidget* focus,
                           const std::function<void(int result)>& done) {
    // The QPointer turns null if the window is destroyed during the modal loop; done is then
    // skipped and the delete does nothing.
    QPointer<TWindowFrame> window = form ? form->newWindowFrame(true) : new TWindowFrame(nullptr);
    if (!window) {
        // No window took the content over, so it is freed here; prepare and done are not run.
        delete content;
        return kResultClosed;
    }
    window->setContent(content, true);
    window->FootPanel->hide();
    window->setTitle(germanTitle, kLangGerman);
    window->maximize();
    if (prepare) prepare();
    const int result = window->showModal(focus);
    // done reads the content, so it has to run before the window is deleted.
    if (done && window) done(result);
    delete window.data();
    return result;
}

} // namespace clavora
