#pragma once
// The basket window: a tool window beside the main window that shows the global basket table in
// a grid (marked rows are the selected rows; identifier, quantity, deadline and remark can be
// edited) and offers its three actions. The logic is handover/BasketControllerUnit.h's; this
// window only shows its state and passes the user's input on. One window is made on first use
// and kept until the main window goes.
#include "handover/BasketControllerUnit.h"

#include <QAbstractTableModel>
#include <QRect>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTableView;
class QToolButton;

namespace clavora {

class TOwnerInfo;
class TDoneTransfersList;

// The grid's model: data rows of the table (row 0, the header, gives the column captions).
class TBasketGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TBasketGridModel(TBasketTable& table, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // After the table changed.
    void refresh();

private:
    TBasketTable& m_table;
};

// Where the basket stands beside the main window (zoomed pixels), and where the main window
// goes when it has to make room.
struct TBasketPlacement {
    QRect basket;
    QRect mainWindow;
};
TBasketPlacement placeBasketWindow(const QRect& workArea, const QRect& mainWindow, int height);

class TBasketForm final : public QWidget, private TBasketHost {
    Q_OBJECT
public:
    explicit TBasketForm(QWidget* mainWindow);
    ~TBasketForm() override;

    TBasketController& controller() { return m_controller; }
    TBasketGridModel* model() const { return m_model; }

    // The grid, buttons and panels from the table and the controller's state.
    void refreshFromTable();
    void updateButtons();
    void setTexts();
    // The screen's work area the basket stands in, less its title bar.
    [[nodiscard]] QRect workArea() const;
    void adjustBasketHeight();
    void place();
    void fillBasketCombos();
    void widenWindow();
    void sizeColumns();
    // Filled, placed and shown; the focus back to the main window when the basket holds rows.
    // While a dialog is open in the main window the basket waits for it to close.
    void showForm();
    // Hidden, also when it is out of the way of a dialog (it does not come back then).
    void hideForm();
    // Out of the way of a dialog in the main window (the basket stays on top of that window).
    bool yieldsToDialog() const { return m_yielded; }

signals:
    // The grid, marks, column widths and choices were renewed from the table (refreshFromTable).
    void refreshed();

public:
    QFrame* TopPanel = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* GotoBtn = nullptr;
    QPushButton* DelBtn = nullptr;
    QPushButton* BiggerWinBtn = nullptr;
    QLabel* HintLabel = nullptr;
    QTableView* Grid = nullptr;
    QMenu* GridPopupMenu = nullptr;
    QAction* AddMemorizedReturns1 = nullptr;
    QFrame* CabinetPanel = nullptr;
    QComboBox* CabCombo = nullptr;
    QPushButton* SetCabinetBtn = nullptr;
    QFrame* ButtonsPanel = nullptr;
    QPushButton* ModeToPersonBtn = nullptr;
    QPushButton* ModeToBunchBtn = nullptr;
    QPushButton* ReturnBtn = nullptr;
    QFrame* IssuePanel = nullptr;
    QLabel* ActionLabel = nullptr;
    QComboBox* NewOwnerCombo = nullptr;
    QLabel* DateLabel = nullptr;
    QLineEdit* DateEd = nullptr;
    QToolButton* DateUpBtn = nullptr;
    QToolButton* DateDownBtn = nullptr;
    QCheckBox* PrintSingleCheck = nullptr;
    QCheckBox* PrintOverviewCheck = nullptr;
    QCheckBox* OverviewForAllCheck = nullptr;
    QPushButton* ApplyBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // TBasketHost
    bool databaseReady() override;
    bool cardEditing() override;
    bool transferRunning() override;
    int64_t personOfPersonsPage() override;
    int64_t currentKeyOfKeysPage() override;
    void refreshAfterBooking(const TItemList& items) override;
    void basketChanged() override;
    void showBookingWait() override;
    void hideBookingWait() override;
    void hideBasketWindow() override;
    QWidget* ownerWidget() override;

    // Follows the dialogs of the main window's content: hidden while one is open, back in its
    // place (without taking the focus) when the last one went.
    void watchDialogs();
    void dialogShownChanged(bool shown);
    bool dialogShown() const;

    void takeMarksFromGrid();
    void showMarksInGrid();
    void addCurrentRecord();
    void gotoCurrentRow();

    QWidget* m_mainWindow;
    TBasketController m_controller;
    TBasketGridModel* m_model = nullptr;
    bool m_updating = false;
    bool m_yielded = false;
};

// ---------------------------------------------------------------------------------------------
// The entry points of the rest of the program

// The window (made when asked and a main window exists); nullptr otherwise.
TBasketForm* basketForm(bool create);
// Nothing when shown; else made, filled, placed and shown, the focus given back to the main
// window when the basket holds rows.
void showBasket();
void hideBasket();
void toggleBasket();
bool isBasketVisible();
// The table emptied, header included.
void clearBasket();
// Everything the user collected gone: the rows, the chosen action and the remembered take-back.
void emptyBasket();
// The basket's table when its window exists (made first with create); nullptr otherwise.
TBasketTable* getBasketWindowTable(bool create);
// The row added (or the holding's row already there); nullptr when nothing was added.
TBasketRow* addItemToBasket(int64_t item, const QString& copyId, int64_t cabinet, bool show);
TBasketRow* addHoldingToBasket(const TOwnerInfo& holding, bool show);
// Many records (a list's marked rows) or holdings at once: each added as the single entry
// points add it, the window refreshed once at the end. The number of rows added (a holding
// already in the basket is not counted again).
int32_t addItemsToBasket(const TItemList& items, bool show);
int32_t addHoldingsToBasket(const std::vector<const TOwnerInfo*>& holdings, bool show);
// Each listed movement's holder line as it stands now; lines that are gone or already in the
// basket are skipped. The number of rows added.
int32_t addHoldingsToBasket(const TDoneTransfersList& done, bool show);
// The header in the current language and the window's texts.
void retranslateBasket();

} // namespace clavora
