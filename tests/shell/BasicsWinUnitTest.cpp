/*
 * Checks the nesting counter, common dialogs, file manager calls, and the helpers for work area,
 * fields and lists. Calls that block in a message loop are tested from within: whileWaiting is
 * handed a job beforehand, and the job runs while the call waits, where it can look at the open
 * dialog, close it or trigger a command. The results are compared after the call has returned.
 * Paths and addresses to be opened go to recorders set up in the tests.
 */
#include "ShellFixture.h"

#include "platform/MessagePump.h"
#include "support/doubles/RecordingFileManager.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace clavora::test {
namespace {

TEST(Nesting, CountedMessagesRaiseTheCounterAndDropCommands) {
    QAction action(nullptr);
    int runs = 0;
    connectCommand(&action, [&] { ++runs; });
    TCountedMessagePump pump;
    platform::ScopedMessagePump usePump(pump);
    int seen = -1;
    whileWaiting([&] {
        seen = nestingCounter();
        action.trigger(); // chosen while a long operation lets messages run
    });
    platform::waitWithMessages(0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(nestingCounter(), 0);
    // The first trigger was dropped and not put off: after a second one outside the wait, runs is
    // 1 and not 2.
    action.trigger();
    EXPECT_EQ(runs, 1);
}

TEST(CommonDialogs, ClosingClosesTheDialogWeOpenedNotOneWithItsTitle) {
    closeOpenCommonDialog(); // none open: nothing
    QDialog stranger;
    stranger.setWindowTitle(QStringLiteral("Datei öffnen"));
    stranger.show();
    QDialog ours;
    ours.setWindowTitle(QStringLiteral("Datei öffnen"));
    QDialog* seen = nullptr;
    // Has to be set up before executeCommonDialog, which returns only when the dialog is closed,
    // and closing it is this job's work.
    whileWaiting([&] {
        seen = openCommonDialog();
        closeOpenCommonDialog();
    });
    EXPECT_FALSE(executeCommonDialog(&ours));
    EXPECT_EQ(seen, &ours);
    EXPECT_EQ(openCommonDialog(), nullptr);
    EXPECT_TRUE(stranger.isVisible());
    EXPECT_FALSE(executeCommonDialog(nullptr));
}

TEST(CommonDialogs, SharedExportDialogProposesTheNextName) {
    const QStringList ext{QStringLiteral(".xlsx"), QStringLiteral(".csv")};
    // A name counts only if it ends in one of the listed extensions, in upper or lower case;
    // folder and extension are then cut off, with slashes and backslashes alike. Otherwise the
    // current name stays, itself without a listed extension: Keys.txt leaves Doors, and Doors.xlsx
    // becomes Doors.
    struct Case {
        const char* current;
        const char* name;
        const char* expected;
    } cases[] = {
        {"Doors", "Keys.xlsx", "Keys"},   {"Doors", "Keys", "Doors"},         {"Doors", "/tmp/x/Keys.CSV", "Keys"},
        {"Doors", "C:\\a\\Keys.csv", "Keys"}, {"Doors", "Keys.txt", "Doors"}, {"Doors.xlsx", "", "Doors"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextExportFileName(QString::fromUtf8(c.current), QString::fromUtf8(c.name), ext),
                  QString::fromUtf8(c.expected))
            << c.name;
    QFileDialog* d = getExcelCsvSaveDialog(QStringLiteral("Doors"));
    EXPECT_EQ(getExcelCsvSaveDialog(QStringLiteral("Keys.xlsx")), d);
    EXPECT_EQ(QFileInfo(d->selectedFiles().value(0)).completeBaseName(), QStringLiteral("Keys"));
    // The same dialog is handed out again and keeps its name. Doors has no extension and so does
    // not replace Keys, as in the second case of the table.
    getExcelCsvSaveDialog(QStringLiteral("Doors"));
    EXPECT_EQ(QFileInfo(d->selectedFiles().value(0)).completeBaseName(), QStringLiteral("Keys"));
}

TEST(FileManager, OpensOnlyFullPathsAndNeverWaits) {
    QStringList opened;
    setUrlOpener([&](const QString& target, bool local) {
        opened << (local ? QStringLiteral("file:") : QStringLiteral("url:")) + target;
        return true;
    });
    EXPECT_FALSE(exploreFolder(QStringLiteral("relative/folder")));
    EXPECT_FALSE(showFileInExplorer(QStringLiteral("x.txt")));
    EXPECT_TRUE(exploreFolder(QStringLiteral("/data/Clavora")));
    // The opener gets the folder, not the file, so the list below holds the same folder twice.
    EXPECT_TRUE(showFileInExplorer(QStringLiteral("/data/Clavora/a b.pdf")));
    QPushButton button;
    openUrlFromControl(&button, QStringLiteral("https://example.org/"));
    openUrlFromControl(&button, QString());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(opened, (QStringList{"file:/data/Clavora", "file:/data/Clavora", "url:https://example.org/"}));
}

// An existing file is handed to the file manager to be shown selected, its path as it stands
// (blanks, quotes and a semicolon included); the folder opens instead when no file manager is
// there, when it refuses later, or when the file does not exist.
TEST(FileManager, AnExistingFileIsShownSelectedElseItsFolderOpens) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Liste 'a'; $(b).xlsx"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QStringList opened;
    setUrlOpener([&](const QString& target, bool) {
        opened << target;
        return true;
    });
    platform::RecordingFileManager files;
    platform::ScopedFileManager scoped(files);

    EXPECT_TRUE(showFileInExplorer(file));
    EXPECT_EQ(files.shown, QStringList{file});
    EXPECT_TRUE(opened.isEmpty());
    // The refusal comes after showFileInExplorer has already returned true, so the folder has to
    // be opened from the late answer.
    files.refuseLater();
    EXPECT_EQ(opened, QStringList{dir.path()}) << "refused: the folder";

    opened.clear();
    files.shown.clear();
    files.available = false;
    // The detour over /./ names the same file. The file manager is asked first, and the folder
    // opens because it is not available.
    EXPECT_TRUE(showFileInExplorer(dir.path() + QStringLiteral("/./") + QFileInfo(file).fileName()));
    EXPECT_EQ(files.shown, QStringList{file}) << "asked with the clean path";
    EXPECT_EQ(opened, QStringList{dir.path()}) << "no file manager: the folder";

    opened.clear();
    files.shown.clear();
    files.available = true;
    EXPECT_TRUE(showFileInExplorer(dir.filePath(QStringLiteral("fehlt.xlsx"))));
    EXPECT_TRUE(files.shown.isEmpty()) << "a missing file is not asked for";
    EXPECT_EQ(opened, QStringList{dir.path()});
    // The opener holds a reference to the local list, so it is replaced by an empty one before the
    // list goes away.
    setUrlOpener({});
}

TEST(Layout, WorkAreaFitting) {
    // Centred: (1920 - 1350) / 2 = 285. The height is capped at 1040 - 2 * 10 = 1020, so 10 pixels
    // stay free above and below, while a width too large takes the whole 1024 in the next case.
    EXPECT_EQ(fitRectToWorkArea(QRect(0, 0, 1920, 1040), 1350, 1130, 0), QRect(285, 10, 1350, 1020));
    EXPECT_EQ(fitRectToWorkArea(QRect(0, 0, 1024, 700), 1350, 600, 0), QRect(0, 50, 1024, 600));
    // Moved back, not shrunk: 1920 - 400 = 1520 and 1040 - 300 = 740. The next rectangle is too
    // wide to fit and is cut from 3000 to 1920 - 20 = 1900.
    EXPECT_EQ(keepRectInWorkArea(QRect(1800, 900, 400, 300), QRect(0, 0, 1920, 1040)), QRect(1520, 740, 400, 300));
    EXPECT_EQ(keepRectInWorkArea(QRect(0, 0, 3000, 300), QRect(0, 0, 1920, 1040)), QRect(0, 0, 1900, 300));
    // Never over a panel at the top or left of the screen.
    EXPECT_EQ(keepRectInWorkArea(QRect(0, 0, 400, 300), QRect(40, 32, 1880, 1008)), QRect(40, 32, 400, 300));
    EXPECT_EQ(fontSizeForChars(1280, 8, 130), 12);
    EXPECT_EQ(fontSizeForChars(1280, 0, 130), 0);
}

TEST(Combos, SelectionByStoredValue) {
    QComboBox empty;
    selectComboByObject(&empty, 5, 0);
    EXPECT_EQ(empty.currentIndex(), -1);
    QComboBox c;
    c.addItem(QStringLiteral("A"), QVariant::fromValue<qlonglong>(10));
    c.addItem(QStringLiteral("B"), QVariant::fromValue<qlonglong>(20));
    c.setCurrentIndex(1);
    // No entry holds 99, so the selection goes from index 1 to the first entry;
    // trySelectComboByObject in contrast reports a miss and leaves the selection alone.
    selectComboByObject(&c, 99, 0);
    EXPECT_EQ(c.currentIndex(), 0);
    EXPECT_TRUE(trySelectComboByObject(&c, 20));
    EXPECT_FALSE(trySelectComboByObject(&c, 30));
    EXPECT_EQ(getComboSelectedObject(&c, -1), 20);

    const TChoiceList same = comboEntries(&c);
    QSignalSpy spy(&c, &QComboBox::currentIndexChanged);
    // Refilling with equal entries must not emit an index change, or handlers connected to it
    // would run for nothing.
    fillComboAndSelectObject(&c, &same, kCurrentSelection);
    EXPECT_EQ(spy.count(), 0);
    const TChoiceList other{{QStringLiteral("C"), 30}, {QStringLiteral("B"), 20}};
    fillComboAndSelectObject(&c, &other, kCurrentSelection); // keeps the selected value
    EXPECT_EQ(c.count(), 2);
    EXPECT_EQ(getComboSelectedObject(&c, -1), 20);
}

TEST(Fields, ModesSetReadOnlyAndColour) {
    QLineEdit e;
    setInputOrLockedMode(&e, false);
    EXPECT_TRUE(e.isReadOnly());
    EXPECT_EQ(e.palette().color(QPalette::Base), QColor(0xD0, 0xD0, 0xD0));
    setInputMode(&e);
    EXPECT_FALSE(e.isReadOnly());
    EXPECT_EQ(e.palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xD0)); // pale yellow
    QPlainTextEdit memo;
    setViewOrLockedMode(&memo, false); // memos have no locked mode
    EXPECT_TRUE(memo.isReadOnly());
    EXPECT_EQ(memo.palette().color(QPalette::Base), QColor(Qt::white));
    QComboBox combo;
    setLockedMode(&combo);
    EXPECT_FALSE(combo.isEnabled());
}

TEST(Focus, HiddenPageRefusesFocusQuietly) {
    QWidget window;
    auto* pages = new QStackedWidget(&window);
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    pages->addWidget(page1);
    pages->addWidget(page2);
    auto* edit = new QLineEdit(page2);
    window.show();
    // A QStackedWidget shows the page added first, so the field on page2 is hidden and cannot take
    // focus yet.
    EXPECT_FALSE(trySetFocus(edit));
    EXPECT_FALSE(trySetFocus(nullptr));
    pages->setCurrentIndex(1);
    EXPECT_TRUE(canFocusControl(edit));
}

TEST(Lists, RowColoursAndTabText) {
    // The colours are numbers with blue in the highest byte: 0xF0FFE8 is a pale green with red
    // 0xE8 and blue 0xF0, and 0x800000 is navy.
    EXPECT_EQ(listRowColor(0, false, false, 0), 0xFFFFFFu);
    EXPECT_EQ(listRowColor(1, false, false, 0), 0xF0FFE8u);
    EXPECT_EQ(listRowColor(1, true, false, 0), 0x800000u);
    EXPECT_EQ(splitRowText(QStringLiteral("Tür 1\t3 Schlüssel")), qMakePair(QStringLiteral("Tür 1"), QStringLiteral("3 Schlüssel")));
    EXPECT_EQ(splitRowText(QStringLiteral("ohne")), qMakePair(QStringLiteral("ohne"), QString()));
}

TEST(CommonDialogs, FileDialogsShowTheProgramsFilterAsEntries) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"plan.png", "plan.bmp", "notes.txt"}) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList filters;
    QString chosen;
    whileWaiting([&] {
        auto* dialog = qobject_cast<QFileDialog*>(openCommonDialog());
        if (!dialog) return;
        filters = dialog->nameFilters();
        dialog->selectFile(dir.filePath(QStringLiteral("plan.png")));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    chosen = chooseOpenFileName(nullptr, QStringLiteral("Bild"), dir.path(),
                                QStringLiteral("Bilder|*.jp*;*.bmp;*.png|alle Dateien|*.*"));
    // The patterns after each name are split at semicolons and joined with blanks. The pattern *.*
    // becomes * because one with a dot would miss names that have none.
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Bilder (*.jp* *.bmp *.png)"), QStringLiteral("alle Dateien (*)")}));
    EXPECT_EQ(QFileInfo(chosen).fileName(), QStringLiteral("plan.png"));

    // Cancelled: no name; the save dialog takes a full path as its start.
    whileWaiting([&] { closeOpenCommonDialog(); });
    EXPECT_TRUE(chooseSaveFileName(nullptr, QString(), dir.filePath(QStringLiteral("x.pis")),
                                   QStringLiteral("Definition|*.pis"))
                    .isEmpty());
}

} // namespace
} // namespace clavora::test
