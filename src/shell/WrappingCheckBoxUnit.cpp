#include "shell/WrappingCheckBoxUnit.h"

#include <QEvent>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace clavora {

TWrappingCheckBox::TWrappingCheckBox(QWidget* parent) : QCheckBox(parent) {
    // It gives way to its longest word; its height follows its width.
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TWrappingCheckBox::TWrappingCheckBox(const QString& text, QWidget* parent) : TWrappingCheckBox(parent) {
    setText(text);
}

QRect TWrappingCheckBox::captionRect(int width, int height) const {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.rect = QRect(0, 0, width, height);
    QRect text = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
    // The first line stands where a one-line caption would; the others follow it.
    const int oneLine = QCheckBox::sizeHint().height();
    text.setTop(std::max((oneLine - fontMetrics().height()) / 2, 0));
    text.setBottom(height - 1);
    return text;
}

int TWrappingCheckBox::heightForWidth(int width) const {
    const int oneLine = QCheckBox::sizeHint().height();
    const QRect room = captionRect(width, oneLine);
    const QRect needed =
        fontMetrics().boundingRect(QRect(0, 0, std::max(room.width(), 1), 100000), kTextFlags, text());
    return std::max(oneLine, room.top() + needed.height() + 2);
}

QSize TWrappingCheckBox::minimumSizeHint() const {
    const QSize whole = QCheckBox::sizeHint();
    QString caption = text();
    caption.remove(QLatin1Char('&'));
    int longestWord = 0;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& word : caption.split(blanks, Qt::SkipEmptyParts))
        longestWord = std::max(longestWord, fontMetrics().horizontalAdvance(word));
    // The box, its spacing and margins stay; the caption shrinks to its longest word.
    const int captionWidth = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
    return {std::min(whole.width(), whole.width() - captionWidth + longestWord), whole.height()};
}

void TWrappingCheckBox::paintEvent(QPaintEvent* event) {
    if (width() >= QCheckBox::sizeHint().width()) {
        QCheckBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // The box beside the first line.
    const int oneLine = QCheckBox::sizeHint().height();
    QStyleOptionButton box = opt;
    box.rect = QRect(0, 0, width(), oneLine);
    box.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);
    const QRect text = captionRect(width(), height());
    style()->drawItemText(&painter, text, kTextFlags, palette(), isEnabled(), this->text(),
                          QPalette::WindowText);
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = fontMetrics().boundingRect(text, kTextFlags, this->text()).adjusted(-1, 0, 1, 1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool TWrappingCheckBox::hitButton(const QPoint& pos) const {
    // Every line of the caption takes the click, not only the first.
    return rect().contains(pos);
}

void TWrappingCheckBox::changeEvent(QEvent* event) {
    QCheckBox::changeEvent(event);
    // A larger font needs more lines at the same width.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
}

} // namespace clavora
