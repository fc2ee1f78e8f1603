/*
 * Collects five candidate places for a data folder and shows them in a three-column grid of name,
 * path and test result. The rows come from dataFolderRows as plain text, and the buttons later
 * read the path back out of the grid, so the grid itself is the only state. Both buttons pass that
 * path through isCheckableFolder first. fillGrid must run before a write test, because it creates
 * the cells that the test result goes into. Each change of text is followed by sizeColumns, since
 * the grid has no scroll bars.
 */
#include "admin/DataFoldersFrameUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "output/BitmapFiltersUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace clavora {

namespace {
// Strips every trailing slash but keeps a lone "/": "/srv/data//" becomes "/srv/data", while "/"
// and an empty string come back unchanged.
QString withoutTrailingDelimiter(QString p) {
    while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
    return p;
}
} // namespace

std::vector<TDataFolderRow> dataFolderRows(const QString& exeFolder) {
    auto location = [](QStandardPaths::StandardLocation l) {
        return withoutTrailingDelimiter(QStandardPaths::writableLocation(l));
    };
    // The marker stands in for the path unless the folder exists, and isCheckableFolder later
    // recognises it by comparing this same text.
    QString data = kFolderNotFound;
    if (!exeFolder.isEmpty()) {
        const QString candidate = FolderWithTrailingBackslash(exeFolder) + QStringLiteral("Data");
        if (QFileInfo(candidate).isDir()) data = candidate;
    }
    QString documents;
    // On failure the row still appears, with an empty path that the buttons ignore.
    if (!GetDocumentsFolder(documents)) documents.clear();
    return {
        {QStringLiteral("APPDATA"), location(QStandardPaths::GenericConfigLocation)},
        {QStringLiteral("LOCAL_APPDATA"), location(QStandardPaths::GenericDataLocation)},
        {QStringLiteral("COMMON_APPDATA"), QStringLiteral("/var/lib")},
        {QStringLiteral("./Data"), data},
        {QStringLiteral("PERSONAL"), withoutTrailingDelimiter(documents)},
    };
}

// Only the text is judged, not the disk: a path that does not exist passes here and fails later in
// mkdir.
bool isCheckableFolder(const QString& path) { return !path.isEmpty() && path != kFolderNotFound; }

TStandardResult testDataFolderByWriting(const QString& path) {
    if (!isCheckableFolder(path)) return rParametersErr;
    const QString test = withoutTrailingDelimiter(path) + QStringLiteral("/test");
    struct stat st {};
    // lstat does not follow links, so even a dangling link called "test" counts as existing and is
    // neither replaced nor removed.
    const bool existed = ::lstat(QFile::encodeName(test).constData(), &st) == 0;
    // Only the last level is made: a missing place stays missing.
    if (!existed && !QDir().mkdir(test)) return rCannotCreateFolder;
    const TStandardResult r = MakeTempFileName(test + u'/', false);
    // rmdir removes only an empty folder, so anything another program put there meanwhile
    // survives. The result was taken before, so a failed removal does not change it.
    if (!existed) QDir().rmdir(test);
    return r;
}

// ---------------------------------------------------------------------------------------------

TDataFoldersFrame::TDataFoldersFrame(QWidget* parent) : TContentFrame(parent) {
    setObjectName(QStringLiteral("DataFoldersFrame"));
    createGradientImage(this, 100);
    Grid = new QTableWidget(5, 3, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OpenBtn = new QPushButton(QStringLiteral("open folder"), this);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    WriteBtn = new QPushButton(QStringLiteral("check by writing test files"), this);
    WriteBtn->setObjectName(QStringLiteral("WriteBtn"));
    connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenBtnClick(); });
    connect(WriteBtn, &QPushButton::clicked, this, [this] { WriteBtnClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(Grid);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OpenBtn);
    buttons->addWidget(WriteBtn);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The captions are English source texts.
    RegisterFormTranslator(GlobalLngEnv(), this, kLangEnglish);
    // The column limits depend on zoomX, so zooming has to work them out again.
    zoomForm(this, 2, [this](TFormZoomer*) { sizeColumns(); });
}

void TDataFoldersFrame::fillGrid() {
    Grid->clearContents();
    const std::vector<TDataFolderRow> rows = dataFolderRows(PgmSet().ExeFolder);
    Grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        Grid->setItem(r, 0, new QTableWidgetItem(rows[r].Name));
        Grid->setItem(r, 1, new QTableWidgetItem(rows[r].Path));
        // WriteBtnClick sets the text of this cell without checking that it exists, so even an
        // empty result needs an item.
        Grid->setItem(r, 2, new QTableWidgetItem(QString()));
    }
    sizeColumns();
}

void TDataFoldersFrame::sizeColumns() {
    // Each column as wide as its texts, at most 300 pixels; the last fills what is left.
    Grid->resizeColumnsToContents();
    Grid->resizeRowsToContents();
    int total = 0;
    for (int c = 0; c < Grid->columnCount(); ++c) {
        // With zoomX leaving numbers as they are, a column of 100 becomes 112 and one of 295 stops
        // at 300.
        const int w = std::min(Grid->columnWidth(c) + zoomX(12), zoomX(300));
        Grid->setColumnWidth(c, w);
        total += w;
    }
    // The loop has already capped this column at zoomX(300), so the maximum widens a narrower one
    // to exactly that.
    const int last = std::max(zoomX(300), Grid->columnWidth(2));
    Grid->setColumnWidth(2, last);
    total += last - Grid->columnWidth(2);
    int height = 2 * Grid->frameWidth();
    for (int r = 0; r < Grid->rowCount(); ++r) height += Grid->rowHeight(r);
    // The grid as large as its rows: no empty space below them.
    Grid->setMinimumWidth(Grid->columnWidth(0) + Grid->columnWidth(1) + last + 2 * Grid->frameWidth());
    // Height is fixed but width only has a minimum. Five rows of 30 with a frame of 1 give 152.
    Grid->setFixedHeight(height);
}

// Returns an empty path when no row is current, which isCheckableFolder then refuses.
QString TDataFoldersFrame::selectedPath() const {
    const int row = Grid->currentRow();
    if (row < 0) return QString();
    const QTableWidgetItem* item = Grid->item(row, 1);
    return item ? item->text() : QString();
}

void TDataFoldersFrame::OpenBtnClick() {
    const QString path = selectedPath();
    if (isCheckableFolder(path)) (void)exploreFolder(path);
}

void TDataFoldersFrame::WriteBtnClick() {
    const int row = Grid->currentRow();
    const QString path = selectedPath();
    if (!isCheckableFolder(path)) return;
    const TStandardResult r = testDataFolderByWriting(path);
    // The row cannot be -1 here, because selectedPath would have returned an empty path and ended
    // the method above.
    Grid->item(row, 2)->setText(StandardResultText(r));
    sizeColumns();
}

void showDataFoldersWindow(TContentForm* form) {
    // The QPointer turns null if the window is destroyed while it is shown, which makes the delete
    // at the end harmless.
    QPointer<TWindowFrame> window = form ? form->newWindowFrame(true) : new TWindowFrame(nullptr);
    if (!window) return;
    auto* content = new TDataFoldersFrame;
    // Filled before sizeHint is read below, as the rows decide the grid's height and minimum
    // width.
    content->fillGrid();
    window->setContent(content, true);
    window->OkBtn->hide();
    SetComponentText(window->CancelBtn, QStringLiteral("Schlie\u00DFen"), kLangGerman);
    window->setTitle(QStringLiteral("Check possible data folders"), kLangEnglish);
    const QSize need = content->sizeHint();
    window->setContentSize(need.width(), need.height());
    window->showModal(content->Grid);
    delete window.data();
}

} // namespace clavora
