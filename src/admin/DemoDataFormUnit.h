#pragma once
// The window that makes numbered invented records (keys, cylinders, doors or persons) in one
// go; the work is admin/DemoDataUnit.h's. It is made once, stays on top of the main window
// without blocking it, and keeps its inputs between showings.
#include "shell/ContentFrameUnit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace clavora {

class TDemoDataFrame final : public TContentFrame {
    Q_OBJECT
public:
    explicit TDemoDataFrame(QWidget* parent = nullptr);
    // Fills the key systems, buildings and the classes the user may make (the class of the page
    // in front chosen when it is one of them, else the first).
    void fill(int pageClass, bool allowRandomLinks);
    // The class's fields; once filled, the main window goes to the class's page.
    void ClassBoxClick();
    // Makes the records (a closed database is opened first; when it cannot be, that is told);
    // then the main window shows its doors page. The number made (0 also for refused input,
    // which resets its field).
    int OkBtnClick();

    QLineEdit* CntEd;
    QLineEdit* FirstEd;
    QListWidget* ClassBox;
    QLabel* KSLabel;
    QComboBox* KeysystemCombo;
    QLabel* HouseLabel;
    QComboBox* HouseCombo;
    QLineEdit* NameEd;
    QLineEdit* RemEd;
    QCheckBox* RandomLinksCheck;

private:
    bool m_filled = false; // a class chosen after filling switches the main window's page
};

// The inputs of the window with "Datensätze erzeugen" (OK: makes records, the window stays) and
// "Schließen" below them.
class TDemoDataForm final : public QDialog {
    Q_OBJECT
public:
    explicit TDemoDataForm(QWidget* parent = nullptr);
    ~TDemoDataForm() override;

    TDemoDataFrame* Frame;
    QPushButton* OkBtn;
    QPushButton* EscBtn;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void FormClose();
};

// Shows the window, made on first use (owned by the main window): a visible one is brought to
// the front as it is; otherwise its lists are filled anew (the class of the page in front chosen,
// the building back to "-") and it is shown centred on the main window. The window; nullptr when
// the user may make none of the classes (refused with one message, demoWindowAllowed).
TDemoDataForm* showDemoData(bool allowRandomLinks);
// The window when it was made, else nullptr.
TDemoDataForm* demoDataForm();

} // namespace clavora
