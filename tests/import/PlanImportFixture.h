#pragma once
// A client database in a temporary folder with every right granted, for the planning-file
// imports: records are looked up by class and name, and read back through a fresh database
// object on the same files.
#include "domain/DomainFixture.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UserAuthUnit.h"
#include "import/ImportKwdUnit.h"
#include "import/ImportProgressUnit.h"
#include "support/TestPaths.h"
#include "support/domain/RecordingToolProgress.h"

#include <QFile>
#include <algorithm>
#include <memory>

namespace clavora::test {

class PlanImportFixture : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        userAuth().setAll(UaYesAll);
        resetKwdRunMemory();
    }
    void TearDown() override {
        setImportFileChooser(nullptr);
        DomainFixture::TearDown();
    }

    static QString fixture(const char* name) {
        return fixturePath(QStringLiteral("import/") + QLatin1String(name));
    }

    // The active records of the class with that name ("n").
    std::vector<int64_t> named(int cls, const QString& name) {
        TItemList all;
        db().fillActiveItemsOfClass(cls, all);
        std::vector<int64_t> found;
        for (const int64_t id : all)
            if (db().getItemFieldW(id, "n") == name) found.push_back(id);
        return found;
    }
    // The one active record of the class with that name; 0 (and a failure) when not exactly one.
    int64_t one(int cls, const QString& name) {
        const std::vector<int64_t> found = named(cls, name);
        EXPECT_EQ(found.size(), 1u) << "class " << cls << " " << name.toStdString();
        return found.size() == 1 ? found[0] : 0;
    }
    int32_t count(int cls) { return db().countActiveItemsOfClass(cls); }
    bool linked(int64_t a, int64_t b) {
        return a != 0 && b != 0 && db().isLinkedTo(a, db().getItemClass(b), b) &&
               db().isLinkedTo(b, db().getItemClass(a), a);
    }
    QString f(int64_t id, const char* key) { return db().getItemFieldW(id, key); }

    std::unique_ptr<TMiniDB> reopen() const {
        auto fresh = std::make_unique<TMiniDB>();
        EXPECT_TRUE(fresh->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        return fresh;
    }
    QByteArray dbFileBytes() const {
        QFile f(dir.filePath(QStringLiteral("Data.ada")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The bar of an importing pass whose probe tells whether the database file is still the old
    // one: it never goes back, moves past the work's stretch (at most two fifths of the bar)
    // while the save still writes, goes on once the file is replaced and stands at its end when
    // the panel closes.
    static void expectSaveOnTheBar(const RecordingToolProgress& panel) {
        const int32_t total = panel.lastTotal();
        ASSERT_GT(total, 0);
        const std::vector<int32_t> positions = panel.positions();
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << "never back";
        int writing = 0;
        int written = 0;
        const RecordingToolProgress::Event* last = nullptr;
        for (const RecordingToolProgress::Event& e : panel.events) {
            if (e.kind != RecordingToolProgress::Kind::Position) continue;
            last = &e;
            if (e.value * 5 > total * 2 && e.value < total) ++(e.probe ? writing : written);
        }
        EXPECT_GE(writing, 2) << "steps of the save before the file is replaced";
        EXPECT_GE(written, 1) << "steps once it is replaced";
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->value, total) << "the bar at its end";
        EXPECT_FALSE(last->probe) << "once the file is saved";
        EXPECT_EQ(panel.positionsWhileClosed, 0);
    }
    // Dialog texts and plain messages in the order shown.
    QStringList messages() const { return shown.shown; }
};

} // namespace clavora::test
