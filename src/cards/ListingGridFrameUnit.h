#pragma once
// A small search-and-grid frame: a search box, an optional key-system box (and a building box,
// hidden) over a grid of texts. The owner fills the grid through its fill routine, called with
// the search text and the chosen key system on every change of a box and on refresh(); a fill
// overtaken by a newer refresh is dropped.
#include "shell/ContactUnit.h"

#include <QFrame>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QTableView;

namespace clavora {

class TListingGridFrame final : public QFrame {
    Q_OBJECT
public:
    using TFill = std::function<void(TStringGridModel& grid, const QString& searchText, int64_t keySystem)>;

    explicit TListingGridFrame(QWidget* parent = nullptr);

    void setFill(TFill fill) { m_fill = std::move(fill); }
    // The key-system box shown (filled with the filter choices) or hidden.
    void showKeySystemBox(bool on);
    void refresh();
    // The search box's drop-down: "alle anzeigen" first, then the names (the fill gives the
    // names it found); the typed text, the caret and a chosen entry still listed stay.
    void setSeekChoices(const QStringList& names);
    void clearList();
    void setTexts();
    TStringGridModel& grid() { return m_grid; }
    int32_t generation() const { return m_generation; }

    QLabel* CaptionLabel = nullptr;
    QComboBox* SeekCombo = nullptr;
    QLabel* InSysLabel = nullptr;
    QComboBox* SysCombo = nullptr;
    QComboBox* HouseCombo = nullptr;
    QTableView* Grid = nullptr;

private:
    TStringGridModel m_grid{3, 2, 0, 1};
    TFill m_fill;
    QLabel* m_hint = nullptr;
    int32_t m_generation = 0;
    bool m_filling = false;
};

} // namespace clavora
