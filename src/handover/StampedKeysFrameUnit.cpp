// The identified-copies window.
#include "handover/StampedKeysFrameUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "handover/KeysCardTextsUnit.h"
#include "handover/TransferUnit.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace clavora {

// Builds the whole window once: the grid of copies, the edit panel hidden below it, the sum line
// and the popup menu. No key is loaded here; showForKey does that for each showing, so the same
// window can serve several keys in turn.
TStampedKeysFrame::TStampedKeysFrame(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StampedKeysFrame"));
    // Set before exec, which would otherwise make the dialog application modal; this way it blocks
    // its parent window and not the whole program.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    KeyNameLabel = new QLabel(this);
    QFont bold = KeyNameLabel->font();
    bold.setBold(true);
    KeyNameLabel->setFont(bold);
    Label1 = new QLabel(
        QStringLiteral("Mittels der rechten Maustaste werden Ihnen Funktionen angeboten (Popup-Men\u00FC)."),
        this);
    // A narrow window or a large zoom breaks the hint into lines.
    Label1->setWordWrap(true);
    layout->addWidget(KeyNameLabel);
    layout->addWidget(Label1);
    // The six columns have to agree with the titles in setTexts and with the cells that
    // copyLineCells delivers.
    Grid = new QTableWidget(0, 6, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // Commands work on one whole line, hence single row selection; cells are not edited in place
    // because changes go through the edit panel and its save.
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setAlternatingRowColors(true);
    // Every second data row pale green, as the other grids of the copies and holders.
    QPalette gridPalette = Grid->palette();
    gridPalette.setColor(QPalette::Base, Qt::white);
    gridPalette.setColor(QPalette::AlternateBase, bgrColor(0xF0FFE8));
    Grid->setPalette(gridPalette);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setStretchLastSection(true);
    // Without this policy the grid would not emit customContextMenuRequested, and the menu
    // connected below would never open.
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(Grid, 1);

    EdPanel = new QFrame(this);
    EdPanel->setObjectName(QStringLiteral("EdPanel"));
    auto* ed = new QGridLayout(EdPanel);
    KennungLabel = new QLabel(EdPanel);
    StampEd = new QLineEdit(EdPanel);
    StampEd->setObjectName(QStringLiteral("StampEd"));
    StampEd->setMaxLength(100);
    Label3 = new QLabel(QStringLiteral("Schrank"), EdPanel);
    CabinetCombo = new QComboBox(EdPanel);
    CabinetCombo->setObjectName(QStringLiteral("CabinetCombo"));
    Label4 = new QLabel(QStringLiteral("Haken"), EdPanel);
    HookEd = new QLineEdit(EdPanel);
    HookEd->setObjectName(QStringLiteral("HookEd"));
    HookEd->setMaxLength(100);
    EdSaveBtn = new QPushButton(QStringLiteral("Speichern"), EdPanel);
    EdCancelBtn = new QPushButton(QStringLiteral("Abbrechen"), EdPanel);
    ed->addWidget(KennungLabel, 0, 0);
    ed->addWidget(Label3, 0, 1);
    ed->addWidget(Label4, 0, 2);
    ed->addWidget(StampEd, 1, 0);
    ed->addWidget(CabinetCombo, 1, 1);
    ed->addWidget(HookEd, 1, 2);
    ed->addWidget(EdSaveBtn, 1, 3);
    ed->addWidget(EdCancelBtn, 1, 4);
    ed->setColumnStretch(1, 1);
    layout->addWidget(EdPanel);
    // Stays hidden while browsing; editLine shows it and cancelEdit hides it again.
    EdPanel->hide();
    SumLabel = new QLabel(this);
    layout->addWidget(SumLabel);

    GridPopupMenu = new QMenu(this);
    // All entries are created here once; gridPopupPopup decides before each opening which of them
    // are visible and enabled.
    IssueMenu = GridPopupMenu->addAction(QStringLiteral("Schl\u00FCssel ausgeben ..."));
    ReturnMenu = GridPopupMenu->addAction(QStringLiteral("R\u00FCcknahme ..."));
    LostMenu = GridPopupMenu->addAction(QStringLiteral("Verlust ..."));
    FoundMenu = GridPopupMenu->addAction(QStringLiteral("Wiedergefunden ..."));
    DefectMenu = GridPopupMenu->addAction(QStringLiteral("Defekt ..."));
    NotDefectMenu = GridPopupMenu->addAction(QStringLiteral("Defekt widerrufen ..."));
    GridPopupMenu->addSeparator();
    NewMenu = GridPopupMenu->addAction(QStringLiteral("Neue Kennung ..."));
    EditDepotMenu = GridPopupMenu->addAction(QStringLiteral("Schrank/Haken bearbeiten ..."));
    DeleteMenu = GridPopupMenu->addAction(QStringLiteral("Kennung l\u00F6schen ..."));
    GridPopupMenu->addSeparator();
    ShowPersonMenu = GridPopupMenu->addAction(QStringLiteral("Person anzeigen"));

    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The row under the mouse is selected first, because the entries offered depend on the
        // selected line. A click beside the rows leaves the selection as it was.
        if (const QModelIndex index = Grid->indexAt(at); index.isValid()) Grid->selectRow(index.row());
        gridPopupPopup();
        GridPopupMenu->popup(Grid->viewport()->mapToGlobal(at));
    });
    // The result is dropped on purpose: a choice that is not allowed just leaves the window open.
    connectCommand(IssueMenu, [this] { (void)chooseAction(tmIssue); });
    connectCommand(ReturnMenu, [this] { (void)chooseAction(tmReturn); });
    connectCommand(LostMenu, [this] { (void)chooseAction(tmLost); });
    connectCommand(FoundMenu, [this] { (void)chooseAction(tmFound); });
    connectCommand(DefectMenu, [this] { (void)chooseAction(tmDamaged); });
    connectCommand(NotDefectMenu, [this] { (void)chooseAction(tmNotDamaged); });
    connectCommand(ShowPersonMenu, [this] { (void)chooseAction(tmShowPerson); });
    // A null line means a new identifier.
    connectCommand(NewMenu, [this] { editLine(nullptr); });
    connectCommand(EditDepotMenu, [this] {
        // The test matters because editLine takes null as the wish for a new identifier, so a
        // missing selection would open the wrong form.
        if (TUniquePieces_LineInfo* l = selectedLine()) editLine(l);
    });
    connectCommand(DeleteMenu, [this] { (void)deleteSelected(); });
    connect(EdSaveBtn, &QPushButton::clicked, this, [this] {
        // Saving asks commandAllowed at the click; Cancel below does not, since it writes nothing.
        if (commandAllowed()) (void)saveEdit();
    });
    connect(EdCancelBtn, &QPushButton::clicked, this, [this] { cancelEdit(); });
    RegisterFormTranslator(this);
    setTexts();
    resize(760, 420);
    // Every way this window opens gets the zoom of the moment and follows its later steps.
    zoomForm(this);
    // Comes last, so that the size compared with the screen is the one after resizing and zooming.
    keepFormWithinScreen(this);
}

// Takes back the registration made in the constructor, so that no later change of language reaches
// a destroyed window.
TStampedKeysFrame::~TStampedKeysFrame() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

void TStampedKeysFrame::setTexts() {
    setWindowTitle(StampedKeysFrameUnit::GetText(4));
    const QString caption = StampedKeysFrameUnit::GetText(6);
    // The label sits above a narrow field, so a caption of more than 8 characters gives way to the
    // short form: "Kennung" has 7 and stays, a translation with 9 would be replaced by text 7.
    SetComponentText(KennungLabel, caption.size() > 8 ? StampedKeysFrameUnit::GetText(7) : caption,
                     kLangCurrent);
    // The order is the column order of the grid and has to match copyLineCells.
    const QStringList titles{UnitCV100::GetText(94),
                             builtinClassWord(rcKeyCabinet, false).Text,
                             UnitCV100::GetText(99),
                             TranslateText(QStringLiteral("Ausgabedatum"), kLangGerman).Text,
                             TranslateText(QStringLiteral("Beleg-Nr."), kLangGerman).Text,
                             TranslateText(QStringLiteral("Besitzer"), kLangGerman).Text};
    QStringList padded;
    // A blank on each side keeps the titles off the column borders when the columns are fitted to
    // their contents.
    for (const QString& t : titles) padded << QLatin1Char(' ') + t + QLatin1Char(' ');
    Grid->setHorizontalHeaderLabels(padded);
}

// Runs the window for one key and returns what was chosen; tmNone means it was closed without a
// choice. The movement itself is not booked here: the caller finds the copy concerned in
// ChosenLine, which is empty after tmNone.
TransferModeType TStampedKeysFrame::showForKey(int64_t key) {
    ChosenAction = tmNone;
    ChosenLine.reset();
    // Every showing starts browsing: an edit left open by Esc or the close box is gone.
    m_editedLine = nullptr;
    EdPanel->hide();
    Grid->setEnabled(true);
    refill(key);
    Grid->setFocus();
    (void)exec();
    return ChosenAction;
}

// Loads the copies anew; key 0 means the key already shown, as after a save or delete. Every line
// pointer obtained before the call is invalid afterwards, because the old list is destroyed.
void TStampedKeysFrame::refill(int64_t key) {
    if (key != 0) KeyId = key;
    TMiniDB& db = mainDB();
    SetComponentText(KeyNameLabel, QString::fromUtf8(db.buildItemText(KeyId, false, 40)), kLangComposed);
    m_editedLine = nullptr; // it pointed into the list that goes now
    m_pieces = std::make_unique<TUniquePiecesList>();
    (void)m_pieces->load(KeyId);
    // Must come before fillGrid, since row r of the grid stands for item r of the list.
    m_pieces->sortByIdentifier();
    fillGrid();
}

void TStampedKeysFrame::fillGrid() {
    // Going through zero rows drops the old cells together with the selection, so no selection
    // from the former list carries over to another copy.
    Grid->setRowCount(0);
    const int n = m_pieces ? m_pieces->count() : 0;
    Grid->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        TUniquePieces_LineInfo* line = m_pieces->item(r);
        const QStringList cells = copyLineCells(*line);
        for (int c = 0; c < cells.size(); ++c) Grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    Grid->resizeColumnsToContents();
    // Caps wide columns after fitting them: a column that needs 420 pixels gets 300, one that
    // needs 180 keeps them.
    for (int c = 0; c < Grid->columnCount(); ++c)
        if (Grid->columnWidth(c) > 300) Grid->setColumnWidth(c, 300);
    Grid->horizontalHeader()->setStretchLastSection(true);
    // Sets the number of identified copies beside the key's total, as the two may differ.
    SetComponentText(SumLabel, StampedKeysFrameUnit::GetTextFmt2(5, QString::number(n), totalText(KeyId)),
                     kLangComposed);
}

// Returns null unless a row is really selected: the grid can have a current row without a
// selection. The line belongs to m_pieces and is valid until the next refill.
TUniquePieces_LineInfo* TStampedKeysFrame::selectedLine() const {
    const int row = Grid->currentRow();
    if (!m_pieces || row < 0 || row >= m_pieces->count() || Grid->selectedItems().isEmpty()) return nullptr;
    return m_pieces->item(row);
}

// Looks for the exact text and selects the first match; false when the list is missing or holds no
// such identifier, in which case the selection is left alone.
bool TStampedKeysFrame::selectIdentifier(const QString& identifier) {
    for (int r = 0; m_pieces && r < m_pieces->count(); ++r)
        if (m_pieces->item(r)->Identifier == identifier) {
            Grid->selectRow(r);
            // selectedLine reads the current row as well as the selection, so both are set.
            Grid->setCurrentCell(r, 0);
            return true;
        }
    return false;
}

// Works in two steps: the state of the selected copy decides what is visible, the user's rights
// decide what is enabled.
void TStampedKeysFrame::gridPopupPopup() {
    const TUniquePieces_LineInfo* line = selectedLine();
    const unsigned actions = copyLineActions(line);
    // Ties each entry to its action bit. With only caIssue and caDelete set, the menu shows those
    // two and the entry for a new identifier, which needs no line.
    const std::pair<QAction*, unsigned> entries[] = {
        {IssueMenu, caIssue},         {ReturnMenu, caReturn}, {LostMenu, caLost},
        {FoundMenu, caFound},         {DefectMenu, caDefect}, {NotDefectMenu, caNotDefect},
        {EditDepotMenu, caEditDepot}, {DeleteMenu, caDelete}, {ShowPersonMenu, caShowPerson}};
    for (const auto& [action, bit] : entries) action->setVisible((actions & bit) != 0);
    NewMenu->setVisible(true);
    // What the user's rights refuse for this key is greyed, not refused after the click: the
    // identifiers' own changes ask the right to edit keys, each movement its own right.
    const TUserAuth& auth = userAuth();
    // A session that only looks gets the changing entries greyed whatever its rights are; showing
    // the person changes nothing and is left enabled.
    const bool looks = sessionOnlyLooks();
    const auto may = [&](int32_t right) {
        return !looks && auth.grants(static_cast<TUserAuthIndex>(right), KeyId);
    };
    for (QAction* a : {NewMenu, EditDepotMenu, DeleteMenu}) a->setEnabled(may(UserCanEditKeys));
    const std::pair<QAction*, TransferModeType> moves[] = {{IssueMenu, tmIssue},   {ReturnMenu, tmReturn},
                                                           {LostMenu, tmLost},     {FoundMenu, tmFound},
                                                           {DefectMenu, tmDamaged}, {NotDefectMenu, tmNotDamaged}};
    for (const auto& [action, mode] : moves) action->setEnabled(may(rightOfTransferMode(mode)));
}

// Ends the window with a movement or with showing the person. It tests the action against the
// selected line again instead of relying on the menu; a mode that is not in the table counts as
// not offered.
bool TStampedKeysFrame::chooseAction(TransferModeType action) {
    TUniquePieces_LineInfo* line = selectedLine();
    const std::pair<TransferModeType, TCopyAction> allowed[] = {
        {tmIssue, caIssue},          {tmReturn, caReturn},  {tmLost, caLost},
        {tmFound, caFound},          {tmDamaged, caDefect}, {tmNotDamaged, caNotDefect},
        {tmShowPerson, caShowPerson}};
    bool offered = false;
    for (const auto& [mode, bit] : allowed)
        if (mode == action) offered = copyActionAllowed(line, bit);
    if (!line || !offered) return false;
    ChosenAction = action;
    // The caller gets a line of its own, because those in m_pieces go with the next refill. Just
    // the fields copied here are filled; a further one needed by the caller has to be added.
    ChosenLine = std::make_unique<TUniquePieces_LineInfo>();
    ChosenLine->KeyId = line->KeyId;
    ChosenLine->Identifier = line->Identifier;
    ChosenLine->CopyItemId = line->CopyItemId;
    if (line->Holding) {
        // The holding has to be set before takeOwnership is called; a copy without a holding skips
        // both.
        ChosenLine->Holding = line->Holding;
        ChosenLine->takeOwnership();
    }
    // Ends exec in showForKey, so the action and line must be set by now.
    accept();
    return true;
}

// Opens the panel for a new identifier (null) or for the cabinet and hook of an existing one. The
// refusal comes before any change of state, so the grid stays usable after it.
void TStampedKeysFrame::editLine(TUniquePieces_LineInfo* line) {
    // Refused with its reason before the form opens, not at its save.
    if (userAuth().isDeniedFor(UserCanEditKeys, KeyId, false)) return;
    m_editedLine = line;
    // Locked while the panel is open, so that neither the selection nor the popup menu can move to
    // another copy during the edit.
    Grid->setEnabled(false);
    const auto names = cabinetNameList(0);
    // The entry "-" with number 0 stands for no cabinet and is there even when no list of names is
    // returned.
    TChoiceList choices{{QStringLiteral("-"), 0}};
    for (int i = 0; names && i < names->count(); ++i)
        choices.append({names->getWide(i), itemIDFromObject(names->getObject(i))});
    int64_t cabinet = 0;
    QString hook;
    if (line) {
        // The cabinet of a present holding is passed along, or 0 when the copy has none.
        const TCabinetAndHook place =
            line->getCabinetAndHook(true, line->Holding ? line->Holding->CabinetID : 0);
        cabinet = place.cabinet;
        hook = place.hook;
    }
    fillComboAndSelectObject(CabinetCombo, &choices, cabinet);
    StampEd->setText(line ? line->Identifier : QString());
    // An existing identifier cannot be retyped, since the save finds the copy by this text; the
    // focus then goes to the cabinet instead.
    StampEd->setEnabled(!line);
    HookEd->setText(hook);
    EdPanel->show();
    if (StampEd->isEnabled())
        StampEd->setFocus();
    else
        CabinetCombo->setFocus();
}

// Returns to browsing without writing; saveEdit also uses it to close the panel after a save.
void TStampedKeysFrame::cancelEdit() {
    m_editedLine = nullptr;
    // Must precede setFocus, as a disabled widget cannot take the focus.
    Grid->setEnabled(true);
    EdPanel->hide();
    Grid->setFocus();
}

// The result tells whether everything was saved, not whether the panel is still open: a refusal
// during the write gives false and closes it all the same.
bool TStampedKeysFrame::saveEdit() {
    // Blanks around the text are not part of the identifier, and a text of blanks alone is refused
    // as empty.
    const QString text = StampEd->text().trimmed();
    if (text.isEmpty()) {
        MsgError(StampedKeysFrameUnit::GetText(1));
        return false;
    }
    // Starts as the one typed text and is replaced if the user agrees to a range.
    QStringList ids{text};
    // A text such as "001-012" is offered as a range, also for an identifier being edited:
    // No keeps it as the one identifier.
    if (const auto range = offeredIdentifierRange(text)) {
        // For "001-012" the question names 001 and 012.
        const QString question =
            StampedKeysFrameUnit::GetTextFmt2(8, range->text(range->first), range->text(range->last));
        // Both answers save: Cancel (and Escape) saves nothing and leaves the panel open.
        const int answer = AskYesNoCancel(question);
        if (answer != platform::mrYes && answer != platform::mrNo) return false;
        // Yes turns the text into the single identifiers of the range; after No the list still
        // holds "001-012" as one identifier.
        if (answer == platform::mrYes) ids = range->identifiers();
    }
    // All identifiers of a range get the same cabinet and hook; 0 is passed when no cabinet is
    // selected.
    const TCopiesWriteResult r =
        saveCopyIdentifiers(KeyId, ids, getComboSelectedObject(CabinetCombo, 0), HookEd->text());
    // Refused before the write (a text, a right, the lock): the panel stays open with the typed
    // values. Saved, or refused in the write (shown; the identifiers before the refusal are
    // kept): the list shows what was saved and the panel closes.
    if (!r.ok && !r.refusedInWrite) return false;
    refill(0);
    // The panel is closed after the refill and before the selection; after a range the first of
    // its identifiers is selected.
    cancelEdit();
    (void)selectIdentifier(ids.first());
    return r.ok;
}

// The line belongs to the list that refill replaces, so the list is reloaded after the delete has
// finished with it. When the delete fails, grid and selection stay as they are.
bool TStampedKeysFrame::deleteSelected() {
    TUniquePieces_LineInfo* line = selectedLine();
    if (!line) return false;
    const TCopiesWriteResult r = deleteCopyIdentifier(*line);
    if (r.ok) refill(0);
    return r.ok;
}

} // namespace clavora
