#pragma once
// The window that lists a record's linked files: a table grid of date, name, file and folder, a
// double click opens a file, a popup menu opens the folder, copies the file into the data
// folder or removes the entry. The logic lives in TLinkedFilesModel; this frame only shows it.
#include "output/LinkedFilesUnit.h"
#include "output/TableGridUnit.h"
#include "shell/ContentFrameUnit.h"

#include <QString>
#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace clavora {

class TContentForm;

class TLinkedFilesFrame : public TContentFrame {
    Q_OBJECT
public:
    TLinkedFilesFrame(TMiniDB& db, int64_t record, QWidget* parent = nullptr);
    ~TLinkedFilesFrame() override;

    TLinkedFilesModel& model() { return *m_model; }
    // The table grid showing the catalogue's table (row 0 its titles).
    TTableGrid* grid() const { return m_grid; }
    // Fills the grid from the catalogue; selects the row of holg when given.
    void refreshLinkedFiles(const QString& holg = QString());
    // The popup's entries enabled for the current row (also called when it opens).
    void updateMenu();

    QMenu* GridPopup = nullptr;
    QAction* OpenFolder1 = nullptr;
    QAction* CopyToDatafolder1 = nullptr;
    QAction* DeleteEntry1 = nullptr;

private:
    int currentGridRow() const;
    std::unique_ptr<TLinkedFilesModel> m_model;
    TTableGrid* m_grid = nullptr;
};

// Opens the window for the record in a window frame of the content window (OK hidden),
// titled with the record's name; returns when it is closed.
void showLinkedFilesFrame(TContentForm* form, TMiniDB& db, int64_t record, const QString& holg);

// Asks for a file with chooseFile (a file dialog titled with the prompt; '' when cancelled) and
// attaches it to the record; the new file link, or 0.
using TChooseFile = std::function<QString(const QString& title)>;
int64_t pickAndAddLinkedFile(TMiniDB& db, int64_t record, const QString& groupText, const QString& entryName,
                             bool replaceLink, const TChooseFile& chooseFile);

// The file dialog of the menu's "link with a file": an existing file, '' when cancelled. Tests
// install a chooser instead (empty: the dialog again); the previous one is returned.
QString chooseLinkedFile(const QString& title);
TChooseFile setLinkedFileChooser(TChooseFile chooser);

} // namespace clavora
