#pragma once
// The classification dialog ("Klassifizierung / Kategorisierung"): the user chooses, from all
// classification categories, those that apply to a record, and may make new ones on the way.
// The dialog edits only the list of IDs it is given; the caller writes it (the doors card).
// Categories made while the dialog is open are taken away again when it is cancelled (see
// cards/CategoriesServiceUnit.h).
#include "cards/CategoriesServiceUnit.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace clavora {

class TCategForm final : public QDialog {
    Q_OBJECT
public:
    explicit TCategForm(QWidget* parent = nullptr);
    ~TCategForm() override;

    // Every active category, those of the list selected; OK disabled until the list is clicked.
    void fillBox(const TItemList& selected);
    // The selected categories in list order.
    TItemList selectedIds() const;
    // "Neu": the lower part shown with an empty name.
    void newBtnClick();
    // "Speichern": the category made and selected; false when refused (shown).
    bool saveBtnClick();

    QLabel* Label1 = nullptr;
    QComboBox* ShowClassCombo = nullptr;
    QListWidget* Box = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* EscBtn = nullptr;
    QPushButton* EdBtn = nullptr;
    QPushButton* NewBtn = nullptr;
    QWidget* LowerPanel = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* NameEd = nullptr;
    QLabel* Label3 = nullptr;
    QListWidget* Box2 = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* Esc2Btn = nullptr;

private:
    TCategoriesService m_service;
};

// Shows the dialog over the list (record class and mode are kept for later use); true when
// closed with OK: the list then holds the chosen IDs. Cancelled: the list stays and the
// categories made meanwhile and linked nowhere are taken away. run: the modal loop (tests give
// their own; empty: the counted modal loop).
bool editCategories(int recordClass, int mode, int64_t recordId, TItemList& categories,
                    const std::function<int(TCategForm&)>& run = {});

} // namespace clavora
