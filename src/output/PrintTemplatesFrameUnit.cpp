/*
 * Builds the page on which receipt templates are picked and opened for editing, one button and one
 * box per receipt kind. A fixed row table drives it: the constructor, the refill and the click
 * handler use the same index into that table, the buttons and the boxes. Each box keeps template
 * ids as item data, read from the main database. A click turns the chosen id into a print order,
 * hides the surrounding window while the editor runs, then refills the boxes. The page can stand
 * in another window or in the modal one made at the end.
 */
#include "output/PrintTemplatesFrameUnit.h"

#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TypesUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "output/HtmlEditorFrameUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/ReceiptPreviewUnit.h"
#include "output/TemplateSolutionUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace clavora {

const QList<TPrintTemplateRow>& printTemplateRows() {
    // A row's position is its identity everywhere else here. Record kind and transaction type
    // count only as a pair: tmDamaged stands in two rows, once with kind 4 and once with kind 6.
    static const QList<TPrintTemplateRow> rows = {
        {"TemplateBtn1", "\u00DCbersicht zu einer Person", 4, tmIssueOverview},
        {"TemplateBtn7", "R\u00FCckgabe\u00FCbersicht", 4, tmReturnOverview},
        {"TemplateBtn2", "Schl\u00FCsselausgabe", 4, tmIssue},
        {"TemplateBtn3", "Schl\u00FCsselr\u00FCcknahme", 4, tmReturn},
        {"TemplateBtn4", "Verlust", 4, tmLost},
        {"TemplateBtn5", "Defekt / Vernichtung", 4, tmDamaged},
        {"TemplateBtn6", "Defekt oder Verlust", 6, tmDamaged},
    };
    return rows;
}

TPrintTemplatesFrame::TPrintTemplatesFrame(QWidget* parent) : TContentFrame(parent) {
    setObjectName(QStringLiteral("PrintTemplatesFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(zoomX(20), zoomY(16), zoomX(20), zoomY(16));
    layout->setSpacing(zoomY(12));
    auto* info = new QLabel(QStringLiteral("W\u00E4hlen Sie die Vorlage einer Quittung und klicken Sie auf ihre Schaltfl\u00E4che, "
                                           "um sie zu bearbeiten."),
                            this);
    info->setObjectName(QStringLiteral("InfoLabel"));
    info->setWordWrap(true);
    layout->addWidget(info);
    // Each row's template under its button where the window is narrow: a template's name is
    // never cut.
    auto* grid = new QFormLayout;
    grid->setRowWrapPolicy(QFormLayout::WrapLongRows);
    grid->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    grid->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->setHorizontalSpacing(zoomX(12));
    grid->setVerticalSpacing(zoomY(8));
    const QList<TPrintTemplateRow>& rows = printTemplateRows();
    for (int i = 0; i < rows.size(); ++i) {
        auto* button = new QPushButton(QString::fromUtf8(rows[i].caption), this);
        button->setObjectName(QString::fromLatin1(rows[i].name));
        auto* combo = new QComboBox(this);
        // Numbered by position, not after the button: the second row pairs TemplateBtn7 with
        // ComboBox2.
        combo->setObjectName(QStringLiteral("ComboBox%1").arg(i + 1));
        // The box asks for the width of its longest entry and, with the Minimum policy, does not
        // shrink below it; that is what makes a narrow row wrap.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        grid->addRow(button, combo);
        TemplateBtns << button;
        TemplateCombos << combo;
        connect(button, &QPushButton::clicked, this, [this, i] { templateBtnClick(i); });
    }
    layout->addLayout(grid);
    layout->addStretch(1);
    // Translation and zoom come before the measuring below, because both can change a button's
    // size hint.
    RegisterFormTranslator(this);
    zoomForm(this, 2, nullptr);
    // The captions as translated, with room on both sides; the buttons alike wide, so that the
    // rows wrap together and the boxes stand in one column.
    int widest = 0;
    for (QPushButton* b : TemplateBtns) widest = std::max(widest, b->sizeHint().width() + zoomX(16));
    for (QPushButton* b : TemplateBtns) b->setMinimumWidth(widest);
    fillTemplateCombos();
}

void TPrintTemplatesFrame::fillTemplateCombos() {
    const QList<TPrintTemplateRow>& rows = printTemplateRows();
    for (int i = 0; i < rows.size(); ++i) {
        QComboBox* combo = TemplateCombos[i];
        // Taken before clear(), which drops the choice. On the first fill the box is empty, the
        // value is invalid and the first entry gets chosen.
        const QVariant before = combo->currentData();
        combo->clear();
        TItemList ids;
        if (mainDB().isLoaded()) listTemplateIds(rows[i].recordKind, rows[i].transType, ids);
        for (int32_t k = 0; k < ids.count(); ++k)
            combo->addItem(mainDB().getItemFieldW(ids.get(k), "n"), QVariant::fromValue<qlonglong>(ids.get(k)));
        // Without a loaded database or a stored template the box still gets one entry, with id 0,
        // so its button stays usable.
        if (combo->count() == 0) combo->addItem(GetLngText(214), QVariant::fromValue<qlonglong>(0));
        // Matched by id, so a renamed template stays chosen; one that is gone falls back to the
        // first entry.
        const int index = before.isValid() ? combo->findData(before) : -1;
        combo->setCurrentIndex(index >= 0 ? index : 0);
    }
}

int64_t TPrintTemplatesFrame::chosenTemplate(int row) const {
    if (row < 0 || row >= TemplateCombos.size() || TemplateCombos[row]->currentIndex() < 0) return -1;
    return TemplateCombos[row]->currentData().toLongLong();
}

void TPrintTemplatesFrame::templateBtnClick(int row) {
    const int64_t id = chosenTemplate(row);
    if (id < 0 || userAuth().isDenied(UserCanTextSettings)) return;
    const TPrintTemplateRow& r = printTemplateRows()[row];
    TPrintOrder order;
    preparePreviewOrder(order, r.recordKind, r.transType);
    // For id 0 the order keeps what preparePreviewOrder put into it.
    if (id > 0) loadTemplateRec(order.templateRec, id);
    TemplateBtns[row]->setEnabled(false);
    // The window the rows stand in: their own, or the settings window whose page they are. It
    // is hidden while the editor opens over the same main window.
    TWindowFrame* window = host();
    // Climbs to the nearest enclosing window frame. If there is none, window stays null, nothing
    // is hidden and the form is looked up from this page.
    for (QWidget* w = parentWidget(); !window && w; w = w->parentWidget()) window = qobject_cast<TWindowFrame*>(w);
    TContentForm* form = contentFormOf(window ? static_cast<QWidget*>(window) : this);
    if (window) window->hide();
    (void)showHtmlEditor(form, id, order, TemplateBtns[row]->text());
    if (window) window->show();
    TemplateBtns[row]->setEnabled(true);
    // A new template is chosen in its row; a deleted one is gone from it.
    QComboBox* combo = TemplateCombos[row];
    // Refilled before the search, since a newly stored id is not in the old entries. When the
    // order's id is 0 or not found, the choice the refill made stands.
    fillTemplateCombos();
    const int index = combo->findData(QVariant::fromValue<qlonglong>(order.templateRec.id));
    if (order.templateRec.id > 0 && index >= 0) combo->setCurrentIndex(index);
}

void showPrintTemplates(TContentForm* form) {
    QPointer<TWindowFrame> window = form ? form->newWindowFrame(true) : new TWindowFrame(nullptr);
    if (!window) return;
    auto* content = new TPrintTemplatesFrame;
    window->setContent(content, false);
    window->OkBtn->hide();
    // Nothing is pending here: the one button closes.
    SetComponentText(window->CancelBtn, QStringLiteral("Schlie\u00DFen"), kLangGerman);
    window->setTitle(QStringLiteral("Druckvorlagen"), kLangGerman);
    // As large as the rows need (after translation and zoom), at least a readable width.
    const QSize need = content->sizeHint();
    window->setContentSize(std::max(need.width(), zoomX(560)), need.height());
    window->showModal(content->TemplateBtns.value(0));
    // The QPointer turns null if the window was already destroyed while shown, and deleting null
    // does nothing.
    delete window.data();
}

} // namespace clavora
