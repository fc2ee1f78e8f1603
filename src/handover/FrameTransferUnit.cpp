// The transfer page.
#include "handover/FrameTransferUnit.h"

#include "cards/FrameUsersUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "handover/ReceiptHooksUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WebBrowserLazUnit.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace clavora {

namespace {

// Light red: the field holds an invalid or missing value.
constexpr uint32_t kInvalidColor = 0xA0A0FF;
// The highlighted operation's panel and the others.
constexpr uint32_t kHighlightColor = 0x80FFFF;
// The three colours are written blue, green, red from the high byte down, as bgrColor takes them:
// 0xA0A0FF is red FF with green and blue A0, and 0x80FFFF is a light yellow with red and green FF.
constexpr uint32_t kSilverColor = 0xC0C0C0;

// Sets the three background roles at once, so one call colours an edit line, a combo or a panel
// alike; autoFillBackground makes Qt fill the widget with the Window colour.
void paintBase(QWidget* w, uint32_t bgr) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, bgrColor(bgr));
    p.setColor(QPalette::Button, bgrColor(bgr));
    p.setColor(QPalette::Window, bgrColor(bgr));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The window role back to the program's: a field that was light red keeps no red frame.
void unpaintWindowRole(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QApplication::palette(w).color(QPalette::Window));
    w->setPalette(p);
}

// The Window role is reset first in each case, so that a field leaving Invalid loses its red there
// before the new mode puts on its own look.
void showColour(QWidget* w, TFieldColour colour) {
    unpaintWindowRole(w);
    switch (colour) {
    case TFieldColour::Input:
        setInputMode(w);
        break;
    case TFieldColour::View:
        setViewMode(w);
        break;
    case TFieldColour::Locked:
        setLockedMode(w);
        break;
    case TFieldColour::Invalid:
        // Still open for input: the user mends the value.
        setInputMode(w);
        paintBase(w, kInvalidColor);
        break;
    }
}

// A disabled field gets the Locked look, whatever colour the controller gave it.
void showField(QLineEdit* e, const TTransferField& f) {
    // Setting an equal text would still move the cursor to the end and drop the selection and undo
    // history of the field the user is typing in, and showForm runs after each change there.
    if (e->text() != f.text) e->setText(f.text);
    showColour(e, f.enabled ? f.colour : TFieldColour::Locked);
    e->setEnabled(f.enabled);
}

// The list is rebuilt from the form at each call, with signals blocked so that this does not look
// like a choice by the user. The entries must keep the controller's order, because the handlers
// pass chooseNewOwner and chooseOldOwner the combo's index and not the stored id.
void showCombo(QComboBox* c, const TTransferCombo& f) {
    const QSignalBlocker block(c);
    c->clear();
    for (const TTransferComboEntry& e : f.entries) c->addItem(e.text, QVariant::fromValue<qlonglong>(e.id));
    c->setCurrentIndex(f.chosen);
    showColour(c, f.enabled ? f.colour : TFieldColour::Locked);
    // A combo that is only shown stays enabled but cannot be changed.
    c->setEnabled(f.enabled && f.colour != TFieldColour::Locked && f.colour != TFieldColour::View);
}

void showCheck(QCheckBox* c, const TTransferCheck& f) {
    const QSignalBlocker block(c);
    c->setVisible(f.visible);
    c->setEnabled(f.enabled);
    c->setChecked(f.checked);
}

QLineEdit* newEdit(QWidget* parent, const char* name, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // A maxLength of 0 leaves Qt's own limit in place; the read-only fields use it.
    if (maxLength > 0) e->setMaxLength(maxLength);
    // What the user types is never translated.
    e->setProperty(kLngUntranslatedPropertyName, true);
    return e;
}

QLabel* newLabel(QWidget* parent, const char* name, const QString& caption, const QString& hint = {}) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) l->setToolTip(hint);
    return l;
}

// The help page of an operation: "transfer/<name>" in the language's help folder, else in the
// other language's; '' when neither has it.
QString transferHelpFile(const QString& name) {
    return findHelpFile(name, QStringLiteral("transfer"));
}

} // namespace

// ---------------------------------------------------------------------------------------------

TTransferUpDown::TTransferUpDown(QWidget* parent) : QWidget(parent) {
    // Two arrow buttons stacked without a gap. The owner assigns onClick after construction; it is
    // looked up at the click, and until it is set a click does nothing.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        // Without focus of their own the arrows leave it in the date or quantity field, so a click
        // on them does not fire that field's editingFinished.
        b->setFocusPolicy(Qt::NoFocus);
        // Expanding upright makes the two arrows share the height that showForm gives the whole
        // spinner.
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        b->setFixedWidth(zoomX(17));
        box->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, [this] {
        if (onClick && commandAllowed()) onClick(true);
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        if (onClick && commandAllowed()) onClick(false);
    });
}

// ---------------------------------------------------------------------------------------------

TFrameTransfer::TFrameTransfer(QWidget* parent, TPageHost* host) : QWidget(parent), m_host(host) {
    // Builds the form in a scroll area on the left and the help panel on the right, connects the
    // handlers and only then draws the form, since showForm touches widgets from the whole page.
    // The host may be null, see host().
    setObjectName(QStringLiteral("FrameTransfer"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(zoomX(12), zoomY(12), zoomX(8), zoomY(8));
    outer->setSpacing(zoomX(16));
    // The operations and the movement scroll where the page is lower or narrower than they
    // need at the font of the moment, rather than being squeezed below their text.
    auto* formScroll = new TContentScrollArea(this);
    formScroll->setObjectName(QStringLiteral("FormScroll"));
    formScroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the fields, and the field it reaches is scrolled into sight.
    formScroll->setFocusPolicy(Qt::NoFocus);
    formScroll->followFocus();
    // The content grows with the area and scrolls once its minimum size no longer fits.
    formScroll->setWidgetResizable(true);
    // Has no parent yet; formScroll->setWidget takes it over once its layout is complete.
    auto* formContent = new QWidget;
    formContent->setObjectName(QStringLiteral("FormContent"));
    auto* left = new QVBoxLayout(formContent);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(zoomY(16));
    outer->addWidget(formScroll, 0);

    // The operations: three columns of two.
    TransferSelectPanel = new QFrame(this);
    TransferSelectPanel->setObjectName(QStringLiteral("TransferSelectPanel"));
    auto* ops = new QGridLayout(TransferSelectPanel);
    ops->setContentsMargins(zoomX(12), zoomY(8), zoomX(12), zoomY(8));
    ops->setHorizontalSpacing(zoomX(24));
    ops->setVerticalSpacing(zoomY(10));
    // Creates one framed button and stores both widgets through the references, so the call sets
    // the members. highlightOperations later colours the frame and not the button. Row and column
    // count from 0: (1, 2) is the second row, third column.
    const auto operation = [this, ops](QFrame*& panel, QPushButton*& button, const char* panelName,
                                       const char* buttonName, const QString& caption, int row, int col) {
        panel = new QFrame(TransferSelectPanel);
        panel->setObjectName(QLatin1String(panelName));
        panel->setFrameShape(QFrame::StyledPanel);
        auto* l = new QHBoxLayout(panel);
        l->setContentsMargins(zoomX(7), zoomY(5), zoomX(7), zoomY(5));
        button = new QPushButton(caption, panel);
        button->setObjectName(QLatin1String(buttonName));
        button->setMinimumWidth(zoomX(110));
        l->addWidget(button);
        ops->addWidget(panel, row, col);
    };
    operation(TransferReleasePanel, IssueBtn, "TransferReleasePanel", "IssueBtn", QStringLiteral("Ausgabe"), 0, 0);
    operation(TransferRetractionPanel, ReturnBtn, "TransferRetractionPanel", "ReturnBtn",
              QStringLiteral("R\u00FCcknahme"), 1, 0);
    operation(TransferDamagedPanel, DamagedBtn, "TransferDamagedPanel", "DamagedBtn", QStringLiteral("Defekt"), 0, 1);
    operation(TransferLostPanel, LostBtn, "TransferLostPanel", "LostBtn", QStringLiteral("Verlust"), 1, 1);
    operation(TransferOrderPanel, OrderBtn, "TransferOrderPanel", "OrderBtn", QStringLiteral("Nachlieferung"), 0, 2);
    OrderBtn->setToolTip(QStringLiteral("beim Liefereingang einer Bestellung"));
    operation(TransferFoundPanel, FoundBtn, "TransferFoundPanel", "FoundBtn", QStringLiteral("Wiedergefunden"), 1, 2);
    // The panel was created with the page as its parent; adding it to this layout moves it into
    // formContent, so that it scrolls with the form. The same goes for the group box below.
    left->addWidget(TransferSelectPanel);

    // The movement.
    TransferGroupBox = new QGroupBox(QStringLiteral(" \u00DCbergabe "), this);
    TransferGroupBox->setObjectName(QStringLiteral("TransferGroupBox"));
    auto* grid = new QGridLayout(TransferGroupBox);
    grid->setContentsMargins(zoomX(12), zoomY(12), zoomX(12), zoomY(12));
    grid->setHorizontalSpacing(zoomX(8));
    grid->setVerticalSpacing(zoomY(8));
    // Shared by reference with rowOf and advanced by hand after the lines built without it, so
    // that the next line does not land on the same grid row.
    int row = 0;
    // Puts the label in column 0 and the field in column 1; an extra button shares column 1 at its
    // own width while the field takes the rest.
    const auto rowOf = [grid, &row](QLabel* label, QWidget* field, QWidget* extra = nullptr) {
        grid->addWidget(label, row, 0);
        if (extra) {
            auto* line = new QHBoxLayout;
            line->setSpacing(zoomX(4));
            line->addWidget(field, 1);
            line->addWidget(extra, 0);
            grid->addLayout(line, row, 1);
        } else {
            grid->addWidget(field, row, 1);
        }
        ++row;
    };
    KeyLabel = newLabel(TransferGroupBox, "KeyLabel", QStringLiteral("Schl\u00FCssel"));
    KeyNameEd = newEdit(TransferGroupBox, "KeyNameEd", 0);
    KeyNameEd->setReadOnly(true);
    KeyNameEd->setMinimumWidth(zoomX(260));
    rowOf(KeyLabel, KeyNameEd);
    SeqLabel = newLabel(TransferGroupBox, "SeqLabel", QStringLiteral("Kennung"),
                        QStringLiteral("Einzelkennung, z.B. Laufnummer"));
    SeqEd = newEdit(TransferGroupBox, "SeqEd", 100);
    rowOf(SeqLabel, SeqEd);
    SrcLabel = newLabel(TransferGroupBox, "SrcLabel", QStringLiteral("bisher Besitzer"));
    OldOwnerCombo = new QComboBox(TransferGroupBox);
    OldOwnerCombo->setObjectName(QStringLiteral("OldOwnerCombo"));
    TransferGoOldOwnerBtn = new QPushButton(QStringLiteral("..."), TransferGroupBox);
    TransferGoOldOwnerBtn->setObjectName(QStringLiteral("TransferGoOldOwnerBtn"));
    rowOf(SrcLabel, OldOwnerCombo, TransferGoOldOwnerBtn);
    DestLabel = newLabel(TransferGroupBox, "DestLabel", QStringLiteral("neuer Besitzer"));
    NewOwnerCombo = new QComboBox(TransferGroupBox);
    NewOwnerCombo->setObjectName(QStringLiteral("NewOwnerCombo"));
    TransferGoNewOwnerBtn = new QPushButton(QStringLiteral("..."), TransferGroupBox);
    TransferGoNewOwnerBtn->setObjectName(QStringLiteral("TransferGoNewOwnerBtn"));
    TransferGoNewOwnerBtn->setToolTip(QStringLiteral("Person w\u00E4hlen"));
    rowOf(DestLabel, NewOwnerCombo, TransferGoNewOwnerBtn);
    for (QPushButton* b : {TransferGoOldOwnerBtn, TransferGoNewOwnerBtn}) b->setFixedWidth(zoomX(28));

    DateLabel = newLabel(TransferGroupBox, "DateLabel", QStringLiteral("Datum"));
    // The 17 characters leave room for a date with its time; showForm widens the field for such a
    // text.
    DateEd = newEdit(TransferGroupBox, "DateEd", 17);
    TransferDateUpDown = new TTransferUpDown(TransferGroupBox);
    TransferDateUpDown->setObjectName(QStringLiteral("TransferDateUpDown"));
    FristLabel = newLabel(TransferGroupBox, "FristLabel", QStringLiteral("Frist"),
                          QStringLiteral("R\u00FCckgabefrist / Erinnerungstermin"));
    LimitEd = newEdit(TransferGroupBox, "LimitEd", 11);
    TransferLimitUpDown = new TTransferUpDown(TransferGroupBox);
    TransferLimitUpDown->setObjectName(QStringLiteral("TransferLimitUpDown"));
    {
        // Date and deadline on one line.
        grid->addWidget(DateLabel, row, 0);
        auto* line = new QHBoxLayout;
        line->setSpacing(zoomX(2));
        DateEd->setFixedWidth(zoomX(124));
        LimitEd->setFixedWidth(zoomX(101));
        line->addWidget(DateEd);
        line->addWidget(TransferDateUpDown);
        line->addSpacing(zoomX(16));
        line->addWidget(FristLabel);
        line->addSpacing(zoomX(6));
        line->addWidget(LimitEd);
        line->addWidget(TransferLimitUpDown);
        line->addStretch(1);
        grid->addLayout(line, row, 1);
        ++row;
    }
    UserLabel = newLabel(TransferGroupBox, "UserLabel", QStringLiteral("Sachbearbeiter"));
    UserEd = newEdit(TransferGroupBox, "UserEd", 0);
    UserEd->setReadOnly(true);
    TransferGoUserBtn = new QPushButton(QStringLiteral("..."), TransferGroupBox);
    TransferGoUserBtn->setObjectName(QStringLiteral("TransferGoUserBtn"));
    TransferGoUserBtn->setToolTip(QStringLiteral("Benutzer w\u00E4hlen"));
    TransferGoUserBtn->setFixedWidth(zoomX(28));
    TransferGoUserBtn->hide();
    rowOf(UserLabel, UserEd, TransferGoUserBtn);
    RemLabel = newLabel(TransferGroupBox, "RemLabel", QStringLiteral("Bemerkung"));
    RemEd = newEdit(TransferGroupBox, "RemEd", 127);
    rowOf(RemLabel, RemEd);

    CntLabel = newLabel(TransferGroupBox, "CntLabel", QStringLiteral("Anzahl               alt"));
    OldQtyEd = newEdit(TransferGroupBox, "OldQtyEd", 0);
    OldQtyEd->setReadOnly(true);
    TransferQuantitySignLabel = newLabel(TransferGroupBox, "TransferQuantitySignLabel", QStringLiteral("+"));
    TransferQuantitySignLabel->setProperty(kLngUntranslatedPropertyName, true);
    AdjustQtyEd = newEdit(TransferGroupBox, "AdjustQtyEd", 3);
    TransferQuantityUpDown = new TTransferUpDown(TransferGroupBox);
    TransferQuantityUpDown->setObjectName(QStringLiteral("TransferQuantityUpDown"));
    Label10 = newLabel(TransferGroupBox, "Label10", QStringLiteral("neu"));
    NewQtyEd = newEdit(TransferGroupBox, "NewQtyEd", 0);
    NewQtyEd->setReadOnly(true);
    {
        grid->addWidget(CntLabel, row, 0);
        auto* line = new QHBoxLayout;
        line->setSpacing(zoomX(4));
        for (QLineEdit* e : {OldQtyEd, AdjustQtyEd, NewQtyEd}) {
            e->setFixedWidth(zoomX(48));
            e->setAlignment(Qt::AlignRight);
        }
        line->addWidget(OldQtyEd);
        line->addSpacing(zoomX(6));
        line->addWidget(TransferQuantitySignLabel);
        line->addWidget(AdjustQtyEd);
        line->addWidget(TransferQuantityUpDown);
        line->addSpacing(zoomX(12));
        line->addWidget(Label10);
        line->addWidget(NewQtyEd);
        line->addStretch(1);
        grid->addLayout(line, row, 1);
        ++row;
    }

    PrintCheck = new QCheckBox(QStringLiteral("Quittung "), TransferGroupBox);
    PrintCheck->setObjectName(QStringLiteral("PrintCheck"));
    PrintCheck->setToolTip(QStringLiteral("Einzelquittung"));
    BestandCheck = new QCheckBox(QStringLiteral("\u00DCbersicht "), TransferGroupBox);
    BestandCheck->setObjectName(QStringLiteral("BestandCheck"));
    BestandCheck->setToolTip(QStringLiteral("Ausleih\u00FCbersicht"));
    getSignatureCheck = new QCheckBox(QStringLiteral("Unterschriften-Pad "), TransferGroupBox);
    getSignatureCheck->setObjectName(QStringLiteral("getSignatureCheck"));
    getSignatureCheck->setToolTip(QStringLiteral("Unterschrift per Signatur-Pad anfordern"));
    getSignatureCheck->hide();
    {
        auto* line = new QHBoxLayout;
        line->setSpacing(zoomX(12));
        line->addWidget(PrintCheck);
        line->addWidget(BestandCheck);
        line->addWidget(getSignatureCheck);
        line->addStretch(1);
        grid->addLayout(line, row, 1);
        ++row;
    }
    TransferApplyBtn = new QPushButton(QStringLiteral("Ausf\u00FChren"), TransferGroupBox);
    TransferApplyBtn->setObjectName(QStringLiteral("TransferApplyBtn"));
    TransferCancelBtn = new QPushButton(QStringLiteral("Abbruch"), TransferGroupBox);
    TransferCancelBtn->setObjectName(QStringLiteral("TransferCancelBtn"));
    {
        // The buttons begin where the fields begin: on a narrow page the form scrolls sideways,
        // and buttons at its right edge would stand out of sight.
        auto* line = new QHBoxLayout;
        line->addWidget(TransferCancelBtn);
        line->addWidget(TransferApplyBtn);
        line->addStretch(1);
        grid->addLayout(line, row, 1);
    }
    grid->setColumnStretch(1, 1);
    left->addWidget(TransferGroupBox);
    left->addStretch(1);
    formScroll->setWidget(formContent);

    HelpBrowserPanel = new QFrame(this);
    HelpBrowserPanel->setObjectName(QStringLiteral("HelpBrowserPanel"));
    HelpBrowserPanel->setMaximumWidth(zoomX(650));
    // The form beside it takes the width it asks for first; the help keeps lines of a few words
    // where the page is too narrow for both, and the form scrolls sideways.
    HelpBrowserPanel->setMinimumWidth(zoomX(200));
    // With Ignored the browser's size hint counts for nothing: the panel takes what the form
    // leaves, between the minimum of 200 and the maximum of 650, both zoomed.
    HelpBrowserPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* helpBox = new QVBoxLayout(HelpBrowserPanel);
    helpBox->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(HelpBrowserPanel, 1);

    // Handlers.
    const auto command = [this](QPushButton* b, auto fn) {
        // commandAllowed() is asked at the moment of the click, so a click that comes while
        // commands are held back is dropped and not kept for later.
        connect(b, &QPushButton::clicked, this, [fn] {
            if (commandAllowed()) fn();
        });
    };
    command(IssueBtn, [this] { operationClick(tmIssue); });
    command(ReturnBtn, [this] { operationClick(tmReturn); });
    command(DamagedBtn, [this] { operationClick(tmDamaged); });
    command(LostBtn, [this] { operationClick(tmLost); });
    command(OrderBtn, [this] { operationClick(tmOrder); });
    command(FoundBtn, [this] { operationClick(tmFound); });
    command(TransferApplyBtn, [this] { TransferApplyBtnClick(); });
    command(TransferCancelBtn, [this] { TransferCancelBtnClick(); });
    command(TransferGoNewOwnerBtn, [this] { TransferGoNewOwnerBtnClick(); });
    command(TransferGoUserBtn, [this] { TransferGoUserBtnClick(); });
    // The common path of a typed change: the controller gets the text and updates its form, then
    // showForm writes that form back to the widgets. The m_showing test breaks the circle, because
    // showForm itself sets texts and so fires textChanged.
    const auto edited = [this](QLineEdit* e, auto fn) {
        connect(e, &QLineEdit::textChanged, this, [this, fn](const QString& t) {
            if (m_showing) return;
            fn(t);
            showForm();
        });
    };
    edited(DateEd, [this](const QString& t) { m_controller.dateChanged(t); });
    edited(LimitEd, [this](const QString& t) { m_controller.limitChanged(t); });
    edited(AdjustQtyEd, [this](const QString& t) { m_controller.countChanged(t); });
    edited(SeqEd, [this](const QString& t) { m_controller.seqChanged(t); });
    edited(RemEd, [this](const QString& t) { m_controller.remarkChanged(t); });
    // editingFinished comes on Return and on losing the focus. The guard matters since showForm
    // can disable the field that has the focus, which takes the focus away in the middle of the
    // drawing.
    connect(DateEd, &QLineEdit::editingFinished, this, [this] {
        if (m_showing) return;
        m_controller.dateExit();
        showForm();
    });
    connect(LimitEd, &QLineEdit::editingFinished, this, [this] {
        if (m_showing) return;
        m_controller.limitExit();
        showForm();
    });
    TransferDateUpDown->onClick = [this](bool up) {
        m_controller.dateSpin(up);
        showForm();
    };
    TransferLimitUpDown->onClick = [this](bool up) {
        m_controller.limitSpin(up);
        showForm();
    };
    TransferQuantityUpDown->onClick = [this](bool up) {
        m_controller.countSpin(up);
        showForm();
    };
    // currentIndexChanged fires for changes made by code as well; this guard stands beside the
    // signal blocker in showCombo.
    connect(NewOwnerCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_showing) return;
        m_controller.chooseNewOwner(index);
        showForm();
    });
    connect(OldOwnerCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_showing) return;
        m_controller.chooseOldOwner(index);
        showForm();
    });
    // The box already shows its new state, so the controller is told and the form is not drawn
    // again.
    connect(PrintCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing) m_controller.setPrintChecked(on);
    });
    connect(BestandCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing) m_controller.setOverviewChecked(on);
    });
    connect(getSignatureCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing) m_controller.setSignatureChecked(on);
    });

    RegisterFormTranslator(this);
    showForm();
}

TFrameTransfer::~TFrameTransfer() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// The host given to the constructor wins; otherwise the shell's is looked up at each call, as the
// shell services may not exist yet. The result can be null, and callers have to test it.
TPageHost* TFrameTransfer::host() const {
    if (m_host) return m_host;
    TShellServices* s = shellServices();
    return s ? &s->host() : nullptr;
}

TPageFrame* TFrameTransfer::frameOf(int page) const {
    TPageHost* h = host();
    return h ? h->pageFrame(page) : nullptr;
}

void TFrameTransfer::initFrame() {
    // Children inherit the group box's font, so making the title bold makes the fields bold too;
    // the loop below takes that back for them one by one.
    QFont f = TransferGroupBox->font();
    f.setBold(true);
    TransferGroupBox->setFont(f);
    // The fields inside keep the normal weight. A box's drop-down list is a window of its own
    // that takes its box's font: a font set on it would keep it from the zoom.
    for (QWidget* w : TransferGroupBox->findChildren<QWidget*>()) {
        if (w->window() != TransferGroupBox->window()) continue;
        QFont g = w->font();
        g.setBold(false);
        w->setFont(g);
    }
    // After a zoom step the spinners take the new height of the fields again.
    zoomForm(this, 2, [this](TFormZoomer*) { showForm(); });
    // The page is cleared before setTexts, which draws it; the help browser comes last and opens
    // its start page.
    m_controller.clearPage();
    setTexts();
    createHelpBrowser();
}

void TFrameTransfer::setTexts() {
    SetComponentLngText(KeyLabel, wordKey());
    // The controller renews its own texts first; the showForm at the end then brings them to the
    // widgets.
    m_controller.retext();
    if (m_controller.form().groupCaption.isEmpty())
        SetComponentText(TransferGroupBox, QStringLiteral(" \u00DCbergabe "), kLangGerman);
    // The remembered help page in the new language.
    if (!m_helpName.isEmpty()) showHelp(m_helpName);
    showForm();
}

void TFrameTransfer::clearForNextUser() {
    // A movement prepared by the last user is not the next user's.
    resetRows();
}

// Unlike Cancel, which asks cancel() first and may leave the movement open, this drops it without
// a condition.
void TFrameTransfer::resetRows() {
    endPickForTransfer();
    m_controller.dropTransfer();
    showForm();
}

void TFrameTransfer::showPageHelp(const QString& name) {
    showHelp(name);
}

void TFrameTransfer::createHelpBrowser() {
    // initFrame calls this, and so does each showEvent; the early return keeps it at a single
    // browser.
    if (m_browser) return;
    m_browser = createWebBrowser(HelpBrowserPanel);
    // The help beside the form is read, not worked in: Tab goes from field to field past it and
    // its links (a click gives it the focus for scrolling).
    m_browser->setFocusPolicy(Qt::ClickFocus);
    HelpBrowserPanel->layout()->addWidget(m_browser);
    showHelp(QStringLiteral("index.html"));
}

// The name is remembered before the browser is tested, so that setTexts can look it up again in
// the new language. A name without a file leaves the shown page as it is, and a file already shown
// is not loaded again, which keeps the reader's place.
void TFrameTransfer::showHelp(const QString& name) {
    m_helpName = name;
    if (!m_browser) return;
    const QString path = transferHelpFile(name);
    if (!path.isEmpty() && path != m_browser->shownFile()) (void)m_browser->openFile(path);
}

QString TFrameTransfer::shownHelpFile() const {
    return m_browser ? m_browser->shownFile() : QString();
}

// ---------------------------------------------------------------------------------------------
// Showing the form

void TFrameTransfer::highlightOperations() {
    // Pairs each operation with its frame and button. A highlighted value that matches none of the
    // six leaves the frames silver and the buttons in normal weight.
    const std::pair<TransferModeType, std::pair<QFrame*, QPushButton*>> ops[] = {
        {tmIssue, {TransferReleasePanel, IssueBtn}},   {tmReturn, {TransferRetractionPanel, ReturnBtn}},
        {tmDamaged, {TransferDamagedPanel, DamagedBtn}}, {tmLost, {TransferLostPanel, LostBtn}},
        {tmOrder, {TransferOrderPanel, OrderBtn}},       {tmFound, {TransferFoundPanel, FoundBtn}},
    };
    const TransferModeType on = m_controller.form().highlighted;
    for (const auto& [mode, pair] : ops) {
        paintBase(pair.first, mode == on ? kHighlightColor : kSilverColor);
        QFont f = pair.second->font();
        f.setBold(mode == on);
        pair.second->setFont(f);
    }
}

// Brings the controller's form to the widgets in one go: handlers change the controller and then
// call this. It draws the whole form, because a change in one field can alter the state of others.
void TFrameTransfer::showForm() {
    // A cleared page (applied, cancelled, dropped) waits for no person or user any more.
    if (!m_controller.transferInProgress(false)) endPickForTransfer();
    // The old value is put back at the end rather than false, so that a showForm run inside
    // another one does not lift the guard early: the outer call sets true, the inner one saves
    // true and restores true.
    const bool was = m_showing;
    m_showing = true;
    const TTransferForm& f = m_controller.form();
    highlightOperations();
    if (f.groupCaption.isEmpty())
        SetComponentText(TransferGroupBox, QStringLiteral(" \u00DCbergabe "), kLangGerman);
    else
        SetComponentText(TransferGroupBox, f.groupCaption, kLangComposed);
    // A disabled group box locks the fields and buttons inside it, whatever their own flags are
    // set to below.
    TransferGroupBox->setEnabled(f.groupEnabled);
    showField(KeyNameEd, f.keyName);
    showField(SeqEd, f.seq);
    showField(DateEd, f.date);
    showField(LimitEd, f.limit);
    showField(UserEd, f.user);
    showField(RemEd, f.remark);
    showField(OldQtyEd, f.oldQty);
    showField(AdjustQtyEd, f.adjustQty);
    showField(NewQtyEd, f.newQty);
    // The spinners are as high as the fields beside them.
    for (TTransferUpDown* spin : {TransferDateUpDown, TransferLimitUpDown, TransferQuantityUpDown})
        spin->setFixedHeight(DateEd->sizeHint().height());
    // A long date with its time needs the room of the spinner.
    const bool shortDate = DateEd->text().size() < 12;
    TransferDateUpDown->setVisible(shortDate);
    DateEd->setFixedWidth(shortDate ? zoomX(101) : zoomX(124));
    TransferQuantitySignLabel->setText(f.quantitySign);
    showCombo(OldOwnerCombo, f.oldOwner);
    showCombo(NewOwnerCombo, f.newOwner);
    TransferGoOldOwnerBtn->setEnabled(false);
    TransferGoNewOwnerBtn->setEnabled(f.goNewOwnerEnabled);
    TransferDateUpDown->setEnabled(f.dateSpinEnabled);
    TransferLimitUpDown->setEnabled(f.limitSpinEnabled);
    TransferQuantityUpDown->setEnabled(f.quantitySpinEnabled);
    TransferApplyBtn->setEnabled(f.applyEnabled);
    TransferCancelBtn->setEnabled(f.cancelEnabled);
    showCheck(PrintCheck, f.print);
    showCheck(BestandCheck, f.overview);
    showCheck(getSignatureCheck, f.signature);
    m_showing = was;
}

// ---------------------------------------------------------------------------------------------
// Starting, applying, cancelling

bool TFrameTransfer::startTransfer(const TTransferStart& start) {
    // Translates the shell's start request into the controller's arguments; startTransferWith does
    // the rest.
    TTransferStartArgs a;
    // The cast checks nothing, so start.mode has to be the number of a TransferModeType value.
    a.mode = static_cast<TransferModeType>(start.mode);
    a.holder = start.holder;
    a.cabinet = start.cabinetHook;
    a.holdingDate = start.handoverDate;
    a.holdingDocNo = start.documentNumber;
    a.copyId = start.copyID;
    a.count = start.count;
    a.remark = start.remark;
    a.holdingGuid = QString::fromUtf8(start.guid);
    // A holding is of its own key, whatever the keys card shows.
    TItemList keys;
    // With item 0 a.keys keeps its default, and the choice of keys is left to the controller.
    if (start.item != 0) {
        keys.add(start.item);
        // The list is a local: the pointer is good until startTransferWith returns, so nothing may
        // hold on to it afterwards.
        a.keys = &keys;
    }
    return startTransferWith(a);
}

// The form is drawn whether or not the start worked. Help and focus change only when a movement is
// really open, so a refused start leaves the help page as it was.
bool TFrameTransfer::startTransferWith(const TTransferStartArgs& args) {
    const bool ok = m_controller.startTransfer(args);
    showForm();
    if (ok && m_controller.transferInProgress(false)) {
        showHelp(m_controller.form().helpPage);
        // The single copy's mark comes first where one can be entered; otherwise the date is the
        // first field to fill.
        if (SeqEd->isEnabled() && !SeqEd->isReadOnly())
            (void)trySetFocus(SeqEd);
        else
            (void)trySetFocus(DateEd);
    }
    return ok;
}

// Issue, damage and order start right here with the mode alone; the other three explain in a
// message where to begin, without starting anything.
void TFrameTransfer::operationClick(TransferModeType mode) {
    // An open movement is finished first, whichever operation is clicked; its help stays.
    if (m_controller.transferInProgress(true)) return;
    if (mode == tmIssue || mode == tmDamaged || mode == tmOrder) {
        TTransferStartArgs a;
        a.mode = mode;
        (void)startTransferWith(a);
        return;
    }
    // Returns, losses and finds start from a holder line on the keys card.
    showHelp(mode == tmReturn ? QStringLiteral("return.html")
             : mode == tmLost ? QStringLiteral("lost.html")
                              : QStringLiteral("found.html"));
    const QStringList words = UnitCV100::GetText(47).split(QLatin1Char(';'));
    // Picks the operation's name from the semicolon-separated text: a return takes word 2, a loss
    // word 4 and a find word 5, counted from 0.
    const int index = mode == tmReturn ? 2 : mode == tmLost ? 4 : 5;
    QString text = TTransferPageController::text(4);
    // A text with fewer words puts an empty string in place of %1 rather than reading past the
    // end.
    text.replace(QStringLiteral("%1"), index < words.size() ? words[index] : QString());
    (void)MsgInfo(text);
}

// The order matters: ask whether the shell is busy, make sure a movement is open, reload the file,
// then book. The booking thus follows directly on a fresh reading of the file.
void TFrameTransfer::TransferApplyBtnClick() {
    TShellServices* s = shellServices();
    if (s && s->warnIfBusy()) return;
    if (!m_controller.transferInProgress(false)) return;
    // What the page shows belongs to the state of the file now.
    if (s) s->reloadDBAndRefresh();
    // A copy taken before apply(), since an applied movement clears the page; the list is still
    // needed for the check of minimum stock afterwards.
    const TItemList keys = m_controller.keys();

    // Blocks a second click while the booking runs; showForm sets the button from the form again.
    TransferApplyBtn->setEnabled(false);
    const TTransferPageController::TApplyResult r = m_controller.apply();
    if (s) s->hideWaitMessage();
    // With nothing booked the journal and the stock check are left alone, and showForm just draws
    // the form as the controller left it.
    if (r.booked > 0) {
        // The journal page shows the booking (and the receipts' lines) once it is shown.
        if (TPageFrame* journal = frameOf(pgHistory)) journal->refreshList();
        if (s) {
            s->reportItemsBelowMinimum(keys);
            (void)s->showDBStateIfBlocked();
        }
    }
    showForm();
}

void TFrameTransfer::TransferCancelBtnClick() {
    // cancel() can answer no; the picks on the other pages then stay open along with the movement.
    if (m_controller.cancel()) endPickForTransfer();
    showForm();
}

// ---------------------------------------------------------------------------------------------
// Picking holder and clerk on other pages

void TFrameTransfer::TransferGoNewOwnerBtnClick() {
    TPageHost* h = host();
    if (!h || !m_controller.transferInProgress(false)) return;
    h->createPageFrame(pgPersons);
    // Marks a pick as open. takePickedHolderAndUser finishes it when this page shows again, as
    // long as the movement is still open.
    m_personPick = true;
    h->goToPage(pgPersons, true);
}

void TFrameTransfer::TransferGoUserBtnClick() {
    TPageHost* h = host();
    if (!h || !m_controller.transferInProgress(false)) return;
    h->goToPage(pgUsers, true);
    if (TPageFrame* users = h->pageFrame(pgUsers)) {
        // The current user's own record is offered as a start, unless the users page is in the
        // middle of an edit, which a jump to another record would disturb.
        if (!users->isEditing() && currentUserID() > 0) users->showItem(currentUserID());
        m_userPick = true;
        // beginPickForTransfer is called on TFrameUsers and not through the page interface, hence
        // the cast; a page of another kind goes without the call.
        if (auto* card = dynamic_cast<TFrameUsers*>(users)) card->beginPickForTransfer();
    }
}

// Person and user are handled separately, so both picks can be open at once; the result is true
// when at least one of them was taken.
bool TFrameTransfer::takePickedHolderAndUser() {
    if (!m_controller.transferInProgress(false)) return false;
    bool taken = false;
    if (m_personPick) {
        // With no page, or no record shown on it (0), the pick stays open and is tried again at
        // the next show.
        if (TPageFrame* persons = frameOf(pgPersons); persons && persons->currentItem() != 0) {
            // The id is read first, then the flag falls, then the other page is told: the id must
            // not depend on what endPickForTransfer does to that page.
            const int64_t person = persons->currentItem();
            m_personPick = false;
            persons->endPickForTransfer();
            m_controller.takePickedPerson(person);
            taken = true;
        }
    }
    if (m_userPick) {
        if (TPageFrame* users = frameOf(pgUsers); users && users->currentItem() != 0) {
            const int64_t user = users->currentItem();
            m_userPick = false;
            users->endPickForTransfer();
            m_controller.takePickedUser(user);
            taken = true;
        }
    }
    showForm();
    return taken;
}

// Each flag falls before the other page is called, and a closed pick does nothing, so showForm can
// call this at each redraw without an open movement.
void TFrameTransfer::endPickForTransfer() {
    if (m_personPick) {
        m_personPick = false;
        if (TPageFrame* persons = frameOf(pgPersons)) persons->endPickForTransfer();
    }
    if (m_userPick) {
        m_userPick = false;
        if (TPageFrame* users = frameOf(pgUsers)) users->endPickForTransfer();
    }
}

bool TFrameTransfer::transferInProgress(bool saySo) {
    return m_controller.transferInProgress(saySo);
}

// The way back from the persons or users page ends here: showing the page takes the picked record
// into the movement.
void TFrameTransfer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    createHelpBrowser();
    (void)takePickedHolderAndUser();
}

// ---------------------------------------------------------------------------------------------
// What the controller asks of the other pages

int64_t TFrameTransfer::currentKeyOfKeysCard() {
    // 0 stands for no key: the page is not there, or it has no current record.
    TPageFrame* keys = frameOf(pgKeys);
    return keys ? keys->currentItem() : 0;
}

int64_t TFrameTransfer::personShownOnPersonsCard() {
    TPageFrame* persons = frameOf(pgPersons);
    return persons ? persons->currentItem() : 0;
}

bool TFrameTransfer::keysCardEditing() {
    TPageFrame* keys = frameOf(pgKeys);
    return keys && keys->isEditing();
}

void TFrameTransfer::showKeysPage() {
    TPageHost* h = host();
    if (!h) return;
    h->goToPage(pgKeys, true);
    if (TPageFrame* keys = h->pageFrame(pgKeys))
        if (QWidget* list = keys->listWidget()) (void)trySetFocus(list);
}

void TFrameTransfer::showTransferPage() {
    TPageHost* h = host();
    if (h && h->currentPage() != pgTransfer) h->goToPage(pgTransfer, true);
}

void TFrameTransfer::showBookingWait() {
    if (TShellServices* s = shellServices()) s->showWaitMessage();
}

void TFrameTransfer::hideBookingWait() {
    if (TShellServices* s = shellServices()) s->hideWaitMessage();
}

void TFrameTransfer::showFormNow() {
    showForm();
}

// Draws the emptied form first, then brings the other pages up to date, changes the page and
// searches the deadlines last. A singleKey of 0 means that no one key is to be shown.
void TFrameTransfer::refreshAfterBooking(int64_t singleKey) {
    showForm();
    processMessagesCounted();
    TPageHost* h = host();
    if (!h) return;
    // The booked key is shown only while the keys page is not being edited, so an open edit there
    // is not disturbed.
    if (singleKey != 0)
        if (TPageFrame* keys = h->pageFrame(pgKeys); keys && !keys->isEditing()) keys->showItem(singleKey);
    TShellServices* s = shellServices();
    if (s) s->reshowCurrentRecords();
    // Without shell services, or when gotoLastTab answers false, the keys page is opened instead.
    if (!s || !s->gotoLastTab(pgTransfer)) h->goToPage(pgKeys, true);
    processMessagesCounted();
    // A booking can add or end a deadline, so that page searches again if the host has it; the
    // count it returns is not needed here.
    if (TPageFrame* deadlines = h->pageFrame(pgLimits)) (void)deadlines->searchDeadlines();
}

void TFrameTransfer::refreshPersonChoice() {
    m_controller.refreshPersonChoice();
    showForm();
}

bool TFrameTransfer::signaturePadOffered() {
    // The setting is asked first; with it off the receipt hooks are not called.
    return shellGlobals().sigPadEnabled && receiptHooks().signaturePadAvailable();
}

void TFrameTransfer::runReceiptsOfTransfer(const TTransferReceiptRequest& request) {
    receiptHooks().runReceiptsOfTransfer(request, window());
}

// ---------------------------------------------------------------------------------------------

void registerTransferPage() {
    // The page is made without a host, so host() falls back on the shell services.
    pageRegistry().registerPage(pgTransfer, [](QWidget* parent) -> TPageFrame* { return new TFrameTransfer(parent); });
}

} // namespace clavora
