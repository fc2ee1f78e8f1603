#pragma once
// The data-folder check: a small window that lists where a data folder could live (the XDG
// folders, /var/lib, the program's own "Data" folder, the documents folder), shows which exist,
// opens one in the file manager, and tests whether the program can write there. It changes no
// setting. The write test makes a folder "test" in the chosen place only when there is none,
// and removes only that folder again (never recursively).
#include "foundation/ErrorUnit.h"
#include "shell/ContentFrameUnit.h"

#include <QString>
#include <vector>

class QPushButton;
class QTableWidget;

namespace clavora {

class TContentForm;

struct TDataFolderRow {
    QString Name;
    QString Path; // kFolderNotFound for a missing program "Data" folder
};
inline const QString kFolderNotFound = QStringLiteral("(not found)");

// The five rows: "APPDATA" ($XDG_CONFIG_HOME), "LOCAL_APPDATA" ($XDG_DATA_HOME),
// "COMMON_APPDATA" (/var/lib), "./Data" (beside the program), "PERSONAL" (documents).
std::vector<TDataFolderRow> dataFolderRows(const QString& exeFolder);
// A row's path that the buttons act on.
bool isCheckableFolder(const QString& path);
// Writes and deletes a test file in path + "/test"; the folder "test" is made only when it is
// missing, and then removed again when empty.
TStandardResult testDataFolderByWriting(const QString& path);

class TDataFoldersFrame final : public TContentFrame {
    Q_OBJECT
public:
    explicit TDataFoldersFrame(QWidget* parent = nullptr);
    void fillGrid();
    void OpenBtnClick();
    void WriteBtnClick();

    QTableWidget* Grid;
    QPushButton* OpenBtn;
    QPushButton* WriteBtn;

private:
    QString selectedPath() const;
    void sizeColumns();
};

// Shows the window modally on the content window; frees it when it closes.
void showDataFoldersWindow(TContentForm* form);

} // namespace clavora
