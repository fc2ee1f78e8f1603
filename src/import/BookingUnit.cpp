#include "import/BookingUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "import/ImportBookingUnit.h"
#include "platform/GlobalResets.h"
#include "platform/Win1252.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace clavora {

namespace BookingUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "BookingUnit", {{1, u"Keine Dateien gefunden."}});
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace BookingUnit

namespace {

constexpr int kGridColumns = 8;
// What the menu command that opens a stored journal calls it ("\u00C4nderungsprotokolle anzeigen"):
// the window's title, its heading and the file dialog's filter say the same.
const QString kJournalName = QStringLiteral("\u00C4nderungsprotokoll");
constexpr int kMaxColumnWidth = 300;
// Journals are small; a file beyond this is not one.
constexpr int64_t kMaxJournalBytes = 64 * 1024 * 1024;

QPointer<TBookingForm> gBookingForm;
TJournalFileChooser gChooser;

const platform::GlobalResetRegistrar kReset("BookingUnit", [] {
    delete gBookingForm.data();
    gBookingForm = nullptr;
    gChooser = nullptr;
});

QString chooseJournalFile(const QString& folder) {
    if (gChooser) return gChooser(folder);
    // The journals' name as the window and the menu command say it.
    QFileDialog dialog(nullptr, QString(), folder,
                       TranslateText(kJournalName, kLangGerman).Text + QStringLiteral(" (*.csv)"));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!executeCommonDialog(&dialog) || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

// A heading of the file's first line in the interface's language: a journal's heading in German
// or English (the two languages journals are written in) as the journal's heading of its
// column, any other text translated from German.
QString shownJournalHeading(int column, const QString& stored) {
    const qsizetype index = column - 1;
    if (index >= 0 && index < bookingJournalHeadings().size())
        for (const uint8_t lang : {kLangGerman, kLangEnglish})
            if (stored == bookingJournalHeadingsIn(lang)[index])
                return bookingJournalHeadingsIn(GetCurrentLanguage())[index];
    return stored.isEmpty() ? stored : TranslateText(stored, kLangGerman).Text;
}

} // namespace

QString shownKeyNumbers(const QString& stored) {
    // The stored form ends each number in ";" ("101;102;"); an empty number stands as ";" only.
    QStringList numbers = stored.split(u';', Qt::SkipEmptyParts);
    return numbers.join(u';');
}

namespace {

// The file's class (code or word, in either language) and its word for a new record, as the
// interface says them; a key's
// numbers as a list, without the ";" that closes each stored number.
QString shownJournalValue(const QStringList& row, int column) {
    const QString& stored = row[column];
    if (column == 1 && bookingJournalClass(stored) == rcKey) return wordKey().Text;
    if (column == 1 && bookingJournalClass(stored) == rcCylinder) return wordCylinder().Text;
    if (column == 2 && bookingJournalClass(row[1]) == rcKey) return shownKeyNumbers(stored);
    if (column == 4 && isBookingJournalNewWord(stored)) return bookingJournalNewWord();
    return stored;
}

// The line whose text in the column is the widest as the font lays it out (-1 when no line has
// one there), and how much wider a text not laid out might be. A journal may have many
// thousand lines: each text's width is first estimated as the sum of its characters' advances
// (each character measured once; kerning only takes from it), and only the widest estimates
// are laid out. A text beyond single UTF-16 units is always laid out.
struct TWidestText {
    int row = -1;
    int beyond = 0;
};
TWidestText widestText(const std::vector<QStringList>& lines, int column, const QFontMetrics& metrics) {
    constexpr int kAlwaysLaidOut = std::numeric_limits<int>::max() / 2;
    std::vector<int> advance(0x10000, -1);
    std::vector<std::pair<int, int>> estimates; // estimate, line
    estimates.reserve(lines.size());
    for (size_t r = 0; r < lines.size(); ++r) {
        const QString& text = lines[r][column];
        int sum = 0;
        for (const QChar ch : text) {
            if (ch.isSurrogate()) {
                sum = kAlwaysLaidOut;
                break;
            }
            int& a = advance[ch.unicode()];
            if (a < 0) a = metrics.horizontalAdvance(ch);
            sum += a;
        }
        if (sum > 0) estimates.emplace_back(sum, static_cast<int>(r));
    }
    // Texts of equal estimates (row numbers, counts) are many: the widest few are enough.
    constexpr size_t kLaidOut = 64;
    const size_t laidOut = std::min(kLaidOut, estimates.size());
    std::partial_sort(estimates.begin(), estimates.begin() + static_cast<qsizetype>(laidOut), estimates.end(),
                      std::greater<>());
    TWidestText widest;
    int widestWidth = 0;
    for (size_t i = 0; i < laidOut; ++i)
        if (const int w = metrics.horizontalAdvance(lines[static_cast<size_t>(estimates[i].second)][column]);
            w > widestWidth) {
            widestWidth = w;
            widest.row = estimates[i].second;
        }
    int restEstimate = 0;
    for (size_t i = laidOut; i < estimates.size(); ++i)
        restEstimate = std::max(restEstimate, estimates[i].first);
    if (restEstimate < kAlwaysLaidOut) widest.beyond = std::max(0, restEstimate - widestWidth);
    return widest;
}

} // namespace

QList<QStringList> bookingGridRows(const QStringList& lines) {
    QList<QStringList> rows;
    int columns = kGridColumns;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringList row{i > 0 ? QString::number(i) : QString()};
        row += lines[i].split(u'\t');
        columns = std::max(columns, static_cast<int>(row.size()));
        rows.append(row);
    }
    while (rows.size() < 2) rows.append(QStringList());
    for (QStringList& row : rows)
        while (row.size() < columns) row.append(QString());
    return rows;
}

std::optional<QStringList> loadImportJournal(const QString& fileName) {
    QByteArray bytes;
    if (ReadFileToStringMax(fileName, bytes, kMaxJournalBytes + 1) != rOk || bytes.size() > kMaxJournalBytes)
        return std::nullopt;
    const QString text = isValidUtf8(bytes) ? QString::fromUtf8(bytes) : platform::fromWin1252(bytes);
    QStringList lines = text.split(QStringLiteral("\n"));
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// ----- the window ------------------------------------------------------------------------------

TBookingForm::TBookingForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BookingForm"));
    setWindowTitle(kJournalName);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(zoomX(8), zoomY(6), zoomX(8), zoomY(6));
    Label1 = new QLabel(kJournalName, TopPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    EscBtn = new QPushButton(QStringLiteral("Fenster schlie\u00DFen"), TopPanel);
    EscBtn->setObjectName(QStringLiteral("EscBtn"));
    top->addWidget(Label1);
    top->addStretch(1);
    // The button keeps to the panel's right edge.
    top->addWidget(EscBtn);
    Grid = new QTableWidget(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setColumnCount(kGridColumns);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->setVisible(false);
    Grid->verticalHeader()->setDefaultSectionSize(zoomY(20));
    // The journal's heading row is the grid's header: it stays in view.
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Grid->horizontalHeader()->setSectionsClickable(false);
    Grid->horizontalHeader()->setHighlightSections(false);
    Grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(TopPanel);
    layout->addWidget(Grid, 1);
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(zoomX(900), zoomY(520));
    RegisterFormTranslator(this);
    zoomForm(this, 1);
}

TBookingForm::~TBookingForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

void TBookingForm::changeEvent(QEvent* event) {
    // Minimising the viewer minimises the whole program.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        if (QWidget* main = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
            main && main != this)
            main->showMinimized();
    }
    QDialog::changeEvent(event);
}

void TBookingForm::showLines(const QStringList& lines) {
    Grid->clear();
    Grid->setRowCount(0);
    const QList<QStringList> rows = lines.isEmpty()
                                        ? QList<QStringList>(2, QStringList(kGridColumns, QString()))
                                        : bookingGridRows(lines);
    const int columns = static_cast<int>(rows.first().size());
    Grid->setColumnCount(columns);
    Grid->setRowCount(static_cast<int>(rows.size()) - 1);
    QFont bold = Grid->font();
    bold.setBold(true);
    // The header is the fixed first row, written in the language of the workstation that saved
    // the journal; the grid shows it in the language of the interface.
    for (int c = 0; c < columns; ++c) {
        auto* heading = new QTableWidgetItem(shownJournalHeading(c, rows[0][c]));
        heading->setFont(bold);
        Grid->setHorizontalHeaderItem(c, heading);
    }
    std::vector<QStringList> shown;
    shown.reserve(static_cast<size_t>(rows.size()));
    for (int r = 1; r < rows.size(); ++r) {
        QStringList& line = shown.emplace_back();
        for (int c = 0; c < columns; ++c) {
            line << shownJournalValue(rows[r], c);
            Grid->setItem(r - 1, c, new QTableWidgetItem(line.back()));
        }
    }
    // Each column as wide as its widest text of all lines, wherever the grid is scrolled to (a
    // measure of the rows in view would size it by the part of the journal shown), with the
    // width the grid's delegate asks for that text (its margins, the text as it lays it out)
    // and the grid line.
    const QFontMetrics metrics(Grid->font());
    QStyleOptionViewItem option;
    option.initFrom(Grid);
    option.font = Grid->font();
    option.fontMetrics = metrics;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.widget = Grid;
    const int gridLine = Grid->showGrid() ? 1 : 0;
    for (int c = 0; c < columns; ++c) {
        int width = Grid->horizontalHeader()->sectionSizeHint(c);
        if (const TWidestText widest = widestText(shown, c, metrics); widest.row >= 0)
            width = std::max(
                width, Grid->itemDelegate()->sizeHint(option, Grid->model()->index(widest.row, c)).width() +
                           widest.beyond + gridLine);
        Grid->setColumnWidth(c, std::min(width, zoomX(kMaxColumnWidth)));
    }
    Grid->setCurrentItem(nullptr);
    Grid->scrollToTop();
}

QString TBookingForm::shownText(int line, int column) const {
    const QTableWidgetItem* cell =
        line == 0 ? Grid->horizontalHeaderItem(column) : Grid->item(line - 1, column);
    return cell ? cell->text() : QString();
}

int TBookingForm::shownLineCount() const {
    return Grid->rowCount() + 1;
}

void showBookingJournal(const QStringList& lines, const TBookingFormRun& run) {
    if (!gBookingForm) {
        // Over the main window, so that it opens in its middle.
        QWidget* main = nullptr;
        if (TShellServices* s = shellServices(); s && s->host().mainWidget())
            main = s->host().mainWidget()->window();
        gBookingForm = new TBookingForm(main);
    }
    TBookingForm& form = *gBookingForm;
    form.showLines(lines);
    // Inside the main window, whatever the zoom made of the dialog's own size.
    if (QWidget* main = form.parentWidget()) {
        const QRect area = main->window()->frameGeometry();
        form.setGeometry(
            area.adjusted(area.width() / 10, area.height() / 10, -area.width() / 10, -area.height() / 10));
    }
    if (run) {
        form.show();
        (void)run(form);
        form.hide();
    } else {
        (void)form.exec();
    }
}

TJournalFileChooser setJournalFileChooser(TJournalFileChooser chooser) {
    return std::exchange(gChooser, std::move(chooser));
}

bool openImportJournal(const QString& fileName, const QString& dataFolder, const TBookingFormRun& run) {
    QString file = fileName;
    if (file.isEmpty()) {
        const QString folder = importJournalFolder(dataFolder);
        if (!QDir(folder).exists()) {
            MsgInfo(BookingUnit::GetText(1));
            return false;
        }
        file = chooseJournalFile(folder);
        if (file.isEmpty()) return false;
    }
    const std::optional<QStringList> lines = loadImportJournal(file);
    if (!lines) {
        MsgError(UnitCV100::GetText(91) + u'\r' + file);
        return false;
    }
    if (lines->isEmpty()) return false;
    showBookingJournal(*lines, run);
    return true;
}

} // namespace clavora
