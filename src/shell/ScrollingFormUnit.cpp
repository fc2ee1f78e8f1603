#include "shell/ScrollingFormUnit.h"

#include "shell/ZoomUnit.h"

#include <QBoxLayout>
#include <QWindow>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace clavora {

QSize TContentScrollArea::sizeHint() const {
    const QWidget* content = widget();
    if (!content) return QScrollArea::sizeHint();
    return content->sizeHint() +
           QSize(verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 2 * frameWidth());
}

QSize TContentScrollArea::minimumSizeHint() const {
    return {zoomX(160), zoomY(120)};
}

TContentScrollArea* scrollFormItems(QBoxLayout* layout, const QString& name, int from, int to, int stretch) {
    QWidget* form = layout ? layout->parentWidget() : nullptr;
    if (!form) return nullptr;
    auto* scroll = new TContentScrollArea(form);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    // The panel lets the form's own colours and gradient show through.
    scroll->viewport()->setAutoFillBackground(false);
    // Made inside the form, so its controls keep their places in the Tab order.
    auto* body = new QWidget(scroll);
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
    scroll->setWidget(body);
    body->setAutoFillBackground(false);
    layout->insertWidget(from, scroll, stretch);
    return scroll;
}

TContentScrollArea* scrollFormBody(QBoxLayout* layout, const QString& name, int keptAtEnd) {
    return layout ? scrollFormItems(layout, name, 0, layout->count() - keptAtEnd, 1) : nullptr;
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

} // namespace clavora
