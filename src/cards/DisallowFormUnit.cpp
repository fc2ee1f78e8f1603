// The restrictions dialog: thin widgets over TDisallowModel.
#include "cards/DisallowFormUnit.h"

#include "foundation/LngUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/ZoomUnit.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace clavora {

namespace {
// Builds and drives a window with two pairs of lists, in which entries change sides between
// visible and hidden. Focus, clicks and selection changes lead to enterList, which settles which
// move button of the pair is usable; move asks the model first and then carries the widget item
// over. The model is addressed by row number, so the order of a list and that of the model's
// entries must stay the same. updateSaveState derives Save, Undo and Close from the model's dirty
// flag after filling, moving and saving.
constexpr const char* kPairProperty = "disallowPair";
// Both properties are set on the lists by the constructor and read back in eventFilter, which gets
// nothing but a QObject and has to learn from it which pair and side was entered.
constexpr const char* kVisibleProperty = "disallowVisible";
} // namespace

TDisallowForm::TDisallowForm(int64_t userID, QWidget* parent) : QDialog(parent), m_model(userID) {
    setObjectName(QStringLiteral("DisallowForm"));
    setWindowTitle(QStringLiteral("Restriktionen"));
    setWindowModality(Qt::WindowModal);
    TFormTranslator* translator = RegisterFormTranslator(this);

    auto* grid = new QGridLayout;
    // Pair 0 takes grid rows 0 and 1, pair 1 takes rows 2 and 3: heading above, list below. Object
    // names count from 1, so pair 0 owns AllBox1 and DisBox1.
    for (int pair = 0; pair < 2; ++pair) {
        const QString n = QString::number(pair + 1);
        auto* allLabel = new QLabel(this);
        SetComponentText(allLabel, TDisallowModel::visibleHeading(static_cast<TDisallowModel::Pair>(pair)),
                         kLangComposed);
        allLabel->setObjectName(QStringLiteral("AllLabel") + n);
        auto* disLabel = new QLabel(QStringLiteral("F\u00FCr den Benutzer nicht sichtbar:"), this);
        disLabel->setObjectName(QStringLiteral("Label") + n);
        auto* all = new QListWidget(this);
        all->setObjectName(QStringLiteral("AllBox") + n);
        auto* dis = new QListWidget(this);
        dis->setObjectName(QStringLiteral("DisBox") + n);
        auto* disallow = new QPushButton(QStringLiteral("Sperren"), this);
        disallow->setObjectName(QStringLiteral("DisallowBtn") + n);
        auto* allow = new QPushButton(QStringLiteral("Erlauben"), this);
        allow->setObjectName(QStringLiteral("AllowBtn") + n);
        for (QListWidget* list : {all, dis}) {
            list->setProperty(kPairProperty, pair);
            list->setProperty(kVisibleProperty, list == all);
            list->installEventFilter(this);
            // A mouse press gives focus before the row is selected, so the FocusIn call can still
            // find an empty selection; the click and selection signals repeat the check once the
            // row is chosen.
            connect(list, &QListWidget::itemClicked, this,
                    [this, pair, visible = list == all] { enterList(pair, visible); });
            connect(list, &QListWidget::itemSelectionChanged, this, [this, pair, list, all] {
                // The focus test keeps a selection that code changes in the other list from making
                // that list the entered one.
                if (list->hasFocus()) enterList(pair, list == all);
            });
        }
        connect(disallow, &QPushButton::clicked, this, [this, pair] { move(pair, true); });
        connect(allow, &QPushButton::clicked, this, [this, pair] { move(pair, false); });
        m_allLabel[static_cast<size_t>(pair)] = allLabel;
        m_all[static_cast<size_t>(pair)] = all;
        m_dis[static_cast<size_t>(pair)] = dis;
        m_disallowBtn[static_cast<size_t>(pair)] = disallow;
        m_allowBtn[static_cast<size_t>(pair)] = allow;

        auto* buttons = new QVBoxLayout;
        buttons->addStretch();
        buttons->addWidget(disallow);
        buttons->addWidget(allow);
        buttons->addStretch();
        const int top = pair * 2;
        grid->addWidget(allLabel, top, 0);
        grid->addWidget(disLabel, top, 2);
        grid->addWidget(all, top + 1, 0);
        grid->addLayout(buttons, top + 1, 1);
        grid->addWidget(dis, top + 1, 2);
    }
    SaveBtn = new QPushButton(QStringLiteral("\u00DCbernehmen"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    UndoBtn = new QPushButton(QStringLiteral("R\u00FCckg\u00E4ngig"), this);
    UndoBtn->setObjectName(QStringLiteral("UndoBtn"));
    CloseBtn = new QPushButton(QStringLiteral("Fenster schlie\u00DFen"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // Without this, a QDialog makes a push button the one that Enter triggers as soon as it takes
    // focus; enterList hands that role to the move button instead.
    for (QPushButton* b : {SaveBtn, UndoBtn, CloseBtn}) b->setAutoDefault(false);
    connect(SaveBtn, &QPushButton::clicked, this, [this] {
        // A failed save refreshes nothing, so the buttons keep the state they had before the
        // click.
        if (m_model.save()) updateSaveState();
    });
    connect(UndoBtn, &QPushButton::clicked, this, [this] {
        m_model.reload();
        fillLists();
    });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto* endRow = new QHBoxLayout;
    endRow->addWidget(SaveBtn);
    endRow->addWidget(UndoBtn);
    endRow->addStretch();
    endRow->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(endRow);
    // The lists scroll on a small or scaled screen; Save, Undo and Close stay in sight.
    scrollFormBody(layout, QStringLiteral("ListsScroll"));
    // The lists are filled before their widths are measured below, since sizeHintForColumn depends
    // on the entries present.
    fillLists();
    if (translator) translator->translateNewComponents();
    // Every way this window opens gets the zoom of the moment and follows its later steps.
    zoomForm(this);
    // Each list as wide as its longest entry, within reason, so that its rows do not scroll
    // sideways at a larger zoom.
    for (size_t pair = 0; pair < 2; ++pair)
        for (QListWidget* list : {m_all[pair], m_dis[pair]})
            list->setMinimumWidth(std::min(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                                               list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + zoomX(4),
                                           zoomX(300)));
    // Comes after the minimum widths, so that the window size takes them into account.
    adjustSize();
}

void TDisallowForm::fillLists() {
    for (int pair = 0; pair < 2; ++pair) {
        const auto p = static_cast<TDisallowModel::Pair>(pair);
        const auto fill = [](QListWidget* list, const std::vector<TDisallowEntry>& entries) {
            list->clear();
            for (const TDisallowEntry& e : entries) {
                auto* item = new QListWidgetItem(e.name, list);
                // The id sits on the item itself and so goes along when move hands the item to the
                // other list.
                item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(e.id));
            }
        };
        fill(m_all[static_cast<size_t>(pair)], m_model.visible(p));
        fill(m_dis[static_cast<size_t>(pair)], m_model.hidden(p));
        // Refilling drops the selection, so both move buttons stay off until enterList finds a
        // selected row again.
        m_disallowBtn[static_cast<size_t>(pair)]->setEnabled(false);
        m_allowBtn[static_cast<size_t>(pair)]->setEnabled(false);
    }
    updateSaveState();
}

// Widgets without the pair property are passed over. The event still goes on to QDialog, so the
// list handles its focus as usual.
bool TDisallowForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched->property(kPairProperty).isValid())
        enterList(watched->property(kPairProperty).toInt(), watched->property(kVisibleProperty).toBool());
    return QDialog::eventFilter(watched, event);
}

// Makes one list of the pair the active side. With a row selected in AllBox1, the selection in
// DisBox1 is cleared, AllowBtn1 goes off and DisallowBtn1 becomes usable and the default.
void TDisallowForm::enterList(int pair, bool visibleList) {
    const size_t p = static_cast<size_t>(pair);
    QListWidget* entered = visibleList ? m_all[p] : m_dis[p];
    QListWidget* beside = visibleList ? m_dis[p] : m_all[p];
    QPushButton* own = visibleList ? m_disallowBtn[p] : m_allowBtn[p];
    QPushButton* other = visibleList ? m_allowBtn[p] : m_disallowBtn[p];
    {
        // Blocked, because clearing would run that list's own selection handler, which could enter
        // it in turn if it had the focus.
        const QSignalBlocker block(beside);
        beside->clearSelection();
    }
    other->setEnabled(false);
    m_disallowBtn[p]->setDefault(visibleList);
    own->setEnabled(entered->count() > 0 && !entered->selectedItems().isEmpty());
}

void TDisallowForm::move(int pair, bool toHidden) {
    const size_t p = static_cast<size_t>(pair);
    QListWidget* from = toHidden ? m_all[p] : m_dis[p];
    const int row = from->currentRow();
    // Both tests are needed: clearSelection leaves the current row standing, so a valid row alone
    // does not mean that the user has chosen one.
    if (from->selectedItems().isEmpty() || row < 0) return;
    const auto pr = static_cast<TDisallowModel::Pair>(pair);
    // The model decides before the widgets change; when it refuses, both lists stay as they were.
    if (!(toHidden ? m_model.disallow(pr, row) : m_model.allow(pr, row))) return;
    QListWidget* to = toHidden ? m_dis[p] : m_all[p];
    // takeItem gives up ownership and addItem takes it over. From rows A, B, C with row 1 moved, C
    // becomes row 1 and B goes to the end of the other list.
    to->addItem(from->takeItem(row));
    from->clearSelection();
    updateSaveState();
    // With the selection just cleared, this turns the move button off until another row is chosen,
    // so a second click moves nothing.
    enterList(pair, toHidden);
}

void TDisallowForm::updateSaveState() {
    SaveBtn->setEnabled(m_model.isDirty());
    UndoBtn->setEnabled(m_model.isDirty());
    // Unsaved moves are either taken over or undone before the dialog closes.
    CloseBtn->setEnabled(!m_model.isDirty());
}

void TDisallowForm::showDisallowForm(int64_t userID, QWidget* parent) {
    // The form lives on the stack and exec blocks until it closes; the model and its state end
    // with it.
    TDisallowForm form(userID, parent);
    form.exec();
}

} // namespace clavora
