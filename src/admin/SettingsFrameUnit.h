#pragma once
// The settings page: a list of four pages ("Angaben", "Dateien", "Sonstiges",
// "Druckvorlagen") beside the page chosen. It only shows and collects the settings; where each
// lives and how it is written is admin/SettingsUnit.h.
#include "admin/SettingsUnit.h"
#include "shell/ContentFrameUnit.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace clavora {

class TPrintTemplatesFrame;

class TSettingsFrame final : public TContentFrame {
    Q_OBJECT
public:
    explicit TSettingsFrame(QWidget* parent = nullptr);
    ~TSettingsFrame() override;

    // Reads every setting into the page; with showTemplates the template page is chosen.
    void loadSettings(bool showTemplates);
    // The database settings as the page holds them now.
    TDatabaseSettings pageDatabaseSettings() const;
    // Stores them (the window closes, the data folder is to change); false when refused.
    bool saveDatabaseSettings();

    void ListBoxClick();
    void PersonsTermTakeBtnClick();
    void DataDirEditBtnClick();
    void AutoLoginMakeBtnClick();
    void AutoLoginRevokeBtnClick();
    void ConverterTakeBtnClick();
    int currentPage() const;

    QListWidget* ListBox;
    QStackedWidget* PageControl;
    QComboBox* PersonsTermCombo;
    QComboBox* PersonsDeptTermCombo;
    QPushButton* PersonsTermTakeBtn;
    QCheckBox* MinStoreKeysCheck;
    QComboBox* StartTabCombo;
    QLineEdit* PwLenEd;
    QLineEdit* PwLowEd;
    QLineEdit* PwCapEd;
    QLineEdit* PwDigEd;
    QLineEdit* PwSpcEd;
    QPushButton* MandantBtn;
    QPushButton* KeySystemsBtn;
    QLineEdit* DataDirEd;
    QPushButton* DataDirEditBtn;
    QLineEdit* DocDirEd;
    QLineEdit* TempDirEd;
    QCheckBox* SigPadCheck;
    QCheckBox* KeyCutCheck;
    QCheckBox* WebLinksCheck;
    QCheckBox* RandomUsernameCheck;
    QCheckBox* SaveWithoutBakCheck;
    QLineEdit* autoLoginEd;
    QPushButton* AutoLoginMakeBtn;
    QPushButton* AutoLoginRevokeBtn;
    QLineEdit* ConverterEd;
    QPushButton* ConverterTakeBtn;
    QGroupBox* TryOutBox;
    QPushButton* CreateDemoDataBtn; // makes demo records with random links
    TPrintTemplatesFrame* TemplatesPage;

private:
    void showAutoLoginState();
    bool m_loading = true;
    TDatabaseSettings m_loaded;
};

// The page in a window frame over the main window's content; returns when it is closed, the
// database settings stored.
void showSettingsFrame(QWidget* owner, bool showTemplates);

// Refuses a data folder in a "Sandbox" or "Backup" folder (the message shown) and otherwise
// stores it as the data path and starts the program anew there; false when refused or the
// start failed.
bool openDataFolderElsewhere(const QString& folder);

// "Datenbank auswählen ...": asks for a folder and takes it when it holds a database or is
// empty (a new database starts there); other folders, the one in use and folders inside
// "Sandbox" or "Backup" are refused with a message. Taking it stores the data path and starts
// the program anew there, where the user logs in. Whether the program was started anew.
bool showDatabaseChoice();
// The same without the dialog, for a chosen folder.
bool chooseDatabaseFolder(const QString& folder);

} // namespace clavora
