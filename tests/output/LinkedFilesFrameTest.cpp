/*
 * Drives the linked files grid, the window around it and the hooks for a holding's files, with
 * real files in a temporary folder and records in the fixture's database. The fixture grants the
 * rights and replaces the desktop's opener by one that notes the path, so nothing is launched.
 * File choosers are replaced by lambdas, and answers to questions are queued before the action
 * that asks. Results are read back from the grid, the model and the database.
 */
#include "output/LinkedFilesFrameUnit.h"
#include "output/OutputHooksInstallUnit.h"

#include "domain/DomainFixture.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/WindowFrameUnit.h"
#include "domain/UnitCV100Globals.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <gtest/gtest.h>

namespace clavora {
namespace {

class LinkedFilesFrameTest : public test::DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        userAuth().setAll(UaYesAll); // deleting and copying need the record's right
        PgmSet().DataPath = dir.path() + u'/';
        // The replacement captures this fixture, so the previous opener is kept and must be put
        // back before the fixture is gone.
        previousOpener = setUrlOpener([this](const QString& path, bool) {
            opened << path;
            return true;
        });
    }
    // Undone in the reverse order of SetUp: the opener first, while the base fixture still stands.
    void TearDown() override {
        setUrlOpener(previousOpener);
        DomainFixture::TearDown();
    }
    int64_t attach(int64_t record, const QString& name) {
        const QString path = QDir(outside.path()).filePath(name);
        test::writeAll(path, "x");
        // The description can be dereferenced here because the file was written just before. The
        // result is the new link's id, and tests take a value above 0 as success. The group is
        // left empty.
        return addLinkedFile(db(), record, *describeFile(path), QString(), QStringLiteral("Entry ") + name, false);
    }

    ScopedPgmSet pgmSet;
    QTemporaryDir outside;
    QStringList opened;
    TUrlOpener previousOpener;
};

TEST_F(LinkedFilesFrameTest, TheGridShowsTheFilesAndThePopupFollowsTheRow) {
    const int64_t key = item(4, {{"n", "K1"}});
    ASSERT_GT(attach(key, QStringLiteral("a.pdf")), 0);
    ASSERT_GT(attach(key, QStringLiteral("b.pdf")), 0);
    TLinkedFilesFrame frame(db(), key);
    frame.show();
    TTableGrid* grid = frame.grid();
    const auto text = [grid](int r, int c) { return grid->model()->index(r, c).data().toString(); };
    // Two files make three rows, because row 0 holds the headings. Grid row 1 is therefore the
    // first file, at index 0 in the model's rows.
    ASSERT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(text(0, 0), QStringLiteral("Datum"));
    EXPECT_EQ(text(1, 2), QStringLiteral("a.pdf"));
    EXPECT_EQ(text(2, 1), QStringLiteral("Entry b.pdf"));
    EXPECT_EQ(text(1, 3), outside.path());
    EXPECT_EQ(grid->currentIndex().row(), 1) << "the first file is current";

    // The menu actions must follow the current row: off on the heading row, on for both files. Row
    // 0 comes first, so the step to row 1 has to switch them on again.
    const struct {
        int row;
        bool enabled;
    } rows[] = {{0, false}, {1, true}, {2, true}};
    for (const auto& c : rows) {
        grid->setCurrentIndex(grid->model()->index(c.row, 0));
        EXPECT_EQ(frame.OpenFolder1->isEnabled(), c.enabled) << c.row;
        EXPECT_EQ(frame.CopyToDatafolder1->isEnabled(), c.enabled) << c.row;
        EXPECT_EQ(frame.DeleteEntry1->isEnabled(), c.enabled) << c.row;
    }

    // A double click opens the file through the desktop's opener.
    const QRect cell = grid->visualRect(grid->model()->index(2, 2));
    // The click makes the row current and the double click opens it. The list of opened paths must
    // hold exactly one entry, so the single click may not open anything.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, QStringList{QDir(outside.path()).filePath(QStringLiteral("b.pdf"))});

    // Removing an entry asks first; the last use of the file asks again, and the default
    // answer keeps the file.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    // Just one answer is queued, for the question about the entry. The question about the file is
    // left to the default answer.
    shown.queueAnswer(platform::mrYes);
    frame.DeleteEntry1->trigger();
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(QDir(outside.path()).filePath(QStringLiteral("a.pdf"))));
}

// The window as the program opens it: titled with the record's name, and in the sandbox its
// "Datei in den Datenordner kopieren" copies nothing and says why.
TEST_F(LinkedFilesFrameTest, TheWindowIsTitledByTheRecordAndCopiesNothingInTheSandbox) {
    const int64_t key = item(4, {{"n", "K1 Haupteingang"}});
    ASSERT_GT(attach(key, QStringLiteral("a.pdf")), 0);
    QString title;
    bool copied = true;
    size_t messages = 0;
    // showLinkedFilesFrame() runs its own event loop until the window is closed. The lambda is
    // queued beforehand, runs inside that loop, and has to close the window itself or the test
    // would hang.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<TWindowFrame*>(w);
            // Other top-level widgets may exist; the right window is the one that contains the
            // linked files frame.
            auto* frame = window ? window->findChild<TLinkedFilesFrame*>() : nullptr;
            if (!frame) continue;
            title = window->title();
            frame->grid()->setCurrentIndex(frame->grid()->model()->index(1, 0));
            // Sandbox mode is on just for the copy and is switched off again before the window
            // closes. The number of messages is noted in between, so that a later message can be
            // told from earlier ones.
            shellGlobals().sandboxMode = true;
            messages = shown.requests.size();
            frame->CopyToDatafolder1->trigger();
            // A copy moves the record to the new place, so a path other than the original would
            // show that one was made.
            copied = frame->model().rows()[0].fullPath != QDir(outside.path()).filePath(QStringLiteral("a.pdf"));
            shellGlobals().sandboxMode = false;
            window->closeWith(11);
        }
    });
    // Returns after closeWith(), so the variables filled in the lambda can be checked from here
    // on.
    showLinkedFilesFrame(nullptr, db(), key, QString());
    EXPECT_TRUE(title.contains(QStringLiteral("K1 Haupteingang"))) << title.toStdString();
    EXPECT_FALSE(title.contains(QStringLiteral("Verkn"))) << title.toStdString();
    EXPECT_FALSE(copied);
    EXPECT_GT(shown.requests.size(), messages) << "the user is told why";
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(75));
}

TEST_F(LinkedFilesFrameTest, AFileIsAttachedOnlyWhenChosenAndSomeoneIsLoggedIn) {
    const int64_t key = item(4, {{"n", "K1"}});
    const QString path = QDir(outside.path()).filePath(QStringLiteral("c.pdf"));
    test::writeAll(path, "x");
    QString title;
    // An empty path from the chooser means cancelled and gives 0. The chooser also receives the
    // dialog's title, which ends with the record's name.
    EXPECT_EQ(pickAndAddLinkedFile(db(), key, QString(), QStringLiteral("c"), false, [&](const QString& t) {
                  title = t;
                  return QString();
              }),
              0);
    EXPECT_TRUE(title.endsWith(QStringLiteral(" K1")));
    // This time a file is chosen, so the 0 comes from the missing user and not from the chooser.
    EXPECT_EQ(pickAndAddLinkedFile(db(), key, QString(), QStringLiteral("c"), false, [&](const QString&) { return path; }), 0)
        << "nobody is logged in";
    EXPECT_FALSE(shown.requests.empty());
}

// A holding's file goes into the holder's linked files under the holding's GUID: one entry per
// holding, titled and grouped by the caller, found again by the GUID; the holder's first file
// is what the persons card shows.
TEST_F(LinkedFilesFrameTest, AHoldingsFilesAreKeptUnderItsGuid) {
    const int64_t person = item(5, {{"n", "Meier"}});
    const int64_t other = item(5, {{"n", "Huber"}});
    const QString guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    const QString first = QDir(outside.path()).filePath(QStringLiteral("signed.pdf"));
    const QString second = QDir(outside.path()).filePath(QStringLiteral("photo.jpg"));
    test::writeAll(first, "x");
    test::writeAll(second, "y");
    QString chosen;
    // The chooser reads the variable by reference, so assigning to it decides what the next call
    // picks. Because it refers to a local, the previous chooser is restored at the end.
    const TChooseFile previous = setLinkedFileChooser([&chosen](const QString&) { return chosen; });
    TListOutputHooks hooks;
    EXPECT_FALSE(hooks.showHoldingLinkedFiles(nullptr, person, guid)) << "no entry yet: no window";
    EXPECT_EQ(hooks.firstLinkedFilePath(person), QString());

    chosen = first;
    EXPECT_FALSE(hooks.addHoldingLinkedFile(person, QStringLiteral("2026-12-01"), guid, QStringLiteral("K1  7")))
        << "nobody is logged in";
    // The refusal must leave no entry behind either; 0 means that none was found for the GUID.
    EXPECT_EQ(findEntryByHolg(db(), person, guid), 0);
    const int64_t user = item(1, {{"n", "Chef"}});
    db().setActingUserID(user);
    // The same call as before, now with an acting user, so the login is the one difference between
    // refusal and success.
    ASSERT_TRUE(hooks.addHoldingLinkedFile(person, QStringLiteral("2026-12-01"), guid, QStringLiteral("K1  7")));
    const int64_t entry = findEntryByHolg(db(), person, guid);
    ASSERT_GT(entry, 0);
    EXPECT_EQ(db().getItemFieldW(entry, "n"), QStringLiteral("K1  7"));
    EXPECT_EQ(findGroup(db(), person, QStringLiteral("2026-12-01")) > 0, true) << "grouped by the holding's date";
    chosen = second;
    ASSERT_TRUE(hooks.addHoldingLinkedFile(person, QStringLiteral("2026-12-01"), guid, QStringLiteral("K1  7")));
    // A second file under the same GUID joins the existing entry instead of creating another. The
    // model lists one row per file, so it has two rows that carry the same entry id.
    EXPECT_EQ(findEntryByHolg(db(), person, guid), entry) << "the holding keeps one entry";
    TLinkedFilesModel model(db(), person);
    model.refresh();
    ASSERT_EQ(model.rows().size(), 2u);
    for (const TLinkedFileRow& r : model.rows()) EXPECT_EQ(r.entry, entry);
    // Adding the second file must not change which one counts as the holder's first. The other
    // person has no files and gets an empty path.
    EXPECT_EQ(QFileInfo(hooks.firstLinkedFilePath(person)).fileName(), QFileInfo(first).fileName());
    EXPECT_EQ(hooks.firstLinkedFilePath(other), QString());
    // An empty choice is how the chooser reports a cancelled dialog.
    chosen.clear();
    EXPECT_FALSE(hooks.addHoldingLinkedFile(person, QStringLiteral("2026-12-01"), guid, QStringLiteral("K1  7")))
        << "cancelled";
    EXPECT_FALSE(hooks.addHoldingLinkedFile(person, QString(), QString(), QStringLiteral("x"))) << "no GUID";
    setLinkedFileChooser(previous);
    db().setActingUserID(0);
}

} // namespace
} // namespace clavora
