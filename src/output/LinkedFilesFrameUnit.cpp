/*
 * Shows the files linked to one record in a grid with a popup menu, and lets the user open, copy
 * or delete them. The frame leaves the work on the entries to its model: grid and menu pass on the
 * current row, and a successful copy or deletion is followed by a full refresh. Grid row 0 is the
 * header, so entries start at row 1. Apart from the frame, a file can be chosen, through a
 * replaceable chooser or the file dialog, and linked to a record.
 */
#include "output/LinkedFilesFrameUnit.h"

#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/TableUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QFileInfo>
#include <QPointer>
#include <QVBoxLayout>

namespace clavora {

namespace {
// The widest a column grows (before the zoom).
constexpr int kMaxColumnWidth = 500;

QString tr(const char* german) { return TranslateText(QString::fromUtf8(german), kLangGerman).Text; }

// A local static exists from the first call on, whatever the order in which static objects are set
// up. The reference lets callers replace the chooser as well as read it.
TChooseFile& linkedFileChooser() {
    static TChooseFile chooser;
    return chooser;
}
const platform::GlobalResetRegistrar kReset("LinkedFilesFrameUnit", [] { linkedFileChooser() = nullptr; });
} // namespace

// The write check keeps a reference to db and runs long after construction, so db must outlive the
// frame.
TLinkedFilesFrame::TLinkedFilesFrame(TMiniDB& db, int64_t record, QWidget* parent)
    : TContentFrame(parent), m_model(std::make_unique<TLinkedFilesModel>(db, record)) {
    setObjectName(QStringLiteral("LinkedFilesFrame"));
    // The sandbox and time travel refuse with their message (outputNotInSandbox): a copy there
    // could delete the original at its real place. The database shown must be writable too.
    m_model->setWritableCheck(
        [&db] { return outputNotInSandbox() && db.isLoaded() && db.loadState() == lsNormal; });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_grid = new TTableGrid(this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_grid);

    GridPopup = new QMenu(this);
    GridPopup->setObjectName(QStringLiteral("GridPopup"));
    OpenFolder1 = GridPopup->addAction(QStringLiteral("Ordner \u00F6ffnen"));
    OpenFolder1->setObjectName(QStringLiteral("OpenFolder1"));
    CopyToDatafolder1 = GridPopup->addAction(QStringLiteral("Datei in den Datenordner kopieren"));
    CopyToDatafolder1->setObjectName(QStringLiteral("CopyToDatafolder1"));
    DeleteEntry1 = GridPopup->addAction(QStringLiteral("Eintrag l\u00F6schen ..."));
    DeleteEntry1->setObjectName(QStringLiteral("DeleteEntry1"));

    // A request for the folder may come with the path of a file: an existing file is then shown in
    // its folder, any other path is opened as a folder.
    m_model->setOpener([](const QString& path, bool folder) {
        if (!folder) return openLocalFile(path);
        return QFileInfo(path).isFile() ? showFileInExplorer(path) : exploreFolder(path);
    });
    connect(m_grid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { (void)m_model->openFile(index.row()); });
    // The entries are set afresh before the menu opens. The position counts from the grid's
    // viewport, so it is the viewport that maps it to the screen.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateMenu();
        GridPopup->popup(m_grid->viewport()->mapToGlobal(pos));
    });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateMenu(); });
    connect(OpenFolder1, &QAction::triggered, this, [this] { m_model->openFolder(currentGridRow()); });
    connect(CopyToDatafolder1, &QAction::triggered, this, [this] {
        if (m_model->copyToDataFolder(currentGridRow())) refreshLinkedFiles();
    });
    connect(DeleteEntry1, &QAction::triggered, this, [this] {
        if (m_model->deleteEntry(currentGridRow())) refreshLinkedFiles();
    });

    resize(720, 360);
    RegisterFormTranslator(this);
    // Column widths are measured again after a zoom, with the same limit as after a refresh.
    zoomForm(this, 2, [this](TFormZoomer*) { m_grid->autoColumnWidths(false, kMaxColumnWidth); });
    refreshLinkedFiles();
}

TLinkedFilesFrame::~TLinkedFilesFrame() = default;

// Gives -1 when the grid has no current cell; the model's methods receive that value unchanged.
int TLinkedFilesFrame::currentGridRow() const { return m_grid->currentIndex().row(); }

// Reads the entries again, rebuilds the table and selects the entry of holg, if it has one. The
// model must be refreshed first, since both the table and the row lookup come from it.
void TLinkedFilesFrame::refreshLinkedFiles(const QString& holg) {
    m_model->refresh();
    auto* table = new TTable();
    m_model->fillTable(*table);
    table->fixedRows = 1;
    m_grid->setTable(table, true, true);
    m_grid->refresh(false);
    m_grid->autoColumnWidths(false, kMaxColumnWidth);
    // The window takes the width of the columns, within the window it sits in.
    if (TWindowFrame* w = host()) {
        const int columns = m_grid->model()->columnCount();
        int width = 2 * m_grid->frameWidth() + 16;
        for (int c = 0; c < columns; ++c) width += m_grid->columnWidth(c);
        QSize size(std::max(width, zoomX(600)), zoomY(360));
        // The cap comes after the minimum, so a small parent wins: with a contents area of 1000 x
        // 700 the size is at most 952 x 500.
        if (const QWidget* p = w->parentWidget()) size = size.boundedTo(p->contentsRect().size() - QSize(48, 200));
        w->setContentSize(size.width(), size.height());
    }
    const int wanted = m_model->rowOfHolg(holg);
    // Without a match the first entry is selected, row 1; a table with just its header falls back
    // to row 0.
    m_grid->selectRow(wanted > 0 ? wanted : (table->Count() > 1 ? 1 : 0));
    // Needed besides the currentChanged signal, which stays silent when the current cell does not
    // change.
    updateMenu();
}

void TLinkedFilesFrame::updateMenu() {
    const TLinkedFilesMenuState s = m_model->menuState(currentGridRow());
    OpenFolder1->setEnabled(s.openFolder);
    CopyToDatafolder1->setEnabled(s.copyToDataFolder);
    DeleteEntry1->setEnabled(s.deleteEntry);
}

// Blocks until the window is closed. Without a form the window gets no parent.
void showLinkedFilesFrame(TContentForm* form, TMiniDB& db, int64_t record, const QString& holg) {
    QPointer<TWindowFrame> window = form ? form->newWindowFrame(true) : new TWindowFrame(nullptr);
    if (!window) return;
    auto* content = new TLinkedFilesFrame(db, record);
    window->setContent(content, true);
    window->OkBtn->hide();
    // Every action here takes effect at once: the one button closes.
    SetComponentText(window->CancelBtn, QStringLiteral("Schlie\u00DFen"), kLangGerman);
    window->setTitle(QString::fromUtf8(db.getItemName(record)), kLangComposed);
    // The constructor filled the grid before the frame was in its window; this second pass can fit
    // the window's size and select holg.
    content->refreshLinkedFiles(holg);
    window->showModal(content->grid());
    // The window may be gone after the modal run; the QPointer is then null and the delete does
    // nothing.
    delete window.data();
}

// Returns 0 when nothing was chosen or a check failed, otherwise the result of addLinkedFile. An
// empty chooseFile counts as nothing chosen and ends without a message.
int64_t pickAndAddLinkedFile(TMiniDB& db, int64_t record, const QString& groupText, const QString& entryName,
                             bool replaceLink, const TChooseFile& chooseFile) {
    const QString title = GetLngText(188) + u' ' + QString::fromUtf8(db.getItemName(record));
    const QString path = chooseFile ? chooseFile(title) : QString();
    if (path.isEmpty()) return 0;
    if (currentUserID() <= 0) {
        MsgError(tr("Bitte melden Sie sich zuerst an."));
        return 0;
    }
    if (!db.isLoaded()) {
        MsgError(tr("Es ist keine Datenbank geladen."));
        return 0;
    }
    const auto desc = describeFile(path);
    if (!desc) {
        MsgFileNotFound(path);
        return 0;
    }
    return addLinkedFile(db, record, *desc, groupText, entryName, replaceLink);
}

// Returns the chooser set before, so that a caller can put it back; an empty one brings back the
// file dialog.
TChooseFile setLinkedFileChooser(TChooseFile chooser) {
    TChooseFile previous = std::move(linkedFileChooser());
    linkedFileChooser() = std::move(chooser);
    return previous;
}

QString chooseLinkedFile(const QString& title) {
    if (linkedFileChooser()) return linkedFileChooser()(title);
    // Made once, so that it opens again in the folder chosen last.
    static QPointer<QFileDialog> dialog;
    // The dialog has no parent and is kept between calls; should it be deleted, the QPointer turns
    // null and a new one is made.
    if (!dialog) {
        dialog = new QFileDialog(nullptr);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    dialog->setWindowTitle(title);
    if (!executeCommonDialog(dialog) || dialog->selectedFiles().isEmpty()) return QString();
    return dialog->selectedFiles().first();
}

} // namespace clavora
