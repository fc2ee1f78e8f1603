#pragma once
// Running text laid out as a sequence of labels, like a text cursor: wrapped at word
// boundaries, so that single words can be links and the text can flow around other controls.
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QWidget;

namespace clavora {

// How wide a text is, in pixels.
using TTextMeasure = std::function<int(const QString&)>;

struct TFittingWords {
    QString line; // the words that fit (the first one always)
    QString rest; // what is left after the line and the blank that ends it
};
// Cuts the next line from rest for the available width: the first word always, then each
// further blank + word while it fits. Consecutive blanks make empty words.
TFittingWords takeFittingWords(const QString& rest, int width, const TTextMeasure& measure);

class TTextArea {
public:
    TTextArea() = default;
    ~TTextArea();
    TTextArea(const TTextArea&) = delete;
    TTextArea& operator=(const TTextArea&) = delete;

    // measure and textHeight default to the parent's font metrics.
    void setArea(QWidget* parent, int left, int top, int width, TTextMeasure measure = {}, int textHeight = 0);
    QLabel* addLabel(const QString& text, bool wrapFirst);
    void addWrapped(const QString& text);
    void newLineText(const QString& text);
    void addLines(const QString& text);
    void newLine();
    void newDoubleLine();
    void newHalfLine();
    void addSpace();
    void addSpaces(int n);
    void alignLastLabelRight(int margin);
    void makeLastLabelALink(std::function<void()> onClick);
    void clear();

    int LineHeight = 0;
    int TextHeight = 0;
    int SpaceWidth = 0;
    int Left = 0, Top = 0, Width = 0;
    int X = 0, Y = 0;
    int MaxX = 0;
    QLabel* LastLabel = nullptr;
    int LastWidth = 0;
    int labelCount() const { return static_cast<int>(m_labels.size()); }
    QLabel* label(int i) const { return m_labels[i].data(); }

private:
    int measure(const QString& text) const { return m_measure ? m_measure(text) : 0; }
    QPointer<QWidget> m_parent;
    TTextMeasure m_measure;
    std::vector<QPointer<QLabel>> m_labels; // a label dies with its parent or here
};

} // namespace clavora
