// The persons card.
#include "cards/FramePersons2Unit.h"

#include "cards/CardGridUnit.h"
#include "cards/ListingFrameUnit.h"
#include "cards/PersonPhotoUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Presenter.h"
#include "shell/ExtraDbLinkFormUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WrappingCheckBoxUnit.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QStyle>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <set>

namespace clavora {

using FramePersonsUnit::GetText;

namespace {

// Returns just the text of the translation; the language that comes back with it is dropped. Code
// that has to know the language, as setTexts does for the department word, works with the whole
// TLngStrRec instead.
QString german(const char16_t* text) {
    return TranslateText(QString::fromUtf16(text), kLangGerman).Text;
}

// The parent given here is provisional for buttons that go into a pair later: the pair's layout
// takes them over and makes its own panel their parent.
QToolButton* stepButton(QWidget* parent, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    return b;
}

// The distinct non-empty values of a field of the active persons, sorted.
QStringList distinctPersonValues(QByteArrayView key) {
    TMiniDB& db = mainDB();
    // The set does two jobs at once: it drops duplicates and hands the values back in ascending
    // order. Values are trimmed first, so "Lager" and "Lager " become one entry, while "Lager" and
    // "lager" stay two because the comparison respects case. When the persons cannot be read the
    // set stays empty and the caller gets an empty list.
    std::set<QString> values;
    TItemList persons;
    if (db.fillActiveItemsOfClass(rcPerson, persons))
        for (const int64_t p : persons)
            if (const QString v = db.getItemFieldW(p, key).trimmed(); !v.isEmpty()) values.insert(v);
    return {values.begin(), values.end()};
}

// The linked file when it is there; otherwise says it is missing and opens the folder it was in.
bool linkedFileAtHand(const QString& path) {
    const QFileInfo info(path);
    // A relative path counts as missing even if such a file exists below the working directory,
    // because isAbsolute must hold as well. A folder does not pass either, since isFile is asked
    // and not mere existence.
    if (info.isAbsolute() && info.isFile()) return true;
    MsgFileNotFound(path);
    // The folder is opened as a help in the search, not as a success: the result is ignored and
    // the function still returns false, so callers stop there.
    if (info.isAbsolute()) (void)exploreFolder(info.absolutePath());
    return false;
}

} // namespace

namespace {

// The pair of a field and its buttons: the panel that holds the field.
QWidget* pairOf(QWidget* field) {
    // Holds only after the constructor has put the field into its pair. Before that the parent of
    // DateEd, InspectionEd and FileEd is EdContent itself, and the grid would be told to lay out
    // its own owner.
    return field->parentWidget();
}

// The fields side by side in two columns of pairs, or under one another (stacked).
void arrangePersonFields(TFramePersons& c, bool stacked) {
    // The cast is unchecked and relies on the constructor having given EdContent a QGridLayout.
    // The two other helpers below rely on the same, so a different layout there has to be changed
    // in all three.
    auto* grid = static_cast<QGridLayout*>(c.EdContent->layout());
    QWidget* date = pairOf(c.DateEd);
    QWidget* inspection = pairOf(c.InspectionEd);
    QWidget* file = pairOf(c.FileEd);
    // The widgets leave the grid before they are placed anew, otherwise cells of the old
    // arrangement would remain beside the new one. removeWidget ends only the layout's hold on
    // them; they keep their parent and contents. On the first call, from the constructor, the grid
    // is still empty and the loop changes nothing. A new field has to be added here and to both
    // arrangements below.
    for (QWidget* w : std::initializer_list<QWidget*>{
             c.NameLabel, c.MaNameEd, c.PhotoThumb, c.AbtLabel, c.MaAbtEd, c.NrLabel, c.MaNrEd, c.FirmaLabel,
             c.FirmaEd, c.ExternCheck, c.HouseLabel, c.HouseCombo, c.RoomLabel, c.RoomEd, c.AdrLabel, c.AdrEd,
             c.TelLabel, c.TelEd, c.DateLabel, date, c.EMailLabel, c.EMailEd, c.InspectionLabel, inspection,
             c.FileLabel, file, c.RemLabel, c.MaRemMemo})
        grid->removeWidget(w);
    // Stretch factors belong to the columns and outlive the widgets. Without this reset the factor
    // 2 of column 3 from the side by side form would still claim width in the stacked form, where
    // that column is empty.
    for (int col = 0; col < grid->columnCount(); ++col) grid->setColumnStretch(col, 0);
    int row = 0;
    if (stacked) {
        // One field under the other, each beside its label; the photo beside the first two.
        const auto line = [&](QWidget* label, QWidget* field) {
            // A null label leaves column 0 empty, as for the extern check box, but the row still
            // advances. The name takes row 0, the department row 1 and so on down to the file in
            // row 12, so the remark below lands in row 13.
            if (label) grid->addWidget(label, row, 0);
            grid->addWidget(field, row++, 1);
        };
        grid->addWidget(c.PhotoThumb, 0, 2, 2, 1, Qt::AlignTop | Qt::AlignRight);
        line(c.NameLabel, c.MaNameEd);
        line(c.AbtLabel, c.MaAbtEd);
        line(c.NrLabel, c.MaNrEd);
        line(c.FirmaLabel, c.FirmaEd);
        line(nullptr, c.ExternCheck);
        line(c.HouseLabel, c.HouseCombo);
        line(c.RoomLabel, c.RoomEd);
        line(c.AdrLabel, c.AdrEd);
        line(c.TelLabel, c.TelEd);
        line(c.DateLabel, date);
        line(c.EMailLabel, c.EMailEd);
        line(c.InspectionLabel, inspection);
        line(c.FileLabel, file);
        grid->addWidget(c.RemLabel, row, 0, Qt::AlignTop);
        // The remark takes columns 1 and 2, so it also uses the width below the photo, which
        // occupies column 2 in the first two rows only.
        grid->addWidget(c.MaRemMemo, row, 1, 1, 2);
        grid->setColumnStretch(1, 1);
        return;
    }
    // The side by side form has five columns: label, field, label, field, photo. Fields that span
    // three columns, such as the name, cover columns 1 to 3 and end before the photo in column 4.
    // The photo spans rows 0 and 1, so the department row must directly follow the name row.
    grid->addWidget(c.NameLabel, row, 0);
    grid->addWidget(c.MaNameEd, row, 1, 1, 3);
    grid->addWidget(c.PhotoThumb, row, 4, 2, 1, Qt::AlignTop | Qt::AlignRight);
    ++row;
    grid->addWidget(c.AbtLabel, row, 0);
    grid->addWidget(c.MaAbtEd, row, 1);
    grid->addWidget(c.NrLabel, row, 2);
    grid->addWidget(c.MaNrEd, row, 3);
    ++row;
    grid->addWidget(c.FirmaLabel, row, 0);
    grid->addWidget(c.FirmaEd, row, 1);
    // The check box has no label of its own and therefore covers the second label column and the
    // second field column. personFieldsSideBySideWidth allows for this when it adds up the widths.
    grid->addWidget(c.ExternCheck, row, 2, 1, 2);
    ++row;
    grid->addWidget(c.HouseLabel, row, 0);
    grid->addWidget(c.HouseCombo, row, 1);
    grid->addWidget(c.RoomLabel, row, 2);
    grid->addWidget(c.RoomEd, row, 3);
    ++row;
    grid->addWidget(c.AdrLabel, row, 0);
    grid->addWidget(c.AdrEd, row, 1, 1, 3);
    ++row;
    grid->addWidget(c.TelLabel, row, 0);
    grid->addWidget(c.TelEd, row, 1);
    grid->addWidget(c.DateLabel, row, 2);
    grid->addWidget(date, row, 3);
    ++row;
    grid->addWidget(c.EMailLabel, row, 0);
    grid->addWidget(c.EMailEd, row, 1);
    grid->addWidget(c.InspectionLabel, row, 2);
    grid->addWidget(inspection, row, 3);
    ++row;
    grid->addWidget(c.FileLabel, row, 0);
    grid->addWidget(file, row, 1, 1, 3);
    ++row;
    grid->addWidget(c.RemLabel, row, 0, Qt::AlignTop);
    grid->addWidget(c.MaRemMemo, row, 1, 1, 3);
    // Width beyond the least is shared between the two field columns at 3 to 2; the label columns
    // and the photo keep factor 0 and do not grow with the card.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
}

// Whether the fields stand under one another now: the number's label begins a line.
bool personFieldsStacked(const TFramePersons& c) {
    // The state is read from the grid itself, so there is no flag that could disagree with it.
    // NrLabel stands in column 0 when stacked and in column 2 side by side. If it is not in the
    // grid at all, indexOf gives -1 and the answer is "not stacked".
    const auto* grid = static_cast<const QGridLayout*>(c.EdContent->layout());
    const int at = grid->indexOf(c.NrLabel);
    int row = 0, column = 0, rows = 0, columns = 0;
    if (at >= 0) grid->getItemPosition(at, &row, &column, &rows, &columns);
    return at >= 0 && column == 0;
}

// The least width of the fields' panel content side by side, as its grid adds it up.
int personFieldsSideBySideWidth(const TFramePersons& c) {
    const auto* grid = static_cast<const QGridLayout*>(c.EdContent->layout());
    // The larger of the two is needed: a fixed size such as the photo button's shows in
    // minimumWidth, while a label or a plain field tells its need through minimumSizeHint.
    const auto least = [](const QWidget* w) { return std::max(w->minimumSizeHint().width(), w->minimumWidth()); };
    const auto widest = [&](std::initializer_list<const QWidget*> ws) {
        int most = 0;
        for (const QWidget* w : ws) most = std::max(most, least(w));
        return most;
    };
    const QMargins margins = grid->contentsMargins();
    const int gap = grid->horizontalSpacing();
    // These lists follow the columns of the side by side arrangement. When a field changes its
    // column there, it has to change its list here, or the card switches to the stacked form at
    // the wrong width. Fields spanning several columns are not counted.
    const int labels = widest({c.NameLabel, c.AbtLabel, c.FirmaLabel, c.HouseLabel, c.AdrLabel, c.TelLabel,
                               c.EMailLabel, c.FileLabel, c.RemLabel});
    const int fields = widest({c.MaAbtEd, c.FirmaEd, c.HouseCombo, c.TelEd, c.EMailEd});
    const int labels2 = widest({c.NrLabel, c.RoomLabel, c.DateLabel, c.InspectionLabel});
    const int fields2 = widest({c.MaNrEd, c.RoomEd, pairOf(c.DateEd), pairOf(c.InspectionEd)});
    // The extern check box lies across both right columns and the gap between them, so it is
    // compared with their sum. With a label of 60, a gap of 6 and a field of 100 the columns give
    // 166; a check box of 180 raises the right part to 180.
    const int right = std::max(labels2 + gap + fields2, least(c.ExternCheck));
    // Five columns have four gaps between them: three are written here, the fourth is already
    // inside the right part.
    return margins.left() + labels + gap + fields + gap + right + gap + least(c.PhotoThumb) + margins.right();
}

} // namespace

// Builds the card in a fixed order: fields, their pairs, the first arrangement, the key and access
// areas, the menus, then the connections. The closing calls fill and measure what was built, so
// new widgets have to be created before them. ListingFrame, EdContent, ListPopup, JournalBtn and
// TransferBtn are used here without being created, as they come from the base class.
TFramePersons::TFramePersons(QWidget* parent)
    : TFrameMother(pgPersons, std::make_unique<TPersonsCardService>(), parent) {
    setObjectName(QStringLiteral("FramePersons"));
    // Several persons can be marked and remembered in the basket at once (Ctrl+M).
    ListingFrame->setMultiSelect(true);
    // The file choice is a replaceable function, so the photo command can run without opening a
    // dialog. An emptied function is allowed too: the command then acts as if no file had been
    // chosen.
    pickPhotoFile = [this] {
        return chooseOpenFileName(window(), GetText(14), QString(), getPictureFileFilter(QString(), QString()));
    };

    // ----- the fields ---------------------------------------------------------------------
    auto* grid = new QGridLayout(EdContent);
    grid->setContentsMargins(zoomX(8), zoomY(6), zoomX(16), zoomY(6));
    grid->setHorizontalSpacing(zoomX(6));
    grid->setVerticalSpacing(zoomY(4));
    const auto label = [this](const QString& text) { return new QLabel(text, EdContent); };
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(EdContent);
        e->setObjectName(QLatin1String(name));
        watchReadOnlyTyping(e);
        return e;
    };
    const auto combo = [this](const char* name, bool editable) {
        auto* c = new QComboBox(EdContent);
        c->setObjectName(QLatin1String(name));
        c->setEditable(editable);
        return c;
    };
    NameLabel = label(QStringLiteral("Name:"));
    MaNameEd = edit("MaNameEd");
    AbtLabel = label(QStringLiteral("Abteilung:"));
    MaAbtEd = combo("MaAbtEd", true);
    NrLabel = label(QStringLiteral("Nr."));
    MaNrEd = edit("MaNrEd");
    FirmaLabel = label(QStringLiteral("Firma:"));
    FirmaEd = combo("FirmaEd", true);
    ExternCheck = new QCheckBox(QStringLiteral("extern "), EdContent);
    ExternCheck->setObjectName(QStringLiteral("ExternCheck"));
    HouseLabel = label(QStringLiteral("Geb\u00E4ude:"));
    HouseCombo = combo("HouseCombo", false);
    RoomLabel = label(QStringLiteral("Zimmer:"));
    RoomEd = edit("RoomEd");
    AdrLabel = label(QStringLiteral("Anschrift:"));
    AdrEd = edit("AdrEd");
    TelLabel = label(QStringLiteral("Telefon:"));
    TelEd = edit("TelEd");
    DateLabel = label(QStringLiteral("Austritt:"));
    DateEd = edit("DateEd");
    DateEd->setToolTip(QStringLiteral("sp\u00E4teste R\u00FCckgabefrist f\u00FCr alle Schl\u00FCssel dieser Person"));
    DateDownBtn = stepButton(EdContent, QStringLiteral("\u25C2"));
    DateUpBtn = stepButton(EdContent, QStringLiteral("\u25B8"));
    EMailLabel = label(QStringLiteral("E-Mail:"));
    EMailEd = edit("EMailEd");
    InspectionLabel = label(QStringLiteral("Kontrolle:"));
    InspectionEd = edit("InspectionEd");
    InspectionEd->setToolTip(QStringLiteral("Datum der letzten Schl\u00FCssel-Inspektion"));
    InspectionDownBtn = stepButton(EdContent, QStringLiteral("\u25C2"));
    InspectionUpBtn = stepButton(EdContent, QStringLiteral("\u25B8"));
    FileLabel = label(QStringLiteral("Datei:"));
    FileEd = edit("FileEd");
    // The file field shows a name taken from the linked files and is not an input. setFieldsInput
    // leaves it out of its list, so it stays read-only while the other fields are being edited.
    FileEd->setReadOnly(true);
    FileBtn = stepButton(EdContent, QStringLiteral("..."));
    FileBtn->setObjectName(QStringLiteral("FileBtn"));
    RemLabel = label(QStringLiteral("Bemerkung:"));
    MaRemMemo = new QPlainTextEdit(EdContent);
    MaRemMemo->setObjectName(QStringLiteral("MaRemMemo"));
    MaRemMemo->setMinimumHeight(zoomY(50));
    MaRemMemo->setMaximumHeight(zoomY(90));
    PhotoThumb = new QToolButton(EdContent);
    PhotoThumb->setObjectName(QStringLiteral("PhotoThumb"));
    PhotoThumb->setIconSize(QSize(zoomX(32), zoomY(32)));
    PhotoThumb->setFixedSize(zoomX(40), zoomY(40));
    PhotoThumb->setText(QStringLiteral("\u263A"));

    // Joins a field and its buttons into one panel, which then takes a single cell of the grid.
    // The field gets the stretch factor 1 and thus the spare width; the buttons keep their own
    // size.
    const auto pair = [](QWidget* a, QWidget* b, QWidget* c = nullptr) {
        // The panel starts without a parent, and the callers below ignore the returned pointer. It
        // is not lost: adding the field to the layout makes the panel its parent, pairOf finds it
        // from there, and arrangePersonFields gives the panel to the grid, which puts it under
        // EdContent.
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
        l->addWidget(a, 1);
        if (b) l->addWidget(b);
        if (c) l->addWidget(c);
        return w;
    };
    (void)pair(DateEd, DateDownBtn, DateUpBtn);
    (void)pair(InspectionEd, InspectionDownBtn, InspectionUpBtn);
    (void)pair(FileEd, FileBtn);
    // A long department, company or building in the lists neither widens the boxes nor the
    // card: a box shows the beginning of a longer entry.
    for (QComboBox* c : {MaAbtEd, FirmaEd, HouseCombo}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(8);
    }
    // The fields start side by side whatever the width. layoutCard, called at the end of the
    // constructor, compares the real width and changes to the stacked form where needed.
    arrangePersonFields(*this, false);

    // ----- photo, keys, access --------------------------------------------------------------
    PhotoPanel = new QLabel(this);
    PhotoPanel->setObjectName(QStringLiteral("PhotoPanel"));
    PhotoPanel->setAlignment(Qt::AlignCenter);
    PhotoPanel->setStyleSheet(QStringLiteral("background: white;"));
    PhotoPanel->hide();
    // The filter lets a mouse press on the large photo close it again; a QLabel has no click
    // signal of its own.
    PhotoPanel->installEventFilter(this);

    KeysTitle = new QLabel(QStringLiteral("Schl\u00FCssel im Besitz"), this);
    KeysTitle->setObjectName(QStringLiteral("KeysTitle"));
    ListBunchContentCheck = new TWrappingCheckBox(QStringLiteral("Inhalt von Schl\u00FCsselbunden auflisten"), this);
    KeysGrid = new QTableWidget(0, 6, this);
    KeysGrid->setObjectName(QStringLiteral("KeysGrid"));
    KeysGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Ctrl+A and Shift mark several holdings (for the basket); the actions of one holding take
    // the row of the cursor.
    KeysGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    KeysGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    KeysGrid->verticalHeader()->hide();
    KeysGrid->setAlternatingRowColors(true);
    KeysGrid->setStyleSheet(QStringLiteral("QTableWidget { alternate-background-color: #E8FFF0; }"));
    // The last column is widened to the grid by hand: a stretched last section would also be
    // narrowed below its title where the other columns take the room.
    KeysGrid->horizontalHeader()->setStretchLastSection(false);
    // The viewport is watched and not the grid, because its width also changes when the upright
    // scroll bar appears or goes. The last column is then fitted to the new width.
    KeysGrid->viewport()->installEventFilter(this);
    GotoKeyBtn = new QPushButton(QStringLiteral("Schl\u00FCssel zeigen"), this);
    ReturnBtn = new QPushButton(QStringLiteral("R\u00FCcknahme"), this);
    LostBtn = new QPushButton(QStringLiteral("Verlust"), this);
    // Nothing is selected yet. From here on updateHoldingActions decides about these three buttons
    // whenever the selection or the contents change.
    for (QPushButton* b : {GotoKeyBtn, ReturnBtn, LostBtn}) b->setEnabled(false);
    GotoKeyBtn->setObjectName(QStringLiteral("GotoKeyBtn"));
    ReturnBtn->setObjectName(QStringLiteral("ReturnBtn"));
    LostBtn->setObjectName(QStringLiteral("LostBtn"));

    ShowAllDoorsCheck = new QCheckBox(QStringLiteral("alle T\u00FCren auflisten "), this);
    ShowAllDoorsCheck->setObjectName(QStringLiteral("ShowAllDoorsCheck"));
    // Checked before its toggled signal is connected further down, so layoutCard is not started
    // while half of the card's widgets do not exist yet.
    ShowAllDoorsCheck->setChecked(true);
    GhsDoorsDetailedCheck = new QCheckBox(QStringLiteral("GHS ausf\u00FChrlich "), this);
    // Hidden until fillAccessLists finds master systems for the person shown.
    GhsDoorsDetailedCheck->hide();
    ZugangPageControl = new QTabWidget(this);
    ZugangPageControl->setObjectName(QStringLiteral("ZugangPageControl"));
    MaMatchingDoorsListBox = new QListWidget;
    MaMatchingDoorsListBox->setObjectName(QStringLiteral("MaMatchingDoorsListBox"));
    // A door's text and its building (after a TAB) in two columns, the building right-aligned,
    // as the record lists draw them.
    setOwnerDrawnList(MaMatchingDoorsListBox);
    RoomsListBox = new QListWidget;
    RoomsListBox->setObjectName(QStringLiteral("RoomsListBox"));
    ZugangPageControl->addTab(MaMatchingDoorsListBox, QStringLiteral("T\u00FCren "));
    ZugangPageControl->addTab(RoomsListBox, QStringLiteral("R\u00E4ume "));

    // ----- menus -------------------------------------------------------------------------------
    NrPopup = new QMenu(this);
    InsertNrLow = NrPopup->addAction(QStringLiteral("niedrigste unbenutzte Nummer einf\u00FCgen"));
    InsertNrHigh = NrPopup->addAction(QStringLiteral("h\u00F6chste benutzte Nummer +1 einf\u00FCgen"));
    DeptPopup = new QMenu(this);
    RenameDept1 = DeptPopup->addAction(QStringLiteral("Diese Abteilung in allen Eintr\u00E4gen umbenennen ..."));
    PhotoPopup = new QMenu(this);
    AddPhoto1 = PhotoPopup->addAction(QStringLiteral("Foto hinzuf\u00FCgen/\u00E4ndern ..."));
    CopyPhoto1 = PhotoPopup->addAction(QStringLiteral("Foto kopieren (Zwischenablage)"));
    DelPhoto1 = PhotoPopup->addAction(QStringLiteral("Foto entfernen"));
    EMailPopup = new QMenu(this);
    SendEMail1 = EMailPopup->addAction(QStringLiteral("E-Mail verfassen ..."));
    connectCommand(SendEMail1, [this] { sendEMail(); });
    FilePopup = new QMenu(this);
    CallLinkedFile1 = FilePopup->addAction(QStringLiteral("Datei aufrufen"));
    ShowLinkedFileFolder1 = FilePopup->addAction(QStringLiteral("Datei im Ordner anzeigen"));
    ShowLinkedFiles2 = FilePopup->addAction(QStringLiteral("Verkn\u00FCpfte Dateien anzeigen ..."));
    LinkFileToPerson1 = FilePopup->addAction(QStringLiteral("Mit Datei verkn\u00FCpfen ..."));
    ListPopup->addSeparator();
    const char16_t* views[] = {u"Ansicht: Abteilung: Name (Nummer)", u"Ansicht: Nummer: Name (Abteilung)",
                               u"Ansicht: Name (Abteilung/Nummer)", u"Ansicht: Name (Firma)"};
    for (int i = 0; i < 4; ++i) {
        NameViews[static_cast<size_t>(i)] = ListPopup->addAction(QString::fromUtf16(views[i]));
        NameViews[static_cast<size_t>(i)]->setCheckable(true);
        // The menu entries count from 0, the views from 1: the first entry asks for view 1, the
        // last for view 4. The true makes it the user's own choice, which is stored and refreshes
        // the pages.
        connectCommand(NameViews[static_cast<size_t>(i)], [this, i] { setNameView(i + 1, true); });
    }
    ListPopup->addSeparator();
    EditBarcode1 = ListPopup->addAction(QStringLiteral("Barcode bearbeiten ..."));
    connectCommand(EditBarcode1, [this] { editBarcode(); });
    Count1 = addListCountEntry(ListPopup, ListingFrame);
    ListPopup->addSeparator();
    FinallyDeletePerson1 = ListPopup->addAction(QStringLiteral("Eintrag endg\u00FCltig vernichten"));
    // The state is worked out each time the menu opens, because the person shown and the current
    // list row change in between. Destroying is offered only for a record that is shown and no
    // longer active; finallyDeletePerson checks the same again.
    connect(ListPopup, &QMenu::aboutToShow, this, [this] {
        const int64_t id = currentItem();
        FinallyDeletePerson1->setEnabled(id != 0 && !mainDB().isItemActive(id));
        EditBarcode1->setEnabled(ListingFrame->ListBox->currentItem() != nullptr);
    });

    // ----- wiring ------------------------------------------------------------------------------
    connectCommand(InsertNrLow, [this] { insertNumber(true); });
    connectCommand(InsertNrHigh, [this] { insertNumber(false); });
    connectCommand(RenameDept1, [this] { renameDept(); });
    connectCommand(AddPhoto1, [this] {
        // A photo is stored under the person's id. While a new person is being entered there is
        // none yet, so the user gets a message; with an empty card and no input nothing happens.
        if (currentItem() == 0) {
            if (isEditing()) MsgInfo(GetText(20));
            return;
        }
        // Refused with its reason before a picture is chosen, not after.
        if (userAuth().isDeniedFor(UserCanEditPersons, currentItem(), false)) return;
        const QString file = pickPhotoFile ? pickPhotoFile() : QString();
        if (!file.isEmpty()) (void)addPhotoFrom(file);
    });
    connectCommand(DelPhoto1, [this] { (void)deletePhoto(); });
    connectCommand(CopyPhoto1, [this] {
        // showPhoto loads the picture from the store again and fills m_photo, so the clipboard
        // gets the person shown now and not an earlier one. With false the picture is not
        // enlarged. The conversion gives an image without an alpha channel.
        if (showPhoto(false)) QGuiApplication::clipboard()->setImage(m_photo.convertToFormat(QImage::Format_RGB888));
    });
    connectCommand(CallLinkedFile1, [this] { (void)callLinkedFile(); });
    connectCommand(ShowLinkedFileFolder1, [this] { (void)showLinkedFileFolder(); });
    connectCommand(ShowLinkedFiles2, [this] { (void)showPersonLinkedFiles(); });
    connectCommand(LinkFileToPerson1, [this] { (void)linkFileToPerson(); });
    connectCommand(FinallyDeletePerson1, [this] { (void)finallyDeletePerson(); });
    // Wraps a button's action so that commandAllowed is asked at the moment of the click. Buttons
    // connected without this helper, such as JournalBtn and TransferBtn, have to ask for
    // themselves, and do so.
    const auto click = [this](QAbstractButton* b, auto fn) {
        connect(b, &QAbstractButton::clicked, this, [fn] {
            if (commandAllowed()) fn();
        });
    };
    click(DateUpBtn, [this] { stepDate(DateEd, 1); });
    click(DateDownBtn, [this] { stepDate(DateEd, -1); });
    click(InspectionUpBtn, [this] { stepDate(InspectionEd, 1); });
    click(InspectionDownBtn, [this] { stepDate(InspectionEd, -1); });
    click(FileBtn, [this] {
        filePopupPopup();
        FilePopup->popup(FileBtn->mapToGlobal(QPoint(0, FileBtn->height())));
    });
    // One click has three outcomes: a large photo that is open is closed, a stored photo is opened
    // large, and where there is none the photo menu opens. In that last case removing and copying
    // are greyed, since there is nothing to act on.
    click(PhotoThumb, [this] {
        if (PhotoPanel->isVisible()) {
            hidePhoto();
            return;
        }
        if (!showPhoto(true)) {
            DelPhoto1->setEnabled(false);
            CopyPhoto1->setEnabled(false);
            AddPhoto1->setEnabled(photoChangeOffered());
            PhotoPopup->popup(QCursor::pos());
        }
    });
    PhotoThumb->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PhotoThumb, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        AddPhoto1->setEnabled(photoChangeOffered());
        // The store is opened just to learn whether the person has a picture. If it cannot be
        // opened this counts as no picture: copying and removing are greyed, adding depends on the
        // user's right alone.
        auto store = openPhotoStore(false);
        const bool has = store && store->jpegOf(currentItem()).has_value();
        DelPhoto1->setEnabled(has && photoChangeOffered());
        CopyPhoto1->setEnabled(has);
        PhotoPopup->popup(PhotoThumb->mapToGlobal(pos));
    });
    click(GotoKeyBtn, [this] { gotoSelectedKey(); });
    click(ReturnBtn, [this] { (void)startHoldingTransfer(tmReturn); });
    click(LostBtn, [this] { (void)startHoldingTransfer(tmLost); });
    connect(KeysGrid, &QTableWidget::itemSelectionChanged, this, [this] { updateHoldingActions(); });
    connect(KeysGrid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (commandAllowed()) gotoSelectedKey();
    });
    ListBunchContentCheck->setObjectName(QStringLiteral("ListBunchContentCheck"));
    connect(ListBunchContentCheck, &QCheckBox::toggled, this, [this](bool on) { setListBunchContents(on); });
    connect(ShowAllDoorsCheck, &QCheckBox::toggled, this, [this] { layoutCard(); });
    connect(GhsDoorsDetailedCheck, &QCheckBox::toggled, this, [this] { fillAccessLists(); });
    connect(MaMatchingDoorsListBox, &QListWidget::itemDoubleClicked, this, [this] {
        if (commandAllowed()) gotoSelectedDoor();
    });
    // textChanged also fires when showItem or clearCard sets a text. dateChanged ignores fields
    // that are read-only, so records that are merely displayed do not pass through the colouring.
    connect(DateEd, &QLineEdit::textChanged, this, [this] { dateChanged(DateEd); });
    connect(InspectionEd, &QLineEdit::textChanged, this, [this] { dateChanged(InspectionEd); });
    connect(JournalBtn, &QToolButton::clicked, this, [this] {
        if (!commandAllowed() || currentItem() == 0) return;
        if (TShellServices* s = shellServices(); s && s->checkDBReady()) s->showItemJournal(rcPerson, currentItem());
    });
    for (QWidget* w : {static_cast<QWidget*>(NrLabel), static_cast<QWidget*>(MaNrEd),
                       static_cast<QWidget*>(AbtLabel), static_cast<QWidget*>(EMailLabel),
                       static_cast<QWidget*>(EMailEd)})
        w->installEventFilter(this);
    // Switches off the line edit's own context menu. The right click still arrives at eventFilter,
    // which opens the menu with the number proposals instead.
    MaNrEd->setContextMenuPolicy(Qt::NoContextMenu);

    // ----- the key grid's menu, the issue button --------------------------------------------
    MaMatchingKeysPopup = new QMenu(this);
    MaGotoKey1 = MaMatchingKeysPopup->addAction(QStringLiteral("zum Schl\u00FCssel wechseln"));
    MaReturn1 = MaMatchingKeysPopup->addAction(QStringLiteral("R\u00FCcknahme"));
    MaLost1 = MaMatchingKeysPopup->addAction(QStringLiteral("Verlust"));
    MaMatchingKeysPopup->addSeparator();
    EdKeyDetails1 = MaMatchingKeysPopup->addAction(QStringLiteral("Details bearbeiten ..."));
    ShowReceipt1 = MaMatchingKeysPopup->addAction(QStringLiteral("Quittung/Beleg anzeigen"));
    PrintReceipt1 = MaMatchingKeysPopup->addAction(QStringLiteral("Einzelquittung erstellen ..."));
    ShowAllDocuments1 = MaMatchingKeysPopup->addAction(QStringLiteral("Alle Belege zu dieser Person anzeigen"));
    LendControl1 = MaMatchingKeysPopup->addAction(QStringLiteral("Ausleih\u00FCbersicht erstellen ..."));
    MaMatchingKeysPopup->addSeparator();
    TakeBackAllMenu1 =
        MaMatchingKeysPopup->addAction(QStringLiteral("Alle Schl\u00FCssel dem Warenkorb hinzuf\u00FCgen (R\u00FCckgabe) ..."));
    MaMatchingKeysPopup->addSeparator();
    AddLinkedFile1 = MaMatchingKeysPopup->addAction(QStringLiteral("Mit Datei verkn\u00FCpfen ..."));
    ShowLinkedFiles1 = MaMatchingKeysPopup->addAction(QStringLiteral("Verkn\u00FCpfte Dateien anzeigen ..."));
    MaMatchingKeysPopup->addSeparator();
    ListBunchContent1 = MaMatchingKeysPopup->addAction(QStringLiteral("Inhalt von Schl\u00FCsselbunden auflisten"));
    ListBunchContent1->setCheckable(true);
    connectCommand(ShowReceipt1, [this] { (void)showHoldingReceipt(); });
    connectCommand(ShowAllDocuments1, [this] { (void)showAllDocuments(); });
    connectCommand(AddLinkedFile1, [this] { (void)addHoldingLinkedFile(); });
    connectCommand(ShowLinkedFiles1, [this] { (void)showHoldingLinkedFiles(); });
    // A checkable action has already changed its mark when its command runs, so isChecked gives
    // the new state and must not be negated here.
    connectCommand(ListBunchContent1, [this] { setListBunchContents(ListBunchContent1->isChecked()); });
    connectCommand(MaGotoKey1, [this] { gotoSelectedKey(); });
    connectCommand(MaReturn1, [this] { (void)startHoldingTransfer(tmReturn); });
    connectCommand(MaLost1, [this] { (void)startHoldingTransfer(tmLost); });
    connectCommand(EdKeyDetails1, [this] { (void)editHoldingDetails(); });
    connectCommand(PrintReceipt1, [this] { printHoldingReceipt(); });
    connectCommand(LendControl1, [this] { printHandoverProtocol(); });
    connectCommand(TakeBackAllMenu1, [this] { (void)takeBackAll(); });
    MaMatchingKeysPopup->addSeparator();
    LendFieldsView1 = MaMatchingKeysPopup->addAction(QStringLiteral("Ansicht ..."));
    connectCommand(LendFieldsView1, [this] {
        // Saving refreshes the pages; this grid then shows the chosen columns.
        if (!userAuth().isDenied(UserCanTextSettings)) (void)outputHooks().showHandoverProtocolFields(this);
    });
    KeysGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(KeysGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The right button makes the row under the mouse the current one.
        if (const int row = KeysGrid->rowAt(pos.y()); row >= 0) KeysGrid->selectRow(row);
        // The menu opens after the row was selected, because popupKeysMenu decides from the
        // selected holding which entries are enabled.
        popupKeysMenu(KeysGrid->viewport()->mapToGlobal(pos));
    });

    IssueBtn = addSpeedButton(QStringLiteral("Ausgeben"), QStringLiteral("IssueBtn"));
    IssueBtn->setToolTip(QStringLiteral("Schl\u00FCssel ausgeben"));
    IssueBtn->hide();
    IssuePopup = new QMenu(this);
    IssueKey1 = IssuePopup->addAction(GetText(2));
    IssuePopup->addSeparator();
    SelectOtherKey1 = IssuePopup->addAction(QStringLiteral("anderen Schl\u00FCssel ausw\u00E4hlen"));
    connectCommand(IssueKey1, [this] { (void)issueKeysCardKey(); });
    connectCommand(SelectOtherKey1, [] {
        if (TShellServices* s = shellServices()) s->host().goToPage(pgKeys, true);
    });
    click(IssueBtn, [this] { popupIssue(); });
    connect(TransferBtn, &QToolButton::clicked, this, [this] {
        if (commandAllowed()) (void)transferBtnClick();
    });

    ListingFrame->searchWholeRow = true;
    // The list's filters: building (persons without one too), department, company and extern.
    ListingFrame->DeptCombo->show();
    ListingFrame->InDeptLabel->show();
    ListingFrame->CompanyCombo->show();
    ListingFrame->InCompanyLabel->show();
    ListingFrame->ExternCombo->show();
    // These calls need everything built above. setTexts fills the choice boxes, the key grid and
    // the access lists, and layoutCard measures captions, so it comes last, after the texts have
    // been set and translated.
    setViewMode();
    setTexts();
    translateNewComponents();
    layoutCard();
}

TFramePersons::~TFramePersons() = default;

// ---------------------------------------------------------------------------------------------
// Layout: left the list (or the large photo) over the key area, right the bar, the fields and
// the access pages.

int TFramePersons::keysAreaLeastHeight(int keysW) const {
    // Repeats the measures that layoutCard uses for the title, the check box and the buttons, with
    // the least grid height in place of the real one. A change to the gaps or to the wrapping in
    // one place has to be made in the other, or the card's minimum height no longer fits what is
    // laid out.
    const int titleH = std::max(KeysTitle->sizeHint().height(), ListBunchContentCheck->sizeHint().height());
    const int checkW = std::min(ListBunchContentCheck->sizeHint().width(), keysW);
    const bool oneLine = KeysTitle->sizeHint().width() + zoomX(8) + checkW <= keysW;
    // Beside the title the check box costs no height of its own, as the title line already has the
    // height of the taller of the two. On its own line it needs what its text takes at this width,
    // possibly several lines.
    const int checkH = oneLine ? 0 : ListBunchContentCheck->heightForWidth(checkW);
    QList<int32_t> footWidths;
    for (const QPushButton* b : {GotoKeyBtn, ReturnBtn, LostBtn}) footWidths.append(b->sizeHint().width());
    const int footLines = wrapButtonRow(footWidths, keysW, zoomX(6)).last().line + 1;
    const int btnH = GotoKeyBtn->sizeHint().height();
    const int gridLeast = tableLeastHeight(KeysGrid);
    return titleH + checkH + zoomY(4) + gridLeast + zoomY(4) + footLines * btnH + (footLines - 1) * zoomY(4);
}

// Places the whole card by hand from its present size. It first works out the least heights and
// reports them to the window, then shares the real height. The right column is finished before the
// key area, because the key area may take the full width when the right column ends early.
void TFramePersons::layoutCard() {
    const int w = width(), h = height();
    // The rows' height first: the keys' least height counts them.
    KeysGrid->verticalHeader()->setDefaultSectionSize(zoomY(22));
    const int gap = zoomX(12), gapY = zoomY(12);
    // The right column gets 440 plus half of the width beyond 780. At zoom 1 a card 1000 wide
    // gives 440 + 110 = 550; the column then starts at 1000 - 550 - 8 = 442, and 442 - 12 - 16 =
    // 414 remain for the left one.
    const int rightW = std::clamp(zoomX(440) + (w - zoomX(780)) / 2, zoomX(300), std::max(w - 2 * gap, 0));
    const int rightX = w - rightW - zoomX(8);
    const int leftW = std::max(rightX - gap - zoomX(16), 0);
    // The list keeps its boxes and three rows, the keys their title, three rows and buttons;
    // a card lower than that asks the window for the room (it scrolls there).
    // On the right the fields (scrolling) leave the door and room lists their tabs and three
    // rows.
    const int listLeast = ListingFrame->leastHeight();
    const int keysLeast = keysAreaLeastHeight(leftW);
    const bool access = ShowAllDoorsCheck->isChecked();
    const int checkH = ShowAllDoorsCheck->sizeHint().height();
    // The check box line is always counted; the tabs and three rows of the lists only while the
    // lists are switched on. Hiding them therefore also lowers the minimum height of the card.
    const int accessLeast =
        gapY / 2 + checkH +
        (access ? ZugangPageControl->tabBar()->sizeHint().height() + 3 * textMetrics().rowHeight +
                      4 * MaMatchingDoorsListBox->frameWidth() + zoomY(8)
                : 0);
    const int fieldsLeast = zoomY(80);
    const int barH = barHeight(rightW);
    // The two columns stand beside each other, so the higher need decides. The left sum has three
    // gaps: above the list, between list and keys, and below the keys. The right sum has the
    // button bar, the least fields and the access area.
    setMinimumHeight(
        std::max(3 * gapY + listLeast + keysLeast, 2 * gapY + barH + gapY / 2 + fieldsLeast + accessLeast));
    // The list aims at five ninths of the height but yields to the keys. With gaps of 12, a least
    // list of 150 and least keys of 200, a height of 700 gives 388 - 36 = 352. A height of 400
    // would give 186, but the keys leave only 400 - 36 - 200 = 164. The inner max keeps the upper
    // bound from falling below the lower one.
    const int listH =
        std::clamp(h * 5 / 9 - 3 * gapY, listLeast, std::max(listLeast, h - 3 * gapY - keysLeast));
    ListingFrame->setGeometry(gap, gapY, leftW, listH);
    // The large photo covers exactly the place of the list. showPhoto and hidePhoto show one and
    // hide the other, and showPhoto takes the size of this panel to fit the picture.
    PhotoPanel->setGeometry(ListingFrame->geometry());
    BtnPanel->setGeometry(rightX, gapY, rightW, barH);
    arrangeButtons();
    // The fields stand under one another where the panel is too narrow for them side by side
    // (the room of an upright scroll bar kept): the card never scrolls sideways.
    const int room = rightW - 2 * EdPanel->frameWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (const bool stacked = personFieldsSideBySideWidth(*this) > room; stacked != personFieldsStacked(*this))
        arrangePersonFields(*this, stacked);
    const int panelY = BtnPanel->y() + BtnPanel->height() + gapY / 2;
    // The panel is as high as its fields need, but gives way so that the access area keeps its
    // least height. Below fieldsLeast it does not shrink; the fields then scroll inside it.
    const int panelH = std::min(EdContent->sizeHint().height() + 2 * EdPanel->frameWidth(),
                                std::max(h - panelY - gapY - accessLeast, fieldsLeast));
    EdPanel->setGeometry(rightX, panelY, rightW, panelH);
    const int accessY = panelY + panelH + gapY / 2;
    ShowAllDoorsCheck->setGeometry(rightX, accessY, rightW / 2, checkH);
    GhsDoorsDetailedCheck->setGeometry(rightX + rightW / 2, accessY, rightW / 2, checkH);
    ZugangPageControl->setVisible(access);
    ZugangPageControl->setGeometry(rightX, accessY + checkH, rightW,
                                   std::max(h - accessY - checkH - gapY, 0));

    const int keysY = gapY + listH + gapY;
    // The keys may run across the whole card only if the access lists are hidden and the key area
    // begins below the end of the fields panel. Otherwise they would lie over the right column, so
    // they keep to the left one.
    const int keysW = !access && keysY >= panelY + panelH ? w - 2 * gap : leftW;
    const int titleH = std::max(KeysTitle->sizeHint().height(), ListBunchContentCheck->sizeHint().height());
    // The check box keeps to the right end with its whole text; where the title does not fit
    // beside it whole (a narrow column, a larger font), the check box moves to a line of its own,
    // its text going on to a next line where even that is too narrow.
    const int checkW = std::min(ListBunchContentCheck->sizeHint().width(), keysW);
    const int titleWanted = KeysTitle->sizeHint().width();
    // With a title of 120, a gap of 8 and a check box of 200 the line needs 328: it fits in 400,
    // while in 300 the check box goes to the line below.
    const bool oneLine = titleWanted + zoomX(8) + checkW <= keysW;
    KeysTitle->setGeometry(gap, keysY, oneLine ? titleWanted : std::min(titleWanted, keysW), titleH);
    const int checkY = oneLine ? keysY : keysY + titleH;
    const int bunchCheckH = oneLine ? titleH : ListBunchContentCheck->heightForWidth(checkW);
    ListBunchContentCheck->setGeometry(gap + keysW - checkW, checkY, checkW, bunchCheckH);
    // The buttons under the grid keep their whole captions: those that do not fit beside the
    // others in the grid's width go on to a second line.
    const int btnH = GotoKeyBtn->sizeHint().height();
    const QList<QPushButton*> footButtons{GotoKeyBtn, ReturnBtn, LostBtn};
    QList<int32_t> footWidths;
    for (QPushButton* b : footButtons) footWidths.append(b->sizeHint().width());
    const QList<TRowPlace> footPlaces = wrapButtonRow(footWidths, keysW, zoomX(6));
    const int footLines = footPlaces.last().line + 1;
    // The buttons are placed from the bottom edge upwards and the grid takes what remains between
    // them and the title. A further line of buttons therefore costs the grid height and does not
    // push the buttons out of the card.
    const int footY = h - gapY - footLines * btnH - (footLines - 1) * zoomY(4);
    const int gridY = checkY + bunchCheckH + zoomY(4);
    KeysGrid->setGeometry(gap, gridY, keysW, std::max(footY - gridY - zoomY(4), 0));
    for (qsizetype i = 0; i < footButtons.size(); ++i)
        footButtons[i]->setGeometry(gap + footPlaces[i].x, footY + footPlaces[i].line * (btnH + zoomY(4)),
                                    footWidths[i], btnH);
    // The grid's style sheet keeps it from taking the zoomed font by itself: it is handed on,
    // and the columns fit the new font.
    // The titles are asked too: the font propagation brings the grid's own font back to a
    // smaller step, but the titles keep the font they were given.
    if (KeysGrid->font() != EdPanel->font() || KeysGrid->horizontalHeader()->font() != EdPanel->font()) {
        KeysGrid->setFont(EdPanel->font());
        KeysGrid->horizontalHeader()->setFont(EdPanel->font());
        // The column widths were measured with the old font, so they are measured again after the
        // change. Doing this just when the font differs keeps an ordinary resize from discarding
        // widths the user has dragged.
        fitKeysGridColumns();
    }
    // The extern filter shows its longest choice.
    QComboBox* ext = ListingFrame->ExternCombo;
    // The top row is laid out again only when the width really changes, since its other boxes have
    // to move to make room for this one.
    if (ext->width() != ext->sizeHint().width()) {
        ext->resize(ext->sizeHint().width(), ext->sizeHint().height());
        ListingFrame->layoutTopRow();
    }
    // A date field shows a whole date beside its step buttons.
    const int dateW = DateEd->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + zoomX(8);
    DateEd->setMinimumWidth(dateW);
    InspectionEd->setMinimumWidth(dateW);
}

// ---------------------------------------------------------------------------------------------
// Set-up and texts

void TFramePersons::initFrame() {
    // The base class comes first, then the zoom is set up, with layoutCard as the step that
    // follows a zoom change. The stored name view is applied before the boxes and the key grid are
    // filled.
    TFrameMother::initFrame();
    ListingFrame->applyZoom();
    zoomForm(this, 2, [this](TFormZoomer*) { layoutCard(); });
    for (QWidget* w : {static_cast<QWidget*>(EdPanel), static_cast<QWidget*>(ZugangPageControl),
                       static_cast<QWidget*>(KeysGrid), static_cast<QWidget*>(PhotoPanel)})
        setZoomMode(w, 2);
    loadNameView();
    fillChoiceBoxes();
    setViewMode();
    setTexts();
    fillKeysGrid();
}

// Words of the current language are not just in captions but also in the entries of boxes, the
// column titles and some lines of the lists. That is why a change of texts fills all of these
// again and does not merely rename labels.
void TFramePersons::setTexts() {
    SetComponentText(ListingFrame->CaptionLabel, QStringLiteral("Personen"), kLangGerman);
    ListingFrame->setTexts();
    const TLngStrRec building = classWord(rcBuilding, false);
    SetComponentLngTextColon(HouseLabel, building);
    ZugangPageControl->setTabText(0, classWord(rcDoor, true).Text + QLatin1Char(' '));
    ZugangPageControl->setTabText(1, german(u"R\u00E4ume "));
    fillChoiceBoxes();
    const TLngStrRec dept = sharedWords().deptWord;
    // The label is replaced only when the department word is marked as composed; in the other case
    // it keeps the caption it already has.
    if (dept.Lang == kLangComposed) SetComponentLngTextColon(AbtLabel, dept);
    fillKeysGrid();
    // The door and room lists begin with "alle von ..." lines for general master keys.
    fillAccessLists();
    arrangeButtons();
}

// Fills the boxes again from the database without losing what is chosen or typed in them. It also
// runs when a new record is begun and on refreshes, so the kept text matters.
void TFramePersons::fillChoiceBoxes() {
    const auto refill = [](QComboBox* box, const QStringList& values) {
        const QString text = box->currentText();
        // Clearing and filling would otherwise report changes the user did not make. Adding to an
        // empty box also selects its first entry, so without setEditText below the first
        // department would stand in the field of a person who has none.
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(values);
        box->setEditText(text);
    };
    refill(MaAbtEd, distinctPersonValues("Abt"));
    {
        const QSignalBlocker blockHouses(ListingFrame->HouseCombo);
        assignComboItemsKeepSelection(ListingFrame->HouseCombo, buildingFilterChoices(true));
        const QSignalBlocker blockDepts(ListingFrame->DeptCombo);
        assignComboItemsKeepSelection(ListingFrame->DeptCombo, departmentChoices(true));
    }
    // One pass over the persons for the companies of the card's field and of the list filter.
    const QStringList companies = distinctPersonValues("Firm");
    fillListFilters(companies);
    refill(FirmaEd, companies);
    // The chosen building is remembered by its id and not by its index, because buildings may have
    // been added or removed and the positions moved.
    const int64_t building = getComboSelectedObject(HouseCombo, 0);
    TChoiceList buildings = buildBuildingList(false, false);
    // The entry "-" with id 0 stands for no building and must stay at index 0: clearCard selects
    // that index, and showItem falls back to it when a person's building is not in the list.
    buildings.prepend({QStringLiteral("-"), 0});
    fillComboAndSelectObject(HouseCombo, &buildings, building);
}

// ---------------------------------------------------------------------------------------------
// States

void TFramePersons::setFieldsInput(bool input) {
    // Line edits and the remark become read-only instead of disabled, so their text can still be
    // marked and copied in view mode. The boxes and buttons below have no such state and are
    // disabled. FileEd is missing on purpose of its role: it shows a link and takes no typing.
    for (QLineEdit* e : {MaNameEd, MaNrEd, RoomEd, AdrEd, TelEd, DateEd, EMailEd, InspectionEd}) {
        e->setReadOnly(!input);
        setInputOrViewMode(e, input);
    }
    MaRemMemo->setReadOnly(!input);
    setInputOrViewMode(MaRemMemo, input);
    for (QComboBox* c : {MaAbtEd, FirmaEd, HouseCombo}) {
        c->setEnabled(input);
        setInputOrViewMode(c, input);
    }
    for (QWidget* w : {static_cast<QWidget*>(ExternCheck), static_cast<QWidget*>(DateUpBtn),
                       static_cast<QWidget*>(DateDownBtn), static_cast<QWidget*>(InspectionUpBtn),
                       static_cast<QWidget*>(InspectionDownBtn)})
        w->setEnabled(input);
}

void TFramePersons::setViewMode() {
    TFrameMother::setViewMode();
    ListingFrame->setEnabled(true);
    showStateButtons();
    // A person has to be shown for the journal, the transfer and the issue; the transfer also
    // needs a logged-in user. Printing is offered with an empty card too, as long as the list has
    // entries to print.
    const bool shown = currentItem() != 0;
    JournalBtn->setVisible(shown);
    TransferBtn->setVisible(shown && currentUserID() > 0);
    IssueBtn->setVisible(shown);
    // Data only looked at (read-only, a view of the past) offers no movement.
    // Both start an issue: without the right they are greyed.
    for (QToolButton* b : {TransferBtn, IssueBtn}) b->setEnabled(userAuth().grants(UserCanKeyIssue));
    PrintBtn->setVisible(shown || ListingFrame->ListBox->count() > 0);
    arrangeButtons();
    setFieldsInput(false);
    // A box left with Escape while the cursor stood at its text's end shows the beginning again.
    for (QComboBox* c : {MaAbtEd, FirmaEd})
        if (c->lineEdit()) c->lineEdit()->setCursorPosition(0);
}

void TFramePersons::setEditMode() {
    TFrameMother::setEditMode();
    // The list is disabled during input, so no other person can be picked there while the fields
    // hold unsaved changes. setViewMode enables it again.
    ListingFrame->setEnabled(false);
    showStateButtons();
    JournalBtn->hide();
    PrintBtn->hide();
    IssueBtn->hide();
    arrangeButtons();
    // The fields are opened for input before the name gets the focus, so typing can begin at once.
    setFieldsInput(true);
    MaNameEd->setFocus();
}

void TFramePersons::clearCard() {
    TFrameMother::clearCard();
    for (QLineEdit* e : {MaNameEd, MaNrEd, RoomEd, AdrEd, TelEd, DateEd, EMailEd, InspectionEd, FileEd}) e->clear();
    MaAbtEd->setEditText(QString());
    FirmaEd->setEditText(QString());
    if (HouseCombo->count() > 0) HouseCombo->setCurrentIndex(0);
    ExternCheck->setChecked(false);
    MaRemMemo->clear();
    // The remembered path goes together with the text of FileEd. If it stayed, the file commands
    // would still act on the previous person's file.
    m_linkedFile.clear();
    hidePhoto();
    PhotoThumb->setIcon(QIcon());
    // Both fills take the person from currentItem(), so they follow the base class's own clearing.
    // They also empty the stored holdings, not just the visible rows.
    fillKeysGrid();
    fillAccessLists();
    setViewMode();
}

void TFramePersons::clearForNextUser() {
    TFrameMother::clearForNextUser();
}

void TFramePersons::refreshList() {
    // The view of the user logged in now (another user may have logged in since).
    if (const int view = storedNameView(); view != m_nameView) setNameView(view, false);
    TFrameMother::refreshList();
    fillChoiceBoxes();
    // Outside of browsing the print button stays as the input mode left it, that is hidden. The
    // number of list entries may have changed through the refresh, so its visibility is worked out
    // again here.
    if (editState() == csBrowsing) {
        PrintBtn->setVisible(currentItem() != 0 || ListingFrame->ListBox->count() > 0);
        arrangeButtons();
    }
}

int TFramePersons::storedNameView() const {
    // Without a logged-in user no setting is read and an empty value is passed on, so the same
    // function decides about the view in both cases.
    return personNameViewOf(currentUserID() > 0 ? mainDB().getIniValue(currentUserID(), "PersonName") : QByteArray());
}

// Shows a stored person, or the empty card for id 0. The record is loaded first, then the base
// class takes over the id; the linked file, the keys, the access lists and the photo all ask
// currentItem() and therefore come last.
void TFramePersons::showItem(int64_t id) {
    if (id == 0) {
        clearCard();
        return;
    }
    const TPersonFields f = persons().load(id);
    TFrameMother::showItem(id);
    // Makes the fields read-only before they receive their texts. The date fields then pass
    // through dateChanged without being treated as input.
    setViewMode();
    MaNameEd->setText(f.name);
    MaAbtEd->setEditText(f.dept);
    MaNrEd->setText(f.number);
    FirmaEd->setEditText(f.firm);
    ExternCheck->setChecked(f.external);
    RoomEd->setText(f.room);
    AdrEd->setText(f.address);
    TelEd->setText(f.phone);
    EMailEd->setText(f.email);
    // Rewrites a stored date in the display form only if it is complete. Text that cannot be read
    // as a date, and a date whose day is 0, are shown as stored, so nothing the user once entered
    // gets lost or is completed with an invented day.
    const auto shownDate = [](const QString& stored) {
        const PackedDate d = personDateValue(stored);
        return d == 0 ? stored : (PackedDateDay(d) == 0 ? stored : PackedDateToText(d));
    };
    DateEd->setText(shownDate(f.leaving));
    InspectionEd->setText(shownDate(f.inspection));
    MaRemMemo->setPlainText(f.remark);
    const TChoiceList buildings = comboEntries(HouseCombo);
    // A person without a building, or with one that the box does not offer, gets index 0, the
    // entry "-".
    HouseCombo->setCurrentIndex(std::max(choiceIndexForId(buildings, f.building), 0));
    showLinkedFile();
    fillKeysGrid();
    fillAccessLists();
    (void)showPhoto(PhotoPanel->isVisible());
}

// The base class may refuse a new record; in that case the card is left untouched. Otherwise the
// proposals are brought up to date before the typing starts.
bool TFramePersons::newRecord() {
    if (!TFrameMother::newRecord()) return false;
    fillChoiceBoxes();
    MaNameEd->setFocus();
    return true;
}

// Collects the texts as they are typed, the dates included: nothing is trimmed, converted or
// refused here. The linked file is not part of it, as linking goes through commands of its own and
// not through saving the card.
TPersonFields TFramePersons::readFields() const {
    TPersonFields f;
    f.name = MaNameEd->text();
    f.dept = MaAbtEd->currentText();
    f.number = MaNrEd->text();
    f.firm = FirmaEd->currentText();
    f.external = ExternCheck->isChecked();
    f.room = RoomEd->text();
    f.address = AdrEd->text();
    f.phone = TelEd->text();
    f.email = EMailEd->text();
    f.leaving = DateEd->text();
    f.inspection = InspectionEd->text();
    f.remark = MaRemMemo->toPlainText();
    f.building = getComboSelectedObject(HouseCombo, 0);
    return f;
}

TCardSaveRequest TFramePersons::readCard() {
    // Id 0 marks a person that does not exist yet. It is passed for a new record regardless of
    // currentItem(), so that saving cannot fall on the person shown before.
    return TPersonsCardService::request(editState() == csNew ? 0 : currentItem(), readFields());
}

QWidget* TFramePersons::nameField() const {
    return MaNameEd;
}

// Handles the context menus of labels and fields, the resizing of the key grid and the click that
// closes the large photo. Menus and the click end here with true; a resize is merely used and then
// passed on to the base class.
bool TFramePersons::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        const QPoint pos = static_cast<QContextMenuEvent*>(event)->globalPos();
        if (watched == NrLabel || watched == MaNrEd) {
            popupNumbers();
            NrPopup->popup(pos);
            return true;
        }
        if (watched == AbtLabel) {
            DeptPopup->popup(pos);
            return true;
        }
        if (watched == EMailLabel || watched == EMailEd) {
            SendEMail1->setEnabled(canMailTo(EMailEd->text()));
            EMailPopup->popup(pos);
            return true;
        }
    }
    // KeysGrid is tested first because PhotoPanel already sends its events here before the
    // constructor creates the grid. The event is not consumed, as the viewport still needs it.
    if (KeysGrid && watched == KeysGrid->viewport() && event->type() == QEvent::Resize) widenLastKeysColumn();
    if (watched == PhotoPanel && event->type() == QEvent::MouseButtonPress) {
        hidePhoto();
        return true;
    }
    return TFrameMother::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Numbers, dates, views, department

void TFramePersons::popupNumbers() {
    // The numbers are read when the menu opens, so the captions show the proposals that hold at
    // that moment. Outside of input they are still shown for information, but greyed.
    const QStringList numbers = persons().personNumbers();
    InsertNrLow->setText(numberMenuCaption(InsertNrLow->text(), lowestFreePersonNumber(numbers)));
    InsertNrHigh->setText(numberMenuCaption(InsertNrHigh->text(), nextHighPersonNumber(numbers)));
    InsertNrLow->setEnabled(isEditing());
    InsertNrHigh->setEnabled(isEditing());
}

void TFramePersons::insertNumber(bool lowest) {
    if (!isEditing()) return;
    // The numbers are read again at the click and not taken from the caption, since persons may
    // have been saved while the menu stood open.
    const QStringList numbers = persons().personNumbers();
    MaNrEd->setText(QString::number(lowest ? lowestFreePersonNumber(numbers) : nextHighPersonNumber(numbers)));
}

// Moves a date by one day; of the days argument just the sign counts. An empty or unreadable
// field, or a date without a day, starts from today, so the first step up gives tomorrow and the
// first step down gives yesterday. Setting the text runs dateChanged, which renews the colour.
void TFramePersons::stepDate(QLineEdit* field, int days) {
    if (!isEditing()) return;
    PackedDate d = personDateValue(field->text());
    if (d == 0 || PackedDateDay(d) == 0) d = GetLocalPackedDate();
    d = days > 0 ? PackedDateNextDay(d) : PackedDatePrevDay(d);
    field->setText(PackedDateToText(d));
}

// Colours a date field while it is being typed. An empty field is valid, as both dates are
// optional here; only text that cannot be read as a date gets the other background. The input
// itself is neither blocked nor altered.
void TFramePersons::dateChanged(QLineEdit* field) {
    if (field->isReadOnly() || !field->isEnabled()) return;
    const bool bad = !field->text().trimmed().isEmpty() && personDateValue(field->text()) == 0;
    QPalette p = field->palette();
    p.setColor(QPalette::Base, bgrColor(bad ? 0xA0A0FF : kInputColor));
    field->setPalette(p);
}

// Applies one of four ways to show persons' names. With save it is the user's choice: it is stored
// and the pages are refreshed. Without save the view is just put into effect, as when it is loaded
// at the start or found changed by refreshList.
void TFramePersons::setNameView(int view, bool save) {
    // Values outside 1 to 4 are pulled to the nearest end, so that exactly one of the four menu
    // entries is checked below.
    view = std::clamp(view, 1, 4);
    m_nameView = view;
    applyPersonNameView(mainDB(), view);
    for (int i = 0; i < 4; ++i) NameViews[static_cast<size_t>(i)]->setChecked(i + 1 == view);
    // refreshList comes here with save false. Going on would start a second refresh from inside
    // the first.
    if (!save) return;
    // The choice is stored per user; without a logged-in user it takes effect but is not kept.
    if (currentUserID() > 0) (void)saveUserViewSetting(currentUserID(), "PersonName", QByteArray::number(view));
    if (TShellServices* s = shellServices())
        s->refreshAllTabs(false);
    else
        refreshList();
}

void TFramePersons::loadNameView() {
    setNameView(storedNameView(), false);
}

void TFramePersons::renameDept() {
    TPersonsCardService& p = persons();
    // The two names come from the card's service and not from the text in the department box. When
    // they are equal there is nothing to rename and the user gets a message.
    if (p.oldDept() == p.newDept()) {
        MsgInfo(GetLngTextCr(174));
        return;
    }
    TShellServices* s = shellServices();
    // The renaming goes through other persons' records, so it does not begin while input is still
    // open somewhere.
    if (s && s->warnIfInputActive()) return;
    const QString question = german(u"alter Name") + QStringLiteral(": ") + p.oldDept() + QLatin1Char('\r') +
                             german(u"neuer Name") + QStringLiteral(": ") + p.newDept() + QLatin1Char('\r') +
                             GetLngTextCr(173);
    if (AskYesCancel(question) != platform::mrYes || !s) return;
    if (renameDepartment(p.oldDept(), p.newDept(), *s)) {
        // The pair is dropped after success only; a renaming that failed can be tried again with
        // the same names.
        p.clearDeptPair();
        refreshList();
    }
}

void TFramePersons::sendEMail() {
    if (canMailTo(EMailEd->text())) openUrl(mailToLink(EMailEd->text()));
}

// ---------------------------------------------------------------------------------------------
// Printing

void TFramePersons::afterSaveCard(int64_t id) {
    TFrameMother::afterSaveCard(id);
    // A handover being prepared offers the person just saved.
    if (TShellServices* s = shellServices())
        if (TPageFrame* transfer = s->host().pageFrame(pgTransfer)) transfer->refreshPersonChoice();
}

// The list through the print dialog with the person columns the user chose: the shown person or
// the persons of the list.
bool TFramePersons::printListOf(bool preselectSpreadsheet) {
    // Fills one request with both the shown person and the ids of the list, each with the text of
    // its choice, and leaves the decision between them to the dialog. If the list gives no ids,
    // that part of the request stays empty.
    TRecordListPrint request;
    request.cls = rcPerson;
    request.shown = currentItem();
    if (const auto listed = listedItemIds()) request.listed.assign(listed->begin(), listed->end());
    request.shownChoice = GetText(7);
    request.listedChoice = GetText(8);
    request.failureText = QStringLiteral("Err #58b");
    request.preselectSpreadsheet = preselectSpreadsheet;
    return outputHooks().printRecordList(request, window());
}

// ---------------------------------------------------------------------------------------------
// Destroying a deleted person

bool TFramePersons::finallyDeletePerson() {
    // Removes a person for good, which is allowed only for a record that has already been deleted,
    // that is, no longer active. The id is kept in a local variable because the card is cleared
    // before the function ends.
    const int64_t id = currentItem();
    TMiniDB& db = mainDB();
    if (id == 0 || db.isItemActive(id) || db.getItemClass(id) != rcPerson) return false;
    if (userAuth().isDenied(UserCanEditPersons)) return false;
    const QString text = GetLngTextFmt(160, QString::fromUtf8(db.getCachedText(id, false))) + QLatin1Char('\r') +
                         GetLngTextCr(164) + QLatin1Char('\r') + GetLngTextCr(165);
    // Cancel is the preset answer, so pressing Enter by habit does not destroy the record.
    if (AskOkCancelDefaultCancel(text) != platform::mrOk) return false;
    TShellServices* s = shellServices();
    if (s)
        if (TPageFrame* journal = s->host().pageFrame(pgHistory)) journal->clearGrid();
    processMessagesCounted();
    // The card takes no input while the record is being destroyed, for the events running in
    // between could otherwise start another command on it. It is enabled again before the result
    // is looked at, so a failure leaves a usable card.
    setEnabled(false);
    const TPersonsCardService::TDestroyResult result = persons().destroyPerson(id);
    setEnabled(true);
    // After a failure the card keeps showing the person, which still exists. The pages are
    // refreshed in both cases, as part of the work may have been done, and only then is the error
    // shown.
    if (result.ok()) clearCard();
    if (s)
        s->refreshAllTabs(false);
    else
        refreshList();
    if (!result.ok())
        MsgError(GetLngTextCr(166) + QLatin1Char('\r') + FramePersonsUnit::GetTextFmt(35, result.failedName));
    return result.ok();
}

// ---------------------------------------------------------------------------------------------
// Photo

bool TFramePersons::addPhotoFrom(const QString& fileName) {
    // Stores a picture for the person shown. The right, the id and the readability of the file are
    // checked before the store is opened for writing, so a refusal leaves the store as it was.
    if (userAuth().isDenied(UserCanEditPersons)) return false;
    const int64_t id = currentItem();
    if (id == 0) {
        if (isEditing()) MsgInfo(GetText(20));
        return false;
    }
    QImage picture(fileName);
    if (picture.isNull()) {
        MsgError(UnitCV100::GetText(104));
        return false;
    }
    if (!photoKeyFits(id)) {
        MsgError(GetText(21));
        return false;
    }
    auto store = openPhotoStore(true);
    if (!store || !store->storePicture(id, picture)) {
        MsgError(GetText(21));
        return false;
    }
    // Closes the store that was written to before showPhoto opens it for reading. The result is
    // therefore true only if the picture can also be read back.
    store.reset();
    return showPhoto(true);
}

bool TFramePersons::deletePhoto() {
    if (userAuth().isDenied(UserCanEditPersons)) return false;
    auto store = openPhotoStore(false);
    // Without a store or a person there is nothing to remove, so this ends before the question is
    // asked.
    if (!store || currentItem() == 0) return false;
    if (AskYesNoDefaultNo(GetText(23)) != platform::mrYes) return false;
    if (!store->remove(currentItem())) {
        MsgError(GetText(21));
        return false;
    }
    store.reset();
    hidePhoto();
    PhotoThumb->setIcon(QIcon());
    return true;
}

// Loads the person's photo into m_photo and the small button, and with large also into the panel
// over the list. If there is none, all three are cleared and false is returned; the click on the
// small button uses this to open the menu instead.
bool TFramePersons::showPhoto(bool large) {
    std::optional<QImage> photo;
    if (currentItem() != 0)
        if (auto store = openPhotoStore(false)) photo = store->load(currentItem());
    if (!photo) {
        m_photo = QImage();
        PhotoThumb->setIcon(QIcon());
        hidePhoto();
        return false;
    }
    m_photo = *photo;
    PhotoThumb->setIcon(QIcon(QPixmap::fromImage(m_photo.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    if (large) {
        // Leaves a margin of 10 pixels on each side: a panel of 400 by 300 gives 380 by 280. A
        // panel smaller than 20 in one direction gives a negative size, which is not valid, and
        // kPhotoBox is used instead.
        const QSize box = PhotoPanel->size() - QSize(20, 20);
        PhotoPanel->setPixmap(QPixmap::fromImage(fitPhoto(m_photo, box.isValid() ? box : kPhotoBox)));
        PhotoPanel->show();
        PhotoPanel->raise();
        // The panel has the same place as the list, so the list is hidden while the photo is open;
        // hidePhoto brings it back. Hiding the panel without that function would leave the place
        // empty.
        ListingFrame->hide();
    }
    return true;
}

void TFramePersons::hidePhoto() {
    PhotoPanel->hide();
    ListingFrame->show();
}

// ---------------------------------------------------------------------------------------------
// Keys held, access

void TFramePersons::fillKeysGrid() {
    // Filling the grid would otherwise report selection changes while the rows and m_rowHolding do
    // not match yet. As the signal is held back, updateHoldingActions is called by hand at the
    // end.
    const QSignalBlocker block(KeysGrid);
    // The columns the handover protocol prints ("PrtFieldsLendCtrl").
    std::vector<int> columns = lendControlColumns(getPrtFieldsLendCtrl());
    // A grid without columns could not show the holdings, so with nothing chosen the column with
    // code 1 is used.
    if (columns.empty()) columns = {1};
    const bool bunchContents = gListBunchContents();
    {
        // The check box is merely brought in line with the shared setting. Unblocked, its toggled
        // signal would call setListBunchContents, and that would fill the grid again from inside
        // this fill.
        const QSignalBlocker blockCheck(ListBunchContentCheck);
        ListBunchContentCheck->setChecked(bunchContents);
    }
    if (ListBunchContent1) ListBunchContent1->setChecked(bunchContents);
    TKeyGrid table = personKeyGrid(mainDB(), currentItem(), columns, bunchContents);
    // The old holdings end here. A TOwnerInfo pointer taken earlier from selectedHolding or
    // holdingOfRow is invalid from now on, so code that fills the grid has to clone the holding
    // first or look it up again afterwards.
    m_holdings = std::move(table.holdings);
    m_rowHolding.clear();
    KeysGrid->clear();
    KeysGrid->setColumnCount(static_cast<int>(columns.size()));
    QStringList captions;
    for (const int code : columns) captions << lendControlCaption(code);
    KeysGrid->setHorizontalHeaderLabels(captions);
    KeysGrid->setRowCount(static_cast<int>(table.rows.size()));
    for (int r = 0; r < static_cast<int>(table.rows.size()); ++r) {
        const TKeyGridRow& row = table.rows[static_cast<size_t>(r)];
        // Rows and holdings are counted separately, which is why each row notes the index of its
        // holding. With the indexes 0, -1 and 1, row 2 belongs to the second holding and row 1 to
        // none.
        m_rowHolding.push_back(row.holding);
        for (int c = 0; c < row.cells.size(); ++c) KeysGrid->setItem(r, c, new QTableWidgetItem(row.cells[c]));
    }
    fitKeysGridColumns();
    KeysGrid->clearSelection();
    updateHoldingActions();
    // Notes the state of the database these rows were read from. startHoldingTransfer compares it
    // and refuses to act on rows that are out of date.
    m_keysCounter = mainDB().reloadCounter();
}

void TFramePersons::setListBunchContents(bool on) {
    // The setting is shared and not a member of the card. Filling the grid afterwards brings both
    // the check box and the menu entry to the new state, whichever of them was used.
    gListBunchContents() = on;
    fillKeysGrid();
}

void TFramePersons::fitKeysGridColumns() {
    KeysGrid->resizeColumnsToContents();
    // At most 300 pixels for the cells, never less than the whole title.
    const QHeaderView* header = KeysGrid->horizontalHeader();
    // At zoom 1 contents of 450 under a title of 80 give 300, and contents of 40 give 80. A title
    // of 320 is kept whole and gives 320, beyond the limit for cells.
    for (int c = 0; c < KeysGrid->columnCount(); ++c)
        KeysGrid->setColumnWidth(
            c, std::max(std::min(KeysGrid->columnWidth(c), zoomX(300)), header->sectionSizeHint(c)));
    // The width is noted before the column is widened. Without it the column could grow with the
    // card but would not find its way back when the card gets narrower.
    m_keysLastColumnWidth =
        KeysGrid->columnCount() > 0 ? KeysGrid->columnWidth(KeysGrid->columnCount() - 1) : 0;
    widenLastKeysColumn();
}

void TFramePersons::widenLastKeysColumn() {
    const int last = KeysGrid->columnCount() - 1;
    if (last < 0) return;
    int others = 0;
    for (int c = 0; c < last; ++c) others += KeysGrid->columnWidth(c);
    // With 250 for the other columns and a noted width of 90, a viewport of 500 gives the last
    // column 250. In a viewport of 300 it keeps its 90, and the grid scrolls sideways.
    const int wanted = std::max(m_keysLastColumnWidth, KeysGrid->viewport()->width() - others);
    if (KeysGrid->columnWidth(last) != wanted) KeysGrid->setColumnWidth(last, wanted);
}

// Returns the holding behind a grid row, or null for a row outside the grid or one that belongs to
// no holding. The card keeps the ownership, and the pointer lasts until the grid is filled again.
const TOwnerInfo* TFramePersons::holdingOfRow(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_rowHolding.size()) return nullptr;
    const int index = m_rowHolding[static_cast<size_t>(row)];
    return index >= 0 && static_cast<size_t>(index) < m_holdings.size() ? m_holdings[static_cast<size_t>(index)].get()
                                                                        : nullptr;
}

const TOwnerInfo* TFramePersons::selectedHolding() const {
    const int row = KeysGrid->currentRow();
    // The cursor can rest on a row that is not marked, for example after clearSelection. Such a
    // row does not count, so an action cannot hit a holding the user does not see as selected.
    return KeysGrid->selectionModel()->isRowSelected(row, {}) ? holdingOfRow(row) : nullptr;
}

std::vector<const TOwnerInfo*> TFramePersons::focusedHoldings() const {
    std::vector<const TOwnerInfo*> holdings;
    if (KeysGrid->window()->focusWidget() != KeysGrid) return holdings;
    QModelIndexList rows = KeysGrid->selectionModel()->selectedRows();
    // Qt promises no order for the selected rows, so they are sorted to follow the grid from top
    // to bottom. Rows without a holding are left out.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows)
        if (const TOwnerInfo* h = holdingOfRow(i.row())) holdings.push_back(h);
    return holdings;
}

const TOwnerInfo* TFramePersons::focusedHolding() const {
    // The grid keeps its window's focus while a menu command or another window is used.
    return KeysGrid->window()->focusWidget() == KeysGrid ? selectedHolding() : nullptr;
}

// Starts the return or the loss of the selected holding. The checks go from the general to the
// particular: database, open movement, outdated rows, the user's right, the selection, and last an
// open input on the keys card. Nothing is changed until all have passed.
bool TFramePersons::startHoldingTransfer(int mode) {
    TShellServices* s = shellServices();
    if (!s || !s->checkDBReady()) return false;
    // A movement still open on the transfer page is finished first.
    if (TPageFrame* page = s->host().pageFrame(pgTransfer); page && page->transferInProgress(true)) return false;
    // The action belongs to the rows the user saw: a change elsewhere refreshes instead.
    if (!s->checkDBNotChangedMeanwhile(m_keysCounter)) {
        // After this fill the selection is gone, so the action ends and the user chooses again
        // from the current rows.
        fillKeysGrid();
        return false;
    }
    const TUserAuthIndex right = mode == tmReturn ? UserCanKeyReturn : authIndexOfTransferMode(tmLost);
    // Taken only after the check for changes, since filling the grid there would have destroyed
    // the holding behind the pointer.
    const TOwnerInfo* h = selectedHolding();
    if (userAuth().isDeniedFor(right, h ? h->ItemID : 0, false)) return false;
    if (!h || h->ItemID == 0) {
        (mode == tmReturn ? ReturnBtn : LostBtn)->setEnabled(false);
        return false;
    }
    // Two inputs on one key would conflict: the movement would change the record that is being
    // edited on the keys card. An input on another key does not matter.
    if (TPageFrame* keys = s->host().pageFrame(pgKeys); keys && keys->isEditing() && keys->currentItem() == h->ItemID) {
        MsgError(UnitCV100::GetText(100));
        return false;
    }
    // The movement works on a copy, so clearing the cabinet for a loss does not alter the holding
    // in the grid, and a refill of the grid during the start cannot take the data away.
    std::unique_ptr<TOwnerInfo> copy = h->clone();
    if (mode == tmLost) copy->CabinetID = 0;
    return s->startTransferFromOwnerInfo(mode, *copy);
}

void TFramePersons::gotoSelectedKey() {
    const TOwnerInfo* h = selectedHolding();
    TShellServices* s = shellServices();
    if (!h || !s || !s->checkDBReady()) return;
    (void)s->gotoOwnerInfo(*h, 0);
}

void TFramePersons::fillAccessLists() {
    // Works out doors and rooms together for the person shown; the check box decides how fully
    // general master keys are listed. Toggling it runs this function again.
    const TPersonAccess access = personAccess(mainDB(), currentItem(), GhsDoorsDetailedCheck->isChecked());
    MaMatchingDoorsListBox->clear();
    for (int i = 0; i < access.doors.size(); ++i) {
        auto* item = new QListWidgetItem(access.doors[i], MaMatchingDoorsListBox);
        // The door's id travels with its line, so gotoSelectedDoor does not depend on the text or
        // the position. Lines without a door of their own carry 0 and lead nowhere on a double
        // click.
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(access.doorIds.get(i)));
    }
    RoomsListBox->clear();
    RoomsListBox->addItems(access.rooms);
    GhsDoorsDetailedCheck->setVisible(access.masterSystems.count() > 0);
}

void TFramePersons::gotoSelectedDoor() {
    const QListWidgetItem* item = MaMatchingDoorsListBox->currentItem();
    TShellServices* s = shellServices();
    if (!item || !s) return;
    const int64_t door = item->data(Qt::UserRole).toLongLong();
    if (door == 0) return;
    // While a door is being edited the jump is left out, because it would replace the record under
    // that input.
    if (TPageFrame* doors = s->host().pageFrame(pgDoors); doors && doors->isEditing()) return;
    (void)s->showItemOnItsTab(door, true);
}

// Returns the caller's own copy of the selected holding, with a GUID in any case, or null after a
// message or a refusal. Documents and linked files refer to a holding by its GUID, so a line that
// has none gets it here, which writes to the database. Callers therefore check the user's rights
// before calling.
std::unique_ptr<TOwnerInfo> TFramePersons::selectedHoldingWithGuid() {
    const TOwnerInfo* h = selectedHolding();
    if (currentItem() == 0 || !h) {
        MsgInfo(GetLngTextCr(187));
        return nullptr;
    }
    if (!h->GUID.isEmpty()) return h->clone();
    TMiniDB& db = mainDB();
    if (db.loadState() != lsNormal) {
        if (TShellServices* s = shellServices()) (void)s->showDBStateIfBlocked();
        return nullptr;
    }
    // The line gets its GUID under the lock and the key's reservation (refusals are shown).
    QString guid;
    // The last use of the pointer taken above: the fill on the next line replaces the holdings.
    // The row is then searched by its new GUID, as its position may have changed.
    if (!getOwnerLineGuid(db, h->ItemID, h->Line, guid)) return nullptr;
    fillKeysGrid();
    // An empty GUID: the line is gone; told below.
    for (size_t r = 0; r < m_rowHolding.size() && !guid.isEmpty(); ++r) {
        const int index = m_rowHolding[r];
        if (index >= 0 && m_holdings[static_cast<size_t>(index)]->GUID == guid) {
            // The fill has cleared the selection, so the row is marked again and the user still
            // sees which holding the command is working on.
            KeysGrid->selectRow(static_cast<int>(r));
            return m_holdings[static_cast<size_t>(index)]->clone();
        }
    }
    MsgInfo(GetLngTextCr(91));
    return nullptr;
}

void TFramePersons::updateHoldingActions() {
    const TOwnerInfo* h = selectedHolding();
    GotoKeyBtn->setEnabled(h != nullptr);
    // Moving needs a key id and a session that may change data; showing the key needs just a
    // selected holding. Return and loss are then decided separately, each by its own right for
    // this key.
    const bool moves = h && h->ItemID != 0 && !sessionOnlyLooks();
    const bool returns = moves && userAuth().grants(UserCanKeyReturn, h->ItemID);
    const bool loses = moves && userAuth().grants(authIndexOfTransferMode(tmLost), h->ItemID);
    ReturnBtn->setEnabled(returns);
    LostBtn->setEnabled(loses);
    // The buttons and the menu entries get the same values here, so the two ways to a movement
    // cannot differ.
    if (MaReturn1) MaReturn1->setEnabled(returns);
    if (MaLost1) MaLost1->setEnabled(loses);
}

bool TFramePersons::photoChangeOffered() const {
    const int64_t id = currentItem();
    // Decides only what the menu offers. addPhotoFrom and deletePhoto ask for the right again
    // themselves.
    return id != 0 && !sessionOnlyLooks() && userAuth().grants(UserCanEditPersons, id);
}

void TFramePersons::popupKeysMenu(const QPoint& at) {
    const bool holding = selectedHolding() != nullptr;
    for (QAction* a : {MaGotoKey1, EdKeyDetails1, TakeBackAllMenu1}) a->setEnabled(holding);
    updateHoldingActions();
    for (QAction* a : {AddLinkedFile1, ShowLinkedFiles1}) a->setEnabled(holding);
    const TOwnerInfo* h = selectedHolding();
    // A receipt can be shown only if the holding names its document. Making a new receipt and the
    // overviews need just a person.
    ShowReceipt1->setEnabled(h && !h->DocGUID.isEmpty());
    PrintReceipt1->setEnabled(currentItem() != 0);
    ShowAllDocuments1->setEnabled(currentItem() != 0);
    LendControl1->setEnabled(currentItem() != 0);
    ListBunchContent1->setChecked(gListBunchContents());
    MaMatchingKeysPopup->popup(at);
}

// The right is asked three times: in general, for the selected key before a GUID may be written,
// and for the key of the returned copy, which may come from freshly read rows.
bool TFramePersons::editHoldingDetails() {
    if (userAuth().isDenied(UserCanKeyIssue)) return false;
    // The key's cabinet right too, before the line may get its GUID.
    if (const TOwnerInfo* sel = selectedHolding(); sel && userAuth().isDeniedFor(UserCanKeyIssue, sel->ItemID, false))
        return false;
    const std::unique_ptr<TOwnerInfo> h = selectedHoldingWithGuid();
    // As on the keys card: the holding of a key needs the right for one of the key's cabinets.
    if (!h || userAuth().isDeniedFor(UserCanKeyIssue, h->ItemID, false)) return false;
    if (!handoverHooks().showHoldingDetails(*h, window())) return false;
    // Loads the whole card again, since the dialog has changed a line behind the grid. The keys
    // list and the deadlines show the same holding and are brought up to date as well.
    showItem(currentItem());
    if (TShellServices* s = shellServices()) {
        if (TPageFrame* keys = s->host().pageFrame(pgKeys)) keys->refreshList();
        if (TPageFrame* limits = s->host().pageFrame(pgLimits)) (void)limits->searchDeadlines();
    }
    return true;
}

// With no person or no selected holding the question of the right is passed over, and
// selectedHoldingWithGuid tells the user what has to be selected.
void TFramePersons::printHoldingReceipt() {
    // The right to print before the line gets its GUID.
    if (currentItem() != 0 && selectedHolding() && userAuth().isDenied(UserCanPrint)) return;
    if (const std::unique_ptr<TOwnerInfo> h = selectedHoldingWithGuid()) outputHooks().runSingleReceipt(*h, window());
}

void TFramePersons::printHandoverProtocol() {
    if (currentItem() == 0) return (void)MsgInfo(GetLngTextCr(187));
    outputHooks().runHandoverProtocol(currentItem(), window());
}

bool TFramePersons::showHoldingReceipt() {
    const TOwnerInfo* h = selectedHolding();
    if (currentItem() == 0 || !h) {
        MsgInfo(GetLngTextCr(187));
        return false;
    }
    // The user may answer by asking for a new receipt. That is then made here, but the function
    // still returns false, because true stands for an existing receipt that was opened.
    const TReceiptShow shown = showReceiptOfHolding(*h, shellServices());
    if (shown == TReceiptShow::MakeNew) printHoldingReceipt();
    return shown == TReceiptShow::Opened;
}

QString TFramePersons::showAllDocuments() {
    if (currentItem() == 0) {
        MsgInfo(GetLngTextCr(187));
        return {};
    }
    TShellServices* s = shellServices();
    if (!s || !s->checkDBReady()) return {};
    return showAllDocumentsOf(currentItem(), *s);
}

bool TFramePersons::addHoldingLinkedFile() {
    if (userAuth().isDenied(UserCanKeyIssue)) return false;
    // The key's cabinet right too, before the line may get its GUID.
    if (const TOwnerInfo* sel = selectedHolding(); sel && userAuth().isDeniedFor(UserCanKeyIssue, sel->ItemID, false))
        return false;
    const std::unique_ptr<TOwnerInfo> h = selectedHoldingWithGuid();
    if (!h || userAuth().isDeniedFor(UserCanKeyIssue, h->ItemID, false)) return false;
    TMiniDB& db = mainDB();
    QString title = QString::fromUtf8(db.getCachedName(h->ItemID));
    // The copy's mark follows the key's name after two spaces: name "A1" and copy "3" give "A1
    // 3". Without a mark the name stands alone.
    if (!h->CopyID.isEmpty()) title += QStringLiteral("  ") + h->CopyID;
    const bool added = outputHooks().addHoldingLinkedFile(currentItem(), h->Date, h->GUID, title);
    if (added) (void)outputHooks().showHoldingLinkedFiles(window(), currentItem(), h->GUID);
    showLinkedFile();
    return added;
}

bool TFramePersons::showHoldingLinkedFiles() {
    const TOwnerInfo* h = selectedHolding();
    if (currentItem() == 0 || !h) {
        MsgInfo(GetLngTextCr(187));
        return false;
    }
    // Unlike adding a file, looking does not give the line a GUID. Files are linked through the
    // GUID, so a holding without one cannot have any and gets the same message as an empty result.
    if (h->GUID.isEmpty() || !outputHooks().showHoldingLinkedFiles(window(), currentItem(), h->GUID)) {
        MsgInfo(german(u"keine Eintr\u00E4ge gefunden"));
        return false;
    }
    showLinkedFile();
    return true;
}

// Puts everything the person holds into the basket for return, not just the marked rows. The
// holdings are read from the database and not from the grid, so its selection and columns play no
// part.
bool TFramePersons::takeBackAll() {
    TShellServices* s = shellServices();
    if (s && !s->checkDBReady()) return false;
    const int64_t person = currentItem();
    if (person == 0) {
        MsgInfo(GetLngTextCr(187));
        return false;
    }
    // Every holding goes into the basket with its GUID, so that the basket takes back exactly
    // these lines.
    TMiniDB& db = mainDB();
    bool gaveGuids = false;
    for (const auto& h : holdingsOfPerson(db, person)) {
        if (!h->GUID.isEmpty()) continue;
        QString guid;
        // The first refusal ends the whole action before anything is put into the basket, so the
        // user does not get a part of the keys in the belief that it is all of them.
        if (!getOwnerLineGuid(db, h->ItemID, h->Line, guid)) return false; // refusal shown
        gaveGuids = true;
    }
    if (gaveGuids) fillKeysGrid();
    // Read a second time, because the first set was loaded before the missing GUIDs were written.
    const auto holdings = holdingsOfPerson(db, person);
    if (holdings.empty()) return false;
    std::vector<const TOwnerInfo*> rows;
    // The rows only borrow the holdings; the vector above owns them and has to live until the
    // basket has taken them over.
    for (const auto& h : holdings) rows.push_back(h.get());
    const int32_t added = handoverHooks().addHoldingsToBasket(rows, true);
    if (s) s->reshowCurrentRecords();
    // False also means that nothing was added although the person holds keys.
    return added > 0;
}

bool TFramePersons::editBarcode() {
    if (currentItem() == 0 || userAuth().isDenied(UserCanEditPersons)) return false;
    const int64_t id = handoverHooks().showBarcodeForm(currentItem());
    // The form returns the id of a record to go to, or 0 if there is none. The function returns
    // true either way, as the form was shown.
    if (id != 0)
        if (TShellServices* s = shellServices()) (void)s->showItemOnItsTab(id, true);
    return true;
}

bool TFramePersons::transferBtnClick() {
    TShellServices* s = shellServices();
    if (!s || !s->checkDBReady() || currentItem() == 0 || currentUserID() <= 0) return false;
    // The list can have several persons marked, but a movement has one holder. The user confirms
    // that just the person shown is meant before the transfer page is opened or changed.
    if (!confirmShownRecordOnly(TransferBtn->text())) return false;
    // The page is created if it does not exist yet. Other places here ask with pageFrame and
    // accept that there may be none.
    TPageFrame* page = s->host().createPageFrame(pgTransfer);
    if (!page) return false;
    // The transfer page waits for this person as the holder of its movement: it takes it over.
    if (page->takePickedHolderAndUser()) {
        // The marks are reduced to the person shown only after the transfer page has accepted this
        // person. If starting fails further down, the user's marks remain.
        keepOnlyShownMarked();
        s->host().goToPage(pgTransfer, true);
        return true;
    }
    s->host().goToPage(pgTransfer, true);
    TTransferStart start;
    start.mode = tmIssue;
    start.holder = currentItem();
    if (!page->startTransfer(start)) return false;
    keepOnlyShownMarked();
    return true;
}

void TFramePersons::popupIssue() {
    TShellServices* s = shellServices();
    // A movement still open on the transfer page is finished first: no key is offered before.
    if (TPageFrame* page = s ? s->host().pageFrame(pgTransfer) : nullptr; page && page->transferInProgress(true))
        return;
    TPageFrame* keys = s ? s->host().pageFrame(pgKeys) : nullptr;
    const int64_t key = keys ? keys->currentItem() : 0;
    // The entry names the key shown on the keys card at the moment the menu opens. Without such a
    // key the name is empty and the entry is greyed, while choosing another key stays possible.
    IssueKey1->setText(FramePersonsUnit::GetTextFmt(2, key ? QString::fromUtf8(mainDB().getCachedName(key)) : QString()));
    IssueKey1->setEnabled(key != 0);
    IssuePopup->popup(QCursor::pos());
}

bool TFramePersons::issueKeysCardKey() {
    TShellServices* s = shellServices();
    // The cast is needed to reach TransferBtn, which belongs to TFrameMother and not to the
    // general page type. A page of another kind gives null and ends the command like a missing
    // page.
    auto* keys = s ? dynamic_cast<TFrameMother*>(s->host().pageFrame(pgKeys)) : nullptr;
    if (!keys || keys->currentItem() == 0 || currentItem() == 0) return false;
    // The person shown is the holder, whatever else the persons list has marked.
    if (!confirmShownRecordOnly(IssueKey1->text())) return false;
    // The keys card's own issue; its handover takes the person shown here as the new holder.
    keys->TransferBtn->click();
    TPageFrame* transfer = s->host().pageFrame(pgTransfer);
    // Clicking the other card's button gives no result back. Whether the issue has begun is read
    // from the transfer page, and the marks are reduced only then.
    if (transfer && transfer->transferInProgress(false)) keepOnlyShownMarked();
    return true;
}

void TFramePersons::fillListFilters(const QStringList& companies) {
    const auto fill = [](QComboBox* box, const QStringList& entries) {
        const QSignalBlocker block(box);
        const QString text = box->currentText();
        box->clear();
        box->addItems(entries);
        // The choice is kept by its text, as the entries may have moved. A company that no longer
        // exists is not found, findText gives -1, and the filter falls back to the first entry in
        // place of an empty box.
        box->setCurrentIndex(std::max(box->findText(text), 0));
    };
    fill(ListingFrame->CompanyCombo, QStringList{GetLngTextCr(267)} + companies);
    fillExternFilterCombo(ListingFrame->ExternCombo, true);
}

// ---------------------------------------------------------------------------------------------
// Files

void TFramePersons::showLinkedFile() {
    // A function set from outside takes the place of the usual lookup. Either way only the first
    // of the person's files is kept in m_linkedFile, and that is the one the file commands act on.
    if (linkedFilesOf) {
        const QStringList files = linkedFilesOf(currentItem());
        m_linkedFile = files.isEmpty() ? QString() : files.front();
    } else {
        m_linkedFile = currentItem() != 0 ? outputHooks().firstLinkedFilePath(currentItem()) : QString();
    }
    // The field shows the bare file name and the tooltip the full path. Commands use m_linkedFile
    // and must not read the path from the field.
    FileEd->setText(m_linkedFile.isEmpty() ? QString() : QFileInfo(m_linkedFile).fileName());
    FileEd->setToolTip(m_linkedFile);
}

// Opening and showing the folder need a linked file, the overview and linking need just a person.
// An empty card therefore greys all four entries.
void TFramePersons::filePopupPopup() {
    CallLinkedFile1->setEnabled(!m_linkedFile.isEmpty());
    ShowLinkedFileFolder1->setEnabled(!m_linkedFile.isEmpty());
    ShowLinkedFiles2->setEnabled(currentItem() != 0);
    LinkFileToPerson1->setEnabled(currentItem() != 0);
}

bool TFramePersons::showLinkedFileFolder() {
    if (m_linkedFile.isEmpty()) return false;
    if (!linkedFileAtHand(m_linkedFile)) return false;
    const QFileInfo info(m_linkedFile);
    return showFileInExplorer(info.absoluteFilePath());
}

bool TFramePersons::showPersonLinkedFiles() {
    if (TShellServices* s = shellServices(); s && !s->checkDBReady()) return false;
    if (currentItem() == 0) {
        MsgInfo(GetLngTextCr(187));
        return false;
    }
    outputHooks().showLinkedFilesFrame(window(), currentItem());
    // Files may have been added or removed in that window, so the first one is looked up again.
    showLinkedFile();
    return true;
}

bool TFramePersons::linkFileToPerson() {
    if (TShellServices* s = shellServices(); s && !s->checkDBReady()) return false;
    if (currentItem() == 0) {
        MsgInfo(GetLngTextCr(187));
        return false;
    }
    // A linked file is a record of the person's: the right to change persons first.
    if (userAuth().isDenied(UserCanEditPersons)) return false;
    const bool added = outputHooks().addLinkedFile(currentItem());
    showLinkedFile();
    return added;
}

// False tells the caller that this card does not handle the command; for the link to another
// database it can also mean that the link was not made.
bool TFramePersons::cardCommand(TCardCommand command) {
    switch (command) {
    case TCardCommand::ShowLinkedFile:
        showLinkedFile();
        return true;
    case TCardCommand::LinkToOtherDatabase:
        return linkToOtherDatabase();
    default:
        return false;
    }
}

bool TFramePersons::linkToOtherDatabase() {
    const int64_t id = currentItem();
    return id > 0 && showExtraDbLink(this, id);
}

bool TFramePersons::isProgramFile(const QString& path) {
    // The qualified name calls the free function. Without the namespace the member would find
    // itself and call itself without end.
    return clavora::isProgramFile(path);
}

bool TFramePersons::callLinkedFile() {
    if (m_linkedFile.isEmpty()) return false;
    if (!linkedFileAtHand(m_linkedFile)) return false;
    const QFileInfo info(m_linkedFile);
    // A program would be started by opening it, so the user is asked first and sees the full path.
    // Other files are opened without a question.
    if (isProgramFile(m_linkedFile) &&
        AskYesNo(FramePersonsUnit::GetTextFmt(36, info.absoluteFilePath())) != platform::mrYes)
        return false;
    return openLocalFile(info.absoluteFilePath());
}

} // namespace clavora
