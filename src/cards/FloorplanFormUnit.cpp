// The plan window and the plan-properties dialog.
#include "cards/FloorplanFormUnit.h"

#include "cards/FloorplanDoorsUnit.h"
#include "cards/FloorplanFrameUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "foundation/LngUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace clavora {

namespace {
// Shows a floor-plan frame in a modal window and edits a plan's properties in a small dialog.
// openFloorplan picks the doors card's frame or the window's own, loads the plan into it and hands
// it to showFrame, which takes the frame out of its parent, runs a modal loop and then puts it
// back. editFloorplanProps reads the record, lets the dialog change a copy and writes it together
// with the values first shown. The plan window is made on first use and kept; both windows are
// held by QPointer, so a deleted one reads as null.
QPointer<TFloorplanForm> g_form;
// Set while execute runs and cleared right after: the dialog itself lives on the stack of
// editFloorplanProps.
QPointer<TFloorplanPropsForm> g_propsForm;

const platform::GlobalResetRegistrar g_reset("cards.FloorplanForm", [] {
    // Deleting the window also deletes its own frame, which is its child. The next
    // ensureFloorplanForm builds both anew.
    delete g_form.data();
    g_form = nullptr;
});

// The frame to show plans in: the doors card's when it has one, else the window's own.
TFloorPlanFrame* planFrame() {
    // Without services, with a doors page that is no TFloorPlanHost or with a host that has no
    // frame, control falls through to the window's own frame. A null page needs no test of its
    // own, as dynamic_cast of null gives null.
    if (TShellServices* services = shellServices()) {
        if (auto* host = dynamic_cast<TFloorPlanHost*>(services->host().pageFrame(pgDoors)))
            if (TFloorPlanFrame* f = host->floorPlanFrame()) return f;
    }
    return ensureFloorplanForm().ownFrame();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The plan window

TFloorplanForm::TFloorplanForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FloorplanForm"));
    setWindowTitle(QStringLiteral(" Grundriss"));
    setModal(true);
    // showFrame finds this layout through layout() and puts the frame in it as the one content of
    // the window; with no margins the frame fills it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RegisterFormTranslator(this);
    // The program's zoom reaches the window and the frame in it through their fonts.
    zoomForm(this, 2);
}

TFloorplanForm::~TFloorplanForm() {
    // Pairs with RegisterFormTranslator in the constructor.
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// The frame is a child of the window and showFrame gives it to no other parent, so the window owns
// it and a plain pointer is enough. initFrame runs once, here, when the frame already has its
// parent.
TFloorPlanFrame* TFloorplanForm::ownFrame() {
    if (!m_ownFrame) {
        m_ownFrame = new TFloorPlanFrame(this);
        m_ownFrame->hide();
        m_ownFrame->initFrame();
    }
    return m_ownFrame;
}

// Parent, geometry, visibility and layout slot are read first, because setParent hides a widget
// and takes it out of its old layout. After the modal loop the same values put the frame back.
void TFloorplanForm::showFrame(TFloorPlanFrame* frame) {
    if (!frame) return;
    m_frame = frame;
    QWidget* oldParent = frame->parentWidget();
    const QRect oldGeometry = frame->geometry();
    // Shown in its card, also while the card's page is not the current one.
    const bool wasVisible = !frame->isHidden();
    const bool ownFrame = frame == m_ownFrame;
    // The layout slot the frame held in its old parent, so that it goes back there.
    QLayout* oldLayout = oldParent && !ownFrame ? oldParent->layout() : nullptr;
    // The index is -1 without a layout or when the frame is not in it; on the way back the frame
    // is then not inserted at a slot.
    const int oldIndex = oldLayout ? oldLayout->indexOf(frame) : -1;

    // setParent leaves the widget hidden, so show() must follow. The parent also decides which
    // wording placeRequestText picks, which is why setTexts runs after this step.
    frame->setParent(this);
    layout()->addWidget(frame);
    frame->show();
    // In the window this button closes it (fullScreenBtnClick), so it is offered where the frame
    // came from a visible card to go back to.
    frame->FullScreenBtn->setEnabled(wasVisible && !ownFrame);
    frame->TopPanel2->show();
    frame->reloadDroppedPlan();
    // The boxes offer every building and the shown building's floors as the records are now
    // (also when opened on no plan yet), and a request for building or floor speaks of them.
    frame->refreshChoices();
    frame->setTexts();
    frame->setFocus();

    // Maximised; without a window manager to do it, the window takes the screen's free area.
    if (QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    // Inside the window the frame's commands run one level deeper.
    const int32_t baseBefore = nestingCounter();
    // commandOk lets a command through while nestingCounter() is at most this base. With 0
    // outside, the base becomes 1: commands pass in the window's own loop and are dropped at 2,
    // when a message stands on top of it.
    frame->setBaseNesting(baseBefore + 1);
    (void)execCounted(*this);
    if (frame) frame->setBaseNesting(baseBefore);

    if (!frame) {
        m_frame = nullptr;
        return;
    }
    // Taken out of the layout first. The window's own frame then stays its hidden child, while a
    // card's frame moves on to its old parent.
    layout()->removeWidget(frame);
    frame->TopPanel2->hide();
    frame->FullScreenBtn->setEnabled(true);
    if (ownFrame) {
        frame->hide();
    } else {
        frame->setParent(oldParent);
        if (auto* box = qobject_cast<QBoxLayout*>(oldLayout); box && oldIndex >= 0)
            box->insertWidget(oldIndex, frame);
        else if (oldLayout)
            oldLayout->addWidget(frame);
        // Moving back to the old parent hid the frame again, so its visibility is restored by
        // hand.
        frame->setVisible(wasVisible);
        if (oldLayout) oldLayout->activate();
        // Set after the layout was activated, so that the old geometry has the last word over what
        // the layout computed.
        frame->setGeometry(oldGeometry);
    }
    m_frame = nullptr;
    // Back in the card, the frame shows the card's record's floor again, not the one chosen in
    // the window: what it shows is what its file menu writes to.
    if (wasVisible && !ownFrame) (void)frame->followCardPlace();
    // Back in the card, a request for building or floor speaks of the card again.
    frame->setTexts();
    // Back in the doors card while it edits a door: that door's symbol is selected again.
    if (wasVisible && !ownFrame) {
        if (TShellServices* services = shellServices())
            if (TPageFrame* doors = services->host().pageFrame(pgDoors); doors && doors->isEditing())
                (void)frame->selectSymbolOfDoor(doors->currentItem(), true);
    }
}

void TFloorplanForm::keyPressEvent(QKeyEvent* event) {
    // While a message runs on top, the key is dropped here and not passed on. Without a frame the
    // general commandAllowed decides.
    if (m_frame ? !m_frame->commandOk() : !commandAllowed()) return;
    if (event->key() == Qt::Key_F1) {
        openUrl(getHelpFilePath(QStringLiteral("floorplan.html"), true));
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // The frame is asked first, as Escape may belong to its symbol editor. If it declines,
        // closeBtnClick closes this window, and QDialog's own Escape handling is not reached.
        if (m_frame && m_frame->handleKeyDown(Qt::Key_Escape)) return;
        if (m_frame) m_frame->closeBtnClick();
        else
            close();
        return;
    }
    if (m_frame && (m_frame->handleKeyDown(event->key()) || m_frame->handleKeyPress(event->text()))) return;
    QDialog::keyPressEvent(event);
}

void TFloorplanForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Other state changes, such as the maximising in showFrame, must not touch the main window;
    // only the minimised state is carried over to it.
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized)) return;
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr; owner && owner != this)
        owner->showMinimized();
}

void TFloorplanForm::reject() {
    QDialog::reject();
}

TFloorplanForm* floorplanForm() {
    return g_form.data();
}

TFloorplanForm& ensureFloorplanForm() {
    // Null on first use and again after the window was deleted, be it by the reset or together
    // with its parent. Without a main window it is made without a parent.
    if (!g_form) {
        QWidget* owner = nullptr;
        if (TShellServices* services = shellServices())
            if (QWidget* main = services->host().mainWidget()) owner = main->window();
        g_form = new TFloorplanForm(owner);
    }
    return *g_form;
}

void showFrameInFloorplanForm(TFloorPlanFrame* frame) {
    ensureFloorplanForm().showFrame(frame);
}

// True means that the window was shown, and it has closed again by then, since showFrame blocks.
// The result of loadPlan is not used: without a readable picture the window still opens and the
// frame tells what is missing.
bool openFloorplan(int64_t building, const QString& floor, int64_t door, bool skipPictureCheck) {
    if (building <= 0) return false;
    if (!skipPictureCheck && !QFileInfo(floorplanPictureFileName(building, floor)).isFile()) return false;
    TShellServices* services = shellServices();
    TFloorPlanFrame* frame = planFrame();
    // A doors card with a frame of its own is made current, as the plan belongs to it.
    if (services && frame != ensureFloorplanForm().ownFrame()) services->host().goToPage(pgDoors, true);
    QWidget* waitParent = services ? services->host().mainWidget() : nullptr;
    (void)frame->loadPlan(building, floor, door, waitParent);
    showFrameInFloorplanForm(frame);
    return true;
}

bool openPlanOfDoor(int64_t door, bool fallBack) {
    // A placed symbol wins over the door's own floor: its plan names building and floor, even
    // where the door's record says something else.
    if (const int64_t plan = planOfDoor(door)) {
        const TPlanPlace place = placeOfPlan(plan);
        return openFloorplan(place.building, place.floor, door, false);
    }
    if (!fallBack) return false;
    const TFloorOfItem f = getFloorOfItem(door);
    int64_t building = f.building;
    QString floor = f.floorText;
    // The floor comes from getFloorOfItem, else from the door's "flr" field; the building has a
    // second source below in the same way. If either is still missing, no window opens.
    if (floor.isEmpty()) floor = mainDB().getItemFieldW(door, "flr");
    if (building <= 0) building = buildingOfItem(door);
    if (building <= 0 || floor.isEmpty()) return false;
    return openFloorplan(building, floor, door, false);
}

bool editFloorplanProps(int64_t plan, QWidget* parent) {
    // The dialog shows the plan as the file has it now.
    if (mainDB().isLoaded()) (void)mainDB().reloadDB();
    TFloorplanPropsRec props;
    if (!readFloorplanProps(plan, props)) return false;
    // The values as shown go along to the write. If the user changes only the grey flag while
    // another workstation sets the zoom from 1 to 2, the zoom counts as left alone and the file
    // keeps 2.
    const TFloorplanPropsRec shown = props;
    TFloorplanPropsForm form(parent ? parent->window() : nullptr);
    if (!form.execute(props)) return false;
    return writeFloorplanProps(plan, props, &shown);
}

// ---------------------------------------------------------------------------------------------
// The properties dialog

namespace {
QIcon swatch(uint32_t bgr) {
    QPixmap p(28, 14);
    p.fill(bgrColor(bgr));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    // drawRect with a one-pixel pen covers one pixel more than its width and height, so 27 by 13
    // outlines the outermost pixels of the 28 by 14 picture.
    painter.drawRect(0, 0, 27, 13);
    return QIcon(p);
}

void fillColorBox(QComboBox* box, bool withSystem) {
    static const uint32_t colours[] = {kDefaultDoorColor, kDefaultActiveDoorColor, 0x000000, 0x000080, 0x008000,
                                       0x008080,          0x800000,                0x800080, 0x808000, 0x808080,
                                       0xC0C0C0,          0x0000FF,                0x00FF00, 0x00FFFF, 0xFF0000,
                                       0xFF00FF,          0xFFFF00,                0xFFFFFF, 0xC0DCC0, 0xF0CAA6};
    // The number stored as item data is what selectColor searches and readValues takes back; the
    // text is for the eye. Red sits in the low byte, so 0x0000FF is pure red.
    for (const uint32_t c : colours) {
        const QColor q = bgrColor(c);
        box->addItem(swatch(c), q.name().toUpper(), QVariant::fromValue<uint>(c));
    }
    if (withSystem) {
        const QColor highlight = QApplication::palette().color(QPalette::Highlight);
        // Packs the system colour with red in the low byte: red 0, green 120, blue 215 become
        // 0xD77800. It is added below only if the list lacks it.
        const uint32_t c = static_cast<uint32_t>(highlight.red()) | (static_cast<uint32_t>(highlight.green()) << 8) |
                           (static_cast<uint32_t>(highlight.blue()) << 16);
        if (box->findData(QVariant::fromValue<uint>(c)) < 0)
            box->addItem(swatch(c), highlight.name().toUpper(), QVariant::fromValue<uint>(c));
    }
}

void selectColor(QComboBox* box, uint32_t c) {
    int i = box->findData(QVariant::fromValue<uint>(c));
    if (i < 0) {
        // A colour the list lacks is shown as an entry of its own.
        box->addItem(swatch(c), bgrColor(c).name().toUpper(), QVariant::fromValue<uint>(c));
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}
} // namespace

TFloorplanPropsForm::TFloorplanPropsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FloorplanPropsForm"));
    setWindowTitle(QStringLiteral("Grundriss Eigenschaften"));
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Anzeige beginnt mit Gr\u00F6\u00DFe"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ZoomCombo = new QComboBox(this);
    ZoomCombo->setObjectName(QStringLiteral("ZoomCombo"));
    // The order is the stored value: index 0, 1 or 2 is saved as the start zoom, so entries must
    // not be sorted or inserted between.
    ZoomCombo->addItems({QStringLiteral("100%"), QStringLiteral("50%"), QStringLiteral("25%")});
    GrauCheck = new QCheckBox(QStringLiteral("Grundriss in s/w zeigen"), this);
    GrauCheck->setObjectName(QStringLiteral("GrauCheck"));
    Label2 = new QLabel(QStringLiteral("Farbe f\u00FCr T\u00FCren"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ColorBox1 = new QComboBox(this);
    ColorBox1->setObjectName(QStringLiteral("ColorBox1"));
    fillColorBox(ColorBox1, false);
    Label3 = new QLabel(QStringLiteral("Farbe f\u00FCr ausgew\u00E4hlte T\u00FCr"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    ColorBox2 = new QComboBox(this);
    ColorBox2->setObjectName(QStringLiteral("ColorBox2"));
    fillColorBox(ColorBox2, true);
    SaveBtn = new QPushButton(QStringLiteral("\u00DCbernehmen"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setDefault(true);
    ESCBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    ESCBtn->setObjectName(QStringLiteral("ESCBtn"));
    ColorResetBtn = new QPushButton(QStringLiteral("Reset"), this);
    ColorResetBtn->setObjectName(QStringLiteral("ColorResetBtn"));
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ZoomCombo, 0, 1);
    grid->addWidget(GrauCheck, 1, 0, 1, 2);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(ColorBox1, 2, 1);
    grid->addWidget(Label3, 3, 0);
    grid->addWidget(ColorBox2, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ColorResetBtn);
    buttons->addStretch(1);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(ESCBtn);
    grid->addLayout(buttons, 4, 0, 1, 2);
    // Accepting stores nothing by itself; execute reads the boxes after the loop has ended.
    connect(SaveBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ESCBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ColorResetBtn, &QPushButton::clicked, this, [this] { colorResetBtnClick(); });
    RegisterFormTranslator(this);
    // The size is fixed, so it has to be fitted anew whenever the program's zoom changes the
    // fonts.
    zoomForm(this, 2, [this](TFormZoomer*) { setFixedSize(sizeHint()); });
    setFixedSize(sizeHint());
}

TFloorplanPropsForm::~TFloorplanPropsForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

void TFloorplanPropsForm::setValues(const TFloorplanPropsRec& props) {
    // A stored zoom above 2 has no entry and is shown as 100 %.
    ZoomCombo->setCurrentIndex(props.zoom <= 2 ? props.zoom : 0);
    GrauCheck->setChecked(props.gray);
    selectColor(ColorBox1, props.color1);
    selectColor(ColorBox2, props.color2);
}

void TFloorplanPropsForm::readValues(TFloorplanPropsRec& props) const {
    // An empty choice has index -1 and is read as 0, which is 100 %.
    props.zoom = static_cast<uint8_t>(std::max(0, ZoomCombo->currentIndex()));
    props.gray = GrauCheck->isChecked();
    props.color1 = ColorBox1->currentData().toUInt();
    props.color2 = ColorBox2->currentData().toUInt();
}

bool TFloorplanPropsForm::execute(TFloorplanPropsRec& props) {
    setValues(props);
    g_propsForm = this;
    const int result = execCounted(*this);
    g_propsForm = nullptr;
    // On cancel props keeps the caller's values, as the boxes are read only after this test.
    if (result != QDialog::Accepted) return false;
    readValues(props);
    return true;
}

// Changes the two boxes and nothing else: zoom and grey stay, and the colours reach the record
// only when the dialog is accepted.
void TFloorplanPropsForm::colorResetBtnClick() {
    selectColor(ColorBox1, kDefaultDoorColor);
    selectColor(ColorBox2, kDefaultActiveDoorColor);
}

TFloorplanPropsForm* floorplanPropsForm() {
    return g_propsForm.data();
}

} // namespace clavora
