#pragma once
// The window of the relations list: the leading class, a check box and a field list for each
// of the four classes, "Auflisten", the list in a table grid (a click on a caption orders the
// rows inside each leader block by that column), going to the key, door or cylinder of a row,
// printing through the print-selection dialog and exporting into a spreadsheet file.
#include "admin/AnalysisListFrameUnit.h"
#include "admin/RelationsListUnit.h"

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;

namespace clavora {

// The leader and the field lists with their ticks, kept between openings in one run.
TRelationsChoice& relationsChoiceState();
void resetRelationsChoiceState();

class TRelationsFrame final : public TAnalysisListFrame {
    Q_OBJECT
public:
    explicit TRelationsFrame(QWidget* parent = nullptr);

    // The choices into the controls (lists filled on first use).
    void prepare();
    void StartBtnClick();
    // The controls into the kept choice.
    TRelationsChoice choice() const;
    // The record of the class in the current row; 0 when none.
    int64_t currentOf(int cls) const;

    QComboBox* LeaderCombo;
    QPushButton* StartBtn;
    // Doors, keys, persons, cylinders (classes 3, 4, 5, 6).
    std::array<QCheckBox*, 4> ClassChecks;
    std::array<QListWidget*, 4> FieldLists;
    QPushButton* GotoDoorBtn;
    QPushButton* GotoCylBtn;
    QPushButton* GotoKeyBtn;

    int64_t SelectedRecord = 0;

protected:
    std::unique_ptr<TTable> outputTable() const override;
    QString outputTitle() const override;

private:
    void updateGotoButtons();
    void gotoClass(int cls);
    mutable std::vector<TRelationRec> m_relations; // the listing marks the ones it used
    bool m_collected = false;
    int32_t m_sortedBy = -1; // the caption clicked since the listing
};

// Shows the list maximised in a window frame of the content window, modally; "Es ist keine
// Datenbank geladen." without a loaded database. A chosen record is shown on its page.
void showRelations(TContentForm* form);

} // namespace clavora
