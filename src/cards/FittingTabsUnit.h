#pragma once
// A tab widget whose tab row keeps every tab in sight: when the captions do not fit, the longest
// are shortened first, to one width, and the short ones stay whole (give each tab a hint that
// names it whole).
#include <QTabWidget>

namespace clavora {

class TFittingTabWidget final : public QTabWidget {
public:
    explicit TFittingTabWidget(QWidget* parent = nullptr);
};

} // namespace clavora
