#include "admin/TextContentFrameUnit.h"

#include "foundation/LngUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace clavora {

namespace {
// The text's page at the normal font; it grows with the zoom and never past the main window,
// where the text scrolls.
constexpr int kFrameWidth = 600;
constexpr int kFrameHeight = 560;
constexpr int kTextMargin = 12;

// Keeps the one button of a foot panel in its middle, whatever width the window takes.
class TCentredFootButton final : public QObject {
public:
    TCentredFootButton(QWidget* foot, QWidget* button) : QObject(foot), m_foot(foot), m_button(button) {
        foot->installEventFilter(this);
        centre();
    }
    void centre() {
        if (m_button) m_button->move((m_foot->width() - m_button->width()) / 2, m_button->y());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_foot && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) centre();
        return false;
    }

private:
    QWidget* m_foot;
    QPointer<QWidget> m_button;
};
} // namespace

TTextMemo::TTextMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The margins beside the text look like the text's own background.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void TTextMemo::setSideMargins(int left, int right) {
    setViewportMargins(std::max(left, 0), 0, std::max(right, 0), 0);
}

void setMemoMargins(TTextMemo* memo, int left, int right) {
    if (memo) memo->setSideMargins(left, right);
}

TTextContentFrame::TTextContentFrame(QWidget* parent) : TContentFrame(parent) {
    setObjectName(QStringLiteral("TextContentFrame"));
    LicMemo = new TTextMemo(this);
    LicMemo->setObjectName(QStringLiteral("LicMemo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(LicMemo);
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
}

TTextContentFrame::~TTextContentFrame() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

int showTextWindow(std::unique_ptr<TTextContentFrame> frame, QWidget* owner, const QString& germanTitle,
                   const QString& text, bool readOnly, bool wordWrap) {
    auto* form = qobject_cast<TContentForm*>(owner);
    if (!frame || !form) return 0;
    QPointer<TWindowFrame> window = form->newWindowFrame(true);
    if (!window) return 0;
    window->setObjectName(QStringLiteral("TextWindow"));
    // The one button left stands in the middle of the foot, not in the slot beside the hidden OK.
    window->OkBtn->hide();
    SetComponentText(window->CancelBtn, QStringLiteral("Schlie\u00DFen"), kLangGerman);
    auto* centred = new TCentredFootButton(window->FootPanel, window->CancelBtn);
    window->setTitle(germanTitle, kLangGerman);
    TTextContentFrame* content = frame.release();
    window->setContent(content, false);
    zoomForm(content, 2);

    TTextMemo* memo = content->LicMemo;
    setMemoMargins(memo, zoomX(kTextMargin), zoomX(kTextMargin));
    memo->setReadOnly(readOnly);
    memo->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // Stored texts break lines with a carriage return.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    memo->setPlainText(lines);

    // The page's size given to the frame itself: the text asks for little room of its own.
    window->setContentSize(zoomX(kFrameWidth), zoomY(kFrameHeight));
    form->centerFrame(window);
    centred->centre();
    const int result = window->showModal(memo);
    delete window.data();
    return result;
}

} // namespace clavora
