/*
 * Lays out running text as separate labels placed one after another by a cursor, X and Y, which
 * setArea puts at the top left corner. addWrapped has takeFittingWords cut the text to the room
 * left on the current line, makes a label of each piece and steps down between pieces. The link
 * and alignment methods act on the label added last, so they must follow the call that made it.
 * clear deletes the labels and takes the cursor back to the start.
 */
#include "shell/WordWrapUnit.h"

#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>

namespace clavora {

// Widths are added up piece by piece, each blank measured together with the word after it. With 10
// pixels a character and width 50, "aa bb cc" gives 20, then 20 + 30 = 50, which still fits; " cc"
// would make 80, so the line is "aa bb" and the rest "cc".
TFittingWords takeFittingWords(const QString& rest, int width, const TTextMeasure& measure) {
    TFittingWords out;
    int blank = rest.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        out.line = rest;
        return out;
    }
    out.line = rest.left(blank);
    int taken = measure(out.line);
    int pos = blank + 1; // the blank after the first word is consumed
    while (pos <= rest.size()) {
        // A blank at the very end is dropped and leaves no rest.
        if (pos == rest.size()) break;
        blank = rest.indexOf(QLatin1Char(' '), pos);
        const int end = blank < 0 ? static_cast<int>(rest.size()) : blank;
        const QString candidate = QLatin1Char(' ') + rest.mid(pos, end - pos);
        const int w = measure(candidate);
        if (taken + w > width) break;
        out.line += candidate;
        taken += w;
        if (blank < 0) {
            pos = static_cast<int>(rest.size());
            break;
        }
        pos = blank + 1;
    }
    out.rest = pos < rest.size() ? rest.mid(pos) : QString();
    return out;
}

namespace {
// Clicks on a link label.
class TClickFilter final : public QObject {
public:
    TClickFilter(QObject* parent, std::function<void()> fn) : QObject(parent), m_fn(std::move(fn)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // commandAllowed is asked at each click, not when the link is made.
        if (e->type() == QEvent::MouseButtonRelease && m_fn && commandAllowed()) m_fn();
        return false;
    }

private:
    std::function<void()> m_fn;
};
} // namespace

TTextArea::~TTextArea() { clear(); }

void TTextArea::setArea(QWidget* parent, int left, int top, int width, TTextMeasure measureFn, int textHeight) {
    m_parent = parent;
    if (!measureFn && parent) {
        const QFont f = parent->font();
        // The lambda holds its own copy of the font, so a later font change of the parent leaves
        // the measuring as it was.
        measureFn = [f](const QString& s) { return QFontMetrics(f).horizontalAdvance(s); };
    }
    m_measure = std::move(measureFn);
    if (textHeight <= 0 && parent) textHeight = QFontMetrics(parent->font()).height();
    TextHeight = textHeight;
    // A quarter of the text height is the gap between lines: 16 gives 20.
    LineHeight = TextHeight + TextHeight / 4;
    Left = left;
    Top = top;
    Width = width;
    X = Left;
    Y = Top;
}

QLabel* TTextArea::addLabel(const QString& text, bool wrapFirst) {
    const int w = measure(text);
    if (wrapFirst && X - Left + w > Width) newLine();
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->move(X, Y);
    label->resize(w, TextHeight);
    if (m_parent) {
        label->setParent(m_parent);
        // Qt keeps a child added to an already visible parent hidden until it is shown.
        label->show();
    }
    X += w;
    MaxX = std::max(MaxX, X);
    LastLabel = label;
    LastWidth = w;
    m_labels.push_back(label);
    return LastLabel;
}

// The first piece gets only the room right of X, so text goes on behind earlier labels. Each cut
// uses up at least one blank or the whole rest, so the loop ends. Empty text adds no label.
void TTextArea::addWrapped(const QString& text) {
    QString rest = text;
    while (!rest.isEmpty()) {
        const TFittingWords cut = takeFittingWords(rest, Width - (X - Left), m_measure);
        addLabel(cut.line, false);
        rest = cut.rest;
        if (rest.isEmpty()) break;
        newLine();
    }
}

void TTextArea::newLineText(const QString& text) {
    newLine();
    addWrapped(text);
}

void TTextArea::addLines(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = t.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == 0)
            addWrapped(lines[i]);
        else
            newLineText(lines[i]);
    }
}

void TTextArea::newLine() {
    X = Left;
    Y += LineHeight;
}

void TTextArea::newDoubleLine() {
    X = Left;
    Y += 2 * LineHeight;
}

void TTextArea::newHalfLine() {
    X = Left;
    Y += LineHeight / 2;
}

void TTextArea::addSpace() { addSpaces(1); }

void TTextArea::addSpaces(int n) {
    // Measured once, then kept, even across clear.
    if (SpaceWidth == 0) SpaceWidth = measure(QStringLiteral(" "));
    X += n * SpaceWidth;
}

void TTextArea::alignLastLabelRight(int margin) {
    if (LastLabel) LastLabel->move(Width - LastWidth - margin, LastLabel->y());
}

void TTextArea::makeLastLabelALink(std::function<void()> onClick) {
    if (!LastLabel) return;
    QPalette p = LastLabel->palette();
    p.setColor(QPalette::WindowText, bgrColor(0xFF0000));
    LastLabel->setPalette(p);
    LastLabel->setCursor(Qt::PointingHandCursor);
    // The filter is the label's child and is deleted with it. After wrapped text, only the last
    // piece becomes the link.
    LastLabel->installEventFilter(new TClickFilter(LastLabel, std::move(onClick)));
}

void TTextArea::clear() {
    for (QPointer<QLabel>& l : m_labels) {
        // Null when the label was already deleted elsewhere, for instance with its parent.
        if (!l) continue;
        if (TFormTranslator* t = GlobalLngEnv() ? GlobalLngEnv()->translatorFor(l.data()) : nullptr)
            t->removeComponentInfo(l.data());
        delete l.data();
    }
    m_labels.clear();
    LastLabel = nullptr;
    LastWidth = 0;
    X = Left;
    Y = Top;
    MaxX = 0;
}

} // namespace clavora
