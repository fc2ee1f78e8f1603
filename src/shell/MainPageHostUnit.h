#pragma once
// The pages of the main window as the window sees them: thirteen tabs, each page made on first
// use. The window asks a page source for the widgets; until the page registry takes this
// place, the placeholder source below stands in with a plain page that shows its caption.
// (The page registry plugs in here: it implements TMainPageSource and is given to
// TClavoForm::setPageSource.)
#include <QString>
#include <QStringList>

class QWidget;

namespace clavora {

constexpr int kMainPageCount = 13;

// The tab captions as designed (German source texts, translated with the window).
const QStringList& mainPageCaptions();

class TMainPageSource {
public:
    virtual ~TMainPageSource() = default;
    // The page of a tab, made with the given parent; null when the page cannot be made.
    virtual QWidget* createPage(int index, QWidget* parent) = 0;
};

// A page that shows its caption and that its page is still to come.
class TPlaceholderPageSource final : public TMainPageSource {
public:
    QWidget* createPage(int index, QWidget* parent) override;
};

} // namespace clavora
