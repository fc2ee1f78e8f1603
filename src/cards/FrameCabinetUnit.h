#pragma once
// The cabinets card (page 6): key cabinets (record class 8) with name, number of compartments,
// columns, rows and remark; below the list the software users with access to the cabinet; below
// the fields the keys and bunches kept in the cabinet with their hook and "ct / tl", which the
// card prints or exports.
//
// Every rule is TCabinetsCardService's (cards/CabinetsCardServiceUnit.h); the card reads its
// fields (readCard) and shows.
#include "cards/CabinetsCardServiceUnit.h"
#include "cards/FrameMotherUnit.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace clavora {

class TListingGridFrame;

class TFrameCabinet final : public TFrameMother {
    Q_OBJECT
public:
    explicit TFrameCabinet(QWidget* parent = nullptr);
    ~TFrameCabinet() override;

    // ----- TFrameMother ----------------------------------------------------------------------
    void initFrame() override;
    void setTexts() override;
    // The key-system filter of the keys grid offers the key systems of the file as it is now.
    void refillChoiceBoxes() override;
    void setViewMode() override;
    void setEditMode() override;
    void clearCard() override;
    void showItem(int64_t id) override;
    TCardSaveRequest readCard() override;
    QWidget* nameField() const override;
    void layoutCard() override;
    // The key list printed or exported (the right to print; a cabinet shown).
    bool printListOf(bool preselectSpreadsheet) override;

    TCabinetFields readFields() const;
    // The users checked in the box.
    TItemList checkedUsers() const;
    TCabinetsCardService& cabinets() const { return static_cast<TCabinetsCardService&>(service()); }

    QLabel* NameLabel = nullptr;
    QLineEdit* NameEd = nullptr;
    QLineEdit* PanelEd = nullptr;
    QLineEdit* ColEd = nullptr;
    QLineEdit* RowEd = nullptr;
    QPlainTextEdit* RemMemo = nullptr;
    QWidget* UsersPanel = nullptr;
    QListWidget* UsersBox = nullptr;
    QTabWidget* KeysPageControl = nullptr;
    QWidget* KeysSheet = nullptr;
    TListingGridFrame* KeysListingGridFrame = nullptr;

private:
    void fillUsersBox(const TItemList& checked);
    // The number fields side by side in one row, or under one another where the panel is too
    // narrow for the row (a small window, a large zoom): the name field stays in sight.
    void arrangeFields(bool stacked);
    int fieldsLeastWidth(bool stacked) const;
    QLabel* m_panelLabel = nullptr;
    QLabel* m_colLabel = nullptr;
    QLabel* m_rowLabel = nullptr;
    QLabel* m_remLabel = nullptr;
    bool m_fieldsStacked = false;
    int64_t m_lastTemplate = 0; // the template chosen at the last print, offered first
    void setFieldsInput(bool input);
};

} // namespace clavora
