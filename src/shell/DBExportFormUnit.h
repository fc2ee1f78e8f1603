#pragma once
// The dialog of the database export: which buildings, which persons and how anonymised, the
// users and passwords, then "Speichern unter ...". The dialog only gathers the choice; the
// option bits, the target's extension, the refusal of an existing file, the copy and its
// thinning are the domain's (domain/DBExportUnit.h).
#include "domain/DBExportUnit.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace clavora {

class TDBExportForm final : public QDialog {
    Q_OBJECT
public:
    // The file the user chose for the proposed one; '' when cancelled.
    using TTargetChooser = std::function<QString(QWidget* owner)>;
    // The export of the main database (exportDatabase by default).
    using TExporter = std::function<TDBExportResult(const QString& chosenFile, uint16_t options,
                                                    const QString& userName, const QString& password)>;

    explicit TDBExportForm(QWidget* parent = nullptr);
    ~TDBExportForm() override;

    // Before each showing: the building choice from the marked buildings, text 4, the save
    // button enabled.
    void prepare();
    // The choice as the boxes show it.
    TDBExportChoice choice() const;
    // Enables or disables the four boxes under "Personen anonymisieren".
    void enableAnonymizeChecks(bool enabled);
    // "Speichern unter ...": options, target, export; closes with OK when the export was done.
    void saveBtnClick();

    // Tests script the file choice and watch the export; empty puts the real one back.
    void setTargetChooser(TTargetChooser chooser);
    void setExporter(TExporter exporter);

    QRadioButton* AllHousesRadio = nullptr;
    QRadioButton* OnlyMarkedHousesRadio = nullptr;
    QRadioButton* WithPersonsRadio = nullptr;
    QRadioButton* OnlyHousePersonsRadio = nullptr;
    QRadioButton* WOPersonsRadio = nullptr;
    QCheckBox* AnoPersonsRadio = nullptr;
    QCheckBox* AnoNamesCheck = nullptr;
    QCheckBox* AnoDeptCheck = nullptr;
    QCheckBox* AnoNrCheck = nullptr;
    QCheckBox* AnoRemCheck = nullptr;
    QCheckBox* DelUsersCheck = nullptr;
    QCheckBox* NewUserCheck = nullptr;
    QLineEdit* UserEd = nullptr;
    QLineEdit* PWEd = nullptr;
    QLabel* StaticText = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    QString chooseTargetWithDialog();
    void userFieldsLeft();

    std::unique_ptr<QFileDialog> m_saveDialog;
    TTargetChooser m_chooser;
    TExporter m_exporter;
};

// Shows the export dialog modally over the owner's window (else the main window); made on first
// use and kept. True when a database was exported.
bool showDatabaseExport(QWidget* owner = nullptr);
// The dialog while it exists.
TDBExportForm* dbExportForm();

} // namespace clavora
