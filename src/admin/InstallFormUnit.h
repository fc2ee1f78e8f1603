#pragma once
// The install dialog: installs the running program (normally an installer file) into a folder
// of the user's choice, with a menu entry, a desktop icon, an uninstall entry and a start of
// the installed program. The two folder buttons offer the prefixes of one user
// (~/.local/opt/Tarvo/Clavora/) and of all users (/opt/Tarvo/Clavora/, which needs
// administrator rights; without them the user is told to run the program with them).
#include "admin/InstallUnit.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace clavora {

// The folder a chosen folder becomes: with '/' and the product's name appended unless the
// folder already names the product.
QString chosenInstallFolder(const QString& chosen, const QString& productName);
// The typed folder as an install prefix with trailing '/', or nullopt for a folder that is
// not an absolute local path (relative, '\', control characters).
std::optional<QString> installFolderFromInput(const QString& text);
// The folder of the ini file named by the registry value "Exec" of the current user, else of
// the machine, when that ini file and its folder exist (without trailing '/'); else ''.
QString previousInstallFolder();
// The warning after an install whose menu entry, icon or log could not be written.
QString failedInstallWritesText(const QStringList& paths);
// The dialog's explanation (phrases 70, 77 with its last word a link to 78, 71, 72, 73) as HTML.
QString installExplanationHtml();

class TInstallForm final : public QDialog {
    Q_OBJECT
public:
    TInstallForm(TInstallOptions& options, QWidget* parent = nullptr, TFileSections* sections = nullptr,
                 TInstallPlaces places = defaultInstallPlaces());
    ~TInstallForm() override;

    void prepare(const QString& previousFolder);
    void ChooseFolderBtnClick();
    void ProgramFilesBtnClick();
    void UserProfileBtnClick();
    void OkBtnClick();
    // Refused while an install runs.
    void reject() override;
    // "Icon für alle Benutzer" only where the system's applications folder can be written.
    void updateAllUsersChoice();

    QLabel* TextPanel;
    QPushButton* ChooseFolderBtn;
    QPushButton* ProgramFilesBtn;
    QPushButton* UserProfileBtn;
    QLineEdit* PathEd;
    QCheckBox* AdminCheck;
    QCheckBox* IconCheck;
    QCheckBox* StartmenuCheck;
    QCheckBox* UninstallEntryCheck;
    QRadioButton* ThisUserRadio;
    QRadioButton* AllUsersRadio;
    QCheckBox* StartPgmCheck;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    const TInstallOrderRec& order() const { return m_order; }
    // The desktop's tool that asks for administrator rights ('' when there is none).
    QString ElevationTool = elevationToolPath();

private:
    void fillText();
    // The install handed to the copy with rights, the dialog's controls off meanwhile.
    TElevatedInstall runElevatedStep();

    TInstallOptions& m_options;
    TInstallOrderRec m_order;
    TFileSections* m_sections;
    TInstallPlaces m_places;
    bool m_busy = false; // an install runs
};

// The main window's "install the program": true when installed.
bool showCVInstallWin(QWidget* mainWindow);

} // namespace clavora
