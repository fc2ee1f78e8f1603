#include "shell/MainPageHostUnit.h"

#include "foundation/LngUnit.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace clavora {

const QStringList& mainPageCaptions() {
    // The trailing blanks belong to the captions: they keep the tabs' widths as designed.
    static const QStringList captions = {
        QStringLiteral("Login  "),      QStringLiteral("Geb\u00E4ude "), QStringLiteral("T\u00FCren"),
        QStringLiteral("Zylinder"),     QStringLiteral("Gruppen"),       QStringLiteral("Schl\u00FCssel"),
        QStringLiteral("Schr\u00E4nke "), QStringLiteral("Mitarbeiter"), QStringLiteral("\u00DCbergabe "),
        QStringLiteral("Fristen "),     QStringLiteral("Journal "),      QStringLiteral("Benutzer"),
        QStringLiteral("Hilfe "),
    };
    return captions;
}

// An index outside 0 to 12 gives null before anything is allocated, which also keeps the caption
// lookup within the list. With a non-null parent, the returned page belongs to it through Qt's
// ownership.
QWidget* TPlaceholderPageSource::createPage(int index, QWidget* parent) {
    if (index < 0 || index >= kMainPageCount) return nullptr;
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("PlaceholderPage%1").arg(index));
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(TranslateText(mainPageCaptions().at(index).trimmed(), kLangGerman).Text, page);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    auto* note = new QLabel(
        TranslateText(QStringLiteral("Diese Seite ist noch nicht verf\u00FCgbar."), kLangGerman).Text, page);
    note->setAlignment(Qt::AlignCenter);
    // The stretches share the spare height 1 to 2, so 300 spare pixels leave about 100 above the
    // text and 200 below.
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addStretch(2);
    return page;
}

} // namespace clavora
