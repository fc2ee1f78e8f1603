#include "admin/DemoDataFormUnit.h"

#include "admin/DemoDataUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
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
    const std::pair<int, QString> classes[] = {
        {rcKey, classWord(rcKey, true).Text},
        {rcCylinder, classWord(rcCylinder, true).Text},
        {rcDoor, classWord(rcDoor, true).Text},
        {rcPerson, classWord(rcPerson, true).Text},
    };
    int chosen = 0;
    for (const auto& [cls, word] : classes) {
        auto* entry = new QListWidgetItem(word, ClassBox);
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
    TDemoRequest r;
    r.count = in.count;
    r.first = in.first;
    r.prefix = NameEd->text().trimmed();
    if (!r.prefix.isEmpty()) r.prefix += u' ';
    r.remark = RemEd->text().trimmed();
    r.keySystem = KeysystemCombo->currentData().toLongLong();
    r.building = HouseCombo->currentData().toLongLong();
    r.cls = ClassBox->currentItem() ? ClassBox->currentItem()->data(Qt::UserRole).toInt() : 0;
    r.randomLinks = RandomLinksCheck->isChecked();
    setEnabled(false);
    // "Datensätze werden erzeugt" with its cancel button over the window while the records come.
    QPointer<TWaitPanel> wait = showWaitPanel(parentWidget() ? parentWidget() : this, UnitCV100::GetText(147),
                                              UnitCV100::GetText(148));
    r.cancelled = [wait] { return wait && wait->cancelled(); };
    const int made = generateDemoRecords(r);
    delete wait.data();
    setEnabled(true);
    if (services) {
        // The new records are shown from the doors page on.
        services->host().goToPage(pgDoors, false);
        services->refreshAllTabs(false);
    }
    MsgInfo(GetLngTextFmtInt(28, made));
    return made;
}

void showDemoData(bool allowRandomLinks) {
    TClavoForm* main = gMainForm();
    TContentForm* form = contentFormOf(main);
    QPointer<TWindowFrame> window = form ? form->newWindowFrame(true) : new TWindowFrame(nullptr);
    if (!window) return;
    auto* content = new TDemoDataFrame;
    // The class of the page in front is chosen first.
    TShellServices* services = shellServices();
    content->fill(services ? getClassOfPage(services->host().currentPage()) : 0, allowRandomLinks);
    window->setContent(content, true);
    window->setTitle(QStringLiteral("Datens\u00E4tze erzeugen"), kLangGerman);
    SetComponentText(window->OkBtn, QStringLiteral("Datens\u00E4tze erzeugen"), kLangGerman);
    SetComponentText(window->CancelBtn, QStringLiteral("Schlie\u00DFen"), kLangGerman);
    // OK makes records and the window stays for more.
    window->OnCloseQuery = [content](TWindowFrame*, int result, bool& canClose) {
        if (result != kResultOk) return;
        (void)content->OkBtnClick();
        canClose = false;
    };
    // Room for the frame's own border beside the form's margins.
    const QSize need = content->sizeHint();
    window->setContentSize(need.width() + zoomX(24), need.height());
    (void)window->showModal(content->CntEd);
    delete window.data();
    if (demoRecordsThisRun() > 5000) MsgInfo(GetLngTextCr(27));
}

} // namespace clavora
