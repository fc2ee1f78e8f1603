#pragma once
// The frame the analysis lists share: a top panel for the list's choices, the list in a table
// grid, and a foot with "Exportieren" (the list as shown into a spreadsheet file the user
// names) and "PDF/Drucken" (through the print-selection dialog) on the left, the list's go-to
// buttons in the middle and "Schließen" on the right; and the maximised window frame it opens in.
#include "shell/ContentFrameUnit.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace clavora {

class TContentForm;
class TTable;
class TTableGrid;
class TTableRow;

// "Bitte warten" over the main window while a list is built or sorted (nothing without the
// shell's services); gone when the guard goes.
class TListWait {
public:
    TListWait();
    ~TListWait();
    TListWait(const TListWait&) = delete;
    TListWait& operator=(const TListWait&) = delete;

private:
    bool m_shown = false;
};

class TAnalysisListFrame : public TContentFrame {
    Q_OBJECT
public:
    TAnalysisListFrame(QWidget* parent, const char* objectName, const char* gridName);

    void ExportBtnClick();
    void PrintBtnClick();

    QWidget* TopPanel;
    TTableGrid* Grid;
    QWidget* FootPanel;
    QPushButton* ExportBtn;
    QPushButton* PrintBtn;
    QPushButton* EscBtn;

protected:
    // A new table of the list as shown, for the output (the dialog's field choice may hide its
    // columns, so the grid's own table is not lent out); nullptr when there is nothing.
    virtual std::unique_ptr<TTable> outputTable() const = 0;
    virtual QString outputTitle() const = 0;
    // The grid's cell that becomes the first cell of an export (column, row).
    virtual QPoint exportOrigin() const { return {0, 0}; }

    // A button of the foot's middle group.
    QPushButton* addGotoButton(const char* name, const QString& caption);
    // A widget between the grid and the foot (stretching like the grid).
    void addBelowGrid(QWidget* widget);
    // The grid's current row when it is a body row; nullptr otherwise.
    const TTableRow* currentBodyRow() const;
    // Closes the window frame around the frame with the result.
    void closeWith(int result);
    // The texts' translation into the current language.
    static QString translated(const QString& german);

private:
    QVBoxLayout* m_layout;
    QHBoxLayout* m_gotoButtons;
};

// Shows the frame maximised in a new window frame of the content window (the window frame's
// own foot hidden, the title a German text translated), runs prepare first and reads the
// frame in done before it goes; the window's result. Without a window the frame is freed and
// the result is "closed".
int showAnalysisListWindow(TContentForm* form, TAnalysisListFrame* content, const QString& germanTitle,
                           const std::function<void()>& prepare, QWidget* focus,
                           const std::function<void(int result)>& done);

} // namespace clavora
