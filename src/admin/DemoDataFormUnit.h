#pragma once
// The window that makes numbered invented records (keys, cylinders, doors or persons) in one
// go; the work is admin/DemoDataUnit.h's.
#include "shell/ContentFrameUnit.h"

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
    // Fills the key systems, buildings and classes (the class of the page in front chosen).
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

// Shows the window on the main window's content (modal; OK makes records and keeps it open).
void showDemoData(bool allowRandomLinks);

} // namespace clavora
