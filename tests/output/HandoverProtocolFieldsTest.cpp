// The column choice of the handover protocol: the catalog in the stored order with its ticks,
// the dialog in its window (no OK and Cancel, the save button closes it), the choice stored in
// the settings record for every workstation, and a refused save that keeps the window open and
// changes nothing.
#include "database/Base32Unit.h"
#include "domain/DomainFixture.h"
#include "domain/UnitCV100Settings.h"
#include "output/HandoverProtocolFieldsFrameUnit.h"
#include "output/ItemTableOfAPersonUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "support/FileSizeLimit.h"
#include "support/SecondProcess.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace clavora::test {
namespace {

// Builds the text form in which the choice is stored: each code in base 32, separated by
// semicolons. A ticked column carries the tick flag inside its code, so T | 9 is column 9 ticked
// and plain 9 is the same column unticked.
QString order(std::initializer_list<uint32_t> codes) {
    QStringList parts;
    for (const uint32_t c : codes) parts << QString::fromLatin1(IntToBase32(c, false));
    return parts.join(u';');
}

// Reduces the fields to code and tick, so that order and ticks can be compared in one step and a
// mismatch shows both lists.
std::vector<std::pair<int, bool>> codesAndTicks(const QList<TPrintField>& fields) {
    std::vector<std::pair<int, bool>> out;
    for (const TPrintField& f : fields) out.emplace_back(static_cast<int>(f.code), f.ticked);
    return out;
}

TEST(HandoverProtocolFields, TheCatalogTakesTheStoredOrderAndTicks) {
    constexpr uint32_t T = kFieldTicked;
    struct Case {
        const char* what;
        QByteArray stored;
        std::vector<std::pair<int, bool>> expected;
    };
    // In the last case 9, 1 and 2 lead as stored, while 18 and 99 drop out. The rest follows in
    // catalog order from 13 on, and 3 to 6 come out unticked although they are ticked when nothing
    // is stored: a stored text replaces the default ticks altogether.
    const std::vector<Case> cases = {
        {"nothing stored: the catalog's order, key to return deadline ticked",
         QByteArray(),
         {{1, true}, {9, false}, {2, true}, {13, false}, {3, true}, {4, true}, {5, true}, {6, true}, {7, false},
          {8, false}, {14, false}, {15, false}, {16, false}, {12, false}, {10, false}, {11, false}, {17, false}}},
        {"the default text: key to return deadline first, ticked, as the key grid shows them",
         getPrtFieldsLendCtrl(),
         {{1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, true}, {9, false}, {13, false}, {7, false},
          {8, false}, {14, false}, {15, false}, {16, false}, {12, false}, {10, false}, {11, false}, {17, false}}},
        {"a stored order first, the rest behind it unticked; unknown and untickable codes skipped",
         order({T | 9, T | 1, 2, T | 18, T | 99}).toLatin1(),
         {{9, true}, {1, true}, {2, false}, {13, false}, {3, false}, {4, false}, {5, false}, {6, false}, {7, false},
          {8, false}, {14, false}, {15, false}, {16, false}, {12, false}, {10, false}, {11, false}, {17, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codesAndTicks(handoverProtocolFields(c.stored)), c.expected);
    }
}

// Opens the real dialog inside a shown form. The call that opens it blocks until the dialog
// closes, so a test first registers a step with inDialog, then opens the dialog, and looks at the
// results after the call returns.
class HandoverProtocolFieldsDialog : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        form.resize(900, 700);
        form.show();
    }
    // Runs the step in the dialog once it waits (the timer runs in its modal loop).
    void inDialog(std::function<void(TWindowFrame*, THandoverProtocolFieldsFrame*)> step) {
        auto* timer = new QTimer(&form);
        timer->setInterval(10);
        // The step and the timer are captured by copy because inDialog has returned long before
        // the timer fires. The timer stops before the step runs, since a step may spin an event
        // loop of its own and must not be started a second time.
        QObject::connect(timer, &QTimer::timeout, &form, [this, timer, step] {
            TWindowFrame* w = form.topWindowFrame();
            if (!w || !w->waiting()) return;
            timer->stop();
            timer->deleteLater();
            ++opened;
            step(w, w->findChild<THandoverProtocolFieldsFrame*>());
        });
        timer->start();
    }
    // The stored field as another workstation reads it from the file.
    QByteArray storedInFile() {
        // A database object of its own reads the file afresh, so a value that exists only in the
        // open database's memory does not show up here. A failed opening gives a text of its own
        // and cannot pass for an empty field.
        TMiniDB reader;
        if (!reader.openDB(dir.path(), QStringLiteral("Data"), "Clavora")) return "<not opened>";
        const int64_t id = reader.getSettingsItemID(false);
        return id > 0 ? reader.getItemField(id, "PrtFieldsLendCtrl") : QByteArray();
    }
    // Puts "Schließung" first and ticks it, unticks the return deadline.
    static void rearrange(THandoverProtocolFieldsFrame* f) {
        int at = 0;
        while (at < f->Box->count() && f->choice().items().at(at).code != 9) ++at;
        f->Box->setCurrentRow(at);
        // Each click moves the selected row up by one, so a row at index 6 needs six clicks to
        // reach the top.
        for (int i = 0; i < at; ++i) QTest::mouseClick(f->UpBtn, Qt::LeftButton);
        f->Box->item(0)->setCheckState(Qt::Checked);
        // The return deadline is looked up by its code, since moving the other row has shifted the
        // positions.
        for (int i = 0; i < f->Box->count(); ++i)
            if (f->choice().items().at(i).code == 6) f->Box->item(i)->setCheckState(Qt::Unchecked);
    }

    TContentForm form;
    int opened = 0;
};

TEST_F(HandoverProtocolFieldsDialog, SavingStoresTheChoiceForEveryWorkstationAndCloses) {
    QString title;
    bool footHidden = false;
    bool saveAtFirst = true;
    bool saveAfterChange = false;
    // The locals are captured by reference; they outlive the step because the opening call below
    // returns only after the step has closed the dialog.
    inDialog([&](TWindowFrame* w, THandoverProtocolFieldsFrame* f) {
        ASSERT_NE(f, nullptr);
        title = w->WindowCaption->text().trimmed();
        footHidden = w->FootPanel->isHidden();
        saveAtFirst = f->SaveBtn->isEnabled();
        EXPECT_EQ(f->Box->count(), 17) << "the return date is not offered";
        EXPECT_EQ(w->focusWidget(), f->Box);
        rearrange(f);
        saveAfterChange = f->SaveBtn->isEnabled();
        QTest::mouseClick(f->SaveBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(showHandoverProtocolFieldsDialog(&form));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(form.topWindowFrame(), nullptr) << "the save button closed the window";
    EXPECT_EQ(title, QStringLiteral("Ausleih\u00FCbersicht"));
    EXPECT_TRUE(footHidden);
    EXPECT_FALSE(saveAtFirst);
    EXPECT_TRUE(saveAfterChange);

    // Every column is stored with its place; the ticked ones print.
    const QByteArray stored = storedInFile();
    // 17 columns make 16 separators, so the unticked columns are stored too.
    EXPECT_EQ(stored.count(';'), 16) << stored.constData();
    // Parsing yields the ticked codes only. Code 9 comes first and 6 is gone, and the getter that
    // reads from the open database has to agree with the file.
    EXPECT_EQ(parseFieldCodes(stored), (QList<int>{9, 1, 2, 3, 4, 5}));
    EXPECT_EQ(parseFieldCodes(getPrtFieldsLendCtrl()), (QList<int>{9, 1, 2, 3, 4, 5}));

    // Opened again, the dialog shows the stored choice.
    std::vector<std::pair<int, bool>> shown;
    // Escape on an unchanged list closes at once, so the call returns false and the file keeps its
    // text.
    inDialog([&shown](TWindowFrame* w, THandoverProtocolFieldsFrame* f) {
        shown = codesAndTicks(f->choice().items());
        QTest::keyClick(f->Box, Qt::Key_Escape);
        (void)w;
    });
    EXPECT_FALSE(showHandoverProtocolFieldsDialog(&form)) << "closed without saving";
    ASSERT_EQ(shown.size(), 17u);
    EXPECT_EQ(shown[0], std::make_pair(9, true));
    EXPECT_EQ(shown[1], std::make_pair(1, true));
    EXPECT_EQ(storedInFile(), stored);
}

// A save another workstation blocks (the settings record in edit there, or the access lock held
// by another program) or that stops midway: the blocked-access message, the window stays open,
// nothing stored, nothing left in memory.
TEST_F(HandoverProtocolFieldsDialog, ABlockedSaveChangesNothingAndKeepsTheWindowOpen) {
    // The settings record has to be in the file before the cases start: one of them holds it by
    // its id from another station, and the text read here is what each refused save is measured
    // against.
    const int64_t settings = db().getSettingsItemID(true);
    ASSERT_GT(settings, 0);
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = storedInFile();
    struct Blocker {
        const char* what;
        std::function<void()> block;
        std::function<void()> release;
    };
    // Both helpers live outside the lambdas because the blockade has to last from block() through
    // the dialog to release().
    std::unique_ptr<SecondProcess> other;
    std::unique_ptr<ScopedFileSizeLimit> limit;
    const std::vector<Blocker> blockers = {
        {"the save stops midway (the file may not grow)",
         [&] {
             // The limit is the file's present size, so writing may begin but fails as soon as the
             // file would have to grow.
             limit = std::make_unique<ScopedFileSizeLimit>(QFileInfo(dir.filePath(QStringLiteral("Data.ada"))).size());
             ASSERT_TRUE(limit->ok());
         },
         [&] { limit.reset(); }},
        {"record in edit elsewhere", [&] { holdElsewhere(settings); }, [&] { releaseElsewhere(); }},
        {"access lock held by another program",
         [&] {
             other = std::make_unique<SecondProcess>(QStringLiteral("access_lock_helper"),
                                                     QStringList{QStringLiteral("hold"), dir.filePath(QStringLiteral("Data.wpf"))});
             ASSERT_TRUE(other->started());
             // Waiting for the helper's "locked" makes sure the lock is held before the dialog
             // opens. In the same way "released" is awaited before the file is read again.
             ASSERT_EQ(other->line(), "locked");
         },
         [&] {
             other->send("go");
             EXPECT_EQ(other->line(), "released");
             other.reset();
         }},
    };
    for (const Blocker& b : blockers) {
        SCOPED_TRACE(b.what);
        // A failed ASSERT inside the lambda only leaves the lambda; this wrapper makes it end the
        // test.
        ASSERT_NO_FATAL_FAILURE(b.block());
        const qsizetype messages = shown.shown.size();
        bool stillOpen = false;
        bool saveAgain = false;
        inDialog([&](TWindowFrame* w, THandoverProtocolFieldsFrame* f) {
            rearrange(f);
            QTest::mouseClick(f->SaveBtn, Qt::LeftButton);
            stillOpen = w->isVisible() && w->waiting();
            saveAgain = f->SaveBtn->isEnabled();
            // A refused save leaves the dialog waiting, so the step has to close it itself or the
            // opening call would never return.
            w->closeWith(kResultClosed);
        });
        EXPECT_FALSE(showHandoverProtocolFieldsDialog(&form));
        EXPECT_TRUE(stillOpen);
        EXPECT_TRUE(saveAgain) << "the user can try again";
        EXPECT_GT(shown.shown.size(), messages) << "the refusal is shown";
        // A refused save must also give back the file lock it may have taken, or other stations
        // would stay shut out.
        EXPECT_FALSE(db().isDBFileLocked());
        ASSERT_NO_FATAL_FAILURE(b.release());
        EXPECT_EQ(storedInFile(), before);
        EXPECT_EQ(db().getItemField(settings, "PrtFieldsLendCtrl"), before) << "nothing left to a later save";
    }
}

} // namespace
} // namespace clavora::test
