// The journal page.
#include "handover/FrameHistoryUnit.h"

#include "cards/MarkedRowsUnit.h"
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TimeBackUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"
#include "platform/MemoryAdvice.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/ColumnWidthsUnit.h"
#include "shell/ContactUnit.h"
#include "shell/ObjectSelUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

namespace clavora {

using FrameHistoryUnit::GetText;

// The grid's texts read from the page's rows: no item per cell, so that the whole journal
// costs little more than its rows.
class TJournalGridModel final : public QAbstractTableModel {
public:
    TJournalGridModel(const std::vector<TJournalRow>& rows, QObject* parent)
        : QAbstractTableModel(parent), m_rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kJournalColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || static_cast<size_t>(index.row()) >= m_rows.size())
            return {};
        return m_rows[static_cast<size_t>(index.row())].cells[static_cast<size_t>(index.column())];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return m_titles.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    void setTitles(const QStringList& titles) {
        m_titles = titles;
        emit headerDataChanged(Qt::Horizontal, 0, kJournalColumns - 1);
    }
    QString title(int column) const { return m_titles.value(column); }
    // Around a change of the rows vector.
    void beginChange() { beginResetModel(); }
    void endChange() { endResetModel(); }
    void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, kJournalColumns - 1)); }

private:
    const std::vector<TJournalRow>& m_rows;
    QStringList m_titles;
};

namespace {

// A list up to this long is kept while another page is shown: reading it again would cost more
// than it holds.
constexpr size_t kRowsKeptHidden = 5000;

QString german(const char16_t* text) {
    return TranslateText(QString::fromUtf16(text), kLangGerman).Text;
}

QPushButton* footButton(QFrame* panel, const char* name, const char16_t* caption, bool right = false) {
    auto* b = new QPushButton(QString::fromUtf16(caption), panel);
    b->setObjectName(QLatin1String(name));
    auto* row = static_cast<TWrapRowLayout*>(panel->layout());
    if (right)
        row->addRightWidget(b);
    else
        row->addWidget(b);
    return b;
}

// A combo box that fills its list when it drops down.
class TDropDownCombo final : public QComboBox {
public:
    TDropDownCombo(QWidget* parent, std::function<void()> dropDown)
        : QComboBox(parent), m_dropDown(std::move(dropDown)) {}
    void showPopup() override {
        if (m_dropDown) m_dropDown();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_dropDown;
};

QCheckBox* optionCheck(QFrame* panel, const char* name, const char16_t* caption) {
    auto* c = new QCheckBox(QString::fromUtf16(caption), panel);
    c->setObjectName(QLatin1String(name));
    c->setChecked(true);
    panel->layout()->addWidget(c);
    return c;
}

} // namespace

TFrameHistory::TFrameHistory(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameHistory"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(zoomX(12), zoomY(12), zoomX(12), zoomY(8));

    SeekPanel = new QFrame(this);
    SeekPanel->setObjectName(QStringLiteral("SeekPanel"));
    // One after another, 8 pixels apart; on a narrow page the rest continues below.
    auto* seek = new TWrapRowLayout(SeekPanel, zoomX(8), zoomY(6));
    SeekLabel = new QLabel(QStringLiteral("zeige Journal f\u00FCr"), SeekPanel);
    ClassCombo = new QComboBox(SeekPanel);
    ClassCombo->setObjectName(QStringLiteral("ClassCombo"));
    // As wide as its longest word, in every language and zoom.
    ClassCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ClassCombo->setToolTip(QStringLiteral("Typ ausw\u00E4hlen"));
    NameLabel = new QLabel(QStringLiteral("namens"), SeekPanel);
    // The names are read when the list drops down, so that records made meanwhile are offered.
    HistNameCombo = new TDropDownCombo(SeekPanel, [this] { histNameComboDropDown(); });
    HistNameCombo->setObjectName(QStringLiteral("HistNameCombo"));
    HistNameCombo->setEditable(true);
    HistNameCombo->setMinimumWidth(zoomX(260));
    HistNameCombo->setToolTip(QStringLiteral("Name eingeben oder ausw\u00E4hlen"));
    SeekBtn = new QPushButton(QStringLiteral("Suchen"), SeekPanel);
    SeekBtn->setObjectName(QStringLiteral("SeekBtn"));
    SeekBtn->setToolTip(QStringLiteral("Logdatei durchsuchen"));
    SeekBtn->setDefault(true);
    const auto pair = [](TWrapRowLayout* row, QWidget* label, QWidget* box) {
        auto* group = new QHBoxLayout;
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(zoomX(8));
        group->addWidget(label);
        group->addWidget(box);
        row->addGroup(group);
    };
    pair(seek, SeekLabel, ClassCombo);
    pair(seek, NameLabel, HistNameCombo);
    seek->addWidget(SeekBtn);
    outer->addWidget(SeekPanel);

    OptionsPanel = new QFrame(this);
    OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
    auto* options = new TWrapRowLayout(OptionsPanel, zoomX(8), zoomY(4));
    ShowHandoverCheck = optionCheck(OptionsPanel, "ShowHandoverCheck", u"Ausgabe/R\u00FCcknahme ");
    ShowNewCheck = optionCheck(OptionsPanel, "ShowNewCheck", u"Neu ");
    ShowRenamedCheck = optionCheck(OptionsPanel, "ShowRenamedCheck", u"Umbenannt ");
    ShowDeletedCheck = optionCheck(OptionsPanel, "ShowDeletedCheck", u"L\u00F6schung ");
    ShowQtyCheck = optionCheck(OptionsPanel, "ShowQtyCheck", u"Anzahl ");
    KennLabel = new QLabel(QStringLiteral("Kennung"), OptionsPanel);
    KennLabel->setToolTip(QStringLiteral("Schl\u00FCsselkennung"));
    KennCombo = new TDropDownCombo(OptionsPanel, [this] { kennComboDropDown(); });
    KennCombo->setObjectName(QStringLiteral("KennCombo"));
    KennCombo->setEditable(true);
    KennCombo->setMinimumWidth(zoomX(120));
    pair(options, KennLabel, KennCombo);
    outer->addWidget(OptionsPanel);

    HistoryGrid = new QTableView(this);
    m_model = new TJournalGridModel(m_rows, this);
    HistoryGrid->setModel(m_model);
    HistoryGrid->setObjectName(QStringLiteral("HistoryGrid"));
    HistoryGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    HistoryGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    HistoryGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HistoryGrid->verticalHeader()->hide();
    HistoryGrid->verticalHeader()->setDefaultSectionSize(zoomY(22));
    HistoryGrid->setAlternatingRowColors(true);
    HistoryGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The columns follow the rows shown, the last one stretched; widths the user drags stay.
    (void)TColumnSizer::of(HistoryGrid);
    outer->addWidget(HistoryGrid, 1);

    FootPanel = new QFrame(this);
    FootPanel->setObjectName(QStringLiteral("FootPanel"));
    // The entry's buttons at the right; on a narrow page they continue below.
    (void)new TWrapRowLayout(FootPanel, zoomX(6), zoomY(6));
    ExportBtn = footButton(FootPanel, "ExportBtn", u"Exportieren");
    ExportBtn->setToolTip(QStringLiteral("Exportieren als Excel- oder CSV-Datei"));
    HistoryPrintBtn = footButton(FootPanel, "HistoryPrintBtn", u"PDF/Drucken");
    ReturnBtn = footButton(FootPanel, "ReturnBtn", u"R\u00FCckgabe", true);
    GotoKeyBtn = footButton(FootPanel, "GotoKeyBtn", u"Schl\u00FCssel aufrufen", true);
    GotoPersonBtn = footButton(FootPanel, "GotoPersonBtn", u"Person aufrufen", true);
    // Offered (not hidden): the view of the database as it was when the entry was written.
    TimebackBtn = footButton(FootPanel, "TimebackBtn", u"Zeitreise", true);
    TimebackBtn->setToolTip(QStringLiteral("Zeitreise zum Datenbankstand"));
    outer->addWidget(FootPanel);

    HistoryInfoPanel = new QLabel(this);
    HistoryInfoPanel->setObjectName(QStringLiteral("HistoryInfoPanel"));
    HistoryInfoPanel->setAlignment(Qt::AlignCenter);
    HistoryInfoPanel->setAutoFillBackground(true);
    HistoryInfoPanel->hide();
    HistoryReadBar = new QProgressBar(HistoryInfoPanel);
    HistoryReadBar->setObjectName(QStringLiteral("HistoryReadBar"));
    HistoryReadBar->setTextVisible(false);
    HistoryReadBar->setRange(0, 1000);
    HistoryReadBar->hide();
    HistoryReadCancelBtn = new QPushButton(QStringLiteral("Abbrechen"), HistoryInfoPanel);
    HistoryReadCancelBtn->setObjectName(QStringLiteral("HistoryReadCancelBtn"));
    HistoryReadCancelBtn->hide();
    // Pressed while the journal is read, when no other command is taken.
    connect(HistoryReadCancelBtn, &QPushButton::clicked, this, [this] {
        m_readCancelled = true;
        HistoryReadCancelBtn->setEnabled(false);
    });
    HistoryNoResultsPanel = new QLabel(this);
    HistoryNoResultsPanel->setObjectName(QStringLiteral("HistoryNoResultsPanel"));
    HistoryNoResultsPanel->setAlignment(Qt::AlignCenter);
    HistoryNoResultsPanel->setStyleSheet(QStringLiteral("background: white; font-weight: bold;"));
    HistoryNoResultsPanel->hide();
    TipPanel = new QLabel(this);
    TipPanel->setObjectName(QStringLiteral("TipPanel"));
    TipPanel->setWordWrap(true);
    TipPanel->setAlignment(Qt::AlignCenter);
    TipPanel->setStyleSheet(QStringLiteral("background: #FFFFE0; border: 1px solid #C0C0A0; padding: 12px;"));

    GridPopup = new QMenu(this);
    ShowBeleg1 = GridPopup->addAction(QStringLiteral("Beleg anzeigen ..."));
    ShowSig1 = GridPopup->addAction(QStringLiteral("Unterschrift anzeigen ..."));
    ShowSig1->setVisible(false);
    ShowDetails1 = GridPopup->addAction(QStringLiteral("Details anzeigen ..."));
    Delete1 = GridPopup->addAction(QStringLiteral("Eintrag l\u00F6schen"));
    Delete1->setShortcut(QKeySequence::Delete);
    Delete1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    HistoryGrid->addAction(Delete1);

    const auto command = [this](QPushButton* b, auto fn) {
        connect(b, &QPushButton::clicked, this, [fn] {
            if (commandAllowed()) fn();
        });
    };
    command(SeekBtn, [this] { seekBtnClick(); });
    command(GotoKeyBtn, [this] { gotoKeyOfEntry(0); });
    command(ReturnBtn, [this] { gotoKeyOfEntry(3); });
    command(GotoPersonBtn, [this] { gotoPersonBtnClick(); });
    command(TimebackBtn, [this] { (void)timebackBtnClick(); });
    command(HistoryPrintBtn, [this] { printList(false); });
    command(ExportBtn, [this] { exportList(); });
    connectCommand(ShowBeleg1, [this] { showBeleg(); });
    connectCommand(ShowDetails1, [this] { showDetails(); });
    connectCommand(Delete1, [this] { deleteSelected(); });
    connect(HistoryGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { historyGridClick(); });
    connect(HistoryGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int row = HistoryGrid->rowAt(pos.y());
        if (row >= 0 && !HistoryGrid->selectionModel()->isRowSelected(row, {})) HistoryGrid->selectRow(row);
        gridPopupPopup();
        GridPopup->popup(HistoryGrid->viewport()->mapToGlobal(pos));
    });
    connect(HistoryGrid, &QTableView::doubleClicked, this, [this] {
        if (commandAllowed()) gotoKeyOfEntry(0);
    });
    connect(HistNameCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (commandAllowed()) seekBtnClick();
    });
    TipPanel->installEventFilter(this);

    // A refresh waits for the page to be shown and for the command that booked to end.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        if (!m_filled || !isVisible()) return; // shown again: showEvent asks once more
        if (!commandAllowed()) {
            m_refreshTimer->start(100);
            return;
        }
        (void)refreshIfJournalChanged();
    });

    fillClassCombo();
    setButtonsForSelection();
    RegisterFormTranslator(this);
    setTexts();
}

TFrameHistory::~TFrameHistory() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

void TFrameHistory::initFrame() {
    // A zoom step measures the rows again at the new font.
    zoomForm(this, 2, [this](TFormZoomer*) {
        placeOverlays();
        sizeColumns();
    });
    setTexts();
    clearGrid();
    TipPanel->show();
}

void TFrameHistory::sizeColumns() {
    // Each column its titles and the texts of every row (the titles whole also over an empty
    // grid), at most 300 pixels where the view has no room to spare, the remark at the end
    // twice that; the last one stretches over the rest.
    TColumnSizer::of(HistoryGrid)->sizeToTexts({static_cast<int>(m_rows.size()),
                            [this](int row, int column) -> QStringView {
                                return m_rows[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
                            }},
                           zoomX(300), zoomX(600));
}

void TFrameHistory::setTexts() {
    const QStringList titles = {UnitCV100::GetText(48), GetText(1), GetLngText(198).isEmpty() ? german(u"Objekt") : GetLngText(198),
                                UnitCV100::GetText(94), wordHolder().Text, GetText(18), GetText(19),
                                wordUser().Text, UnitCV100::GetText(10)};
    m_model->setTitles(titles);
    // The words of the rows shown follow the language too.
    if (!m_filled || !loadRows(TReadShown::WaitMessage, selectedRow() ? selectedRow()->tag : 0)) sizeColumns();
    fillClassCombo();
    HistoryNoResultsPanel->setText(GetText(7));
    HistoryInfoPanel->setText(UnitCV100::GetText(54));
    HistoryReadCancelBtn->setText(MsgDlgUnit::GetText(8));
    TipPanel->setText(GetLngTextCr(296));
    TipPanel->setVisible(TipPanel->isVisible() && !TipPanel->text().isEmpty());
    placeOverlays();
}

void TFrameHistory::fillClassCombo() {
    const int selected = ClassCombo->currentIndex();
    const QSignalBlocker block(ClassCombo);
    ClassCombo->clear();
    ClassCombo->addItem(wordKey().Text, rcKey);
    ClassCombo->addItem(sharedWords().personWord.Text, rcPerson);
    ClassCombo->addItem(wordUser().Text, rcUser);
    ClassCombo->setCurrentIndex(selected);
}

bool TFrameHistory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TipPanel && event->type() == QEvent::MouseButtonPress) TipPanel->hide();
    return QWidget::eventFilter(watched, event);
}

void TFrameHistory::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void TFrameHistory::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scheduleRefresh();
}

void TFrameHistory::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The window minimised keeps the rows, and so does the page under one of its own dialogs
    // (hidden behind the dialog's picture, its rows still in use): only another page made
    // current lets a long list go, once the change of page is done.
    if (event->spontaneous() || m_rows.size() <= kRowsKeptHidden) return;
    QTimer::singleShot(0, this, [this] { letLongListGo(); });
}

void TFrameHistory::letLongListGo() {
    const TShellServices* services = shellServices();
    if (!services || isVisible() || !m_filled || m_reading || m_rows.size() <= kRowsKeptHidden ||
        services->host().currentPage() == pgHistory)
        return;
    const TJournalRow* selected = selectedRow();
    m_letGoTag = selected ? selected->tag : 0;
    m_letGo = true;
    m_model->beginChange();
    std::vector<TJournalRow>().swap(m_rows);
    m_model->endChange();
    platform::returnFreedMemory();
}

void TFrameHistory::placeOverlays() {
    const QRect g = HistoryGrid->geometry();
    const QSize info(std::min(g.width(), zoomX(360)), zoomY(60));
    const QPoint c = g.center();
    for (QLabel* l : {HistoryInfoPanel, HistoryNoResultsPanel}) {
        l->setGeometry(QRect(QPoint(c.x() - info.width() / 2, c.y() - info.height() / 2), info));
        l->raise();
    }
    if (HistoryReadBar->isVisibleTo(HistoryInfoPanel)) {
        // The searching text on top, the bar and "Abbrechen" below it.
        const int gap = zoomY(10);
        const int barHeight = HistoryReadBar->sizeHint().height();
        const QSize button = HistoryReadCancelBtn->sizeHint();
        const QSize panel(info.width(), info.height() + barHeight + button.height() + 2 * gap);
        HistoryInfoPanel->setGeometry(QRect(QPoint(c.x() - panel.width() / 2, c.y() - panel.height() / 2), panel));
        HistoryInfoPanel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        HistoryInfoPanel->setContentsMargins(0, gap, 0, 0);
        HistoryReadBar->setGeometry(gap * 2, info.height(), panel.width() - gap * 4, barHeight);
        HistoryReadCancelBtn->setGeometry((panel.width() - button.width()) / 2, info.height() + barHeight + gap,
                                          button.width(), button.height());
    } else {
        HistoryInfoPanel->setAlignment(Qt::AlignCenter);
        HistoryInfoPanel->setContentsMargins(0, 0, 0, 0);
    }
    const QSize tip(std::min(g.width() - 20, zoomX(560)), zoomY(140));
    TipPanel->setGeometry(QRect(QPoint(c.x() - tip.width() / 2, c.y() - tip.height() / 2), tip));
    TipPanel->raise();
}

QWidget* TFrameHistory::listWidget() {
    return HistoryGrid;
}

TJournalFilter TFrameHistory::currentFilter() const {
    TJournalFilter f;
    f.handover = ShowHandoverCheck->isChecked();
    f.created = ShowNewCheck->isChecked();
    f.renamed = ShowRenamedCheck->isChecked();
    f.deleted = ShowDeletedCheck->isChecked();
    f.quantity = ShowQtyCheck->isChecked();
    f.copyId = KennCombo->currentText();
    return f;
}

// ---------------------------------------------------------------------------------------------
// Filling

void TFrameHistory::clearGrid() {
    m_filled = false;
    m_letGo = false;
    m_model->beginChange();
    // The storage goes as well: a whole journal shown before is given back.
    std::vector<TJournalRow>().swap(m_rows);
    m_model->endChange();
    platform::returnFreedMemory();
    HistoryNoResultsPanel->hide();
    setButtonsForSelection();
}

int TFrameHistory::gridRowCount() const {
    return m_model->rowCount();
}

QString TFrameHistory::gridCell(int row, int column) const {
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

int TFrameHistory::gridCurrentRow() const {
    return HistoryGrid->currentIndex().isValid() ? HistoryGrid->currentIndex().row() : -1;
}

QString TFrameHistory::gridTitle(int column) const {
    return m_model->title(column);
}

void TFrameHistory::clearIfShowing(int64_t id1, int64_t id2) {
    if ((id1 != 0 && id1 == m_id) || (id2 != 0 && id2 == m_id)) clearGrid();
}

void TFrameHistory::refreshList() {
    scheduleRefresh();
}

void TFrameHistory::scheduleRefresh() {
    if (m_filled) m_refreshTimer->start(0);
}

bool TFrameHistory::refreshIfJournalChanged() {
    if (!m_filled || (!m_letGo && journalStamp() == m_stamp)) return false;
    const TJournalRow* selected = selectedRow();
    (void)loadRows(TReadShown::OwnPanel, m_letGo ? m_letGoTag : selected ? selected->tag : 0);
    return true;
}

void TFrameHistory::showItemJournal(int cls, int64_t id) {
    const QString name = QString::fromUtf8(mainDB().getItemName(id));
    showJournalOf(static_cast<uint8_t>(cls), id, name, QString());
}

void TFrameHistory::showJournalOf(uint8_t cls, int64_t id, const QString& name, const QString& copyFilter) {
    KennCombo->setEditText(copyFilter);
    fillGrid(cls, id, name);
}

void TFrameHistory::fillGrid(uint8_t cls, int64_t id, const QString& name) {
    clearGrid();
    TipPanel->hide();
    m_class = cls;
    m_id = id;
    m_name = name;
    // The check boxes and the identifier as searched; a change of language reads with these.
    m_filter = currentFilter();
    for (int i = 0; i < ClassCombo->count(); ++i)
        if (ClassCombo->itemData(i).toInt() == cls) ClassCombo->setCurrentIndex(i);
    HistNameCombo->setEditText(name);
    if (TShellServices* s = shellServices()) s->host().goToPage(pgHistory, true);
    (void)loadRows(isVisible() ? TReadShown::OwnPanel : TReadShown::WaitMessage);
}

bool TFrameHistory::loadRows(TReadShown shown, int32_t keepTag) {
    TShellServices* services = shellServices();
    // What the files hold from here on is what a later refresh compares with; a cancelled
    // read keeps the stamp of the rows still shown, so that the page reads again when shown.
    const TJournalStamp shownStamp = m_stamp;
    m_stamp = journalStamp();
    std::vector<TJournalRow> rows;
    bool cancelled = false;
    m_reading = true;
    {
        // Every year's file is read: seconds on a long journal. The page's own searching
        // panel says so over the grid, with how far it is and a way to stop; the wait message
        // stands over the whole window instead while the page re-texts itself. Never both.
        std::optional<TWaitScope> wait;
        bool pagesLocked = false;
        const bool own = shown == TReadShown::OwnPanel;
        if (own) {
            m_readCancelled = false;
            HistoryReadBar->setValue(0);
            HistoryReadBar->show();
            HistoryReadCancelBtn->setEnabled(true);
            HistoryReadCancelBtn->show();
            HistoryInfoPanel->show();
            placeOverlays();
            // The tabs wait as they do under the wait message.
            if (services && !services->isWaitMessageShown()) {
                services->host().setPageControlEnabled(false);
                pagesLocked = true;
            }
        } else {
            wait.emplace(services);
        }
        const TJournalProgress progress = [&](size_t done, size_t total) {
            const int max = HistoryReadBar->maximum();
            const int at = total == 0 ? max : static_cast<int>(done * static_cast<size_t>(max) / total);
            if (own) {
                HistoryReadBar->setValue(at);
                processMessagesCounted();
                cancelled = m_readCancelled;
            } else if (services) {
                services->setWaitProgress(at, max);
            }
            return !cancelled;
        };
        if (progress(0, 1)) {
            const std::vector<TJournalPageLine> lines = collectJournalLines(m_class, m_id);
            rows = buildJournalRows(mainDB(), lines, m_class, m_filter, progress);
        }
        if (own) {
            HistoryReadBar->hide();
            HistoryReadCancelBtn->hide();
            HistoryInfoPanel->hide();
            placeOverlays();
        }
        if (pagesLocked) services->host().setPageControlEnabled(true);
    }
    m_reading = false;
    if (cancelled) {
        // Nothing half-read is shown. A refresh of the rows shown keeps them and their
        // selected line; a new search, or a list let go while the page was hidden, leaves the
        // grid empty until the next search.
        if (m_filled && !m_letGo) {
            m_stamp = shownStamp;
        } else {
            clearGrid();
        }
        return false;
    }
    rows.shrink_to_fit();
    m_letGo = false;
    m_model->beginChange();
    m_rows = std::move(rows);
    m_model->endChange();
    // Every fill (a search, the refresh after another booking, a change of language) sizes the
    // columns to the rows it shows.
    sizeColumns();
    // What reading the journal took and no longer needs goes back to the system.
    platform::returnFreedMemory();
    m_filled = true;
    HistoryInfoPanel->hide();
    HistoryPrintBtn->setEnabled(!m_rows.empty());
    HistoryNoResultsPanel->setVisible(m_rows.empty());
    if (m_rows.empty()) {
        placeOverlays();
    } else {
        // The entry kept when it is still there, else the newest entry, current and visible.
        int current = m_model->rowCount() - 1;
        if (keepTag != 0)
            for (size_t i = 0; i < m_rows.size(); ++i)
                if (m_rows[i].tag == keepTag) current = static_cast<int>(i);
        const QSignalBlocker block(HistoryGrid->selectionModel());
        HistoryGrid->setCurrentIndex(m_model->index(current, 0));
        // The scroll range follows the rows now, not at the next layout: the entry kept in a
        // list read again (its grid emptied meanwhile) is scrolled to, not left at the top.
        HistoryGrid->doItemsLayout();
        if (current + 1 == m_model->rowCount())
            HistoryGrid->scrollToBottom();
        else
            HistoryGrid->scrollTo(m_model->index(current, 0));
    }
    setButtonsForSelection();
    return true;
}

void TFrameHistory::seekBtnClick() {
    const QString text = HistNameCombo->currentText().trimmed();
    // The whole journal: no record; the seek word stays in the box for the next search.
    if (isWholeJournalSeekWord(text)) {
        fillGrid(0, 0, text);
        return;
    }
    const uint8_t cls = journalClassOfEntry(ClassCombo->currentIndex());
    if (cls == 0) {
        MsgInfo(GetText(11));
        ClassCombo->setFocus();
        ClassCombo->showPopup();
        return;
    }
    clearGrid();
    TipPanel->hide();
    HistoryInfoPanel->show();
    processMessagesCounted();
    (void)historyLog().flushAll(true, true);
    TStringList found;
    collectObjectHistory(cls, text, &found);
    HistoryInfoPanel->hide();
    int64_t id = 0;
    if (found.count() == 0) {
        MsgInfo(GetText(12));
        return;
    }
    if (found.count() == 1) {
        id = historyNumberFromObject(found.getObject(0));
    } else {
        TChoiceList entries;
        for (int i = 0; i < found.count(); ++i)
            entries.append({QString::fromUtf8(found.get(i)), historyNumberFromObject(found.getObject(i))});
        const int64_t picked = pickFromList(entries, true, window());
        if (picked == 0) return;
        id = picked == kPickedAll ? 0 : picked;
    }
    // The name field then shows the record's name; "Alle auswählen" (id 0) leaves it empty.
    fillGrid(cls, id, id != 0 ? QString::fromUtf8(mainDB().getItemName(id)) : QString());
}

void TFrameHistory::histNameComboDropDown() {
    const uint8_t cls = journalClassOfEntry(ClassCombo->currentIndex());
    const QString present = HistNameCombo->currentText().trimmed();
    const QSignalBlocker block(HistNameCombo);
    HistNameCombo->clear();
    if (cls == 0) return;
    TMiniDB& db = mainDB();
    std::set<QString> names;
    for (int64_t id = 1; id <= db.lastID(); ++id)
        if (db.getItemClass(id) == cls)
            if (const QString n = QString::fromUtf8(db.getCachedName(id)); !n.isEmpty()) names.insert(n);
    for (const QString& n : names) HistNameCombo->addItem(n);
    HistNameCombo->setEditText(present);
}

void TFrameHistory::kennComboDropDown() {
    const QString present = KennCombo->currentText();
    const QSignalBlocker block(KennCombo);
    KennCombo->clear();
    KennCombo->setEditText(present);
    if (journalClassOfEntry(ClassCombo->currentIndex()) != rcKey) return;
    // The key named in the name field, when the journal knows exactly one object of that name.
    TStringList found;
    (void)historyLog().flushAll(true, true);
    collectObjectHistory(rcKey, HistNameCombo->currentText().trimmed(), &found);
    if (found.count() != 1) return;
    const int64_t key = historyNumberFromObject(found.getObject(0));
    if (key <= 0) return;
    TStringList names;
    listEmbsNames(key, names);
    QStringList ids;
    for (int i = 0; i < names.count(); ++i) ids << QString::fromUtf8(names.get(i));
    // Then the identifiers of the key's holdings that the list lacks.
    collectCopyIds(mainDB(), key, ids);
    ids.sort(Qt::CaseInsensitive);
    KennCombo->addItems(ids);
    KennCombo->setEditText(present);
}

// ---------------------------------------------------------------------------------------------
// The selected entry

const TJournalRow* TFrameHistory::selectedRow() const {
    const int row = gridCurrentRow();
    if (!ownsRow(row) || !HistoryGrid->selectionModel()->isRowSelected(row, {})) return nullptr;
    const TJournalRow& r = m_rows[static_cast<size_t>(row)];
    return r.tag != 0 && !r.info.d.isEmpty() ? &r : nullptr;
}

void TFrameHistory::setButtonsForSelection() {
    const TJournalRow* r = selectedRow();
    GotoKeyBtn->setEnabled(r && r->info.object.cls == rcKey);
    // Only an issue whose copies are still held can be taken back, and only by a user whose
    // right to take keys back covers the key (its cabinet included).
    ReturnBtn->setEnabled(r && journalReturnOffered(mainDB(), *r) &&
                          userAuth().grants(UserCanKeyReturn, r->info.object.id));
    GotoPersonBtn->setEnabled(r && (r->info.counterpart.cls == rcPerson || r->info.object.cls == rcPerson));
    TimebackBtn->setEnabled(r && journalTimeTravelOffered(*r, shellGlobals().timeTravelMode));
}

TJournalTravelOutcome TFrameHistory::timebackBtnClick() {
    const TJournalRow* r = selectedRow();
    if (!r) return TJournalTravelOutcome::NoMoment;
    // The change journal of the open database (none for a database opened read-only or a view).
    const auto* journal = dynamic_cast<const TTimeTravelJournal*>(mainDB().writeBackObserver());
    const TJournalTravelOutcome outcome =
        startJournalTimeTravel(*r, journal ? &journal->log() : nullptr, currentUserID());
    if (outcome == TJournalTravelOutcome::NoInformation)
        MsgInfo(UnitCV100::GetText(106));
    else if (outcome == TJournalTravelOutcome::StartFailed)
        MsgError(GetText(28));
    return outcome;
}

void TFrameHistory::historyGridClick() {
    setButtonsForSelection();
}

void TFrameHistory::gotoKeyOfEntry(int mode) {
    const TJournalRow* r = selectedRow();
    if (!r || r->info.object.cls != rcKey) return;
    // The return starts from the entry under the cursor only; other marked rows are named.
    const auto marked =
        mode == 3 ? static_cast<int32_t>(HistoryGrid->selectionModel()->selectedRows().size()) : 0;
    if (mode == 3 && !confirmShownRecordOnly(marked, ReturnBtn->text(), QString::fromUtf8(r->info.object.name)))
        return;
    TShellServices* s = shellServices();
    if (!s) return;
    const int64_t key = r->info.object.id;
    // Refused with its reason before any page changes (the button is greyed; a shortcut or a
    // login meanwhile still gets here).
    if (mode == 3 && userAuth().isDeniedFor(UserCanKeyReturn, key, false)) {
        setButtonsForSelection();
        return;
    }
    int answer = 0;
    if (mode == 3 && !r->lig.isEmpty()) {
        // The holding this issue made, by its line GUID, whatever else the holder holds.
        TOwnerInfo holding;
        holding.ItemID = key;
        holding.HolderID = r->info.counterpart.id;
        holding.GUID = QString::fromUtf8(r->lig);
        answer = s->gotoOwnerInfo(holding, mode) ? 1 : 0;
    } else {
        answer = s->gotoKeyHolder(key, r->info.counterpart.id, QString(), QString(), mode);
    }
    if (mode == 3 && answer == 2) {
        MsgInfo(GetText(26));
        return;
    }
    TPageFrame* keys = s->host().pageFrame(pgKeys);
    if (keys && keys->currentItem() != key) {
        MsgInfo(GetText(25));
        return;
    }
    // Taken back, lost or found defective meanwhile (here or at another workstation): the page
    // shows it, and nothing is started.
    if (mode == 3 && answer == 0) {
        MsgInfo(GetText(29));
        (void)refreshIfJournalChanged();
        return;
    }
    // The return was started: only the row acted on stays marked. A return refused or not
    // started leaves the marks as they were.
    if (mode == 3 && marked > 1) HistoryGrid->selectRow(gridCurrentRow());
}

void TFrameHistory::gotoPersonBtnClick() {
    const TJournalRow* r = selectedRow();
    if (!r) return;
    const int64_t person = r->info.object.cls == rcPerson        ? r->info.object.id
                           : r->info.counterpart.cls == rcPerson ? r->info.counterpart.id
                                                                 : 0;
    if (person == 0) return;
    if (TShellServices* s = shellServices()) (void)s->showItemOnItsTab(person, true);
}

void TFrameHistory::gridPopupPopup() {
    const TJournalRow* r = selectedRow();
    ShowSig1->setVisible(r && r->info.a == "Trans2" && !r->protid.isEmpty());
    ShowBeleg1->setVisible(r && (!r->lig.isEmpty() || !r->prelig.isEmpty()));
    ShowDetails1->setEnabled(r != nullptr);
}

void TFrameHistory::showBeleg() {
    const TJournalRow* r = selectedRow();
    if (!r) return;
    const QByteArray lineGuid = !r->lig.isEmpty() ? r->lig : r->prelig;
    QString pdfGuid;
    QString pdfDate;
    if (!lineGuid.isEmpty()) {
        TShellServices* s = shellServices();
        if (s) s->showWaitMessage();
        // The holding of the entry's holder first, then the documents the journal recorded.
        if (auto holdings = createOwnersInfoList(mainDB(), r->info.object.id, r->info.counterpart.id, true)) {
            if (const TOwnerInfo* h = holdings->findByGuid(QString::fromUtf8(lineGuid)); h && !h->DocGUID.isEmpty()) {
                pdfGuid = h->DocGUID;
                pdfDate = h->DocDate;
            }
        }
        if (pdfGuid.isEmpty()) {
            if (auto pdfs = findPdfsOfHistoryLine(lineGuid)) {
                const TPdfGuidAndLineGuid* e = TFoundPdfGuidsList::findByTransferMode(pdfs.get(), transferModeFromTt(r->info.a));
                if (!e && pdfs->Count() > 0) e = pdfs->item(0);
                if (e) {
                    pdfGuid = e->pdfGuid.toString(QUuid::WithBraces).toUpper();
                    pdfDate = QString::fromUtf8(e->pdfDate);
                }
            }
        }
        if (s) s->hideWaitMessage();
    }
    if (pdfGuid.isEmpty()) {
        MsgInfo(GetLngTextCr(97));
        return;
    }
    const QString file = findReceiptFile(pdfGuid, pdfDate, QString(), false, shellServices());
    if (!file.isEmpty()) (void)openStoredDocument(file, shellServices());
}

void TFrameHistory::showDetails() {
    const TJournalRow* r = selectedRow();
    if (!r || r->sqnr.isEmpty()) return;
    MsgInfo(german(u"Beleg") + QStringLiteral(": ") + QString::fromUtf8(r->sqnr));
}

void TFrameHistory::deleteSelected() {
    if (userAuth().isDenied(UserCanEditSystems)) return;
    std::vector<int> selected;
    for (const QModelIndex& index : HistoryGrid->selectionModel()->selectedRows())
        if (ownsRow(index.row())) selected.push_back(index.row());
    std::sort(selected.begin(), selected.end());
    if (selected.empty()) {
        MsgError(GetText(20));
        return;
    }
    if (AskYesCancelDefaultCancel(GetText(5)) != platform::mrYes) return;
    processMessagesCounted();
    std::vector<int32_t> tags;
    for (const int row : selected) tags.push_back(m_rows[static_cast<size_t>(row)].tag);
    // One year per command: the year of the lowest marked row; the rows of other years stay.
    const TJournalDeletion done = deleteJournalTags(tags);
    if (done.year == 0) return;
    // The rows deleted are emptied; they stay until the next fill.
    if (!done.failed)
        for (const int row : selected) {
            TJournalRow& r = m_rows[static_cast<size_t>(row)];
            if (r.tag <= 0 || historyTagYear(r.tag) != done.year) continue;
            r = TJournalRow{};
            m_model->rowChanged(row);
        }
    setButtonsForSelection();
    if (done.failed) MsgError(GetText(27).replace(QStringLiteral("%1"), QString::number(done.year)));
}

void TFrameHistory::printList(bool preselectSpreadsheet) {
    if (preselectSpreadsheet) {
        exportList();
        return;
    }
    if (userAuth().isDenied(UserCanPrint)) return;
    QList<QStringList> rows;
    QStringList titles;
    for (int c = 0; c < kJournalColumns; ++c) titles << gridTitle(c);
    rows << titles;
    for (const TJournalRow& r : m_rows) rows << QStringList(r.cells.begin(), r.cells.end());
    // The page's name is the list's title.
    (void)outputHooks().printList(rows, pageCaption(pgHistory), window());
}

void TFrameHistory::exportList() {
    // The grid as shown, its titles first, into a spreadsheet or CSV file (the right is asked
    // by the export).
    TStringGridModel grid(kJournalColumns, static_cast<int>(m_rows.size()) + 1, 0, 1);
    for (int c = 0; c < kJournalColumns; ++c)
        grid.setCell(c, 0, gridTitle(c));
    for (size_t r = 0; r < m_rows.size(); ++r)
        for (int c = 0; c < kJournalColumns; ++c)
            grid.setCell(c, static_cast<int>(r) + 1, m_rows[r].cells[static_cast<size_t>(c)]);
    exportGridToExcel(grid, 0, 0, shellServices());
}

// ---------------------------------------------------------------------------------------------

void registerHandoverPages() {
    pageRegistry().registerPage(pgHistory, [](QWidget* parent) -> TPageFrame* { return new TFrameHistory(parent); });
}

} // namespace clavora
