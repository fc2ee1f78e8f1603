#pragma once
// File dialogs as a user answers them, and a page's "Exportieren": output hooks that note every
// print and every grid written to a spreadsheet file, the save dialog answered with a name.
#include "shell/BasicsWinUnit.h"
#include "shell/ContactUnit.h"
#include "shell/SubsystemHooksUnit.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace clavora::test {

// Runs the command; the file dialog it opens through the program's common dialog is handed to
// answer once it shows (which accepts or rejects it).
inline void runAnsweringFileDialog(const std::function<void(QFileDialog&)>& answer,
                                   const std::function<void()>& command) {
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(openCommonDialog());
        if (!dialog || !dialog->isVisible()) return;
        poll.stop();
        answer(*dialog);
    });
    poll.start();
    command();
    poll.stop();
}

// The file chosen as a user does it: the folder set and the bare name typed into the name field
// (selectFile leaves a focused field as it is), then the dialog ended as accepted without its own
// checks, which read a folder listing that loads in the background.
inline void chooseInFileDialog(QFileDialog& dialog, const QString& path) {
    const QFileInfo file(path);
    dialog.setDirectory(file.absolutePath());
    dialog.selectFile(file.fileName());
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(file.fileName());
    static_cast<QDialog&>(dialog).done(QDialog::Accepted);
}

// Installed while it lives: the prints counted, the file and rows of each spreadsheet kept.
class ExportRecording {
public:
    struct Hooks final : TOutputHooks {
        int printed = 0;
        QString printedTitle; // the title of the last print ('' for a table without one)
        QString file;
        QList<QStringList> rows;
        bool printTable(const QList<QStringList>&, QWidget*) override {
            ++printed;
            printedTitle.clear();
            return true;
        }
        bool printList(const QList<QStringList>&, const QString& title, QWidget*) override {
            ++printed;
            printedTitle = title;
            return true;
        }
        std::function<void()> whileWriting; // run as the file is written
        bool gridToSpreadsheetFile(const TStringGridModel& grid, int firstCol, int firstRow,
                                   const QString& fileName) override {
            if (whileWriting) whileWriting();
            file = fileName;
            rows.clear();
            for (int r = firstRow; r < grid.rowCount(); ++r) {
                QStringList row;
                for (int c = firstCol; c < grid.colCount(); ++c) row << grid.cell(c, r);
                rows << row;
            }
            return true;
        }
    };

    ExportRecording() {
        auto hooks = std::make_unique<Hooks>();
        m_hooks = hooks.get();
        installOutputHooks(std::move(hooks));
    }
    ~ExportRecording() { installOutputHooks(nullptr); }
    ExportRecording(const ExportRecording&) = delete;
    ExportRecording& operator=(const ExportRecording&) = delete;

    const Hooks& out() const { return *m_hooks; }
    Hooks& hooks() { return *m_hooks; }

    // Runs the command; the save dialog it opens is answered with target.
    void run(const QString& target, const std::function<void()>& command) {
        runAnsweringFileDialog(
            [&target](QFileDialog& dialog) { chooseInFileDialog(dialog, target); },
            command);
    }

private:
    Hooks* m_hooks = nullptr;
};

} // namespace clavora::test
