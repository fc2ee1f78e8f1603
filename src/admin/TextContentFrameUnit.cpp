#include "admin/TextContentFrameUnit.h"

#include "foundation/LngUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QPointer>
#include <QVBoxLayout>

namespace clavora {

namespace {
// The window is laid out for this height; a smaller screen lowers the zoom first.
constexpr int kDesignHeight = 640;
constexpr int kFrameWidth = 600;
constexpr int kFrameHeight = 560;
constexpr int kTextMargin = 12;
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
    fitZoomToHeight(kDesignHeight);
    QPointer<TWindowFrame> window = form->newWindowFrame(true);
    if (!window) return 0;
    window->setObjectName(QStringLiteral("TextWindow"));
    window->OkBtn->hide();
    SetComponentText(window->CancelBtn, QStringLiteral("Schlie\u00DFen"), kLangGerman);
    window->setTitle(germanTitle, kLangGerman);
    TTextContentFrame* content = frame.release();
    content->resize(zoomX(kFrameWidth), zoomY(kFrameHeight));
    window->setContent(content, true);
    zoomForm(content, 2);

    TTextMemo* memo = content->LicMemo;
    setMemoMargins(memo, zoomX(kTextMargin), zoomX(kTextMargin));
    memo->setReadOnly(readOnly);
    memo->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // Stored texts break lines with a carriage return.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    memo->setPlainText(lines);

    window->sizeToContent();
    form->centerFrame(window);
    const int result = window->showModal(memo);
    delete window.data();
    return result;
}

} // namespace clavora
