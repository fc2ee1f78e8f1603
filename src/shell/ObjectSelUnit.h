#pragma once
// The record picker: a small modal dialog in which the user picks one record from a
// two-column list, filled from a prepared list of names and IDs, with the buildings of the
// database, or with the doors of one floor of a building. The rows are built without widgets
// (pickRowsFromList, doorOnFloorRows) so that their texts are tested alone.
#include "shell/BasicsWinUnit.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QPushButton;
class QTableView;

namespace clavora {

class TStringGridModel;
class TStringGridTableModel;

// What the all-button answers.
constexpr int64_t kPickedAll = -1;
// The dialog's result code of the all-button.
constexpr int kAllResult = 5;

struct TPickRow {
    QString first;
    QString second;
    int64_t id = 0;
    bool operator==(const TPickRow&) const = default;
};

struct TPickRows {
    QString firstTitle;
    QString secondTitle;
    std::vector<TPickRow> rows;
};

// The ID as decimal text with two blanks in front for each digit it has fewer than 3.
QString pickIdText(int64_t id);
// Titles " ID" and " Name"; one row per entry in list order: the ID text and " " + the name.
TPickRows pickRowsFromList(const TChoiceList& entries);
// The active doors of the building whose "flr" equals the floor exactly, sorted by display
// name; titles " " + the door word and " Raum"; rows: the name and " " + "romn", a blank and
// "rom" trimmed.
TPickRows doorOnFloorRows(int64_t building, const QString& floor);

class TObjectSelWin final : public QDialog {
    Q_OBJECT
public:
    explicit TObjectSelWin(QWidget* parent = nullptr);
    ~TObjectSelWin() override;

    // Fills the grid; both buttons disabled, no default button until a row is chosen.
    void setRows(const TPickRows& rows, bool allowAll);
    void clearRows();
    // The ID of the current data row, else 0.
    int64_t currentId() const;
    const TStringGridModel& grid() const { return *m_grid; }

    QTableView* Grid = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* ESCBtn = nullptr;
    QPushButton* AllBtn = nullptr;

private:
    void GridClick();
    void GridDblClick();

    std::unique_ptr<TStringGridModel> m_grid;
    TStringGridTableModel* m_model = nullptr;
};

// Shows the rows modally: the ID of the chosen row after OK, kPickedAll after the all-button,
// 0 otherwise (and for no rows, which shows nothing unless showEmpty is set).
int64_t pickFromRows(const TPickRows& rows, bool allowAll, QWidget* parent = nullptr, bool showEmpty = false);
// The list of names with IDs (at least one entry).
int64_t pickFromList(const TChoiceList& entries, bool allowAll, QWidget* parent = nullptr);
// Every active building by its name, sorted; no all-button.
int64_t pickBuilding(QWidget* parent = nullptr);
// The doors of the floor (doorOnFloorRows); no all-button. A floor without doors shows the
// empty list (the answer is 0).
int64_t pickDoorOnFloor(int64_t building, const QString& floor, QWidget* parent = nullptr);
// The dialog while it exists (tests).
TObjectSelWin* objectSelWin();

} // namespace clavora
