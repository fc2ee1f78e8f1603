// The floor-plan frame.
#include "cards/FloorplanFrameUnit.h"

#include "cards/FloorplanFormUnit.h"
#include "cards/PictureHelpersUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/ObjectSelUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace clavora {

namespace FloorplanFrameUnit {
namespace {
// Shows one floor's plan picture with its door symbols, in the doors card or the plan window, with
// zoom, turns, hints, a symbol editor and a menu for the picture file. loadPlan leads in: it
// derives the file from building and floor, loads it into a fresh TVisualFloorplan and has
// renderPlan draw it; without a picture a panel says what is missing. m_building and m_floor name
// the place the file commands write to, so these call followCardPlace first. Symbol edits change
// m_view->activeCoord in memory until saveSymbol writes them.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "FloorPlanFrame",
        {
            {1, u"Kein g\u00FCltiges JPG-Bild."},
            {2, u"Eine externe Datei ist verkn\u00FCpft."},
            {3, u"Bitte w\u00E4hlen Sie ein Stockwerk."},
            {4, u"Bitte w\u00E4hlen Sie ein Geb\u00E4ude."},
            {5, u"M\u00F6chten Sie den Grundriss f\u00FCr %1 und alle T\u00FCrsymbole darauf endg\u00FCltig "
                u"l\u00F6schen?"},
            {6, u"M\u00F6chten Sie das aktive T\u00FCrsymbol l\u00F6schen?"},
            {7, u"F\u00FCr dieses Stockwerk gibt es noch keinen Grundriss.#13#Mit \"Datei\" f\u00FCgen Sie ein Bild hinzu."},
            {8, u"Der Grundriss wird geladen ..."},
            {9, u"Die verkn\u00FCpfte Datei ist ein Programm:#13#%1#13#M\u00F6chten Sie es wirklich starten?"},
            {10, u"Die Zeile ist zu lang"},
            {11, u"Bitte setzen Sie zuerst ein T\u00FCrsymbol."},
            {12, u"Dieses Geb\u00E4ude hat noch keine Stockwerke.#13#Stockwerke legen Sie auf der Seite der "
                 u"Geb\u00E4ude an: in der Liste rechte Maustaste, \"Stockwerke anzeigen\", dann \"Neu\"."},
            {13, u"F\u00FCr die T\u00FCr ist kein Geb\u00E4ude gew\u00E4hlt.#13#W\u00E4hlen Sie auf der Karte "
                 u"(\"Bearbeiten\") Geb\u00E4ude und Stockwerk der T\u00FCr, dann zeigt sich hier der Grundriss."},
            {14, u"F\u00FCr die T\u00FCr ist kein Stockwerk eingetragen.#13#Tragen Sie auf der Karte "
                 u"(\"Bearbeiten\") das Stockwerk der T\u00FCr ein, dann zeigt sich hier der Grundriss."},
            {15, u"F\u00FCr %1 gibt es schon einen Grundriss.#13#M\u00F6chten Sie ihn durch das gew\u00E4hlte Bild "
                 u"ersetzen? Das bisherige Bild wird dabei gel\u00F6scht."},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace FloorplanFrameUnit

using FloorplanFrameUnit::GetText;

namespace {
TPlanFileChooser g_chooser;
// Emptied on a reset, so that chooseFile goes to the program's own dialog again.
const platform::GlobalResetRegistrar g_reset("cards.FloorplanFrame", [] { g_chooser = nullptr; });

// The filter in the "text|patterns" form goes to the program's open dialog, which gives it to
// the file dialog in the dialog's own form.
QString chooseFile(QWidget* parent, const QString& title, const QString& filter) {
    // A chooser that is set answers instead of the dialog. Both callers take an empty name as
    // cancelled.
    if (g_chooser) return g_chooser(parent, title, filter);
    return chooseOpenFileName(parent, title, QString(), filter);
}

// Asked at the start of each editing command, before a dialog opens or a record is made; a true
// answer ends the command.
bool deniedToEditDoors() {
    return userAuth().isDenied(UserCanEditDoors);
}

// The texts that ask for a building or a floor.
bool isPlaceRequestText(int number) {
    // These numbers may be swapped for one another when the frame moves between card and window.
    // Text 1 (unreadable picture) and 7 (no plan yet) must stay out, or setTexts could replace
    // them with a request.
    return number == 3 || number == 4 || (number >= 12 && number <= 14);
}

QString displayName(int64_t id) {
    // An ID of 0 gives an empty name, so callers can pass a missing link without a test of their
    // own.
    return id > 0 ? QString::fromUtf8(mainDB().getCachedName(id)) : QString();
}

QToolButton* arrowButton(QWidget* parent, const QString& name, Qt::ArrowType arrow, const QString& text = {}) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    // A text takes the place of the arrow; the arrow type counts only when no text is given.
    if (text.isEmpty())
        b->setArrowType(arrow);
    else
        b->setText(text);
    b->setAutoRepeat(true);
    // A click on the button leaves the keyboard focus where it was, in the hint field or on the
    // frame, whose keys go on working.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A font that sets the weight alone: family and size still come from the parent, so that the
// text grows with the program's zoom (a style sheet's weight would fix the size).
QFont boldOnly() {
    QFont f;
    f.setBold(true);
    return f;
}

QFrame* creamPanel(QWidget* parent, const QString& name) {
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setFrameShape(QFrame::Box);
    // A child widget does not paint its background by default; without this the picture would show
    // through the editor and the hint.
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xE6));
    // The background is a fixed light colour, so the text colour is fixed too and does not follow
    // a dark system palette.
    pal.setColor(QPalette::WindowText, Qt::black);
    p->setPalette(pal);
    return p;
}

// Where a panel of size starts on one axis: at at (beside the symbol); where it would reach past
// hi, on the symbol's other side at gap; always inside lo..hi as far as it fits.
int besideSymbol(int at, int symbol, int gap, int size, int lo, int hi) {
    // With the symbol at 500, a gap of 20, a size of 200 and the range 0 to 600, the start 520
    // would end at 720. The other side gives 500 - 20 - 200 = 280, which fits, so the panel stands
    // left of the symbol and ends at 480.
    if (at + size > hi && symbol - gap - size >= lo) at = symbol - gap - size;
    // The inner max keeps the bounds of clamp in order when the panel is larger than the range:
    // with 0 to 100 and a size of 150 the upper bound would be -50, and becomes 0. The panel then
    // starts at lo.
    return std::clamp(at, lo, std::max(lo, hi - size));
}
} // namespace

TPlanFileChooser setPlanFileChooser(TPlanFileChooser chooser) {
    // The former chooser is handed back, so that the caller can set it again afterwards.
    return std::exchange(g_chooser, std::move(chooser));
}

// ---------------------------------------------------------------------------------------------
// Set-up

TFloorPlanFrame::TFloorPlanFrame(QWidget* parent) : QWidget(parent), m_view(std::make_unique<TVisualFloorplan>()) {
    setObjectName(QStringLiteral("FloorPlanFrame"));
    setFocusPolicy(Qt::StrongFocus);
    // The first symbol inserted is 40 wide with direction 2, which is 45 degrees. Later ones take
    // size and direction from the symbol saved last, as saveSymbol overwrites the template.
    m_template.dim = 40;
    m_template.rot = 2;
    buildComponents();
}

TFloorPlanFrame::~TFloorPlanFrame() {
    // Pairs with the registration in initFrame, not with one in the constructor.
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Runs once from the constructor. The commands are connected at the end, when the widgets and
// menus they use exist.
void TFloorPlanFrame::buildComponents() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TopPanel = new QFrame(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    // The caption, the buttons and the plan window's boxes continue on a further line where the
    // panel is narrower than they are (a door's plan beside its card, a larger font).
    auto* top = new TWrapRowLayout(TopPanel, 6, 4);
    top->setContentsMargins(6, 4, 6, 4);
    Label8 = new QLabel(QStringLiteral("Grundriss"), TopPanel);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setFont(boldOnly());
    CloseBtn = new QPushButton(QStringLiteral("Schlie\u00DFen"), TopPanel);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setToolTip(QStringLiteral("[ESC]"));
    FullScreenBtn = new QPushButton(QStringLiteral("Vollbild"), TopPanel);
    FullScreenBtn->setObjectName(QStringLiteral("FullScreenBtn"));
    FullScreenBtn->setToolTip(QStringLiteral("[F8]"));
    FileBtn = new QPushButton(QStringLiteral("Datei"), TopPanel);
    FileBtn->setObjectName(QStringLiteral("FileBtn"));
    for (QPushButton* b : {CloseBtn, FullScreenBtn, FileBtn}) b->setFocusPolicy(Qt::NoFocus);
    top->addWidget(Label8);
    top->addWidget(CloseBtn);
    top->addWidget(FullScreenBtn);
    top->addWidget(FileBtn);

    TopPanel2 = new QWidget(TopPanel);
    TopPanel2->setObjectName(QStringLiteral("TopPanel2"));
    auto* top2 = new QHBoxLayout(TopPanel2);
    top2->setContentsMargins(12, 0, 0, 0);
    HouseCombo = new QComboBox(TopPanel2);
    HouseCombo->setObjectName(QStringLiteral("HouseCombo"));
    // Each box as wide as its longest name: the floors' names are often the longer ones.
    HouseCombo->setMinimumContentsLength(10);
    FloorCombo = new QComboBox(TopPanel2);
    FloorCombo->setObjectName(QStringLiteral("FloorCombo"));
    FloorCombo->setMinimumContentsLength(10);
    for (QComboBox* box : {HouseCombo, FloorCombo}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The filter catches font changes, after which limitChoiceWidths measures the box anew.
        box->installEventFilter(this);
        // The whole name, also where the box is too narrow for it.
        connect(box, &QComboBox::currentTextChanged, box, [box](const QString& text) { box->setToolTip(text); });
    }
    Label1 = new QLabel(QStringLiteral("Zoom:"), TopPanel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    ZoomOutBtn = arrowButton(TopPanel2, QStringLiteral("ZoomOutBtn"), Qt::NoArrow, QStringLiteral("\u2212"));
    ZoomInBtn = arrowButton(TopPanel2, QStringLiteral("ZoomInBtn"), Qt::NoArrow, QStringLiteral("+"));
    ZoomLabel = new QLabel(QStringLiteral("100%"), TopPanel2);
    ZoomLabel->setObjectName(QStringLiteral("ZoomLabel"));
    Label2 = new QLabel(QStringLiteral("Drehung:"), TopPanel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    RotateLeftBtn = arrowButton(TopPanel2, QStringLiteral("RotateLeftBtn"), Qt::NoArrow, QStringLiteral("\u21BA"));
    RotateRightBtn = arrowButton(TopPanel2, QStringLiteral("RotateRightBtn"), Qt::NoArrow, QStringLiteral("\u21BB"));
    RotationLabel = new QLabel(QStringLiteral("0\u00B0"), TopPanel2);
    RotationLabel->setObjectName(QStringLiteral("RotationLabel"));
    for (QLabel* l : {ZoomLabel, RotationLabel}) {
        l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        l->installEventFilter(this);
    }
    limitChoiceWidths();
    TopPanel2->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    for (QWidget* w : std::initializer_list<QWidget*>{HouseCombo, FloorCombo, Label1, ZoomOutBtn, ZoomLabel, ZoomInBtn,
                                                      Label2, RotateLeftBtn, RotationLabel, RotateRightBtn})
        top2->addWidget(w);
    top->addWidget(TopPanel2);
    // Building, floor, zoom and turn are shown only in the plan window: showFrame shows this panel
    // and hides it again on the way back.
    TopPanel2->hide();
    outer->addWidget(TopPanel);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setAlignment(Qt::AlignCenter);
    // The scroll box leaves the picture's size alone, so renderPlan has to resize the label with
    // each new bitmap.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setFocusPolicy(Qt::NoFocus);
    TheDisplayImage = new QLabel;
    TheDisplayImage->setObjectName(QStringLiteral("TheDisplayImage"));
    TheDisplayImage->setCursor(Qt::PointingHandCursor);
    // Without tracking, move events arrive only while a button is held, and the hover hints would
    // never show.
    TheDisplayImage->setMouseTracking(true);
    TheDisplayImage->setContextMenuPolicy(Qt::DefaultContextMenu);
    // The label is a plain QLabel; clicks, dragging, hovering and the context menu on the picture
    // are all handled in eventFilter.
    TheDisplayImage->installEventFilter(this);
    ScrollBox->setWidget(TheDisplayImage);
    outer->addWidget(ScrollBox, 1);

    NoPlanPanel = creamPanel(this, QStringLiteral("NoPlanPanel"));
    auto* np = new QVBoxLayout(NoPlanPanel);
    np->setContentsMargins(24, 18, 24, 18);
    InfoLabel1 = new QLabel(NoPlanPanel);
    InfoLabel1->setObjectName(QStringLiteral("InfoLabel1"));
    InfoLabel1->setFont(boldOnly());
    InfoLabel2 = new QLabel(NoPlanPanel);
    InfoLabel2->setObjectName(QStringLiteral("InfoLabel2"));
    InfoLabel3 = new QLabel(NoPlanPanel);
    InfoLabel3->setObjectName(QStringLiteral("InfoLabel3"));
    InfoLabel3->setCursor(Qt::PointingHandCursor);
    QPalette link = InfoLabel3->palette();
    link.setColor(QPalette::WindowText, QColor(0, 0, 0xC0));
    InfoLabel3->setPalette(link);
    // The click that opens the linked file is caught in eventFilter.
    InfoLabel3->installEventFilter(this);
    // The texts take the panel's width, centred, and break into lines only where the frame is
    // narrower than they are (in the doors card).
    for (QLabel* l : {InfoLabel1, InfoLabel2}) {
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        np->addWidget(l);
    }
    np->addWidget(InfoLabel3, 0, Qt::AlignHCenter);
    outer->addWidget(NoPlanPanel, 1);

    // The symbol editor and the hint ride on the picture, so that they scroll with it.
    EdPanel = creamPanel(TheDisplayImage, QStringLiteral("EdPanel"));
    auto* ed = new QGridLayout(EdPanel);
    ed->setContentsMargins(8, 6, 8, 6);
    // The order counts: the layout and the commands below go by index, 0 and 1 for size, 2 to 5
    // for position, 6 and 7 for direction.
    EdArrows = {arrowButton(EdPanel, QStringLiteral("SizeDownBtn"), Qt::NoArrow, QStringLiteral("\u2212")),
                arrowButton(EdPanel, QStringLiteral("SizeUpBtn"), Qt::NoArrow, QStringLiteral("+")),
                arrowButton(EdPanel, QStringLiteral("PosLeftBtn"), Qt::NoArrow, QStringLiteral("\u25C0")),
                arrowButton(EdPanel, QStringLiteral("PosRightBtn"), Qt::NoArrow, QStringLiteral("\u25B6")),
                arrowButton(EdPanel, QStringLiteral("PosUpBtn"), Qt::NoArrow, QStringLiteral("\u25B2")),
                arrowButton(EdPanel, QStringLiteral("PosDownBtn"), Qt::NoArrow, QStringLiteral("\u25BC")),
                arrowButton(EdPanel, QStringLiteral("TurnLeftBtn"), Qt::NoArrow, QStringLiteral("\u21BA")),
                arrowButton(EdPanel, QStringLiteral("TurnRightBtn"), Qt::NoArrow, QStringLiteral("\u21BB"))};
    const auto label = [this](const QString& name, const QString& text) {
        auto* l = new QLabel(text, EdPanel);
        l->setObjectName(name);
        return l;
    };
    ed->addWidget(label(QStringLiteral("Label6"), QStringLiteral("Gr\u00F6\u00DFe")), 0, 0);
    ed->addWidget(EdArrows[0], 0, 1);
    ed->addWidget(EdArrows[1], 0, 2);
    ed->addWidget(label(QStringLiteral("Label4"), QStringLiteral("Position")), 1, 0);
    auto* pos = new QHBoxLayout;
    for (int i = 2; i < 6; ++i) pos->addWidget(EdArrows[i]);
    pos->addStretch(1);
    ed->addLayout(pos, 1, 1, 1, 3);
    ed->addWidget(label(QStringLiteral("Label3"), QStringLiteral("Drehung")), 2, 0);
    ed->addWidget(EdArrows[6], 2, 1);
    ed->addWidget(EdArrows[7], 2, 2);
    ed->addWidget(label(QStringLiteral("Label7"), QStringLiteral("T\u00FCr:")), 3, 0);
    DoorEd = new QLineEdit(EdPanel);
    DoorEd->setObjectName(QStringLiteral("DoorEd"));
    // Read-only, because the text is a display of activeCoord.door; the door changes through
    // selectDoorForSymbol, which knows its ID.
    DoorEd->setReadOnly(true);
    SelectDoorBtn = new QToolButton(EdPanel);
    SelectDoorBtn->setObjectName(QStringLiteral("SelectDoorBtn"));
    SelectDoorBtn->setText(QStringLiteral("..."));
    SelectDoorBtn->setToolTip(QStringLiteral("T\u00FCr ausw\u00E4hlen"));
    auto* doorRow = new QHBoxLayout;
    doorRow->addWidget(DoorEd, 1);
    doorRow->addWidget(SelectDoorBtn);
    ed->addLayout(doorRow, 3, 1, 1, 3);
    ed->addWidget(label(QStringLiteral("Label5"), QStringLiteral("Hinweis:")), 4, 0);
    HintEd = new QLineEdit(EdPanel);
    HintEd->setObjectName(QStringLiteral("HintEd"));
    HintEd->setMinimumWidth(HintEd->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);
    ed->addWidget(HintEd, 4, 1, 1, 3);
    EdSaveBtn = new QPushButton(QStringLiteral("\u00DCbernehmen"), EdPanel);
    EdSaveBtn->setObjectName(QStringLiteral("EdSaveBtn"));
    EdCancelBtn = new QPushButton(QStringLiteral("Abbrechen"), EdPanel);
    EdCancelBtn->setObjectName(QStringLiteral("EdCancelBtn"));
    auto* edButtons = new QHBoxLayout;
    edButtons->addStretch(1);
    edButtons->addWidget(EdSaveBtn);
    edButtons->addWidget(EdCancelBtn);
    ed->addLayout(edButtons, 5, 0, 1, 4);
    EdPanel->hide();

    HintPanel = creamPanel(TheDisplayImage, QStringLiteral("HintPanel"));
    auto* hp = new QVBoxLayout(HintPanel);
    hp->setContentsMargins(10, 4, 10, 4);
    hp->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        HintLabels[static_cast<size_t>(i)] = new QLabel(HintPanel);
        HintLabels[static_cast<size_t>(i)]->setObjectName(QStringLiteral("HintLabel%1").arg(i + 1));
        // A click on a line must close the hint like a click on the panel around it, so each label
        // is watched too.
        HintLabels[static_cast<size_t>(i)]->installEventFilter(this);
        hp->addWidget(HintLabels[static_cast<size_t>(i)]);
    }
    HintPanel->installEventFilter(this);
    HintPanel->hide();

    FilePopup2 = new QMenu(this);
    FilePopup2->setObjectName(QStringLiteral("FilePopup2"));
    const auto action = [](QMenu* menu, const QString& name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        return a;
    };
    AddPlan1 = action(FilePopup2, QStringLiteral("AddPlan1"), QStringLiteral("Grundriss hinzuf\u00FCgen/\u00E4ndern ..."));
    DelPlan1 = action(FilePopup2, QStringLiteral("DelPlan1"), QStringLiteral("Grundriss entfernen"));
    FilePopup2->addSeparator();
    AddLink1 = action(FilePopup2, QStringLiteral("AddLink1"),
                      QStringLiteral("Verkn\u00FCpfung zu externer Datei einrichten ..."));
    DelLink1 = action(FilePopup2, QStringLiteral("DelLink1"), QStringLiteral("Verkn\u00FCpfung entfernen"));

    ImagePopup = new QMenu(this);
    ImagePopup->setObjectName(QStringLiteral("ImagePopup"));
    ZoomIn1 = action(ImagePopup, QStringLiteral("ZoomIn1"), QStringLiteral("Zoom +"));
    ZoomOut1 = action(ImagePopup, QStringLiteral("ZoomOut1"), QStringLiteral("Zoom -"));
    Rotate90r1 = action(ImagePopup, QStringLiteral("Rotate90r1"), QStringLiteral("Drehung 90\u00B0 rechts"));
    Rotate90ccw1 = action(ImagePopup, QStringLiteral("Rotate90ccw1"), QStringLiteral("Drehung 90\u00B0 links"));
    ImagePopup->addSeparator();
    InsertDoorSymbol1 =
        action(ImagePopup, QStringLiteral("InsertDoorSymbol1"), QStringLiteral("T\u00FCr-Symbol einf\u00FCgen ..."));
    EditDoorSymbol1 = action(ImagePopup, QStringLiteral("EditDoorSymbol1"), QStringLiteral("T\u00FCr-Symbol bearbeiten ..."));
    DeleteDoorSymbol1 = action(ImagePopup, QStringLiteral("DeleteDoorSymbol1"), QStringLiteral("T\u00FCr-Symbol entfernen"));
    ImagePopup->addSeparator();
    FloorplanProps1 = action(ImagePopup, QStringLiteral("FloorplanProps1"), QStringLiteral("Grundriss Eigenschaften ..."));

    // Commands: dropped while messages run nested.
    const auto button = [this](QAbstractButton* b, std::function<void()> fn) {
        connect(b, &QAbstractButton::clicked, this, [this, fn = std::move(fn)] {
            if (commandOk()) fn();
        });
    };
    const auto connectFrameCommand = [this](QAction* a, std::function<void()> fn) {
        connect(a, &QAction::triggered, this, [this, fn = std::move(fn)] {
            if (commandOk()) fn();
        });
    };
    button(CloseBtn, [this] { closeBtnClick(); });
    button(FullScreenBtn, [this] { fullScreenBtnClick(); });
    // popup returns at once and does not run a loop of its own, so the handler has ended before an
    // entry is chosen.
    button(FileBtn, [this] { FilePopup2->popup(QCursor::pos()); });
    button(ZoomInBtn, [this] { zoomIn(); });
    button(ZoomOutBtn, [this] { zoomOut(); });
    button(RotateLeftBtn, [this] { rotateLeft(); });
    button(RotateRightBtn, [this] { rotateRight(); });
    // One step is 10 in size, 5 plan pixels in position and one of the eight directions in
    // turning; the buttons repeat while held.
    button(EdArrows[0], [this] { growSymbol(-10); });
    button(EdArrows[1], [this] { growSymbol(10); });
    button(EdArrows[2], [this] { moveSymbol(-5, 0); });
    button(EdArrows[3], [this] { moveSymbol(5, 0); });
    button(EdArrows[4], [this] { moveSymbol(0, -5); });
    button(EdArrows[5], [this] { moveSymbol(0, 5); });
    button(EdArrows[6], [this] { turnSymbol(-1); });
    button(EdArrows[7], [this] { turnSymbol(1); });
    button(SelectDoorBtn, [this] { selectDoorForSymbol(); });
    button(EdSaveBtn, [this] { (void)saveSymbol(); });
    button(EdCancelBtn, [this] { cancelSymbol(); });
    connectFrameCommand(AddPlan1, [this] { addPlanPicture(); });
    connectFrameCommand(DelPlan1, [this] { deletePlanPicture(); });
    connectFrameCommand(AddLink1, [this] { linkExternalPlanFile(); });
    connectFrameCommand(DelLink1, [this] { removeExternalLink(); });
    connectFrameCommand(ZoomIn1, [this] { zoomIn(); });
    connectFrameCommand(ZoomOut1, [this] { zoomOut(); });
    connectFrameCommand(Rotate90r1, [this] { rotateRight(); });
    connectFrameCommand(Rotate90ccw1, [this] { rotateLeft(); });
    connectFrameCommand(InsertDoorSymbol1, [this] { insertDoorSymbol(); });
    connectFrameCommand(EditDoorSymbol1, [this] { openSymbolEditor(); });
    connectFrameCommand(DeleteDoorSymbol1, [this] { deleteActiveSymbol(); });
    connectFrameCommand(FloorplanProps1, [this] { editPlanProps(); });
    // activated comes from the user's choice and not from setCurrentIndex, so filling the boxes
    // from code does not start another load.
    connect(HouseCombo, &QComboBox::activated, this, [this] {
        if (commandOk()) houseComboSelect();
    });
    connect(FloorCombo, &QComboBox::activated, this, [this] {
        if (commandOk()) floorComboSelect();
    });
}

// Called once after construction, when the frame has its parent: placeRequestText picks its
// wording by it.
void TFloorPlanFrame::initFrame() {
    RegisterFormTranslator(this);
    FileBtn->setToolTip(AddPlan1->text());
    showPlaceRequest();
}

// Called when the frame has moved between card and window. A request then changes its wording, for
// example from text 4 in the window to 13 in the card, while other messages keep their number.
void TFloorPlanFrame::setTexts() {
    FileBtn->setToolTip(AddPlan1->text());
    // A request for building or floor follows where the frame sits now (window or card).
    if (const int asked = placeRequestText(); asked > 0 && isPlaceRequestText(m_noPlanText))
        m_noPlanText = asked;
    // 0 stands for a message given as free text; it has no number to fetch it by and is left as it
    // is.
    if (m_noPlanText > 0) SetTextSplitAtLineBreak(GetText(m_noPlanText), InfoLabel1, InfoLabel2);
    if (!InfoLabel3->text().isEmpty()) showExternalLink();
}

void TFloorPlanFrame::limitChoiceWidths() {
    // The limit is measured in the box's own font, 44 letters wide, so it grows with the program's
    // zoom while a very long name cannot push the buttons away.
    for (QComboBox* box : {HouseCombo, FloorCombo})
        box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 44);
    // The zoom and the turn keep their room at every font size.
    if (ZoomLabel) ZoomLabel->setMinimumWidth(ZoomLabel->fontMetrics().horizontalAdvance(QStringLiteral("0000%")));
    // The boxes get their event filter before this label and the zoom label are made, so a font
    // change could call this while both are still null.
    if (RotationLabel)
        RotationLabel->setMinimumWidth(RotationLabel->fontMetrics().horizontalAdvance(QStringLiteral("0000\u00B0")));
}

// ---------------------------------------------------------------------------------------------
// Showing a plan

bool TFloorPlanFrame::pictureShown() const {
    // isVisibleTo asks whether the box would be seen if the frame were shown, so the answer holds
    // while the card's page is not the current one.
    return !TheDisplayImage->pixmap().isNull() && ScrollBox->isVisibleTo(const_cast<TFloorPlanFrame*>(this));
}

bool TFloorPlanFrame::editorShown() const {
    return EdPanel->isVisibleTo(TheDisplayImage);
}

QPoint TFloorPlanFrame::scrollPosition() const {
    return {ScrollBox->horizontalScrollBar()->value(), ScrollBox->verticalScrollBar()->value()};
}

void TFloorPlanFrame::showNoPlan(const QString& message) {
    HintPanel->hide();
    EdPanel->hide();
    setProperty("takesEscape", false);
    ScrollBox->hide();
    // The old picture is dropped, so pictureShown turns false and zoom, turns and new symbols are
    // refused until a plan is loaded.
    TheDisplayImage->setPixmap(QPixmap());
    // An empty message means text 7. The number is kept so that setTexts can fetch the text again;
    // a message passed in as text gets 0.
    m_noPlanText = message.isEmpty() ? 7 : 0;
    const QString text = message.isEmpty() ? GetText(7) : message;
    SetTextSplitAtLineBreak(text, InfoLabel1, InfoLabel2);
    InfoLabel3->clear();
    InfoLabel3->setToolTip(QString());
    NoPlanPanel->show();
}

void TFloorPlanFrame::showNoPlanText(int number) {
    showNoPlan(GetText(number));
    // Set after showNoPlan, which has just put 0 there for a message given as text.
    m_noPlanText = number;
}

// Gives the number of the text that asks for what is missing, or 0 when building and floor are
// there. The card's texts send the user to the card's own fields, the window's texts to the boxes
// above the plan.
int TFloorPlanFrame::placeRequestText() const {
    // Where the boxes are not shown, building and floor are the door's.
    const bool card = inCard();
    switch (planPlaceGap(m_building, m_floor)) {
    case TPlanPlaceGap::NoBuilding:
        return card ? 13 : 4;
    case TPlanPlaceGap::NoFloor:
        return card ? 14 : 3;
    case TPlanPlaceGap::NoFloors:
        // In the card a building without floors asks like one with none chosen, as the floor is
        // entered on the door's card there.
        return card ? 14 : 12;
    case TPlanPlaceGap::None:
        break;
    }
    return 0;
}

void TFloorPlanFrame::showPlaceRequest() {
    const int asked = placeRequestText();
    if (asked > 0)
        showNoPlanText(asked);
    else
        showNoPlan(QString());
}

// The gate of the four file commands: it asks in a message box for what showPlaceRequest asks on
// the panel.
bool TFloorPlanFrame::placeChosen() {
    const int asked = placeRequestText();
    if (asked == 0) return true;
    MsgInfo(GetText(asked));
    return false;
}

void TFloorPlanFrame::newVisualFloorplan() {
    // The editor is closed first, because the symbol it edits belongs to the view replaced below.
    EdPanel->hide();
    setProperty("takesEscape", false);
    // Picture, plan ID, active symbol and view settings go together with the old object. Building
    // and floor are members of the frame and stay, so a caller that changes the place must set
    // them itself.
    m_view = std::make_unique<TVisualFloorplan>();
    // Forgotten so that the next hover shows its hint even if it meets the same symbol again.
    m_hintSymbol = 0;
}

void TFloorPlanFrame::fillHouseCombo(int64_t building) {
    const TChoiceList list = buildingChoices(0);
    fillComboAndSelectObject(HouseCombo, &list, building);
    // Without a building (or with one no longer listed) the box shows no choice, not the last one.
    if (getComboSelectedObject(HouseCombo, 0) != building) HouseCombo->setCurrentIndex(-1);
}

void TFloorPlanFrame::reloadDroppedPlan() {
    // Nothing to do without a building or while a picture is still loaded; a plan in use keeps its
    // zoom, turn and selection.
    if (m_building <= 0 || m_view->views.sourceView()) return;
    const int64_t building = m_building;
    const QString floor = m_floor;
    (void)loadPlan(building, floor, 0);
}

bool TFloorPlanFrame::followCardPlace() {
    auto* host = dynamic_cast<TFloorPlanHost*>(parentWidget());
    // In the plan window the parent is no host, so the place chosen in the boxes stands and
    // nothing is reloaded.
    if (!host) return false;
    const TPlanPlace place = host->floorPlanPlace();
    if (place.building == m_building && place.floor == m_floor) return false;
    // Floors that differ only in case share one file name ("eg" and "EG" both give "4547"), but
    // plan records are found by the exact text. Without the fresh view loadPlan would take the
    // picture as unchanged and keep the other floor's plan ID.
    newVisualFloorplan();
    (void)loadPlan(place.building, place.floor, host->floorPlanDoor(), ScrollBox);
    return true;
}

void TFloorPlanFrame::refreshChoices() {
    fillHouseCombo(m_building);
    fillFloorCombo(m_building, m_floor);
}

void TFloorPlanFrame::fillFloorCombo(int64_t building, const QString& floor) {
    FloorCombo->clear();
    const TStringList floors = listFloorsOfBuilding(building);
    int selected = -1;
    for (int i = 0; i < floors.count(); ++i) {
        const QString f = QString::fromUtf8(floors.get(i));
        FloorCombo->addItem(f);
        FloorCombo->setItemData(i, f, Qt::ToolTipRole);
        // Case does not matter here, so a floor typed as "eg" selects the listed "EG" and is not
        // offered a second time.
        if (f.compare(floor, Qt::CaseInsensitive) == 0) selected = i;
    }
    if (selected < 0 && !floor.trimmed().isEmpty()) {
        // The shown plan's floor that no record of the building carries yet (typed on the doors
        // card before the door is saved) is offered too, as the floor shown.
        FloorCombo->addItem(floor);
        selected = FloorCombo->count() - 1;
    }
    // Also needed for -1: a combo box selects its first entry by itself when it is filled, and
    // that would show a floor nobody chose.
    FloorCombo->setCurrentIndex(selected);
}

// Shows the floor's plan and, for a door above 0, selects its symbol. A picture that is already
// loaded is kept with its zoom and turn; otherwise a new view is built. False means that no
// picture is shown and the panel says why.
bool TFloorPlanFrame::loadPlan(int64_t building, const QString& floor, int64_t door, QWidget* waitParent) {
    EdPanel->hide();
    setProperty("takesEscape", false);
    HintPanel->hide();
    const QString file = floorplanPictureFileName(building, floor);
    bool result = true;
    bool loadedNow = false;
    // The loaded source is tested too, since a view can know its file name while the picture
    // itself has been dropped.
    const bool samePicture = !file.isEmpty() && file == m_view->views.fileName() && m_view->views.sourceView();
    if (!samePicture) {
        newVisualFloorplan();
        fillHouseCombo(building);
        fillFloorCombo(building, floor);
        // Set before the file is tested, because placeRequestText and showExternalLink read these
        // members and must speak of the new place.
        m_building = building;
        m_floor = floor;
        // 0 for a floor on which no symbol was placed yet; the picture is shown all the same and
        // insertDoorSymbol makes the record.
        m_view->plan = planOfFloor(building, floor);
        if (file.isEmpty() || !QFileInfo(file).isFile()) {
            // Without a building and a floor there is no place to add a picture to: what is
            // missing is asked for.
            showPlaceRequest();
            // Comes after the request, as showNoPlan clears the link label.
            showExternalLink();
            return false;
        }
        ScrollBox->hide();
        // A guarded pointer, since messages run while the panel stands: if it is deleted
        // meanwhile, the pointer is null and deleting null does nothing.
        QPointer<TWaitPanel> wait = showWaitPanel(waitParent ? waitParent : this, GetText(8));
        // Lets the wait panel paint before the loading blocks the thread.
        processMessagesCounted();
        // The properties are read before the picture, as the start zoom below comes from them.
        // There is nothing to redraw yet.
        applyPlanProps(false);
        const bool loaded = m_view->views.loadFromFile(file);
        if (!loaded) {
            delete wait.data();
            showNoPlanText(1);
            showExternalLink();
            return false;
        }
        delete wait.data();
        loadedNow = true;
        NoPlanPanel->hide();
        ScrollBox->show();
        m_view->viewKey.rotation = 0;
        // A new picture starts unturned at the plan's own start zoom: a stored 1 gives 50.
        m_view->viewKey.zoom = static_cast<uint16_t>(startZoomPercent(m_view->props.zoom));
    } else {
        m_building = building;
        m_floor = floor;
        // Another workstation may have placed the floor's first symbol meanwhile.
        if (m_view->plan == 0) m_view->plan = planOfFloor(building, floor);
    }
    // selectSymbolOfDoor draws the plan itself, so the other branch draws only when no symbol was
    // selected.
    if (door > 0 && selectSymbolOfDoor(door, true)) {
        // selected and drawn
    } else {
        renderPlan(false);
        // A newly loaded plan starts at its top; one that was already shown keeps its scroll
        // position.
        if (loadedNow) ScrollBox->verticalScrollBar()->setValue(0);
    }
    updateLabels();
    showExternalLink();
    return result;
}

void TFloorPlanFrame::showExternalLink() {
    // A linked file that no longer exists counts as no link, so the label is cleared instead of
    // offering it.
    const QString external = externalPlanFile(m_building, m_floor, true);
    if (external.isEmpty()) {
        InfoLabel3->clear();
        InfoLabel3->setToolTip(QString());
        return;
    }
    // The outside file is shown as a link and opened only when the user clicks it.
    InfoLabel3->setText(QStringLiteral("<u>%1</u>").arg(GetText(2).toHtmlEscaped()));
    InfoLabel3->setToolTip(external);
}

void TFloorPlanFrame::openExternalPlanFile() {
    // Looked up again at the click and not taken from the tooltip, as link or file may have gone
    // since the label was set.
    const QString external = externalPlanFile(m_building, m_floor, true);
    if (external.isEmpty()) return;
    // A program is started only when the user confirms it.
    if (isProgramFile(external) && AskYesNo(GetText(9).replace(QStringLiteral("%1"), external)) != platform::mrYes)
        return;
    openUrl(external);
}

bool TFloorPlanFrame::selectSymbolOfDoor(int64_t door, bool scroll) {
    const int64_t symbol = symbolOfDoorOnPlan(door, m_view->plan);
    // The door has no symbol on this plan. The selection is left as it was, and loadPlan then
    // draws the plan itself.
    if (symbol == 0) return false;
    m_view->activeSymbol = symbol;
    (void)readDoorCoord(symbol, m_view->activeCoord);
    renderPlan(false);
    if (scroll) {
        int32_t x = m_view->activeCoord.x, y = m_view->activeCoord.y;
        // Converts x and y in place from plan to view coordinates. It follows renderPlan, because
        // the scroll range depends on the size of the bitmap just shown.
        m_view->planToView(x, y);
        // Half the visible width is taken off to centre the symbol: at view position 900 in a box
        // 600 wide the bar goes to 600. The bar itself limits values outside its range.
        ScrollBox->horizontalScrollBar()->setValue(x - ScrollBox->viewport()->width() / 2);
        ScrollBox->verticalScrollBar()->setValue(y - ScrollBox->viewport()->height() / 2);
    }
    return true;
}

void TFloorPlanFrame::renderPlan(bool wait) {
    QPointer<TWaitPanel> panel;
    if (wait) {
        panel = showWaitPanel(this, GetText(8));
        processMessagesCounted();
    }
    // Without a bitmap the widgets stay as they are, so a message panel is not hidden by a render
    // that has nothing to show.
    if (const TPictureView* shown = m_view->buildViewBitmap()) {
        TheDisplayImage->setPixmap(QPixmap::fromImage(shown->bitmap));
        TheDisplayImage->resize(shown->bitmap.size());
        ScrollBox->show();
        NoPlanPanel->hide();
    }
    delete panel.data();
}

void TFloorPlanFrame::updateLabels() {
    ZoomLabel->setText(QStringLiteral("%1%").arg(m_view->viewKey.zoom));
    RotationLabel->setText(QStringLiteral("%1\u00B0").arg(m_view->viewKey.rotation));
}

void TFloorPlanFrame::applyPlanProps(bool redraw) {
    const bool oldGray = m_view->props.gray;
    // A plan without a record (plan 0) or one that does not read gets the defaults, not the values
    // of the plan shown before.
    if (!readFloorplanProps(m_view->plan, m_view->props)) m_view->props = defaultFloorplanProps();
    bool changed = false;
    // The symbol colours are shared by the whole process, so they are compared with what was set
    // last, perhaps by another plan, and not with this frame's old properties.
    if (m_view->props.color1 != gDoorColor() || m_view->props.color2 != gActiveDoorColor()) {
        gDoorColor() = m_view->props.color1;
        gActiveDoorColor() = m_view->props.color2;
        changed = true;
    }
    // The plan is shown in grey when asked: a change of the flag either way redraws.
    if (redraw && m_view->props.gray != oldGray) changed = true;
    // A changed start zoom alone redraws nothing: it counts when the plan is loaded the next time.
    if (redraw && changed) renderPlan(true);
}

// ---------------------------------------------------------------------------------------------
// Zoom and turns

QPoint TFloorPlanFrame::visibleCentrePlanPoint() const {
    // Gives the middle of the visible part in plan coordinates, which neither zoom nor turn
    // changes, so the same spot can be centred again afterwards. Unturned at 50 %, scrolled to 100
    // in a box 600 wide, the view point 400 is plan point 800.
    int32_t x = ScrollBox->horizontalScrollBar()->value() + ScrollBox->viewport()->width() / 2;
    int32_t y = ScrollBox->verticalScrollBar()->value() + ScrollBox->viewport()->height() / 2;
    m_view->viewToPlan(x, y);
    return {x, y};
}

void TFloorPlanFrame::centreOnPlanPoint(int32_t x, int32_t y) {
    m_view->planToView(x, y);
    ScrollBox->horizontalScrollBar()->setValue(x - ScrollBox->viewport()->width() / 2);
    ScrollBox->verticalScrollBar()->setValue(y - ScrollBox->viewport()->height() / 2);
}

void TFloorPlanFrame::zoomIn() {
    const int zoom = m_view->viewKey.zoom;
    if (zoom >= 200 || !pictureShown()) return;
    // Must be taken before setZoom, as the conversion uses the zoom that is still shown.
    const QPoint kept = visibleCentrePlanPoint();
    setZoom(nextZoomIn(zoom), true);
    centreOnPlanPoint(kept.x(), kept.y());
}

void TFloorPlanFrame::zoomOut() {
    const int zoom = m_view->viewKey.zoom;
    // The zoom ends below 13 here and from 200 in zoomIn; without a picture neither does anything.
    if (zoom < 13 || !pictureShown()) return;
    const QPoint kept = visibleCentrePlanPoint();
    setZoom(nextZoomOut(zoom), true);
    centreOnPlanPoint(kept.x(), kept.y());
}

// Also called with the zoom unchanged: the turns use it to redraw, openSymbolEditor to place its
// panel. The order matters, as placePanels measures against the picture's new size.
void TFloorPlanFrame::setZoom(int zoom, bool redraw) {
    if (!pictureShown()) return;
    const int old = m_view->viewKey.zoom;
    m_view->viewKey.zoom = static_cast<uint16_t>(zoom);
    if (redraw) renderPlan(true);
    updateLabels();
    placePanels();
    // A larger picture can push the editor out of sight, so it is scrolled back into view; a
    // smaller zoom does not need this.
    if (editorShown() && zoom > old) ScrollBox->ensureWidgetVisible(EdPanel);
}

void TFloorPlanFrame::placePanels() {
    if (editorShown()) {
        // Below right of the symbol inside the part of the picture in sight; where that part
        // ends, above or left of the symbol instead, so that the editor's fields and buttons are
        // seen without scrolling and it never covers the symbol it edits.
        int32_t x = m_editorAnchor.x(), y = m_editorAnchor.y();
        m_view->planToView(x, y);
        int32_t cx = m_view->activeCoord.x, cy = m_view->activeCoord.y;
        m_view->planToView(cx, cy);
        EdPanel->adjustSize();
        // In a turned plan the anchor can lie above or left of the symbol, so only its distance
        // counts. The anchor starts 14 plan pixels away on each axis, which makes a gap of 28 at
        // 200 %.
        const int gap = std::max(std::abs(x - cx), std::abs(y - cy));
        const QRect seen = seenPictureRect();
        // right() and bottom() of a QRect name the last pixel inside it, while besideSymbol
        // expects the first one outside, hence the added 1.
        EdPanel->move(besideSymbol(cx + gap, cx, gap, EdPanel->width(), seen.left(), seen.right() + 1),
                      besideSymbol(cy + gap, cy, gap, EdPanel->height(), seen.top(), seen.bottom() + 1));
        EdPanel->raise();
    }
    placeHintPanel();
}

void TFloorPlanFrame::placeHintPanel() {
    if (HintPanel->isVisibleTo(TheDisplayImage)) {
        // Beside the symbol inside the part of the picture in sight: where it would reach past
        // that part's edge, on the symbol's other side; a hint cut by the scroll box is unread.
        int32_t x = m_hintCoord.x + 10, y = m_hintCoord.y + 10;
        m_view->planToView(x, y);
        int32_t sx = m_hintCoord.x, sy = m_hintCoord.y;
        m_view->planToView(sx, sy);
        // The panel takes the size of its current lines first, because the choice of side depends
        // on its width and height.
        HintPanel->adjustSize();
        const QRect seen = seenPictureRect();
        HintPanel->move(besideSymbol(x, sx, std::abs(x - sx), HintPanel->width(), seen.left(), seen.right() + 1),
                        besideSymbol(y, sy, std::abs(y - sy), HintPanel->height(), seen.top(), seen.bottom() + 1));
        HintPanel->raise();
    }
}

QRect TFloorPlanFrame::seenPictureRect() const {
    // Maps the visible window of the scroll box onto the picture and cuts it to the picture, which
    // can be smaller than the box and is then centred in it.
    const QRect seen =
        QRect(TheDisplayImage->mapFrom(ScrollBox->viewport(), QPoint(0, 0)), ScrollBox->viewport()->size())
            .intersected(TheDisplayImage->rect());
    // With no overlap the whole picture is used, so the panels still get a range to be placed in.
    return seen.isEmpty() ? TheDisplayImage->rect() : seen;
}

void TFloorPlanFrame::rotateRight() {
    if (!pictureShown()) return;
    // The turn is stored first; setZoom with the same zoom then redraws and moves the panels along
    // with their symbol.
    m_view->viewKey.rotation = static_cast<uint16_t>(rotatedRight(m_view->viewKey.rotation));
    setZoom(m_view->viewKey.zoom, true);
    // The turn can carry a panel out of the visible part. The editor comes first, and the hint is
    // followed only when no editor stands.
    if (editorShown())
        ScrollBox->ensureWidgetVisible(EdPanel);
    else if (HintPanel->isVisibleTo(TheDisplayImage))
        ScrollBox->ensureWidgetVisible(HintPanel);
}

void TFloorPlanFrame::rotateLeft() {
    if (!pictureShown()) return;
    m_view->viewKey.rotation = static_cast<uint16_t>(rotatedLeft(m_view->viewKey.rotation));
    setZoom(m_view->viewKey.zoom, true);
    if (editorShown())
        ScrollBox->ensureWidgetVisible(EdPanel);
    else if (HintPanel->isVisibleTo(TheDisplayImage))
        ScrollBox->ensureWidgetVisible(HintPanel);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TFloorPlanFrame::hoverAtView(QPoint viewPoint) {
    int32_t x = viewPoint.x(), y = viewPoint.y();
    m_view->viewToPlan(x, y);
    const int64_t hit = doorSymbolAt(m_view->plan, x, y);
    // A hint is built when the pointer reaches another symbol, not on every move, which saves the
    // lookups. A hint closed by a click therefore stays closed until another symbol is met or the
    // remembered one is reset.
    if (hit != 0 && hit != m_hintSymbol && !editorShown()) showDoorHint(hit);
    // The picture scrolled since: the shown hint comes back into sight, its lines fitted anew.
    else if (hit != 0 && hit == m_hintSymbol && HintPanel->isVisibleTo(TheDisplayImage) &&
             !seenPictureRect().contains(HintPanel->geometry()))
        showDoorHint(hit);
}

void TFloorPlanFrame::showDoorHint(int64_t symbol) {
    TDoorCoord c;
    if (!readDoorCoord(symbol, c)) return;
    // Remembered even if there turns out to be nothing to show, so that such a symbol is not
    // looked up at each move.
    m_hintSymbol = symbol;
    m_hintCoord = c;
    // At most four lines come together: the hint text, the door, its first linked cylinder and its
    // keys. That is as many as there are labels.
    QStringList lines;
    if (!c.hint.isEmpty()) lines << c.hint;
    if (c.door > 0) {
        TMiniDB& db = mainDB();
        lines << displayName(c.door);
        if (const int64_t cyl = db.getFirstLinkedItem(c.door, rcCylinder)) {
            QString line = wordCylinder().Text + QStringLiteral(":  ") + QString::fromUtf8(db.getItemName(cyl));
            const QString system = displayName(db.getItemKeySystem(cyl));
            if (!system.isEmpty()) line += QStringLiteral(" (") + system + QLatin1Char(')');
            lines << line;
        }
        const std::unique_ptr<TItemList> keys = keysOfDoor(c.door, true, true);
        if (keys && keys->count() > 0) {
            QStringList names;
            for (const int64_t k : *keys) names << displayName(k);
            lines << wordKeys().Text + QStringLiteral(": ") + names.join(QStringLiteral(", "));
        }
    }
    if (lines.isEmpty()) {
        HintPanel->hide();
        return;
    }
    // The width limit and the margins grow with the program's zoom, as the labels' font does;
    // a line longer than the part of the picture in sight ends in "...".
    const int margin = zoomX(10);
    HintPanel->layout()->setContentsMargins(margin, zoomY(4), margin, zoomY(4));
    const int room = seenPictureRect().width() - 2 * margin - 2 * HintPanel->frameWidth();
    // The limit is 300 before the program's zoom, less where the visible part is narrower, but
    // never below 60: room for 180 gives 180, room for 20 gives 60.
    const int maxWidth = std::max(std::min(zoomX(300), room), zoomX(60));
    for (size_t i = 0; i < HintLabels.size(); ++i) {
        QLabel* l = HintLabels[i];
        const QString text = i < static_cast<size_t>(lines.size()) ? lines[static_cast<qsizetype>(i)] : QString();
        l->setText(l->fontMetrics().elidedText(text, Qt::ElideRight, maxWidth));
        // Unused lines are hidden and not just emptied, so the panel shrinks to the lines it has.
        l->setVisible(!text.isEmpty());
    }
    // Shown before it is placed, as placeHintPanel skips a hidden panel.
    HintPanel->show();
    placePanels();
}

void TFloorPlanFrame::clickAtView(QPoint viewPoint) {
    setFocus();
    // Another selection would replace the symbol whose values are being edited, so clicks do
    // nothing while the editor stands.
    if (editorShown()) return;
    int32_t x = viewPoint.x(), y = viewPoint.y();
    m_view->viewToPlan(x, y);
    const int64_t hit = doorSymbolAt(m_view->plan, x, y);
    if (hit == 0) return;
    TDoorCoord c;
    if (!readDoorCoord(hit, c)) return;
    TShellServices* services = shellServices();
    if (c.door > 0) {
        // The door is shown on the doors page through the main window's page navigation.
        const bool shown = services && services->showItemOnItsTab(c.door, false);
        if (!shown && !inPlanWindow()) return;
    } else if (!inPlanWindow() && services) {
        if (TPageFrame* doors = services->host().pageFrame(pgDoors)) {
            // Clearing the card would throw away what is being entered on it, so a symbol without
            // a door cannot be selected from the card then.
            if (doors->isEditing()) return;
            doors->clearCard();
        }
    }
    m_view->activeSymbol = hit;
    m_view->activeCoord = c;
    renderPlan(false);
}

void TFloorPlanFrame::preparePopupAt(QPoint viewPoint) {
    HintPanel->hide();
    int32_t x = viewPoint.x(), y = viewPoint.y();
    m_view->viewToPlan(x, y);
    // The spot of the right click is kept for insertDoorSymbol, which places the new symbol there.
    m_template.x = x;
    m_template.y = y;
    const int64_t hit = doorSymbolAt(m_view->plan, x, y);
    // The symbol under the pointer becomes the active one first, because the edit and delete
    // entries work on the active symbol.
    if (hit != 0 && hit != m_view->activeSymbol) clickAtView(viewPoint);
    const bool none = hit == 0;
    const bool editing = editorShown();
    Rotate90r1->setEnabled(none);
    Rotate90ccw1->setEnabled(none);
    FloorplanProps1->setEnabled(none);
    InsertDoorSymbol1->setEnabled(none && !editing);
    // Compared again after the click, which may have refused the selection; the entries must not
    // then act on some other symbol.
    const bool onActive = !none && !editing && hit == m_view->activeSymbol;
    EditDoorSymbol1->setEnabled(onActive);
    DeleteDoorSymbol1->setEnabled(onActive);
}

bool TFloorPlanFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FontChange &&
        (watched == HouseCombo || watched == FloorCombo || watched == ZoomLabel || watched == RotationLabel)) {
        limitChoiceWidths();
        // Letting the event go on leaves the box or label to handle its new font itself.
        return false;
    }
    if (watched == TheDisplayImage) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) {
                // The drag is measured in screen coordinates, because the picture moves under the
                // pointer while it scrolls; the label's own coordinates would shift with it.
                m_dragStart = me->globalPosition().toPoint();
                m_pressPoint = me->position().toPoint();
                m_dragged = false;
            }
            return false;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->buttons() & Qt::LeftButton) {
                const QPoint p = me->globalPosition().toPoint();
                if (m_dragStart.x() >= 0 && p != m_dragStart) {
                    const QPoint d = p - m_dragStart;
                    if (d.manhattanLength() > 2) m_dragged = true;
                    // The bars move against the pointer, so the picture follows it: 10 pixels to
                    // the right lower the horizontal bar by 10.
                    ScrollBox->horizontalScrollBar()->setValue(ScrollBox->horizontalScrollBar()->value() - d.x());
                    ScrollBox->verticalScrollBar()->setValue(ScrollBox->verticalScrollBar()->value() - d.y());
                }
                // Each event scrolls by its own small distance, so the start is carried along to
                // the last position.
                m_dragStart = p;
            } else if (commandOk()) {
                hoverAtView(me->position().toPoint());
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) return false;
            // Kept before the flag is cleared for the next press.
            const bool wasDrag = m_dragged;
            m_dragStart = QPoint(-1, -1);
            m_dragged = false;
            // A click takes effect on release, as only then is it known that the button was not
            // pressed to drag the picture.
            if (!wasDrag && commandOk()) clickAtView(me->position().toPoint());
            setFocus();
            return false;
        }
        case QEvent::ContextMenu: {
            auto* ce = static_cast<QContextMenuEvent*>(event);
            // Returning true swallows the event, so no menu opens while a message runs on top.
            if (!commandOk()) return true;
            preparePopupAt(ce->pos());
            ImagePopup->popup(ce->globalPos());
            return true;
        }
        default:
            return false;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == InfoLabel3) {
            if (commandOk()) openExternalPlanFile();
            return true;
        }
        // A click on the hint just puts it away and is not passed on to the picture beneath it.
        if (watched == HintPanel || std::find(HintLabels.begin(), HintLabels.end(), watched) != HintLabels.end()) {
            HintPanel->hide();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Symbols

void TFloorPlanFrame::insertDoorSymbol() {
    if (!pictureShown() || deniedToEditDoors()) return;
    // The plan record is made with the first symbol. 0 means that the write was refused, and then
    // no symbol is made either.
    if (m_view->plan == 0) {
        m_view->plan = newFloorplanItem(m_building, m_floor, m_view->views.fileName());
        if (m_view->plan == 0) return;
    }
    // Place, size and direction come from the template; door and hint text must not be carried
    // over from the symbol saved before.
    m_template.door = doorForNewSymbol();
    m_template.hint.clear();
    const int64_t symbol = newDoorSymbolItem(m_view->plan, m_template, 3);
    if (symbol == 0) return;
    m_view->activeSymbol = symbol;
    m_view->activeCoord = m_template;
    renderPlan(false);
    // The symbol is already stored at this point, so cancelling the editor leaves it on the plan
    // with the template's values.
    openSymbolEditor();
}

int64_t TFloorPlanFrame::doorForNewSymbol() const {
    // On a door's card the new symbol is that door's, unless the door is not saved yet or has
    // its symbol on this plan already; elsewhere the door is chosen in the editor.
    const auto* host = dynamic_cast<const TFloorPlanHost*>(parentWidget());
    const int64_t door = host ? host->floorPlanDoor() : 0;
    TMiniDB& db = mainDB();
    // A door the database does not hold as an active door record cannot be linked, so the symbol
    // starts without one.
    if (door <= 0 || !db.isItemActive(door) || db.getItemClass(door) != rcDoor) return 0;
    return symbolOfDoorOnPlan(door, m_view->plan) == 0 ? door : 0;
}

QString TFloorPlanFrame::placeName() const {
    return displayName(m_building) + QStringLiteral(" / ") + m_floor;
}

void TFloorPlanFrame::openSymbolEditor() {
    if (m_view->activeSymbol == 0 || deniedToEditDoors()) return;
    // The edit starts from the symbol as the file has it now.
    if (mainDB().isLoaded() && mainDB().reloadDB() == rlLoaded &&
        !readDoorCoord(m_view->activeSymbol, m_view->activeCoord)) {
        // The symbol was deleted elsewhere in the meantime: the selection is dropped and the plan
        // redrawn without opening the editor. If the reload brought nothing new, the values in
        // memory are used as they are.
        m_view->activeSymbol = 0;
        renderPlan(false);
        return;
    }
    // Saving compares with these values, so a field the user did not touch keeps what the file
    // holds by then.
    m_shownCoord = m_view->activeCoord;
    HintPanel->hide();
    m_editorAnchor = QPoint(m_view->activeCoord.x + 14, m_view->activeCoord.y + 14);
    HintEd->setText(m_view->activeCoord.hint);
    // Marks the values in memory as unsaved edits; handleKeyDown also asks for this before it
    // gives Escape or Enter to the editor.
    m_view->editingActive = true;
    DoorEd->setText(m_view->activeCoord.door > 0 ? displayName(m_view->activeCoord.door) : QStringLiteral("---"));
    EdPanel->show();
    // Escape belongs to the symbol editor while it stands, not to the window around the plan.
    setProperty("takesEscape", true);
    // Nothing needs redrawing; the call is there to place the panel, which must be shown by now.
    setZoom(m_view->viewKey.zoom, false);
    HintEd->setFocus();
}

void TFloorPlanFrame::growSymbol(int by) {
    TDoorCoord& c = m_view->activeCoord;
    // Tested before the step: in steps of 10 a symbol of 40 shrinks to 30 and stops there, and
    // grows up to 200. The change stays in memory until saveSymbol.
    if ((by > 0 && c.dim < 200) || (by < 0 && c.dim > 30)) {
        c.dim += by;
        renderPlan(false);
    }
}

void TFloorPlanFrame::moveSymbol(int dx, int dy) {
    // The bounds are the plan's own size: the symbol's place is in plan coordinates.
    TDoorCoord& c = m_view->activeCoord;
    // Each axis is tested only in the direction of the step, so a symbol at an edge can still be
    // moved back from it.
    bool moved = false;
    if ((dx > 0 && c.x < m_view->views.width()) || (dx < 0 && c.x > 0)) {
        c.x += dx;
        moved = true;
    }
    if ((dy > 0 && c.y < m_view->views.height()) || (dy < 0 && c.y > 0)) {
        c.y += dy;
        moved = true;
    }
    if (moved) renderPlan(false);
}

void TFloorPlanFrame::turnSymbol(int by) {
    TDoorCoord& c = m_view->activeCoord;
    // The mask wraps around in both directions: 0 - 1 gives 7, and 7 + 1 gives 0.
    c.rot = static_cast<uint8_t>((c.rot + by) & 7);
    renderPlan(false);
}

void TFloorPlanFrame::selectDoorForSymbol() {
    const int64_t door = pickDoorOnFloor(m_building, m_floor, window());
    // Without a choice the symbol keeps the door it had.
    if (door <= 0) return;
    m_view->activeCoord.door = door;
    DoorEd->setText(displayName(door));
}

bool TFloorPlanFrame::saveSymbol() {
    EdPanel->hide();
    setProperty("takesEscape", false);
    // Ends the edit before the write and the redraw, so that Escape and Enter no longer reach the
    // editor.
    m_view->editingActive = false;
    HintPanel->hide();
    // The hint text may have changed, so the next hover over the same symbol must build its hint
    // anew.
    m_hintSymbol = 0;
    processMessagesCounted();
    m_view->activeCoord.hint = HintEd->text().trimmed();
    // Size and direction become the pattern for the next new symbol; insertDoorSymbol replaces the
    // door and the hint.
    m_template = m_view->activeCoord;
    const bool saved = writeDoorCoord(m_view->activeSymbol, m_view->activeCoord, &m_shownCoord);
    // After a refused write the stored values are read back, so the plan does not show a change
    // that was never saved.
    if (!saved) (void)readDoorCoord(m_view->activeSymbol, m_view->activeCoord);
    renderPlan(false);
    return saved;
}

void TFloorPlanFrame::cancelSymbol() {
    // Up to here the edits exist only in memory, so reading the stored values over them undoes
    // everything.
    EdPanel->hide();
    setProperty("takesEscape", false);
    m_view->editingActive = false;
    (void)readDoorCoord(m_view->activeSymbol, m_view->activeCoord);
    renderPlan(false);
}

void TFloorPlanFrame::deleteActiveSymbol() {
    if (m_view->activeSymbol == 0 || deniedToEditDoors()) return;
    if (AskYesCancelDefaultCancel(GetText(6)) != platform::mrYes) return;
    if (deleteDoorSymbol(m_view->activeSymbol)) {
        // Only after a successful delete: a refused one leaves the symbol on the plan and
        // selected.
        m_view->activeSymbol = 0;
        m_view->activeCoord = TDoorCoord{};
    }
    renderPlan(false);
}

void TFloorPlanFrame::editPlanProps() {
    if (m_view->plan == 0) return; // no symbol placed yet: no plan record to give properties
    if (deniedToEditDoors()) return;
    // Applied to the open plan only if something was stored. applyPlanProps then redraws for a
    // change of colour or of the grey flag.
    if (editFloorplanProps(m_view->plan, this)) applyPlanProps(true);
}

// ---------------------------------------------------------------------------------------------
// File menu

void TFloorPlanFrame::addPlanPicture() {
    // Takes the chosen picture over in stages: convert it if needed, ask before replacing, copy it
    // beside the target, rename it over, load it. Each way out before the rename leaves the
    // floor's present picture untouched.
    if (deniedToEditDoors()) return;
    // In the card the picture goes to the card's record's floor only.
    (void)followCardPlace();
    if (!placeChosen()) return;
    // Only pictures that can be read are offered (no metafiles).
    const QString chosen = chooseFile(window(), UnitCV100::GetText(135), getPictureFileFilter(QString(), QString()));
    if (chosen.isEmpty()) return;
    NoPlanPanel->hide();
    QPointer<TWaitPanel> wait = showWaitPanel(this, GetText(8));
    processMessagesCounted();
    const QString jpeg = loadPlanPictureAsJpeg(chosen);
    if (jpeg.isEmpty()) {
        delete wait.data();
        MsgError(UnitCV100::GetText(104));
        if (!pictureShown()) NoPlanPanel->show();
        return;
    }
    // A picture converted for the plan is a temporary file of its own.
    const auto dropConverted = qScopeGuard([&] {
        if (jpeg != chosen) QFile::remove(jpeg);
    });
    const QString target = floorplanPictureFileName(m_building, m_floor);
    // The wait panel goes before the question below, so that it does not stand beside the message;
    // a new one is made for the copying.
    delete wait.data();
    // The floor's picture is replaced only when the user says so: the old one is gone then.
    if (!target.isEmpty() && QFileInfo(target).isFile() &&
        QFileInfo(jpeg).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
        if (AskYesNoDefaultNo(GetText(15).replace(QStringLiteral("%1"), placeName())) != platform::mrYes) {
            if (!pictureShown()) NoPlanPanel->show();
            return;
        }
    }
    wait = showWaitPanel(this, GetText(8));
    TResultRec rec;
    rec.FunctionName = QStringLiteral("addPlanPicture()");
    // Also stays true without any copying when the chosen file is the floor's picture itself; it
    // is then just loaded again.
    bool placed = !target.isEmpty();
    if (!placed) {
        rec.Code = rInvalidFilename;
    } else if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        rec.Code = rCannotCreateFolder;
        rec.FileName = QFileInfo(target).absolutePath();
        placed = false;
    } else if (QFileInfo(jpeg).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
        // The new picture is written beside the old one and then renamed over it in one step:
        // the old picture stays until the new one is complete.
        const QString part = target + QStringLiteral(".part");
        // QFile::copy does not overwrite, so a part file left by an earlier attempt would make
        // this one fail.
        QFile::remove(part);
        if (!QFile::copy(jpeg, part)) {
            rec.Code = rCannotCopyFile;
            rec.FileName = part;
            placed = false;
        } else {
            placed = forcedRenameFile(part, target, false, rec);
        }
        // Whether the copy or the rename failed, no half-written file stays in the picture folder.
        if (!placed) QFile::remove(part);
    }
    delete wait.data();
    if (!placed) {
        MsgError(ResultRecText(rec));
        if (!pictureShown()) NoPlanPanel->show();
        return;
    }
    // The file name is the same as before the change, so without a fresh view loadPlan would keep
    // the old picture on show.
    newVisualFloorplan();
    (void)loadPlan(m_building, m_floor, 0, ScrollBox);
}

void TFloorPlanFrame::deletePlanPicture() {
    if (deniedToEditDoors()) return;
    (void)followCardPlace();
    if (!placeChosen()) return;
    if (AskYesCancelDefaultCancel(GetText(5).replace(QStringLiteral("%1"), placeName())) != platform::mrYes)
        return;
    // Looked up anew and not taken from the view, as another workstation may have made the plan
    // record since.
    const int64_t plan = planOfFloor(m_building, m_floor);
    // The symbols go first. If their deletion is refused, the picture stays too, and no symbols
    // are left on a floor without a plan.
    if (plan != 0 && !deleteSymbolsOfPlan(plan)) return;
    QFile::remove(floorplanPictureFileName(m_building, m_floor));
    const int64_t b = m_building;
    const QString f = m_floor;
    // Drops the loaded picture; otherwise loadPlan would find the same name still loaded and not
    // notice that the file is gone.
    newVisualFloorplan();
    (void)loadPlan(b, f, 0, ScrollBox);
}

void TFloorPlanFrame::linkExternalPlanFile() {
    if (deniedToEditDoors()) return;
    (void)followCardPlace();
    if (!placeChosen()) return;
    // The key is "FpLnk" plus two hex digits for each character of the floor: 12 characters give 5
    // + 24 = 29 and fit, 13 give 31 and do not. Tested before the dialog, so that nobody picks a
    // file in vain.
    if (externalPlanFieldKey(m_floor).size() > 30) {
        MsgError(GetText(10) + QLatin1Char('\r') + m_floor);
        return;
    }
    const QString chosen = chooseFile(window(), UnitCV100::GetText(135), UnitCV100::GetText(53) + QStringLiteral("|*.*"));
    if (chosen.isEmpty()) return;
    processMessagesCounted();
    if (!setExternalPlanFile(m_building, m_floor, chosen)) return;
    InfoLabel3->setText(QStringLiteral("<u>%1</u>").arg(GetText(2).toHtmlEscaped()));
    showExternalLink();
}

void TFloorPlanFrame::removeExternalLink() {
    if (deniedToEditDoors()) return;
    (void)followCardPlace();
    if (!placeChosen()) return;
    // The link is looked up again after the removal, and the label is cleared when none is found.
    if (removeExternalPlanFile(m_building, m_floor)) showExternalLink();
}

// ---------------------------------------------------------------------------------------------
// Floor choice (in the plan window)

void TFloorPlanFrame::houseComboSelect() {
    // 0 when nothing is selected, which showPlaceRequest below treats as a missing building.
    const int64_t building = getComboSelectedObject(HouseCombo, 0);
    newVisualFloorplan();
    // A floor is one of its building's: the other building's floor is not carried over.
    m_building = building;
    // Cleared before the request is shown, as the text depends on m_floor; a floor left over would
    // hide that one has to be chosen.
    m_floor.clear();
    fillFloorCombo(building, QString());
    // "Bitte wählen Sie ein Stockwerk.", or where floors are made when the building has none.
    showPlaceRequest();
    // Opens the list at once, because a plan is loaded only when a floor has been chosen.
    FloorCombo->showPopup();
}

void TFloorPlanFrame::floorComboSelect() {
    if (FloorCombo->currentIndex() < 0) return;
    // The active symbol's door goes along to loadPlan, so a door with a symbol on the newly chosen
    // floor as well is selected there.
    NoPlanPanel->hide();
    (void)loadPlan(getComboSelectedObject(HouseCombo, 0), FloorCombo->currentText(), m_view->activeSymbol > 0
                       ? m_view->activeCoord.door
                       : 0,
                   this);
}

// ---------------------------------------------------------------------------------------------
// Keys and buttons

bool TFloorPlanFrame::handleKeyPress(const QString& text) {
    // In the hint field plus and minus are text to be typed and must not zoom.
    if (HintEd->hasFocus()) return false;
    if (text == QStringLiteral("+")) {
        zoomIn();
        // Counts as handled even at the end of the zoom range, so the key is not passed on.
        return true;
    }
    if (text == QStringLiteral("-")) {
        zoomOut();
        return true;
    }
    return false;
}

// Called from the frame's own keyPressEvent and from the plan window's. True means the key is used
// up; false lets the caller go on, which is how Escape gets to close the window.
bool TFloorPlanFrame::handleKeyDown(int key) {
    switch (key) {
    case Qt::Key_Escape:
        // Escape leaves the symbol editor as Cancel does; without it the key is the window's.
        if (!m_view->editingActive || !EdPanel->isVisibleTo(this)) return false;
        cancelSymbol();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the symbol editor's fields applies it, as its button does (Enter on its
        // Cancel button presses Cancel before it gets here).
        if (!m_view->editingActive || !EdPanel->isVisibleTo(this) || !EdSaveBtn->isEnabled()) return false;
        // Goes through the button, so the same commandOk test applies as for a mouse click.
        EdSaveBtn->click();
        return true;
    case Qt::Key_PageUp:
        zoomIn();
        return true;
    case Qt::Key_PageDown:
        zoomOut();
        return true;
    case Qt::Key_F8:
    case Qt::Key_F11:
        // Delivered later, like a click, so that the key's own handling ends first.
        QMetaObject::invokeMethod(this, [this] { if (FullScreenBtn->isEnabled()) fullScreenBtnClick(); },
                                  Qt::QueuedConnection);
        return true;
    default:
        return false;
    }
}

void TFloorPlanFrame::keyPressEvent(QKeyEvent* event) {
    if (commandOk() && (handleKeyDown(event->key()) || handleKeyPress(event->text()))) {
        event->accept();
        return;
    }
    // The base class ignores the key, and Qt passes it on to the parent: in the plan window that
    // is the form, which handles F1 and Escape.
    QWidget::keyPressEvent(event);
}

bool TFloorPlanFrame::commandOk() const {
    // The base is raised by showFrame while the frame sits in the plan window. With a base of 1, a
    // message box at level 2 makes this false, and clicks and keys for the plan are dropped.
    return nestingCounter() <= m_baseNesting;
}

bool TFloorPlanFrame::inPlanWindow() const {
    // Goes by the direct parent, which showFrame exchanges, so the answer changes by itself when
    // the frame moves between window and card.
    return qobject_cast<const TFloorplanForm*>(parentWidget()) != nullptr;
}

bool TFloorPlanFrame::inCard() const {
    return dynamic_cast<TFloorPlanHost*>(parentWidget()) != nullptr;
}

void TFloorPlanFrame::fullScreenBtnClick() {
    if (inPlanWindow()) {
        // Inside the window the same button and keys lead back to the card.
        closeBtnClick();
        return;
    }
    // Returns only when the window has closed and the frame is back with its old parent; the focus
    // is then taken again, as the frame was moved in between.
    showFrameInFloorplanForm(this);
    setFocus();
}

void TFloorPlanFrame::closeBtnClick() {
    // Closing ends the modal loop in showFrame, which then gives the frame back. Outside the plan
    // window the cast gives null and nothing happens.
    if (auto* form = qobject_cast<TFloorplanForm*>(parentWidget())) form->close();
}

} // namespace clavora
