#pragma once
// A small search-and-grid frame: a search box, an optional key-system box and a building box
// over a grid of texts. The owner fills the grid through its fill routine, called with the
// search text and the chosen key system on every change of a box and on refresh(); a fill
// overtaken by a newer refresh is dropped. An owner that offers the building restriction gets
// the entry "nach Gebäude einschränken" in the frame's popup, which shows the building box; its
// fill keeps only the items keepsItem() lets through.
#include "shell/ContactUnit.h"

#include <QFrame>
#include <QStringList>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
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
    // Whether the popup offers the building restriction (off: the building box stays hidden).
    void offerBuildingRestriction(bool on);
    // "nach Gebäude einschränken": the building box shown (filled) or reset and hidden.
    void restrictToBuilding(bool on);
    // The building chosen in the shown building box (0: none or all, kAllKeySystems: the items
    // without a building).
    int64_t chosenBuilding() const;
    // Whether the chosen building keeps the item: any item without a choice; the items whose
    // first building is the chosen one; for "ohne Gebäude-Zuordnung" the items without one.
    bool keepsItem(int64_t item) const;
    // The popup's entries for its showing.
    void listingPopupPopup();
    void refresh();
    // The search box's drop-down: "alle anzeigen" first, then the names (the fill gives the
    // names it found); the typed text, the caret and a chosen entry still listed stay.
    void setSeekChoices(const QStringList& names);
    void clearList();
    void setTexts();
    TStringGridModel& grid() { return m_grid; }
    int32_t generation() const { return m_generation; }

    QLabel* CaptionLabel = nullptr;
    QLabel* InHouseLabel = nullptr;
    QComboBox* SeekCombo = nullptr;
    QLabel* InSysLabel = nullptr;
    QComboBox* SysCombo = nullptr;
    QComboBox* HouseCombo = nullptr;
    QTableView* Grid = nullptr;
    QMenu* ListingPopup = nullptr;
    QAction* SeekBuildings1 = nullptr;

private:
    TStringGridModel m_grid{3, 2, 0, 1};
    TFill m_fill;
    QLabel* m_hint = nullptr;
    int32_t m_generation = 0;
    bool m_filling = false;
    bool m_buildingOffered = false;
};

} // namespace clavora
