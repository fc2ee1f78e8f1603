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

#include <QFile>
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
    // Dialog texts and plain messages in the order shown.
    QStringList messages() const { return shown.shown; }
};

} // namespace clavora::test
