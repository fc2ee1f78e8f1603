#pragma once
// The info window (" Info und Kontakt"): product name and version, the numbers of doors, keys
// and persons in the open database, the maker's contact lines with links, and the paths of the
// data folder and the program file with buttons that open them in the file manager. It is
// made for each showing and freed afterwards, so the counts are those of that moment.
#include <QDialog>
#include <QString>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QAction;

namespace clavora {

// The text table of the unit ("ContactUnit").
namespace ContactForm {
QString GetText(int number);
}

// Not deleted doors, keys and persons of the open database (0 without one).
struct TInfoCounts {
    int32_t doors = 0;
    int32_t keys = 0;
    int32_t persons = 0;
    bool operator==(const TInfoCounts&) const = default;
};
TInfoCounts infoWindowCounts();

class TContactForm final : public QDialog {
    Q_OBJECT
public:
    explicit TContactForm(QWidget* parent = nullptr);
    ~TContactForm() override;

    // Fills every field from the program and the open database.
    void fill();

    void OpenDataFolderBtnClick();
    void OpenPgmFolderBtnClick();
    void copyURL1Click();
    void copyMail1Click();
    void copyAddressClick();

    QLabel* ProductLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* KeysLabel = nullptr;
    QLabel* PersonsLabel = nullptr;
    QLabel* DoorsCountLabel = nullptr;
    QLabel* KeysCountLabel = nullptr;
    QLabel* PersonsCountLabel = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QLabel* wwwLabel = nullptr;
    QLabel* MailLabel = nullptr;
    QLineEdit* DataDirEd = nullptr;
    QLineEdit* PgmDirEd = nullptr;
    QPushButton* OpenDataFolderBtn = nullptr;
    QPushButton* OpenPgmFolderBtn = nullptr;
    QPushButton* Button1 = nullptr;
    QAction* copyURL1 = nullptr;
    QAction* copyMail1 = nullptr;
    QAction* copyAddress = nullptr;
};

// Makes the window, fills it, shows it modally and frees it.
void showInfoWindow(QWidget* parent = nullptr);

} // namespace clavora
