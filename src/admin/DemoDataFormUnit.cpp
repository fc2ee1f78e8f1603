#include "admin/DemoDataFormUnit.h"

#include "admin/DemoDataUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BitmapFiltersUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace clavora {

TDemoDataFrame::TDemoDataFrame(QWidget* parent) : TContentFrame(parent) {
    setObjectName(QStringLiteral("DemoDataForm"));
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        SetComponentText(l, text, kLangGerman);
        return l;
    };
    auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    CntEd = edit("CntEd", QStringLiteral("100"));
    FirstEd = edit("FirstEd", QStringLiteral("1"));
    ClassBox = new QListWidget(this);
    ClassBox->setObjectName(QStringLiteral("ClassBox"));
    ClassBox->setMaximumHeight(zoomX(90));
    KSLabel = label("KSLabel", QStringLiteral("Schlie\u00DFanlage"));
    KeysystemCombo = new QComboBox(this);
    KeysystemCombo->setObjectName(QStringLiteral("KeysystemCombo"));
    HouseLabel = label("HouseLabel", QStringLiteral("Geb\u00E4ude"));
    HouseCombo = new QComboBox(this);
    HouseCombo->setObjectName(QStringLiteral("HouseCombo"));
    HouseCombo->setToolTip(QStringLiteral("nur T\u00FCren am gew\u00E4hlten Geb\u00E4ude zeigen"));
    NameEd = edit("NameEd", QString());
    RemEd = edit("RemEd", QString());
    RandomLinksCheck = new QCheckBox(this);
    RandomLinksCheck->setObjectName(QStringLiteral("RandomLinksCheck"));
    SetComponentText(RandomLinksCheck, QStringLiteral("per Zufall mit anderen Datens\u00E4tzen verkn\u00FCpfen"), kLangGerman);

    layout->addRow(label("Label1", QStringLiteral("gew\u00FCnschte Anzahl")), CntEd);
    layout->addRow(label("Label2", QStringLiteral("Nummerierung beginnt")), FirstEd);
    layout->addRow(label("Label3", QStringLiteral("Typ")), ClassBox);
    layout->addRow(KSLabel, KeysystemCombo);
    layout->addRow(HouseLabel, HouseCombo);
    layout->addRow(label("Label7", QStringLiteral("Bezeichnung")), NameEd);
    layout->addRow(label("Label6", QStringLiteral("Bemerkung")), RemEd);
    layout->addRow(RandomLinksCheck);
    connect(ClassBox, &QListWidget::currentRowChanged, this, [this] { ClassBoxClick(); });
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
    setMinimumWidth(zoomX(420));
}

void TDemoDataFrame::fill(int pageClass, bool allowRandomLinks) {
    KeysystemCombo->clear();
    TStringList systems;
    fillKeySystemChoices(systems, false);
    for (int i = 0; i < systems.count(); ++i) {
        const QString text = systems.getWide(i);
        if (text == QStringLiteral("-")) continue;
        KeysystemCombo->addItem(text, QVariant::fromValue<qlonglong>(itemIDFromObject(systems.getObject(i))));
    }
    if (KeysystemCombo->count() == 0) KeysystemCombo->addItem(QStringLiteral("-"), 0);

    HouseCombo->clear();
    HouseCombo->addItem(QStringLiteral("-"), 0);
    TItemList buildings;
    mainDB().fillActiveItemsOfClass(rcBuilding, buildings);
    for (const int64_t b : buildings)
        HouseCombo->addItem(QString::fromUtf8(mainDB().getItemField(b, "n")), QVariant::fromValue<qlonglong>(b));
    HouseCombo->setCurrentIndex(0);

    ClassBox->clear();
    // The classes the user may make: a user with the doors right alone makes doors.
    int chosen = 0;
    for (const int cls : demoClassesAllowed()) {
        auto* entry = new QListWidgetItem(classWord(cls, true).Text, ClassBox);
        entry->setData(Qt::UserRole, cls);
        if (cls == pageClass) chosen = ClassBox->count() - 1;
    }
    m_filled = false; // filling follows the page in front, it does not move it
    ClassBox->setCurrentRow(chosen);
    ClassBoxClick();
    m_filled = true;
    RandomLinksCheck->setEnabled(allowRandomLinks);
    RandomLinksCheck->setChecked(allowRandomLinks);
}

void TDemoDataFrame::ClassBoxClick() {
    const QListWidgetItem* entry = ClassBox->currentItem();
    const int cls = entry ? entry->data(Qt::UserRole).toInt() : 0;
    if (cls == 0) return;
    NameEd->setText(classWord(cls, false).Text);
    const bool keyLike = cls == rcKey || cls == rcCylinder;
    KSLabel->setEnabled(keyLike);
    KeysystemCombo->setEnabled(keyLike);
    HouseLabel->setEnabled(!keyLike);
    HouseCombo->setEnabled(!keyLike);
    // The main window shows the page of the records to be made.
    if (m_filled)
        if (TShellServices* services = shellServices())
            if (const int page = getPageOfClass(cls); page > 0) services->host().goToPage(page, false);
}

int TDemoDataFrame::OkBtnClick() {
    const TDemoInput in = checkDemoInput(CntEd->text(), FirstEd->text());
    CntEd->setText(in.countText);
    FirstEd->setText(in.firstText);
    if (!in.ok) return 0;
    TShellServices* services = shellServices();
    if (!mainDB().isLoaded() && !openMainDatabase()) {
        if (services)
            services->showCannotCreateDBMessage();
        else
            MsgError(GetLngTextCr(151));
        return 0;
    }
    const int cls = ClassBox->currentItem() ? ClassBox->currentItem()->data(Qt::UserRole).toInt() : 0;
    if (cls == 0) {
        MsgError(UnitCV100::GetText(42)); // the user logged in now may make none of the classes
        return 0;
    }
    // The right of the class is asked before anything is said or made: a refusal is its one message.
    if (demoRightsOf(cls, false).denied) return 0;
    if (in.countCut) MsgInfo(demoCountCutText());
    TDemoRequest r;
    r.count = in.count;
    r.first = in.first;
    r.prefix = NameEd->text().trimmed();
    if (!r.prefix.isEmpty()) r.prefix += u' ';
    r.remark = RemEd->text().trimmed();
    r.keySystem = KeysystemCombo->currentData().toLongLong();
    r.building = HouseCombo->currentData().toLongLong();
    r.cls = cls;
    r.randomLinks = RandomLinksCheck->isChecked();
    setEnabled(false);
    // The main window's pages wait too: the window stays open beside them.
    if (services) services->host().setPageControlEnabled(false);
    // "Datensätze werden erzeugt" with its cancel button over the window while the records come.
    QPointer<TWaitPanel> wait = showWaitPanel(window(), UnitCV100::GetText(147), UnitCV100::GetText(148));
    if (wait) wait->setMax(r.count);
    r.cancelled = [wait] { return wait && wait->cancelled(); };
    // The bar moves with the records; once they are made the save and the refresh of the pages
    // follow, which cannot be cancelled: the button goes (a greyed one looks the same here).
    r.progress = [wait](int done, bool last) {
        if (!wait) return;
        wait->setPosition(done);
        if (last && wait->cancelButton()) {
            wait->cancelButton()->setEnabled(false);
            wait->cancelButton()->hide();
        }
    };
    const int made = generateDemoRecords(r);
    const bool cancelled = wait && wait->cancelled();
    setEnabled(true);
    if (services) {
        services->host().setPageControlEnabled(true);
        // The page of the records made (the doors page when the class has none).
        const int page = getPageOfClass(r.cls);
        services->host().goToPage(page > 0 ? page : int(pgDoors), false);
        services->refreshAllTabs(false);
    }
    delete wait.data();
    // A cancelled run says so beside what it made (which is saved).
    MsgInfo(cancelled ? newRecordsText(made) + u'\r' +
                            TranslateText(QStringLiteral("Die Erzeugung wurde abgebrochen."), kLangGerman).Text
                      : newRecordsText(made));
    return made;
}

namespace {

QPointer<TDemoDataForm> g_demoForm;

void resetDemoDataForm() {
    delete g_demoForm.data();
}

const platform::GlobalResetRegistrar g_resetDemoForm("DemoDataFormUnit", &resetDemoDataForm);

} // namespace

TDemoDataForm::TDemoDataForm(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DemoDataWindow"));
    setModal(false);
    setWindowTitle(QStringLiteral("Datens\u00E4tze erzeugen"));
    createGradientImage(this, 100);
    Frame = new TDemoDataFrame(this);
    // The inputs lie on the window's gradient.
    Frame->setAutoFillBackground(false);
    Frame->setFrameShape(QFrame::NoFrame);
    OkBtn = new QPushButton(this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    SetComponentText(OkBtn, QStringLiteral("Datens\u00E4tze erzeugen"), kLangGerman);
    OkBtn->setDefault(true);
    EscBtn = new QPushButton(this);
    EscBtn->setObjectName(QStringLiteral("EscBtn"));
    SetComponentText(EscBtn, QStringLiteral("Schlie\u00DFen"), kLangGerman);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(EscBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame);
    layout->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        // The buttons wait with the inputs while records are made.
        OkBtn->setEnabled(false);
        EscBtn->setEnabled(false);
        (void)Frame->OkBtnClick();
        OkBtn->setEnabled(true);
        EscBtn->setEnabled(true);
    });
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
    zoomForm(this, 2);
}

TDemoDataForm::~TDemoDataForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

void TDemoDataForm::FormClose() {
    if (demoRecordsThisRun() <= 5000) return;
    hide();
    MsgInfo(GetLngTextCr(27));
}

void TDemoDataForm::closeEvent(QCloseEvent* event) {
    // No closing while records are being made: the wait panel's cancel ends that first.
    if (!EscBtn->isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TDemoDataForm::done(int result) {
    if (!EscBtn->isEnabled()) return;
    QDialog::done(result);
    FormClose();
}

TDemoDataForm* demoDataForm() {
    return g_demoForm.data();
}

TDemoDataForm* showDemoData(bool allowRandomLinks) {
    if (g_demoForm && g_demoForm->isVisible()) {
        g_demoForm->raise();
        g_demoForm->activateWindow();
        return g_demoForm.data();
    }
    // A user who may make none of the classes is refused before the window opens.
    if (!demoWindowAllowed()) return nullptr;
    QWidget* main = gMainForm();
    if (!g_demoForm) g_demoForm = new TDemoDataForm(main);
    TDemoDataForm* form = g_demoForm.data();
    // The class of the page in front is chosen first.
    TShellServices* services = shellServices();
    form->Frame->fill(services ? getClassOfPage(services->host().currentPage()) : 0, allowRandomLinks);
    form->adjustSize();
    if (main) form->move(main->geometry().center() - QPoint(form->width() / 2, form->height() / 2));
    form->show();
    form->raise();
    form->Frame->CntEd->setFocus(Qt::OtherFocusReason);
    return form;
}

} // namespace clavora
