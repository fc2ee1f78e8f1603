#pragma once
// The stock overview " Schlüssel- und Zylinderbestände": keys or cylinders by category, filtered
// by key system, group, building, name, locking number and length, with stock against total,
// minimum stock, holders, cabinet and hook, and the sums. "Schlüssel aufrufen" and "Person
// aufrufen" close it and show the record on its page. The window is made on first use and kept
// with the main window, so its choices stay from one opening to the next.
//
// The rows are StockOverviewUnit's; the window shows them.
#include "handover/StockOverviewUnit.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace clavora {

class TKeyBoxForm final : public QDialog {
    Q_OBJECT
public:
    explicit TKeyBoxForm(QWidget* parent = nullptr);
    ~TKeyBoxForm() override;

    // Answers of the window: "Schlüssel aufrufen" 1, "Person aufrufen" 6, else 2.
    static constexpr int kGotoKey = 1;
    static constexpr int kGotoPerson = 6;

    // The choice lists refilled from the database (choices kept where they still exist).
    void refillChoices();
    // The grid built anew from the filters (the database reloaded when its last reload by the
    // overview is more than 10 seconds away).
    void buildStockTable();
    TStockFilter filter() const;
    // Selects the category of that kind; false when the list has none.
    bool selectKind(int kind);
    // The key system, group and filter texts the cards preset.
    void preset(int cls, int64_t keySystem, int64_t group, const QString& lockingNumber,
                const QString& length);
    const TStockTable& table() const { return m_table; }
    // Lets go of the rows and the grid's cells when the window closes (its choices stay) and
    // gives the memory back: on a large database they are a hundred megabytes and more.
    void releaseRows();
    // The selected data row; nullptr when none.
    const TStockRow* selectedRow() const;
    void gridClick();

    // Components.
    QFrame* TopPanel = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* KSCombo = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* GroupCombo = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* HouseCombo = nullptr;
    QLabel* ShowLabel = nullptr;
    QListWidget* WhatBox = nullptr;
    QCheckBox* withBunchesCheck = nullptr;
    QCheckBox* CabsMultiLineCheck = nullptr;
    QCheckBox* HoldersMultiLineCheck = nullptr;
    QFrame* SeekPanel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* SeekEd = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* SeekLockEd = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* SeekLenEd = nullptr;
    QTableWidget* Grid = nullptr;
    QLabel* noResultsPanel = nullptr;
    QLabel* SumLabel = nullptr;
    QFrame* FootPanel = nullptr;
    QPushButton* EscBtn = nullptr;
    QPushButton* GotoKeyBtn = nullptr;
    QPushButton* GotoPersonBtn = nullptr;
    QPushButton* ExportBtn = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    // The grid from the table, the row of the item selected again.
    void fillGrid(int64_t current);

private:
    void fillWhatBox();
    void fitWhatBox();
    void fillKeySystems();
    void fillGroups();
    void fillBuildings();
    void seekChange();
    void markFilled(QLineEdit* edit);
    void placeNoResults();
    void exportGrid();

    TStockTable m_table;
    int m_lastReloadSecond = -1;
    bool m_building = false;
};

// The overview as the program keeps it: made on first use with the main window as parent.
TKeyBoxForm* ensureKeyBoxForm();
// The filters the cards preset before they open the overview (class 4 keys, 6 cylinders; a
// text of two double quotes empties its box).
void presetKeyBoxFilters(int cls, int64_t keySystem, int64_t group, const QString& lockingNumber,
                         const QString& length);
// Opens the overview (the print-and-export right first); the record shown afterwards, or 0.
// run replaces the modal loop (tests) and answers as the window would.
int64_t openKeyBoxForm(const std::function<int(TKeyBoxForm&)>& run = {});

} // namespace clavora
