// The XML planning-file import and the locking-plan import against what can go wrong while they
// write: another workstation (a real second process) changing another record meanwhile, the save
// failing midway, the importing process killed. The file holds the import whole or not at all,
// and the other station's change either way.
#include "import/ImportXmlUnit.h"
#include "import/PlanImportRunUnit.h"
#include "import/PlanImportSessionUnit.h"

#include "PlanImportFixture.h"
#include "PlanSheetFixture.h"
#include "database/MiniDBInternal.h"
#include "platform/OsFile.h"
#include "platform/Presenter.h"
#include "support/FolderDigest.h"
#include "support/SecondProcess.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <iostream>

#include <sys/uio.h>

namespace clavora::test {
namespace {

enum class TPlanFile { Xml, Plan };

const char* nameOf(TPlanFile kind) {
    return kind == TPlanFile::Xml ? "XML import" : "locking-plan import";
}

// Tells at its first position (the pass holds the lock then) and goes on.
class CueAtFirstPosition final : public TToolProgress {
public:
    explicit CueAtFirstPosition(std::function<void()> cue) : m_cue(std::move(cue)) {}
    void begin(int32_t) override {}
    void setPosition(int32_t) override {
        if (m_cue) std::exchange(m_cue, nullptr)();
    }
    bool cancelRequested() override { return false; }
    void end() override {}
    bool cued() const { return !m_cue; }

private:
    std::function<void()> m_cue;
};

class PlanFileWriteSafety : public PlanImportFixture {
protected:
    void SetUp() override {
        PlanImportFixture::SetUp();
        ASSERT_TRUE(words.load(TPlanVocabulary::filePath(sourceRootDir())));
        words.setLanguage(7);
        planFile = dir.filePath(QStringLiteral("plan.xlsx"));
        ASSERT_TRUE(
            writeSheetFile(sixDoorPlanSheet(words), planFile, sfByExtension, QStringLiteral("Plan")).ok);
        loadKeySystemNames();
        other = item(rcPerson, {{"n", "Vorher"}, {"Abt", "alt"}});
        ASSERT_EQ(db().saveDB(), rOk);
    }

    QString fileOf(TPlanFile kind) const {
        return kind == TPlanFile::Xml ? fixture("plan-keyplanner.xml") : planFile;
    }
    // The import as in the program, its panel given: both passes of the XML import (the building
    // made), or the plan loaded, recognised and imported. True when it was imported.
    bool importHere(TPlanFile kind, TToolProgress* panel) {
        if (kind == TPlanFile::Xml) {
            TTarvoXmlFile document;
            EXPECT_EQ(document.loadFromFile(fileOf(kind)), rOk);
            TNodeNamesRec names;
            EXPECT_TRUE(setNodeNames(names, detectXmlDialect(document.getDocumentElement())));
            TXmlPlanImport run(document.getDocumentElement(), names);
            shown.queueAnswer(platform::mrYes); // make the building, when it is asked for
            const bool imported = run.runPass(true, nullptr) && run.runPass(false, panel);
            shown.answers.clear();
            return imported;
        }
        TPlanImportSession session;
        EXPECT_TRUE(session.loadSheet(planFile));
        EXPECT_TRUE(session.recognize(words, TIndiDefList()));
        return runPlanImport(session.grid, session.plan, {}, panel).status == TPlanImportStatus::Done;
    }
    // The helper's arguments for importing the file in the folder.
    QStringList helperImport(TPlanFile kind, const QString& folder, const char* stop) const {
        if (kind == TPlanFile::Xml)
            return {folder, QStringLiteral("xml"), fileOf(kind), QString::fromLatin1(stop)};
        return {folder, QStringLiteral("plan"), planFile, TPlanVocabulary::filePath(sourceRootDir()),
                QString::fromLatin1(stop)};
    }

    // What the database in the folder holds of the records a plan makes, for comparing states:
    // each active record of those classes with its name, key system and number of links, and
    // the key-system names as another station reads them.
    static QStringList recordsIn(const QString& folder) {
        TMiniDB fresh;
        EXPECT_TRUE(fresh.openDB(folder, QStringLiteral("Data"), "Clavora"));
        QStringList out;
        for (const int cls : {rcKeySystem, rcBuilding, rcDoor, rcCylinder, rcKey, rcGroup, rcPerson}) {
            TItemList all;
            fresh.fillActiveItemsOfClass(cls, all);
            for (const int64_t id : all) {
                int links = 0;
                for (const int to : {rcBuilding, rcDoor, rcCylinder, rcKey, rcGroup}) {
                    TItemList linked;
                    fresh.getItemLinks(id, to, linked);
                    links += linked.count();
                }
                out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                           .arg(cls)
                           .arg(fresh.getItemFieldW(id, "n"), QString::number(fresh.getItemKeySystem(id)))
                           .arg(links)
                           .arg(fresh.getItemFieldW(id, "Abt"), fresh.getItemFieldW(id, "ccnt"));
            }
        }
        out.sort();
        SecondProcess reader(QStringLiteral("import_station_helper"), {folder, QStringLiteral("systems")});
        EXPECT_TRUE(reader.started());
        out << QString::fromUtf8(reader.line());
        EXPECT_EQ(reader.finish(), 0);
        return out;
    }
    // A folder of its own holding this folder's database as it is now.
    std::unique_ptr<QTemporaryDir> copyOfTheData() const {
        auto copy = std::make_unique<QTemporaryDir>();
        EXPECT_TRUE(copy->isValid());
        EXPECT_TRUE(QFile::copy(dir.filePath(QStringLiteral("Data.ada")),
                                copy->filePath(QStringLiteral("Data.ada"))));
        return copy;
    }
    static QStringList leftOverSaves(const QString& folder) {
        return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    }

    TPlanVocabulary words;
    QString planFile;
    int64_t other = 0;
};

// Another station changes another record while the import works: at the XML import's building
// question (between its checking pass and its importing pass, no lock held), or inside the
// importing pass (it waits its turn for the lock). The file holds both changes.
TEST_F(PlanFileWriteSafety, AnotherStationsChangeMeanwhileIsKeptBesideTheImport) {
    struct Case {
        TPlanFile kind;
        bool atTheQuestion;
    };
    const Case cases[] = {{TPlanFile::Xml, true}, {TPlanFile::Xml, false}, {TPlanFile::Plan, false}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.kind)) +
                     (c.atTheQuestion ? ", at the question" : ", inside the pass"));
        const QByteArray value = "Abteilung " + QByteArray::number(++round);
        SecondProcess station(QStringLiteral("import_station_helper"),
                              {dir.path(), QStringLiteral("setOnCue"), QString::number(other),
                               QStringLiteral("Abt"), QString::fromLatin1(value)});
        ASSERT_TRUE(station.started());
        ASSERT_EQ(station.line(), "ready");
        bool saved = false;
        const auto cue = [&station, &saved](bool wait) {
            station.send("go");
            if (wait) saved = station.line() == "saved";
        };
        if (c.atTheQuestion)
            shown.whileShown = [&](const platform::MessageRequest& r) {
                if (r.message.contains(QStringLiteral("Hauptgeb\u00E4ude")) && !saved) cue(true);
            };
        CueAtFirstPosition panel(c.atTheQuestion ? std::function<void()>() : [&cue] { cue(false); });
        EXPECT_TRUE(importHere(c.kind, &panel)) << messages().join(u'|').toStdString();
        shown.whileShown = nullptr;
        if (!c.atTheQuestion) {
            EXPECT_TRUE(panel.cued());
            saved = station.line() == "saved";
        }
        EXPECT_TRUE(saved);
        EXPECT_EQ(station.finish(), 0);
        const auto fresh = reopen();
        EXPECT_EQ(fresh->getItemField(other, "Abt"), value) << "the other station's change";
        EXPECT_GE(fresh->countActiveItemsOfClass(rcCylinder), 1) << "the import";
        EXPECT_EQ(fresh->countActiveItemsOfClass(rcCylinder), count(rcCylinder));
        // This station sees the other's change as well.
        db().reloadDB();
        EXPECT_EQ(db().getItemField(other, "Abt"), value);
    }
    EXPECT_EQ(reopen()->countActiveItemsOfClass(rcPerson), 1);
}

// The save of the import fails: its write stops midway (the disk full), or the data do not
// reach the disk. The data folder is as it was, the user is told that the save failed and that
// nothing was imported, the database here has nothing of the import, and once the disk works
// the same import goes through.
TEST_F(PlanFileWriteSafety, ASaveThatFailsMidwayLeavesTheFolderAsItWasAndIsTold) {
    enum class Fault { WriteStopsMidway, SyncFails };
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fiq]$"));
    for (const TPlanFile kind : {TPlanFile::Xml, TPlanFile::Plan}) {
        for (const Fault fault : {Fault::WriteStopsMidway, Fault::SyncFails}) {
            SCOPED_TRACE(std::string(nameOf(kind)) + (fault == Fault::WriteStopsMidway
                                                          ? ", the write stops midway"
                                                          : ", the sync fails"));
            const FolderDigest before = folderDigest(dir.path(), runFiles);
            const QStringList recordsBefore = recordsIn(dir.path());
            const auto namesBefore = shellGlobals().keySystemNames;
            shown.requests.clear();
            shown.shown.clear();
            int writes = 0;
            bool imported = true;
            TPlanImportStatus status = TPlanImportStatus::Done;
            {
                std::optional<platform::ScopedFailingDiskSync> failingSync;
                minidb_detail::TSaveWritev previous;
                if (fault == Fault::SyncFails)
                    failingSync.emplace(true);
                else
                    previous =
                        minidb_detail::setSaveWritev([&writes](int fd, const iovec* pieces, int) -> ssize_t {
                            if (++writes > 1) {
                                errno = ENOSPC;
                                return -1;
                            }
                            iovec half = pieces[0];
                            half.iov_len = std::max<size_t>(1, half.iov_len / 2);
                            return ::writev(fd, &half, 1);
                        });
                if (kind == TPlanFile::Xml) {
                    shown.queueAnswer(platform::mrYes); // make the building
                    imported = importXmlFile(fileOf(kind));
                } else {
                    TPlanImportSession session;
                    ASSERT_TRUE(session.loadSheet(planFile));
                    ASSERT_TRUE(session.recognize(words, TIndiDefList()));
                    status = runPlanImport(session.grid, session.plan, {}, nullptr).status;
                    imported = status == TPlanImportStatus::Done;
                }
                if (fault == Fault::WriteStopsMidway) minidb_detail::setSaveWritev(previous);
            }
            if (fault == Fault::WriteStopsMidway) {
                EXPECT_GE(writes, 2);
            }
            EXPECT_FALSE(imported);
            const FolderDigest after = folderDigest(dir.path(), runFiles);
            EXPECT_TRUE(after == before) << folderDigestDifference(before, after).toStdString();
            EXPECT_EQ(recordsIn(dir.path()), recordsBefore);
            // Told: the database's box says the save failed, the XML command that the file was not
            // imported (the plan's window stays open); no closing notice asks to compare an
            // import that is not there.
            const QString told = messages().join(QStringLiteral("\n|\n"));
            EXPECT_TRUE(told.contains(QStringLiteral("Error #81 c\rsaveToADA()"))) << told.toStdString();
            if (kind == TPlanFile::Xml) {
                EXPECT_TRUE(messages().contains(QStringLiteral("Die XML-Datei wurde nicht importiert.")))
                    << told.toStdString();
            } else {
                EXPECT_EQ(status, TPlanImportStatus::SaveFailed);
            }
            EXPECT_FALSE(told.contains(QStringLiteral("Vollst\u00E4ndigkeit"))) << told.toStdString();
            // Nothing of it here either.
            EXPECT_EQ(count(rcCylinder), 0);
            EXPECT_EQ(count(rcDoor), 0);
            EXPECT_EQ(count(rcBuilding), 0);
            EXPECT_TRUE(shellGlobals().keySystemNames == namesBefore);
        }
    }
    // Once the disk works, each goes through.
    shown.queueAnswer(platform::mrYes);
    EXPECT_TRUE(importXmlFile(fileOf(TPlanFile::Xml)));
    EXPECT_TRUE(importHere(TPlanFile::Plan, nullptr));
    EXPECT_GE(reopen()->countActiveItemsOfClass(rcCylinder), 7);
}

// The importing process is killed midway: inside its save's write (half of a piece, or a piece
// whole, the file not yet in place), once the new file is in place with the lock still held, or
// at a random moment. The file opens and holds the import whole or not at all (the key-system
// names with it); the leftovers of the killed save are gone at the next open, and the next
// station imports the file.
TEST_F(PlanFileWriteSafety, AProcessKilledWhileItImportsLeavesAllOrNothing) {
    const quint32 seed = QRandomGenerator::global()->generate();
    std::cout << "kill seed " << seed << std::endl;
    QRandomGenerator random(seed);
    for (const TPlanFile kind : {TPlanFile::Xml, TPlanFile::Plan}) {
        SCOPED_TRACE(nameOf(kind));
        const QStringList nothing = recordsIn(dir.path());
        QStringList whole;
        {
            // The import run to its end, on a copy of the data.
            const auto reference = copyOfTheData();
            SecondProcess importer(QStringLiteral("import_station_helper"),
                                   helperImport(kind, reference->path(), "none"));
            ASSERT_EQ(importer.line(), "ready");
            ASSERT_EQ(importer.line(), "imported");
            EXPECT_EQ(importer.finish(), 0);
            whole = recordsIn(reference->path());
            ASSERT_NE(whole, nothing);
        }
        struct Stop {
            const char* stop;
            bool imported;
        };
        const Stop stops[] = {{"half", false}, {"whole", false}, {"replaced", true}, {"none", false}};
        for (const Stop& s : stops) {
            SCOPED_TRACE(s.stop);
            const auto data = copyOfTheData();
            const QByteArray fileBefore = dbFileBytes();
            {
                SecondProcess importer(QStringLiteral("import_station_helper"),
                                       helperImport(kind, data->path(), s.stop));
                ASSERT_TRUE(importer.started());
                ASSERT_EQ(importer.line(), "ready");
                if (QByteArrayView(s.stop) != "none") {
                    ASSERT_EQ(importer.line(), "stopped");
                } else {
                    QThread::msleep(random.bounded(400));
                }
                importer.kill();
            }
            // Stopped inside the save of the database's file: its part-written copy is there.
            if (!s.imported && QByteArrayView(s.stop) != "none") {
                EXPECT_EQ(leftOverSaves(data->path()).size(), 1);
            }
            const QStringList records = recordsIn(data->path());
            if (QByteArrayView(s.stop) != "none") {
                EXPECT_EQ(records, s.imported ? whole : nothing);
                if (!s.imported) {
                    QFile file(data->filePath(QStringLiteral("Data.ada")));
                    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                    EXPECT_EQ(file.readAll(), fileBefore) << "the file as it was";
                }
            } else {
                EXPECT_TRUE(records == whole || records == nothing) << records.join(u'\n').toStdString();
            }
            EXPECT_TRUE(leftOverSaves(data->path()).isEmpty())
                << leftOverSaves(data->path()).join(u' ').toStdString();
            // The next station takes the lock and the reservation the killed one held, and
            // imports.
            SecondProcess next(QStringLiteral("import_station_helper"),
                               helperImport(kind, data->path(), "none"));
            ASSERT_EQ(next.line(), "ready");
            EXPECT_EQ(next.line(), "imported");
            EXPECT_EQ(next.finish(), 0);
            if (records == nothing) {
                EXPECT_EQ(recordsIn(data->path()), whole);
            }
        }
    }
}

} // namespace
} // namespace clavora::test
