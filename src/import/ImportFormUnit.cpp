/*
 * Runs the window in which a table is loaded, its columns are matched to fields, and the import is
 * checked and carried out. m_session.setup is the shared state: showChoices brings it to the
 * widgets, readChoices takes it back, and run() hands it to runImport, whose result refreshGrid
 * paints into the table. m_checked guards the way to the import: only a passed check sets it, and
 * changes to the table, columns or options clear it, followed by updateButtons. One form object
 * serves repeated openings, so showImportForm and runAutoImport prepare it first and clear its
 * table afterwards.
 */
#include "import/ImportFormUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "import/ConcatCellsUnit.h"
#include "output/ExcelUnit.h"
#include "platform/Presenter.h"
#include "import/ImportProgressUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/ToolsFormUnit.h"
#include "shell/WaitPanelUnit.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace clavora {

using ImportUnit::GetText;
using ImportUnit::GetTextFmt;

namespace {

// A QPointer turns null when the form is destroyed, also when its parent window takes it along, so
// importForm() then makes a new one instead of returning a dead object.
QPointer<TImportForm> g_form;

// Limits a column after it was fitted to its content, so that one long text does not push the
// others out of sight. The last column may still grow past it to fill the grid.
constexpr int kMaxColumnWidth = 300;

// A cell a run used: light green, and blue with white text while selected.
constexpr int kUsedCellRole = Qt::UserRole + 1;
const QColor kUsedColour(0xE0, 0xFF, 0xE0);
const QColor kUsedSelectedColour(0x00, 0x00, 0xFF);
// The tick of an option while the user's rights grey it.
constexpr const char* kCheckedBeforeRights = "checkedBeforeRights";

// A row the run named as not taken: light red.
const QColor kNotTakenColour(0xFF, 0xE0, 0xE0);

// Only the selected look is changed here; the light green of a cell not selected is the item's own
// background. The grid selects whole rows, so without this the used cells of a selected row could
// not be told from the others.
class TUsedCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base class fills the option from the index, so it has to run first and the palette
        // is changed on its result.
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(kUsedCellRole).toBool()) return;
        // Both groups are set, so the blue stays when the grid loses the focus to another widget
        // or window.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(group, QPalette::Highlight, kUsedSelectedColour);
            option->palette.setColor(group, QPalette::HighlightedText, Qt::white);
        }
    }
};

QString profileFilter() {
    return GetText(9) + QStringLiteral(" (.ipo)|*.ipo");
}

} // namespace

// Builds the widgets with German captions as the source texts and sets the starting ticks of the
// options. The object names given to the menu actions are more than labels: action() finds the
// actions by them, and readChoices and showChoices use the result without testing it, so a renamed
// action has to be renamed there as well.
TImportForm::TImportForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ImportForm"));
    setWindowTitle(QStringLiteral("Tabelle importieren"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    resize(kImportWindowWidth, kImportWindowHeight);

    auto* layout = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    layout->setMenuBar(menu);
    // The tick is set before a handler is connected to the action, so the starting state triggers
    // nothing.
    auto addAction = [](QMenu* m, const char* name, const QString& caption, bool checkable, bool checked) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        a->setChecked(checked);
        return a;
    };
    QMenu* file = menu->addMenu(QStringLiteral("&Datei"));
    file->setObjectName(QStringLiteral("File1"));
    connect(addAction(file, "OpenFile1", QStringLiteral("Tabelle &laden ..."), false, false),
            &QAction::triggered, this, &TImportForm::openBtnClick);
    connect(addAction(file, "LoadProfile1", QStringLiteral("&Felder-Zuordnung laden ..."), false, false),
            &QAction::triggered, this, &TImportForm::loadProfileClick);
    connect(addAction(file, "SaveProfile1", QStringLiteral("Felder-Zuordnung &speichern unter ..."), false,
                      false),
            &QAction::triggered, this, &TImportForm::saveProfileClick);
    connect(addAction(file, "Close1", QStringLiteral("Fenster s&chlie\u00DFen"), false, false),
            &QAction::triggered, this, &QDialog::reject);
    QMenu* options = menu->addMenu(QStringLiteral("&Optionen"));
    options->setObjectName(QStringLiteral("Options1"));
    addAction(options, "canCreateKeys1", QStringLiteral("&Schl\u00FCssel erzeugen"), true, true);
    addAction(options, "canCreatePersons1", QStringLiteral("&Personen erzeugen"), true, true);
    addAction(options, "canCreateDoors1", QStringLiteral("&T\u00FCren erzeugen"), true, true);
    addAction(options, "canCreateCyls1", QStringLiteral("&Zylinder erzeugen"), true, true);
    addAction(options, "canCreateHouses1", QStringLiteral("&Geb\u00E4ude erzeugen"), true, true);
    addAction(options, "canCreateKS1", QStringLiteral("Schlie\u00DF&anlagen erzeugen"), true, false);
    addAction(options, "RemoveUnlistedPersons1",
              QStringLiteral("gespeicherte Personen &l\u00F6schen, falls nicht in Import-Liste enthalten"),
              true, false);
    addAction(options, "FictitiousDate2000",
              QStringLiteral("bei Bedarf als \u00DCbergabe-&Datum den 01.01.2020 nehmen"), true, false);
    addAction(
        options, "overwriteDoors1",
        QStringLiteral("&vorhandene T\u00FCren \u00FCberschreiben, die keinem Geb\u00E4ude zugeordnet sind"),
        true, false);
    // updateButtons() uses lists and buttons made further down, so no option may be toggled
    // between this point and the end of their construction. The tick itself is not stored here;
    // readChoices fetches it when a run starts or a profile is saved.
    for (QAction* a : options->actions())
        connect(a, &QAction::toggled, this, [this] { m_checked = false, updateButtons(); });
    // An option the user's rights refuse says which right it needs.
    options->setToolTipsVisible(true);
    QMenu* extras = menu->addMenu(QStringLiteral("E&xtras"));
    extras->setObjectName(QStringLiteral("Extras1"));
    connect(addAction(extras, "ConcatCells1", QStringLiteral("&Tabellenzellen verbinden ..."), false, false),
            &QAction::triggered, this, &TImportForm::concatCellsClick);
    QAction* bigKey =
        addAction(extras, "ImportBigKey1", QStringLiteral("Big-Key importieren ..."), false, false);
    bigKey->setVisible(false);
    connect(bigKey, &QAction::triggered, this, &TImportForm::importBigKeyClick);
    QMenu* help = menu->addMenu(QStringLiteral("&Hilfe"));
    help->setObjectName(QStringLiteral("Hilfe1"));
    QAction* helpAction = addAction(help, "Help1", QStringLiteral("&Hilfe"), false, false);
    helpAction->setEnabled(false);
    helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    // A menu's own action follows its title; only the title is translated.
    for (QMenu* m : {file, options, extras, help})
        m->menuAction()->setProperty(kLngUntranslatedPropertyName, true);

    auto* filePanel = new QHBoxLayout;
    m_openBtn = new QPushButton(QStringLiteral("Datei \u00F6ffnen"), this);
    m_openBtn->setObjectName(QStringLiteral("OpenBtn"));
    m_openBtn->setToolTip(QStringLiteral("Tabelle laden ..."));
    connect(m_openBtn, &QPushButton::clicked, this, &TImportForm::openBtnClick);
    m_fnEd = new QLineEdit(this);
    m_fnEd->setObjectName(QStringLiteral("FnEd"));
    m_fnEd->setReadOnly(true);
    m_fnEd->setProperty(kLngUntranslatedPropertyName, true);
    filePanel->addWidget(m_openBtn);
    filePanel->addWidget(m_fnEd, 1);
    layout->addLayout(filePanel);

    auto* splitter = new QSplitter(this);
    m_splitter = splitter;
    // The column choice scrolls on a small or scaled screen; Check, Import and Cancel stay
    // in sight below it.
    auto* left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("LeftPanel"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* cols = new QWidget(left);
    cols->setObjectName(QStringLiteral("ColsPanel"));
    auto* g = new QGridLayout(cols);
    g->setContentsMargins(0, 0, 4, 0);
    int r = 0;
    auto label = [&](const char* name, const QString& text) {
        auto* l = new QLabel(text, cols);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    g->addWidget(label("ContentLabel", QStringLiteral("Inhalt der Tabelle:")), r++, 0, 1, 3);
    m_contentCombo = new QComboBox(cols);
    m_contentCombo->setObjectName(QStringLiteral("TableContentCombo"));
    m_contentCombo->setProperty(kLngUntranslatedPropertyName, true);
    // The signal activated comes only from the user's choice, not from code that sets the index.
    // showChoices can therefore refill the box without contentSelected clearing the columns.
    connect(m_contentCombo, &QComboBox::activated, this, [this] { contentSelected(); });
    g->addWidget(m_contentCombo, r++, 0, 1, 3);
    g->addWidget(label("StockLabel", QStringLiteral("Auswahl m\u00F6glicher Spalten")), r, 0);
    g->addWidget(label("GoodLabel", QStringLiteral("Spalten:")), r++, 2);
    m_stockBox = new QListWidget(cols);
    m_stockBox->setObjectName(QStringLiteral("StockBox"));
    m_stockBox->setProperty(kLngUntranslatedPropertyName, true);
    connect(m_stockBox, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    connect(m_stockBox, &QListWidget::itemDoubleClicked, this, [this] { addBtnClick(); });
    // The list's keys pass through eventFilter, which turns Enter into the same step as a double
    // click.
    m_stockBox->installEventFilter(this);
    m_goodBox = new QListWidget(cols);
    m_goodBox->setObjectName(QStringLiteral("GoodBox"));
    m_goodBox->setProperty(kLngUntranslatedPropertyName, true);
    connect(m_goodBox, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    connect(m_goodBox, &QListWidget::itemDoubleClicked, this, [this] { delBtnClick(); });
    m_goodBox->installEventFilter(this);
    auto* mid = new QVBoxLayout;
    m_addBtn = new QPushButton(QStringLiteral("hinzuf\u00FCgen >"), cols);
    m_addBtn->setObjectName(QStringLiteral("AddBtn"));
    m_addBtn->setToolTip(QStringLiteral("Spalte hinzuf\u00FCgen"));
    connect(m_addBtn, &QPushButton::clicked, this, &TImportForm::addBtnClick);
    m_delBtn = new QPushButton(QStringLiteral("< entfernen"), cols);
    m_delBtn->setObjectName(QStringLiteral("DelBtn"));
    m_delBtn->setToolTip(QStringLiteral("Spalte entfernen"));
    connect(m_delBtn, &QPushButton::clicked, this, &TImportForm::delBtnClick);
    m_upBtn = new QToolButton(cols);
    m_upBtn->setObjectName(QStringLiteral("UpBtn"));
    m_upBtn->setArrowType(Qt::UpArrow);
    m_upBtn->setToolTip(QStringLiteral("Reihenfolge \u00E4ndern"));
    connect(m_upBtn, &QToolButton::clicked, this, [this] { moveEntry(-1); });
    m_downBtn = new QToolButton(cols);
    m_downBtn->setObjectName(QStringLiteral("DownBtn"));
    m_downBtn->setArrowType(Qt::DownArrow);
    m_downBtn->setToolTip(QStringLiteral("Reihenfolge \u00E4ndern"));
    connect(m_downBtn, &QToolButton::clicked, this, [this] { moveEntry(1); });
    mid->addStretch();
    mid->addWidget(m_addBtn);
    mid->addWidget(m_delBtn);
    auto* updown = new QHBoxLayout;
    updown->addWidget(m_upBtn);
    updown->addWidget(m_downBtn);
    mid->addLayout(updown);
    mid->addStretch();
    g->addWidget(m_stockBox, r, 0);
    g->addLayout(mid, r, 1);
    g->addWidget(m_goodBox, r++, 2);
    g->setRowStretch(r - 1, 1);
    // The choice and the column list share the width alike, at any zoom.
    g->setColumnStretch(0, 1);
    g->setColumnStretch(2, 1);
    m_headlinesCheck =
        new QCheckBox(QStringLiteral("die 1. Zeile in der Datei enth\u00E4lt \u00DCberschriften"), cols);
    m_headlinesCheck->setObjectName(QStringLiteral("HeadlinesCheck"));
    m_headlinesCheck->setChecked(true);
    // Connected after the first setChecked, because refreshGrid needs the grid, which is made
    // later. The grid is redrawn at once, as the first row changes between heading and data.
    connect(m_headlinesCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_session.setup.headlines = on;
        m_checked = false;
        refreshGrid();
    });
    g->addWidget(m_headlinesCheck, r++, 0, 1, 3);
    // Makes a label and its box in the next row of the grid layout and counts the row on. A choice
    // by the user reads the widgets back into the setup and voids the check. The inner handler
    // captures only this, since the other captured locals end with the constructor.
    auto combo = [&](const char* labelName, const QString& text, const char* name) {
        g->addWidget(label(labelName, text), r, 0);
        auto* c = new QComboBox(cols);
        c->setObjectName(QString::fromLatin1(name));
        c->setProperty(kLngUntranslatedPropertyName, true);
        g->addWidget(c, r++, 1, 1, 2);
        connect(c, &QComboBox::activated, this, [this] {
            readChoices();
            m_checked = false;
            updateButtons();
        });
        return c;
    };
    m_keySystemCombo = combo("KeysystemLabel", QStringLiteral("Schlie\u00DFanlage"), "KeysystemCombo");
    m_houseCombo = combo("HouseLabel", QStringLiteral("Geb\u00E4ude"), "HouseCombo");
    m_houseCombo->setToolTip(QStringLiteral("nur T\u00FCren am gew\u00E4hlten Geb\u00E4ude zeigen"));
    m_dateFormatCombo = combo("DateFormatLabel", QStringLiteral("Datumsformat"), "DateFormatCombo");
    // The order of day, month and year is chosen; any of the separators is read.
    m_dateFormatCombo->setToolTip(QStringLiteral(
        "Reihenfolge von Tag, Monat und Jahr. Punkt, Komma, Bindestrich und Schr\u00E4gstrich werden als "
        "Trennzeichen gelesen (31.12.2024, 31-12-2024, 31/12/2024)."));
    m_recordTypeCombo = combo("RecordTypeLabel", QStringLiteral("Datensatzart"), "RecordTypeCombo");
    // combo() returns the box only, so its label is fetched by name; both are shown just for the
    // renaming content.
    m_recordTypeLabel = cols->findChild<QLabel*>(QStringLiteral("RecordTypeLabel"));
    auto* runRow = new QHBoxLayout;
    m_checkBtn = new QPushButton(QStringLiteral("Pr\u00FCfen"), cols);
    m_checkBtn->setObjectName(QStringLiteral("CheckBtn"));
    connect(m_checkBtn, &QPushButton::clicked, this, &TImportForm::checkBtnClick);
    m_importBtn = new QPushButton(QStringLiteral("Import ausf\u00FChren"), cols);
    m_importBtn->setObjectName(QStringLiteral("ImportBtn"));
    connect(m_importBtn, &QPushButton::clicked, this, &TImportForm::importBtnClick);
    m_escBtn = new QPushButton(QStringLiteral("Abbrechen"), cols);
    m_escBtn->setObjectName(QStringLiteral("EscBtn"));
    m_escBtn->setToolTip(QStringLiteral("Fenster schlie\u00DFen"));
    connect(m_escBtn, &QPushButton::clicked, this, &QDialog::reject);
    runRow->addWidget(m_checkBtn);
    runRow->addWidget(m_importBtn);
    runRow->addWidget(m_escBtn);
    m_colsScroll = newScrollingBody(left, cols, QStringLiteral("ColsScroll"));
    leftLayout->addWidget(m_colsScroll, 1);
    // Adding the row to this layout moves the three buttons from the scrolled panel to the left
    // panel, which keeps them outside the scroll area.
    leftLayout->addLayout(runRow);

    m_grid = new QTableWidget(splitter);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->setProperty(kLngUntranslatedPropertyName, true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    m_grid->setItemDelegate(new TUsedCellDelegate(m_grid));
    // Adding the two in this order puts the column choice at index 0 and the table at index 1. The
    // stretch factor below and sizeToZoom rely on these positions.
    splitter->addWidget(left);
    splitter->addWidget(m_grid);
    splitter->setStretchFactor(1, 1);
    // The table gets the larger part; the column lists keep what their captions need.
    splitter->setSizes({430, 570});
    layout->addWidget(splitter, 1);

    // Both file choices are replaceable callables. They read m_dialogStart when called, so a
    // caller sets it right before.
    chooseOpenFile = [this](const QString& title, const QString& filter) {
        return chooseOpenFileName(this, title, m_dialogStart, filter);
    };
    chooseSaveFile = [this](const QString& title, const QString& filter) {
        QString f = chooseSaveFileName(this, title, m_dialogStart, filter);
        // Only a name without a suffix gets one: "plan" becomes "plan.ipo", while "plan.txt" stays
        // as typed.
        if (!f.isEmpty() && QFileInfo(f).suffix().isEmpty()) f += QStringLiteral(".ipo");
        return f;
    };

    RegisterFormTranslator(this);
    zoomForm(this, 2);
}

void TImportForm::sizeToZoom() {
    // The content's needs as the window will show them.
    ensurePolished();
    if (layout()) layout()->activate();
    const QScreen* s = screen();
    // Without a screen an invalid size is passed, which importWindowSize takes as no upper limit.
    resize(importWindowSize(s ? s->availableGeometry().size() : QSize(), minimumSizeHint()));
    // The column lists get the width their captions need (up to four fifths of the window: the
    // table is empty at each opening), the table the rest; each opening starts at their left
    // edge, not where the last one scrolled.
    if (m_splitter && m_splitter->count() == 2) {
        const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
        const int room = std::max(0, width() - margins.left() - margins.right() - m_splitter->handleWidth());
        // The left part gets its size hint, but at least two and at most four fifths of the room.
        // With a room of 1000, a hint of 450 gives 450 and 550, a hint of 300 gives 400 and 600,
        // and a hint of 900 gives 800 and 200.
        const int wanted = std::max(m_splitter->widget(0)->sizeHint().width(), room * 2 / 5);
        const int left = std::min(wanted, room * 4 / 5);
        m_splitter->setSizes({left, std::max(0, room - left)});
    }
    if (m_colsScroll) m_colsScroll->horizontalScrollBar()->setValue(0);
}

// Takes back the registration made at the end of the constructor, so that the two stay paired for
// the life of the form.
TImportForm::~TImportForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Searches the menus below the form as well. An unknown name gives null, which only
// applyOptionRights tests for.
QAction* TImportForm::action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

void TImportForm::changeEvent(QEvent* event) {
    // Minimising the window minimises the whole program.
    if (event->type() == QEvent::WindowStateChange) m_minimise.windowStateChanged(this);
    QDialog::changeEvent(event);
}

bool TImportForm::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the choice adds its entry; Delete in the column list removes one.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Both the main Enter key and the one of the number pad count. Returning true ends the key
        // here; passed on, Enter could reach the dialog and press its default button.
        if (watched == m_stockBox && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            addBtnClick();
            return true;
        }
        if (watched == m_goodBox && key->key() == Qt::Key_Delete) {
            delBtnClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TImportForm::event(QEvent* event) {
    // Opened by the main window's Big-Key command: once, on activation, its own step runs.
    if (event->type() == QEvent::WindowActivate && m_bigKeyOnce) {
        // The flag falls before messages are processed, because another activation may arrive
        // during that and would start the step a second time.
        m_bigKeyOnce = false;
        processMessagesCounted();
        importBigKeyClick();
    }
    return QDialog::event(event);
}

void TImportForm::importBigKeyClick() {
    // The Big-Key import has no step of its own in this window.
}

void TImportForm::keyPressEvent(QKeyEvent* event) {
    // Once a table is loaded Esc no longer closes the window: the table and its check would
    // be lost with one key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        !m_session.setup.lines.isEmpty()) {
        // Accepting the key stops it before QDialog would reject the window. The cancel button and
        // the menu's close command call reject directly and still work.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The rights come before showChoices, because that ends by reading the option ticks into the setup
// and must find those of refused options gone. The tick of RemoveUnlistedPersons1 is the
// exception: showChoices sets it from the setup.
void TImportForm::prepareImportForm() {
    m_session.prepare();
    applyOptionRights();
    showChoices();
    m_checked = false;
    updateButtons();
    if (m_colsScroll) m_colsScroll->horizontalScrollBar()->setValue(0);
    m_openBtn->setFocus();
}

// The enabled state left by the last opening tells whether the right has changed since. A ticked
// option that becomes refused stores true, loses its tick and is greyed; when the right returns,
// the tick is set again. While it stays refused, the stored value is not overwritten, since the
// action is already disabled.
void TImportForm::applyOptionRights() {
    for (const TImportCreateOption& o : importCreateOptions()) {
        QAction* a = action(o.action);
        if (!a) continue;
        const bool may = importMayWriteClass(o.cls);
        // The tick an option had comes back when a user whose rights allow it opens the window.
        if (!may && a->isEnabled()) a->setProperty(kCheckedBeforeRights, a->isChecked());
        if (may && !a->isEnabled()) a->setChecked(a->property(kCheckedBeforeRights).toBool());
        if (!may) a->setChecked(false);
        // Has to follow the tests above, which still need the enabled state of the opening before.
        a->setEnabled(may);
        a->setToolTip(may ? QString() : importCreateOptionHint(o.cls));
    }
}

// Carries the setup into the widgets. It is called after the session was prepared, a preset
// applied or a profile loaded, since those may change several choices at once.
void TImportForm::showChoices() {
    auto fill = [](QComboBox* c, const std::vector<TImportChoice>& list, int64_t selected) {
        c->clear();
        for (const TImportChoice& e : list) c->addItem(e.text, QVariant::fromValue<qlonglong>(e.value));
        // A value that is not in the list, such as a key system that no longer exists, falls back
        // to the first entry.
        const int at = c->findData(QVariant::fromValue<qlonglong>(selected));
        c->setCurrentIndex(at < 0 ? 0 : at);
    };
    const TImportSetup& s = m_session.setup;
    fill(m_contentCombo, m_session.contents, s.contentClass);
    fill(m_keySystemCombo, m_session.keySystems, s.keySystem);
    fill(m_houseCombo, m_session.buildings, s.building);
    fill(m_recordTypeCombo, m_session.recordTypes, s.recordType);
    // No record type is shown as an empty box, not as the first entry; readChoices turns the index
    // -1 back into 0.
    if (s.recordType == 0) m_recordTypeCombo->setCurrentIndex(-1);
    m_dateFormatCombo->clear();
    // The format is kept as the program names it; a German reader sees day and year as T and J.
    const bool german = GlobalLngEnv() && GlobalLngEnv()->currentLanguage() == kLangGerman;
    for (const QString& format : m_session.dateFormats) {
        QString shown = format;
        if (german) shown.replace(u'D', u'T').replace(u'Y', u'J');
        // Only the shown text is translated. A format "DD.MM.YYYY" appears as "TT.MM.JJJJ", while
        // the item's data keep the original, which readChoices stores.
        m_dateFormatCombo->addItem(shown, format);
    }
    // A format of the setup that is in the list wins; otherwise the language of the interface
    // decides between the first two entries.
    const int df = m_session.dateFormats.indexOf(s.dateFormat);
    m_dateFormatCombo->setCurrentIndex(
        df >= 0
            ? df
            : (GlobalLngEnv() && MapEnglishToUserVariant(GlobalLngEnv()->currentLanguage()) == 161 ? 1 : 0));
    m_headlinesCheck->setChecked(s.headlines);
    m_recordTypeLabel->setVisible(s.contentClass == kContentRenaming);
    m_recordTypeCombo->setVisible(s.contentClass == kContentRenaming);
    action("RemoveUnlistedPersons1")->setChecked(s.options.removeUnlisted);
    fillFieldChoice();
    fillGoodBox();
    // Where a box fell back to another entry than the setup named, the setup now takes over what
    // the user sees.
    readChoices();
}

// Takes the choices from the widgets into the setup. A box without a selection gives 0, or an
// empty text for the date format. The columns are not read here, because adding, removing and
// moving them changes the setup directly.
void TImportForm::readChoices() {
    TImportSetup& s = m_session.setup;
    s.contentClass = static_cast<int>(m_contentCombo->currentData().toLongLong());
    s.keySystem = m_keySystemCombo->currentData().toLongLong();
    s.building = m_houseCombo->currentData().toLongLong();
    s.recordType = m_recordTypeCombo->currentIndex() < 0
                       ? 0
                       : static_cast<int>(m_recordTypeCombo->currentData().toLongLong());
    s.dateFormat = m_dateFormatCombo->currentData().toString();
    s.headlines = m_headlinesCheck->isChecked();
    TImportOptions& o = s.options;
    o.canCreateKeys = action("canCreateKeys1")->isChecked();
    o.canCreatePersons = action("canCreatePersons1")->isChecked();
    o.canCreateDoors = action("canCreateDoors1")->isChecked();
    o.canCreateCyls = action("canCreateCyls1")->isChecked();
    o.canCreateHouses = action("canCreateHouses1")->isChecked();
    o.canCreateKS = action("canCreateKS1")->isChecked();
    o.removeUnlisted = action("RemoveUnlistedPersons1")->isChecked();
    o.fictitiousDate = action("FictitiousDate2000")->isChecked();
    o.overwriteDoors = action("overwriteDoors1")->isChecked();
}

void TImportForm::contentSelected() {
    const int chosen = static_cast<int>(m_contentCombo->currentData().toLongLong());
    // A content the user's rights refuse is refused when chosen, before a table is prepared for
    // it (the renaming asks when its record type is known, at its run); the choice goes back to
    // the content chosen before, whose columns stay.
    if (chosen != kContentRenaming) {
        // The question is put with a copy, so a refusal leaves the content and columns of the
        // setup as they were. Setting the box back by code does not send activated, so this method
        // is not entered again.
        TImportSetup asked = m_session.setup;
        asked.contentClass = chosen;
        if (isImportDenied(asked, false)) {
            const int before = m_contentCombo->findData(QVariant::fromValue<qlonglong>(m_session.setup.contentClass));
            m_contentCombo->setCurrentIndex(before);
            return;
        }
    }
    m_session.setup.contentClass = chosen;
    // The chosen columns belong to the fields of the content before. The new content has to be in
    // the setup by now, because the session builds the field choice from its own state.
    m_session.setup.columns.clear();
    const bool renaming = m_session.setup.contentClass == kContentRenaming;
    m_recordTypeLabel->setVisible(renaming);
    m_recordTypeCombo->setVisible(renaming);
    fillFieldChoice();
    fillGoodBox();
    m_checked = false;
    refreshColumnHeaders();
    updateButtons();
}

void TImportForm::fillFieldChoice() {
    m_stockBox->clear();
    // The rows of the list match the entries of m_stock one to one; addBtnClick uses the row as
    // index, so neither may be sorted or filtered alone.
    m_stock = m_session.fieldChoice();
    for (const TImportColumn& c : m_stock) m_stockBox->addItem(m_session.columnText(c));
    // Both lists as wide as the longest caption at the current font, so that a larger zoom
    // cuts none (the columns chosen come from the same captions).
    const int width = m_stockBox->sizeHintForColumn(0) + 2 * m_stockBox->frameWidth() +
                      m_stockBox->verticalScrollBar()->sizeHint().width() + 4;
    m_stockBox->setMinimumWidth(width);
    m_goodBox->setMinimumWidth(width);
}

// Rebuilds the list from the setup, so that row n is column entry n. The selection is lost in
// doing so, and callers that need it set it again.
void TImportForm::fillGoodBox() {
    m_goodBox->clear();
    for (const TImportColumn& c : m_session.setup.columns) m_goodBox->addItem(m_session.columnText(c));
}

void TImportForm::addBtnClick() {
    const int at = m_stockBox->currentRow();
    // Enter and a double click arrive here without passing the button's enabled state, so a
    // missing selection (-1) is caught. The entry stays in the choice, and the same field can be
    // added more than once.
    if (at < 0 || at >= static_cast<int>(m_stock.size())) return;
    m_session.setup.columns.push_back(m_stock[static_cast<size_t>(at)]);
    fillGoodBox();
    m_checked = false;
    refreshColumnHeaders();
    updateButtons();
}

void TImportForm::delBtnClick() {
    const int at = m_goodBox->currentRow();
    auto& columns = m_session.setup.columns;
    if (at < 0 || at >= static_cast<int>(columns.size())) return;
    columns.erase(columns.begin() + at);
    fillGoodBox();
    // The selection stays at the same place, so that repeated deleting walks through the list.
    // When the last of three entries (row 2) goes, two are left and row 1 is selected; an emptied
    // list gives -1, no selection.
    m_goodBox->setCurrentRow(std::min(at, m_goodBox->count() - 1));
    m_checked = false;
    refreshColumnHeaders();
    updateButtons();
}

void TImportForm::moveEntry(int delta) {
    const int at = m_goodBox->currentRow();
    auto& columns = m_session.setup.columns;
    const int to = at + delta;
    // The first test is needed on its own: without a selection, moving down gives at = -1 and to =
    // 0, which would pass the other two tests.
    if (at < 0 || to < 0 || to >= static_cast<int>(columns.size())) return;
    std::swap(columns[static_cast<size_t>(at)], columns[static_cast<size_t>(to)]);
    fillGoodBox();
    // The selection follows the moved entry, so that repeated clicks carry it further.
    m_goodBox->setCurrentRow(to);
    m_checked = false;
    refreshColumnHeaders();
    updateButtons();
}

// Derives the state of the buttons from the table, the columns, the selections and m_checked, so
// it has to be called after a change to one of them. The arrows need only a selection; moveEntry
// itself stops at both ends of the list.
void TImportForm::updateButtons() {
    const bool loaded = !m_session.setup.lines.isEmpty();
    const bool haveColumns = !m_session.setup.columns.empty();
    m_addBtn->setEnabled(m_stockBox->currentRow() >= 0);
    m_delBtn->setEnabled(m_goodBox->currentRow() >= 0);
    m_upBtn->setEnabled(m_goodBox->currentRow() >= 0);
    m_downBtn->setEnabled(m_goodBox->currentRow() >= 0);
    m_checkBtn->setEnabled(loaded && haveColumns);
    m_importBtn->setEnabled(loaded && haveColumns && m_checked);
    // Bold type leads to the next step: opening a file while no table is loaded, then the check as
    // long as columns are chosen and it has not passed.
    QFont bold = m_openBtn->font();
    bold.setBold(!loaded);
    m_openBtn->setFont(bold);
    bold.setBold(loaded && haveColumns && !m_checked);
    m_checkBtn->setFont(bold);
}

void TImportForm::refreshColumnHeaders() {
    // One number per table column: an index into the chosen columns, or a negative one for a
    // column without a field, which gets the general text instead.
    const std::vector<int32_t> entries = m_session.setup.columnEntries();
    QStringList labels;
    for (const int32_t e : entries)
        labels << u' ' + (e >= 0 ? m_session.columnText(m_session.setup.columns[static_cast<size_t>(e)])
                                 : GetText(7));
    m_grid->setHorizontalHeaderLabels(labels);
    m_grid->resizeColumnsToContents();
    // Sums up the columns before the last one to find the space left for it. With widths of 100,
    // 500 and 80 in a viewport of 700, the second is cut to 300, used is 400, and the last grows
    // from 80 to 300.
    int used = 0;
    const int last = m_grid->columnCount() - 1;
    for (int c = 0; c <= last; ++c) {
        if (m_grid->columnWidth(c) > kMaxColumnWidth) m_grid->setColumnWidth(c, kMaxColumnWidth);
        if (c < last) used += m_grid->columnWidth(c);
    }
    // The last column is widened to fill the grid.
    if (last >= 0 && m_grid->viewport()->width() - used > m_grid->columnWidth(last))
        m_grid->setColumnWidth(last, m_grid->viewport()->width() - used);
}

// Redraws the whole grid from the setup and the marks of the last run. clear() removes the column
// headings too, which is why refreshColumnHeaders has to end it.
void TImportForm::refreshGrid() {
    const TImportSetup& s = m_session.setup;
    m_grid->clear();
    m_grid->setRowCount(static_cast<int>(s.lines.size()));
    m_grid->setColumnCount(s.columnCount());
    for (int r = 0; r < s.lines.size(); ++r) {
        // Lines may differ in length, so each row is filled only as far as its own cells go.
        for (int c = 0; c < s.lines[r].size(); ++c) {
            auto* it = new QTableWidgetItem(s.lines[r][c]);
            // The marks count rows from 1, hence r + 1, while columns count from 0. A heading row
            // is never coloured as used or refused, and a refused row wins over its used cells.
            // The binary search requires m_notTaken in ascending order.
            const bool heading = s.headlines && r == 0;
            if (heading) {
                QFont f = it->font();
                f.setBold(true);
                it->setFont(f);
                it->setBackground(palette().button());
            } else if (std::binary_search(m_notTaken.begin(), m_notTaken.end(), r + 1)) {
                it->setBackground(kNotTakenColour);
            } else if (static_cast<size_t>(r + 1) < m_used.size() &&
                       static_cast<size_t>(c) < m_used[static_cast<size_t>(r + 1)].size() &&
                       m_used[static_cast<size_t>(r + 1)][static_cast<size_t>(c)]) {
                it->setBackground(kUsedColour);
                // The flag lets TUsedCellDelegate recognise the cell when it is selected and the
                // background no longer shows.
                it->setData(kUsedCellRole, true);
            }
            m_grid->setItem(r, c, it);
        }
    }
    refreshColumnHeaders();
}

bool TImportForm::loadTableFile(const QString& fileName, bool quiet) {
    // The marks name rows and cells of the table loaded before and would colour the wrong ones in
    // the new table.
    m_used.clear();
    m_notTaken.clear();
    // The panel is shown only over a visible window. Messages are processed next so that it can be
    // painted before the loading blocks.
    TWaitPanel* wait = isVisible() ? showWaitPanel(this, UnitCV100::GetText(45)) : nullptr;
    processMessagesCounted();
    const bool ok = m_session.loadTableFile(fileName, quiet);
    delete wait;
    // A preset column list may have been cut to the table.
    fillGoodBox();
    // After a failure the name is emptied, so the next opening does not ask whether a loaded table
    // may be replaced.
    m_fnEd->setText(ok ? fileName : QString());
    m_checked = false;
    refreshGrid();
    // The first data row counts from 1 and the grid from 0: a first data row of 2 selects grid row
    // 1. A table that ends before it gets no selection.
    if (ok && m_grid->rowCount() >= m_session.setup.firstDataRow())
        m_grid->selectRow(m_session.setup.firstDataRow() - 1);
    updateButtons();
    return ok;
}

bool TImportForm::loadImportProfile(const QString& fileName, bool noAsk, bool quiet) {
    const bool ok = m_session.loadImportProfile(fileName, noAsk, quiet);
    // The name is kept even when loading failed, provided the profile exists, so that the next
    // file dialog starts there.
    if (QFileInfo(fileName).suffix().toLower() == QStringLiteral("ipo") && QFileInfo::exists(fileName))
        m_profileFile = fileName;
    // The window follows the session after a failure as well, since a profile may have been taken
    // over in part.
    showChoices();
    m_fnEd->setText(m_session.setup.fileName);
    m_used.clear();
    m_notTaken.clear();
    m_checked = false;
    refreshGrid();
    updateButtons();
    return ok;
}

void TImportForm::openBtnClick() {
    if (!commandAllowed()) return;
    // The question comes only when a file name is shown, since opening another file would replace
    // that table.
    if (!m_fnEd->text().isEmpty() && AskYesCancel(GetText(5)) != platform::mrYes) return;
    const QString filter = makeSpreadsheetFileFilter(UnitCV100::GetText(98), GetText(9), QStringLiteral("*.ipo"));
    m_dialogStart = m_fnEd->text();
    const QString file = chooseOpenFile(UnitCV100::GetText(110), filter);
    if (file.isEmpty()) return;
    // One dialog offers tables and profiles, and the suffix decides between them, whatever its
    // case: "PLAN.IPO" is loaded as a profile.
    if (QFileInfo(file).suffix().toLower() == QStringLiteral("ipo"))
        (void)loadImportProfile(file, false, false);
    else
        (void)loadTableFile(file, false);
}

void TImportForm::saveProfileClick() {
    // Option ticks reach the setup only through this call, so without it the profile could be
    // saved with older ones.
    readChoices();
    if (m_session.setup.columns.empty()) {
        MsgError(GetText(24));
        return;
    }
    // The folder and name of the profile loaded or saved last.
    m_dialogStart = m_profileFile;
    const QString file =
        chooseSaveFile(TranslateText(QStringLiteral("Felder-Zuordnung speichern unter ..."), kLangGerman).Text,
                       profileFilter());
    // A cancelled or failed save leaves the remembered profile as it was.
    if (!file.isEmpty() && m_session.saveProfile(file)) m_profileFile = file;
}

void TImportForm::loadProfileClick() {
    m_dialogStart = m_profileFile;
    const QString file = chooseOpenFile(TranslateText(QStringLiteral("Felder-Zuordnung laden ..."), kLangGerman).Text,
                                        profileFilter());
    if (!file.isEmpty()) (void)loadImportProfile(file, false, false);
}

void TImportForm::concatCellsClick() {
    if (m_session.setup.lines.isEmpty()) return;
    // Made once, so that it keeps its choices.
    if (!m_concatForm) m_concatForm = new TConcatCellsForm(this);
    // The form works on the session's own lines. Once they have been joined, the table is no
    // longer the one that was checked, so the check has to be repeated.
    if (showConcatCells(*m_concatForm, m_session.setup.lines)) {
        m_checked = false;
        refreshGrid();
        updateButtons();
    }
}

// Imports without a check before it: run() does not ask for m_checked, which only holds back the
// button.
bool TImportForm::runUnattended(bool quiet) {
    return run(false, quiet);
}

// Common path of check, import and unattended run. The hooks refer to the local progress object
// and to this form, so they may be used only while runImport is working.
bool TImportForm::run(bool checkOnly, bool quiet) {
    readChoices();
    TWaitPanelToolProgress progress(this, UnitCV100::GetText(45));
    TImportRunHooks hooks;
    hooks.progress = &progress;
    // The run counts rows from 1 and the grid from 0, so row 5 of the run selects grid row 4.
    hooks.showRow = [this](int32_t row) {
        if (row - 1 < m_grid->rowCount()) m_grid->selectRow(row - 1);
    };
    hooks.hidePanel = [&progress](bool hidden) {
        if (QWidget* panel = progress.panel()) panel->setVisible(!hidden);
    };
    TControlList disabled;
    // With the controls off, the user cannot change the setup or start a second run while this one
    // is working. The list remembers what was disabled, so that it can be enabled again
    // afterwards.
    disableControls(this, disabled);
    const TImportRunResult r = runImport(m_session.setup, checkOnly, quiet, hooks);
    // Kept for runAutoImport, which fetches it after the run through lastExitStatus().
    m_exitStatus = autoImportExitStatus(true, r);
    reenableControls(this, disabled, true);
    // Both marks have to be taken over before the grid is redrawn, as refreshGrid colours the
    // cells from them.
    m_used = r.used;
    m_notTaken = rowsNotTaken(r);
    refreshGrid();
    // A run that went well says nothing (a users import says what it did): the grid shows the
    // cells it took and the rows it did not. Faults, and where an import stopped, the run told
    // itself.
    if (!checkOnly) m_recordTypeCombo->setCurrentIndex(-1);
    return r.ok();
}

void TImportForm::checkBtnClick() {
    if (!commandAllowed()) return;
    // A failed check also clears an earlier passed one, which turns the import button off.
    m_checked = run(true);
    updateButtons();
}

void TImportForm::importBtnClick() {
    if (!commandAllowed()) return;
    // Only a successful import closes the window, with the result that makes showImportForm return
    // true. After a failed one the window stays open and the check has to be passed again.
    if (run(false)) accept();
    m_checked = false;
    updateButtons();
}

void TImportForm::dropDeniedContent() {
    const int content = m_session.setup.contentClass;
    // Nothing is asked for an empty choice, nor for the renaming, whose rights depend on the
    // record type and are asked at its run.
    if (content == 0 || content == kContentRenaming || !isImportDenied(m_session.setup, true)) return;
    m_session.setup.contentClass = 0;
    m_session.setup.columns.clear();
    showChoices();
    // Filled once more because showChoices ends by reading the boxes back, which can change the
    // content class after it filled the lists.
    fillFieldChoice();
    fillGoodBox();
    m_checked = false;
    refreshColumnHeaders();
    updateButtons();
}

// Expects a form already prepared. The size comes last, since showChoices sets the widths of the
// lists and with them the minimum size the window needs.
void TImportForm::applyPreset(int kind) {
    m_session.applyPreset(kind);
    showChoices();
    refreshColumnHeaders();
    updateButtons();
    // Each opening sizes the window for the zoom and the captions of the moment.
    sizeToZoom();
}

// The form lives on after it closes, so the table, the marks and the file name are removed here to
// keep them out of the next showing. The option ticks are not touched.
void TImportForm::clearAfterShowing() {
    m_session.clearTable();
    m_used.clear();
    m_notTaken.clear();
    m_fnEd->clear();
    m_checked = false;
    refreshGrid();
    updateButtons();
}

TImportForm& importForm() {
    if (!g_form) {
        QWidget* main = nullptr;
        // The main window becomes the parent and destroys the form with itself. Without one the
        // form has no parent and lives until freeImportForm.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QMainWindow")) main = w;
        g_form = new TImportForm(main);
    }
    return *g_form;
}

void freeImportForm() {
    // Does nothing when no form was made. Afterwards g_form is null, so a later importForm()
    // starts afresh.
    delete g_form.data();
}

QSize importWindowSize(const QSize& workArea, const QSize& contentMinimum) {
    QSize size(zoomX(kImportWindowWidth), zoomY(kImportWindowHeight));
    // The limit of the screen comes before the need of the content, so the content wins. A wanted
    // size of 1000 by 700 on a work area of 800 by 600 with a minimum of 500 by 650 gives 800 by
    // 650.
    if (workArea.isValid()) size = size.boundedTo(workArea);
    return size.expandedTo(contentMinimum);
}

// Opens the window modally and returns true only when an import succeeded; closing, a refused
// right and missing field definitions all give false. The form is prepared before the preset is
// applied, as the preset builds on the session's fresh state.
bool showImportForm(int kind, bool bigKey) {
    if (!fieldDefinitions().loadFieldsCsv(false)) return false;
    TImportForm& form = importForm();
    form.setBigKeyOnce(bigKey);
    form.prepareImportForm();
    form.applyPreset(kind);
    // The rights of a content known at opening (a command of one content, the Big-Key import
    // of keys) are asked before the window shows; the free choice asks when a content is chosen.
    if (kind != 0 || bigKey) {
        // A copy is asked, so that the Big-Key command can be tested with the class of keys while
        // the setup keeps its free choice.
        TImportSetup asked = form.session().setup;
        if (kind == 0) asked.contentClass = rcKey;
        if (isImportDenied(asked, false)) {
            // The flag would otherwise wait in the kept form and run the step at the next
            // activation, even in runAutoImport, which does not set it.
            form.setBigKeyOnce(false);
            form.clearAfterShowing();
            return false;
        }
    } else {
        // The content the window kept from an earlier showing is not offered to a user whose
        // rights refuse it: the choice starts empty.
        form.dropDeniedContent();
    }
    giveOwnTaskbarButton(&form);
    const bool ok = form.exec() == QDialog::Accepted;
    // Runs after acceptance and cancelling alike, so no table outlasts its showing.
    form.clearAfterShowing();
    return ok;
}

// Imports a profile without the user, through the same form and the same run() as the window. The
// caller may pass null for exitStatus.
bool runAutoImport(const QString& profileFile, bool quiet, int* exitStatus) {
    // Set at the start so that the early ways out report 1: a program not ready or a profile not
    // loaded. Only a run that took place replaces it.
    if (exitStatus) *exitStatus = 1;
    // The field definitions and the login first; then the window stands, not modally, for the
    // unattended run, showing the profile's choices, its table and the run's progress, and goes
    // again after it.
    if (!autoImportReady(quiet)) return false;
    TImportForm& form = importForm();
    form.prepareImportForm();
    // A window that was already open before the run is neither hidden nor cleared afterwards.
    const bool shownForRun = !form.isVisible();
    if (shownForRun) {
        form.show();
        processMessagesCounted();
    }
    const QString file = autoImportProfileFile(profileFile);
    bool ok = form.loadImportProfile(file, true, quiet);
    if (ok) {
        // A run that fails still leaves its own exit status for the caller, so the status is
        // fetched whatever ok says.
        ok = form.runUnattended(quiet);
        if (exitStatus) *exitStatus = form.lastExitStatus();
    }
    // The log gets failures too, both of the loading and of the run; only a program that was not
    // ready returns before this point.
    logAutoImport(ok, file);
    if (shownForRun) {
        form.hide();
        form.clearAfterShowing();
    }
    return ok;
}

} // namespace clavora
