#include "cards/FittingTabsUnit.h"

#include <QTabBar>

#include <algorithm>
#include <limits>
#include <vector>

namespace clavora {

namespace {

// A tab row that keeps every tab in sight: when the captions do not fit, the longest are
// shortened first, to one width, and the short ones stay whole.
class TFittingTabBar final : public QTabBar {
public:
    explicit TFittingTabBar(QWidget* parent) : QTabBar(parent) {
        setUsesScrollButtons(false);
        setElideMode(Qt::ElideRight);
    }

protected:
    QSize minimumTabSizeHint(int index) const override {
        const QSize natural = tabSizeHint(index);
        const int cap = widthCap();
        if (natural.width() <= cap) return natural;
        return {std::max(cap, QTabBar::minimumTabSizeHint(index).width()), natural.height()};
    }

private:
    // The widest a tab may be so that all fit the row: the natural widths when they fit, else
    // the one cap that the wider tabs share once the narrower ones have theirs.
    int widthCap() const {
        std::vector<int> widths;
        for (int i = 0; i < count(); ++i) widths.push_back(tabSizeHint(i).width());
        std::sort(widths.begin(), widths.end());
        int room = width();
        for (size_t i = 0; i < widths.size(); ++i) {
            const int left = static_cast<int>(widths.size() - i);
            if (widths[i] * left > room) return room / left;
            room -= widths[i];
        }
        return std::numeric_limits<int>::max();
    }
};

} // namespace

TFittingTabWidget::TFittingTabWidget(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new TFittingTabBar(this));
}

} // namespace clavora
