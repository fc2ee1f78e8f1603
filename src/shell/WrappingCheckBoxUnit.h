#pragma once
// A check box for a long caption: where it is narrower than its caption, the caption goes on to
// further lines instead of being cut, and the box tells the height it needs for a width.
#include <QCheckBox>

namespace clavora {

class TWrappingCheckBox final : public QCheckBox {
public:
    explicit TWrappingCheckBox(QWidget* parent = nullptr);
    explicit TWrappingCheckBox(const QString& text, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // As narrow as the box and its longest word allow, one line high.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void changeEvent(QEvent* event) override;

private:
    // The room of the caption when the box is `width` wide.
    QRect captionRect(int width, int height) const;
    static constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop;
};

} // namespace clavora
