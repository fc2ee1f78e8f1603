#pragma once
// The barcode dialog ("Barcode"): shows and sets the barcode of a record, or, opened without a
// record, finds the record that carries a typed code. The rules are handover/BarcodeUnit.h's.
#include "handover/BarcodeUnit.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace clavora {

class TBarcodeForm final : public QDialog {
    Q_OBJECT
public:
    explicit TBarcodeForm(QWidget* parent = nullptr);
    ~TBarcodeForm() override;

    // Shows the record (0: none); its code can be typed only when editable and it has none.
    void setItem(int64_t record, bool editable);
    void barcodeEdChange();
    void editBtnClick();
    // Writes the code and closes with 2 (the caller stays); false (dialog stays) when refused.
    bool saveBtnClick();
    void gotoBtnClick();

    int64_t ItemId = 0;
    bool Loading = false;
    // The code as shown when the window opened or the edit began.
    QString m_shownCode;
    // Opened without a record, with no edit of the record found: the field keeps looking up.
    bool m_searching = false;

    QLabel* Label1 = nullptr;
    QLineEdit* BarcodeEd = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* ObjEd = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* GotoBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* EscBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
};

// Opens the dialog for the record (0: to find one); the record to go to, or 0. run: the modal
// loop (tests give their own; empty: the counted modal loop).
int64_t showBarcodeForm(int64_t record, QWidget* owner = nullptr, const std::function<int(TBarcodeForm&)>& run = {});

} // namespace clavora
