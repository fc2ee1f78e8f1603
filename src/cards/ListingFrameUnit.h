#pragma once
// The record list on the left of every record card: a caption, a search box with a grey
// placeholder, up to five filter boxes (building, key system, department, company, extern)
// and the list of records, each row carrying its record ID (64-bit).
//
// fillList collects the records of the card's class (or two classes), applies the visible
// filters and the filter callbacks (applyListingFilters, without widgets), lets pending
// messages run and hands the rest to the shell's list filler (fillListBoxWithItems), which
// applies the key-system filter, the user's hidden key systems and buildings and the search
// text and draws the rows (alternating colours, the part after a TAB right-aligned). Every fill
// raises the fill counter first; a fill that finds the counter moved on while messages ran
// gives up: the newest fill wins. A key typed into the search box that narrows the search
// builds the rows from the records the shown rows were built from that match it, as long as
// nothing else the rows depend on changed since (the same list as a full fill, in a fraction
// of its time on large lists).
#include "database/ItemListUnit.h"

#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QFrame;
class QImage;
class QPoint;

namespace clavora {

// A filter callback: whether the record stays listed. Record IDs are 64-bit here.
using TListingFilter = std::function<bool(int64_t id)>;

// The filters of one fill, as the visible boxes give them.
struct TListingFilters {
    // 0: none; kAllBuildings: the records without a building; else the building with its
    // sub-buildings.
    int64_t building = 0;
    // The department and company box texts (none: the box is hidden).
    std::optional<QString> department;
    std::optional<QString> company;
    // The extern box's index (0 or less: all; 1 "ext" is "1"; 2 "ext" is not "1").
    int externIndex = 0;
    TListingFilter filter1;
    TListingFilter filter2;
    // With a building chosen: the card's own test of a record for it (none: the records whose
    // related doors lie in the building or its parts, isInBuildingSet).
    TListingFilter buildingMatch;
};
// A card's building test, made once per fill for the chosen building.
using TListingBuildingMatcher = std::function<TListingFilter(int64_t building)>;

// Removes from ids (last to first, in place) what the filters reject.
void applyListingFilters(TItemList& ids, const TListingFilters& filters);

class TListingFrame : public QWidget {
    Q_OBJECT
public:
    explicit TListingFrame(QWidget* parent = nullptr);
    ~TListingFrame() override;

    // The classes shown (second 0: none); a width or height above 0 sizes the frame.
    void setItemClasses(int cls, int secondClass, int width = 0, int height = 0);
    int itemClass() const { return m_class; }
    void applyZoom();
    void setTexts();
    void layoutTopRow();
    // The least height that shows the boxes above the list and three of its rows.
    int leastHeight() const;

    // Refills the list (see above).
    void fillList();
    // The IDs of all rows in row order.
    std::unique_ptr<TItemList> listedItemIds() const;
    // The selected row's record, 0 when none.
    int64_t selectedItemId() const;
    // Several rows can be selected (Ctrl+click, Shift+click, Shift+arrows); the current one
    // is the record shown. Off: one row at a time.
    void setMultiSelect(bool on);
    // The records of every selected row, in row order.
    TItemList selectedItemIds() const;
    // The number of selected rows (without building the list of their records).
    int32_t markedCount() const;
    // Only the current row stays selected (the others' marks dropped).
    void keepOnlyCurrentMarked();
    void selectFirstIfNone();
    // The focus from the search box to the list: its cursor's row (else the first) marked and
    // shown. Nothing for an empty list.
    void enterListFromSeek();
    // The building, key-system or department box's menu item for all entries: entry 0
    // selected and the box's change handled (a refill when the box is enabled).
    void selectAllEntries(QComboBox* box);
    // Paints the list and each visible search and filter box into the picture at their
    // places, shifted by offset (grids and lists do not come with the window's own painting).
    // False when the frame is not visible or the picture is empty.
    bool paintToBitmap(QImage& picture, const QPoint& offset) const;

    // Options.
    bool offerBuildingRestriction = false;
    bool searchWholeRow = false;
    bool showDeleted = false;
    TListingFilter filter1;
    TListingFilter filter2;
    // The card's building test (none: isInBuildingSet); it must select what isInBuildingSet does.
    TListingBuildingMatcher buildingMatcher;
    // A caller that changes the search text itself sets a tag other than 0 to avoid a refill.
    int seekTag = 0;

    // Components.
    QFrame* TopPanel = nullptr;
    QLabel* CaptionLabel = nullptr;
    QLabel* InHouseLabel = nullptr;
    QLabel* InSysLabel = nullptr;
    QLabel* InDeptLabel = nullptr;
    QLabel* InCompanyLabel = nullptr;
    QComboBox* SeekCombo = nullptr;
    QListWidget* ListBox = nullptr;
    QComboBox* HouseCombo = nullptr;
    QComboBox* SysCombo = nullptr;
    QComboBox* DeptCombo = nullptr;
    QComboBox* CompanyCombo = nullptr;
    QComboBox* ExternCombo = nullptr;
    QLabel* Placeholder = nullptr;
    QMenu* ListingPopup = nullptr;
    QAction* SeekBuildings1 = nullptr;
    QMenu* HousePopup = nullptr;
    QAction* allHouses1 = nullptr;
    QMenu* SysPopup = nullptr;
    QAction* allSystems1 = nullptr;
    QMenu* DeptPopup = nullptr;
    QAction* allDepartments1 = nullptr;

    // Fills started and fills that reached the list (a superseded fill does not).
    int32_t fillCounter() const { return m_fillCounter.load(); }
    int32_t completedFills() const { return m_completedFills; }

    // The box shown or hidden by the building restriction of the popup; relays out.
    void setBuildingRestriction(bool on);

signals:
    // A row was clicked (also by a right click on it), or the cursor moved to a row by the
    // keyboard (Shift+arrows included, once the row is marked): the card shows its record. A
    // Ctrl+click that unmarks the cursor's row moves the cursor to the nearest marked row, so
    // that the card always shows a marked row under the cursor.
    void listClicked();
    // A search typed or a filter chosen by the user filled the list anew.
    void listRefilledByUser();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void seekComboChange();
    // The cursor's row after a key: shown once it is marked (see listClicked).
    void followCursorByKey();
    void rowClicked(QListWidgetItem* item);
    void boxChanged(QComboBox* box);
    void frameResize();
    // The caption does not fit beside a search box wide enough to type in.
    bool captionOnOwnLine() const;
    void placeCaption();
    TListingFilters currentFilters() const;

    // Everything the rows depend on but the search text; equal inputs and a narrowing search
    // text allow narrowing the shown rows. Defined in the source.
    struct Inputs;
    struct ShownRows;
    Inputs currentInputs(int64_t keySystem) const;

    int m_class = 0;
    int m_secondClass = 0;
    std::atomic<int32_t> m_fillCounter{0};
    int32_t m_completedFills = 0;
    // The fill comes from a change of the search text.
    bool m_typedFill = false;
    bool m_userFill = false;
    bool m_keyMove = false; // a key press on the list is being handled
    int m_followedRow = -1; // the row shown during that key press
    // The search box's words are being put into the language in use: the search stays the same.
    bool m_retexting = false;
    // What the rows of the last completed fill were built from (none: build from the database).
    std::unique_ptr<ShownRows> m_shown;
};

// The information entry "Count1" of a list's menu: disabled, its caption (UnitCV100 text 102)
// naming the number of entries the listing shows each time the menu opens.
QAction* addListCountEntry(QMenu* popup, const TListingFrame* listing);

} // namespace clavora
