#include "shell/ScrollingFormUnit.h"

#include "shell/BasicsWinUnit.h"
#include "shell/ZoomUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace clavora {

namespace {

// One direction of bringing a control into sight: its span from `start`, `length` long, within
// the `room` the bar shows. One larger than the room fills all of it from its beginning, where
// its text starts; one in sight already leaves the bar where it is.
void bringIntoSight(QScrollBar& bar, int start, int length, int room) {
    if (length >= room) {
        bar.setValue(start);
        return;
    }
    const int margin = std::clamp((room - length) / 2, 0, 4); // for its focus frame
    if (start - margin < bar.value())
        bar.setValue(start - margin);
    else if (start + length + margin > bar.value() + room)
        bar.setValue(start + length + margin - room);
}

void showInArea(QScrollArea& area, const QWidget& control) {
    const QRect at(control.mapTo(area.widget(), QPoint(0, 0)), control.size());
    const QSize room = area.viewport()->size();
    bringIntoSight(*area.horizontalScrollBar(), at.x(), at.width(), room.width());
    bringIntoSight(*area.verticalScrollBar(), at.y(), at.height(), room.height());
}

} // namespace

bool TFocusScrollArea::focusNextPrevChild(bool next) {
    // The focus moves; the areas around it follow it as it arrives.
    return QWidget::focusNextPrevChild(next);
}

QSize TContentScrollArea::sizeHint() const {
    const QWidget* content = widget();
    if (!content) return QScrollArea::sizeHint();
    return content->sizeHint() +
           QSize(verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 2 * frameWidth());
}

QSize TContentScrollArea::minimumSizeHint() const {
    return {zoomX(160), zoomY(120)};
}

TContentScrollArea::~TContentScrollArea() {
    disconnect(m_focusFollower);
}

void TContentScrollArea::followFocus() {
    if (m_focusFollower) return;
    // A control of the body reached by Tab, from inside the body or outside it, by a shortcut
    // or a focus set by code is followed here. A click chose a control the user sees: the
    // body stays where it is.
    m_focusFollower = followFocusIn(*this);
}

QMetaObject::Connection followFocusIn(QScrollArea& area) {
    QObject* self = &area;
    return QObject::connect(qApp, &QApplication::focusChanged, &area, [self](QWidget*, QWidget* now) {
        // While the area itself is being destroyed it is no scroll area any more.
        auto* scroll = qobject_cast<QScrollArea*>(self);
        const QWidget* shown = scroll ? scroll->widget() : nullptr;
        if (!now || !shown || !shown->isAncestorOf(now) || QGuiApplication::mouseButtons() != Qt::NoButton)
            return;
        // The areas inside this one first, so that this one scrolls to where the control
        // then stands.
        for (QWidget* p = now->parentWidget(); p; p = p->parentWidget()) {
            auto* inner = qobject_cast<QScrollArea*>(p);
            if (inner && inner->widget() && inner->widget()->isAncestorOf(now)) showInArea(*inner, *now);
            if (p == scroll) break;
        }
    });
}

TContentScrollArea* newScrollingBody(QWidget* parent, QWidget* body, const QString& name) {
    auto* scroll = new TContentScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    // The panel lets the window's own colours and gradient show through.
    scroll->viewport()->setAutoFillBackground(false);
    // The body keeps its own choice of filling its background (the area would set it).
    const bool fills = body->autoFillBackground();
    scroll->setWidget(body);
    body->setAutoFillBackground(fills);
    scroll->followFocus();
    return scroll;
}

TContentScrollArea* scrollFormItems(QBoxLayout* layout, const QString& name, int from, int to, int stretch) {
    QWidget* form = layout ? layout->parentWidget() : nullptr;
    if (!form) return nullptr;
    // Made inside the form, so its controls keep their places in the Tab order.
    auto* body = new QWidget(form);
    body->setObjectName(name + QStringLiteral("Body"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(layout->spacing());
    for (int left = to - from; left > 0 && from < layout->count(); --left) {
        const int itemStretch = layout->stretch(from);
        QLayoutItem* item = layout->takeAt(from);
        if (QWidget* w = item->widget()) {
            const Qt::Alignment align = item->alignment();
            delete item;
            bodyLayout->addWidget(w, itemStretch, align);
        } else if (QLayout* l = item->layout()) {
            l->setParent(nullptr);
            bodyLayout->addLayout(l, itemStretch);
        } else {
            bodyLayout->addItem(item);
        }
    }
    TContentScrollArea* scroll = newScrollingBody(form, body, name);
    layout->insertWidget(from, scroll, stretch);
    return scroll;
}

TContentScrollArea* scrollFormBody(QBoxLayout* layout, const QString& name, int keptAtEnd) {
    return layout ? scrollFormItems(layout, name, 0, layout->count() - keptAtEnd, 1) : nullptr;
}

namespace {

// Sets a list's least height again when its font or style changes (a zoom step).
class TThreeRowsKeeper final : public QObject {
public:
    explicit TThreeRowsKeeper(QAbstractItemView* list) : QObject(list) {
        setObjectName(QString::fromLatin1(kName));
        list->installEventFilter(this);
    }
    static constexpr const char* kName = "ThreeRowsKeeper";
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Show)
            if (auto* list = qobject_cast<QAbstractItemView*>(watched)) {
                apply(list);
                // A zoom step sets a grid's row height after its font: measured again after it.
                if (!m_queued) {
                    m_queued = true;
                    QMetaObject::invokeMethod(
                        this,
                        [this, list] {
                            m_queued = false;
                            apply(list);
                        },
                        Qt::QueuedConnection);
                }
            }
        return false;
    }
    static void apply(QAbstractItemView* list) {
        const int least = threeRowsHeight(list);
        if (list->minimumHeight() != least) list->setMinimumHeight(least);
    }

private:
    bool m_queued = false;
};

} // namespace

int threeRowsHeight(const QAbstractItemView* list) {
    constexpr int kRows = 3;
    const QFontMetrics fm = list->fontMetrics();
    int row = fm.height() + 2;
    const QHeaderView* titles = nullptr;
    if (const auto* table = qobject_cast<const QTableView*>(list)) {
        row = table->verticalHeader()->defaultSectionSize();
        titles = table->horizontalHeader();
    } else {
        if (const auto* tree = qobject_cast<const QTreeView*>(list)) titles = tree->header();
        if (list->model() && list->model()->rowCount() > 0) row = std::max(row, list->sizeHintForRow(0));
    }
    // A title row hidden now may come with the list's next filling.
    const int title = titles && !titles->isHidden() ? titles->sizeHint().height() : 0;
    const int bar = list->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                        ? 0
                        : list->horizontalScrollBar()->sizeHint().height();
    return title + kRows * row + bar + 2 * list->frameWidth();
}

void keepThreeRowsInSight(QAbstractItemView* list) {
    if (!list) return;
    if (!list->findChild<QObject*>(QString::fromLatin1(TThreeRowsKeeper::kName), Qt::FindDirectChildrenOnly))
        new TThreeRowsKeeper(list);
    TThreeRowsKeeper::apply(list);
}

QSize sizeWithinRoom(const QSize& wanted, const QSize& least, const QSize& room) {
    if (!room.isValid() || room.isEmpty()) return wanted;
    return wanted.boundedTo(room).expandedTo(least);
}

void keepFormWithinScreen(QWidget* form) {
    if (!form) return;
    const QScreen* screen = form->screen();
    if (!screen) return;
    // The room of the window's title bar and border is the system's, outside the form.
    const QMargins frame = form->windowHandle() ? form->windowHandle()->frameMargins() : QMargins();
    const QSize room = screen->availableGeometry().size().shrunkBy(frame);
    const QSize least = form->minimumSize().expandedTo(form->minimumSizeHint());
    const QSize size = sizeWithinRoom(form->size(), least, room);
    if (size != form->size()) form->resize(size);
}

QRect workAreaOfWindow(const QWidget& window) {
    const QWidget* area = &window;
    if (const auto* main = qobject_cast<const QMainWindow*>(&window))
        if (main->centralWidget()) area = main->centralWidget();
    QRect r(area->mapToGlobal(QPoint(0, 0)), area->size());
    if (const QScreen* screen = window.screen()) r = r.intersected(screen->availableGeometry());
    return r;
}

QRect rectInWorkArea(const QRect& workArea, const QSize& wanted, const QSize& least, const QMargins& frame) {
    const QSize room = workArea.size().shrunkBy(frame);
    const QSize size = sizeWithinRoom(wanted, least, room);
    const QSize outer = size.grownBy(frame);
    const int left = workArea.left() + std::max(0, (workArea.width() - outer.width()) / 2);
    const int top = workArea.top() + std::max(0, (workArea.height() - outer.height()) / 2);
    return QRect(QPoint(left + frame.left(), top + frame.top()), size);
}

void placeInParentWorkArea(QWidget& window, const QSize& wanted) {
    const QWidget* over = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    if (!over || !over->isVisible()) return;
    const QRect area = workAreaOfWindow(*over);
    if (area.isEmpty()) return;
    // A window not shown yet has no frame of its own: the one it will get is taken to be like
    // that of the window it opens over.
    QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    if (frame.isNull() && over->windowHandle()) frame = over->windowHandle()->frameMargins();
    const QSize least = window.minimumSize().expandedTo(window.minimumSizeHint());
    window.setGeometry(rectInWorkArea(area, wanted, least, frame));
    window.setProperty(kPlacedPropertyName, true);
}

} // namespace clavora
