#pragma once
// The stock-taking dialog "verfügbarer Bestand laut Inventur": the counted available stock of
// a key or key bunch with a remark for the journal. The write is StockTakingUnit's; a text
// that is not a whole number of 0 or more is refused with a message and the dialog stays open.
// A count that with the copies out of stock exceeds the total asks first whether the total
// grows; No leaves everything as it was and the dialog open.
#include "handover/StockTakingUnit.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace clavora {

class TIventurForm final : public QDialog {
    Q_OBJECT
public:
    explicit TIventurForm(int64_t id, QWidget* parent = nullptr);
    ~TIventurForm() override;

    // "Übernehmen": the count written and the dialog closed with OK; false (still open) when
    // the text was refused or the write failed.
    bool saveBtnClick();
    int64_t id() const { return m_id; }

    QLabel* Label1 = nullptr;
    QLabel* KeyLabel = nullptr;
    QLabel* EmbossLabel = nullptr;
    QLineEdit* CntEd = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* TotalLabel = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* RemEd = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    int64_t m_id;
};

// The dialog for the record; true when closed with OK (the count was stored). run replaces the
// modal loop (tests) and answers as the dialog would.
bool showIventurForm(int64_t id, QWidget* parent = nullptr,
                     const std::function<int(TIventurForm&)>& run = {});

} // namespace clavora
