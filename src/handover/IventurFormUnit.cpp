// The stock-taking dialog.
#include "handover/IventurFormUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ZoomUnit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace clavora {

namespace {
QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}
} // namespace

TIventurForm::TIventurForm(int64_t id, QWidget* parent) : QDialog(parent), m_id(id) {
    setObjectName(QStringLiteral("IventurForm"));
    setWindowTitle(QStringLiteral("verf\u00FCgbarer Bestand laut Inventur"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(zoomX(16), zoomY(16), zoomX(16), zoomY(12));
    grid->setHorizontalSpacing(zoomX(8));
    grid->setVerticalSpacing(zoomY(8));
    Label1 = label(this, "Label1", QStringLiteral("Schl\u00FCssel:"));
    KeyLabel = label(this, "KeyLabel", QString());
    EmbossLabel = label(this, "EmbossLabel", QStringLiteral("Verf\u00FCgbare Menge:"));
    CntEd = new QLineEdit(this);
    CntEd->setObjectName(QStringLiteral("CntEd"));
    CntEd->setMaxLength(9);
    CntEd->setMaximumWidth(zoomX(90));
    Label2 = label(this, "Label2", QStringLiteral("St\u00FCck"));
    Label3 = label(this, "Label3", QStringLiteral("von insgesamt ..."));
    TotalLabel = label(this, "TotalLabel", QString());
    TotalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label4 = label(this, "Label4", QStringLiteral("St\u00FCck"));
    Label5 = label(this, "Label5", QStringLiteral("Bemerkung (f\u00FCr das Protokoll)"));
    RemEd = new QLineEdit(this);
    RemEd->setObjectName(QStringLiteral("RemEd"));
    RemEd->setMaxLength(63);
    RemEd->setMinimumWidth(zoomX(320));
    SaveBtn = new QPushButton(QStringLiteral("\u00DCbernehmen"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setDefault(true);
    CancelBtn = new QPushButton(ButtonCaptionDefault(2), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    grid->addWidget(Label1, 0, 0);
    grid->addWidget(KeyLabel, 0, 1, 1, 3);
    grid->addWidget(EmbossLabel, 1, 0);
    grid->addWidget(CntEd, 1, 1);
    grid->addWidget(Label2, 1, 2);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(TotalLabel, 2, 1);
    grid->addWidget(Label4, 2, 2);
    grid->addWidget(Label5, 3, 0, 1, 4);
    grid->addWidget(RemEd, 4, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 5, 0, 1, 4);
    grid->setColumnStretch(3, 1);

    connect(CntEd, &QLineEdit::textEdited, this, [this] { SaveBtn->setEnabled(true); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] {
        if (commandAllowed()) (void)saveBtnClick();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    RegisterFormTranslator(this);
    // The record's values after the translator took the captions.
    TMiniDB& db = mainDB();
    // The stock as the file holds it now (another workstation may have booked meanwhile).
    if (db.isLoaded()) (void)db.reloadDB();
    SetComponentText(KeyLabel, QString::fromUtf8(db.buildItemText(id, false, 40)), kLangComposed);
    CntEd->setText(db.getItemFieldW(id, "cnt"));
    SetComponentText(TotalLabel, db.getItemFieldW(id, "total"), kLangComposed);
    SaveBtn->setEnabled(false);
    zoomForm(this, 1);
    CntEd->setFocus();
    CntEd->selectAll();
}

TIventurForm::~TIventurForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

bool TIventurForm::saveBtnClick() {
    const std::optional<int32_t> count = parseStockCount(CntEd->text());
    if (!count || *count < 0) {
        // A count below 0 is left to be corrected without a word; text that is no count is told.
        if (!count) MsgError(IventurFormUnit::GetText(1));
        CntEd->setFocus();
        CntEd->selectAll();
        return false;
    }
    TMiniDB& db = mainDB();
    // A count above what the total leaves room for is asked before the lock is taken; when
    // another workstation booked meanwhile so that the count needs more, it is asked again on
    // the figures as they are now.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (db.isLoaded()) (void)db.reloadDB();
        const std::optional<TTotalGrowth> growth = stockCountGrowth(db, m_id, *count);
        if (growth && !agreeToTotalGrowth(db, {*growth})) {
            CntEd->setFocus();
            CntEd->selectAll();
            return false;
        }
        const TStockTakingResult written =
            writeStockCount(db, m_id, *count, RemEd->text(), growth ? std::optional(growth->after) : std::nullopt);
        if (written.status == TStockTakingStatus::NotAgreed) continue;
        if (!written.saved()) return false;
        accept();
        return true;
    }
    return false;
}

bool showIventurForm(int64_t id, QWidget* parent, const std::function<int(TIventurForm&)>& run) {
    TIventurForm form(id, parent);
    // Over the main window, like the program's other windows (not at the screen's corner), at
    // the size its zoomed contents take.
    form.adjustSize();
    placeOverParentWindow(form);
    const int answer = run ? run(form) : form.exec();
    return answer == QDialog::Accepted && form.result() == QDialog::Accepted;
}

} // namespace clavora
