#pragma once
// The administration's bulk tools on a client database in a temporary folder: the journal
// written beside it, every right granted, wait panels that stop a run or check something while
// it works, and what a second database object reads from the file.
#include "domain/DomainFixture.h"

#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/SLUnit.h"
#include "support/SecondProcess.h"

#include <QFile>
#include <functional>
#include <utility>
#include <vector>

namespace clavora::test {

// A wait panel that asks to stop after a number of positions.
class StoppingProgress final : public TToolProgress {
public:
    explicit StoppingProgress(int stopAfter) : m_stopAfter(stopAfter) {}
    void begin(int32_t) override {}
    void setPosition(int32_t p) override { positions.push_back(p); }
    bool cancelRequested() override { return static_cast<int>(positions.size()) > m_stopAfter; }
    void end() override {}
    std::vector<int32_t> positions;

private:
    int m_stopAfter;
};

// A wait panel that runs a check at its first position (inside the run).
class CheckingProgress final : public TToolProgress {
public:
    explicit CheckingProgress(std::function<void()> check) : m_check(std::move(check)) {}
    void begin(int32_t) override {}
    void setPosition(int32_t) override {
        if (m_check) std::exchange(m_check, nullptr)();
    }
    bool cancelRequested() override { return false; }
    void end() override {}

private:
    std::function<void()> m_check;
};

class AdminToolFixture : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        setHistoryDatabase(&db());
        userAuth().setAll(UaYesAll);
        hooks.refreshAllPages = [this] { ++refreshes; };
    }
    void TearDown() override {
        setHistoryDatabase(nullptr);
        resetHistoryUnit();
        DomainFixture::TearDown();
    }

    // The journal lines of one action ("Ren", "Inv", ...).
    std::vector<QByteArray> journalLines(const QByteArray& action) {
        (void)historyLog().flushAll(true, true);
        TStringList lines;
        findHistoryLinesAllYears(0, 0, &lines);
        std::vector<QByteArray> found;
        for (int i = 0; i < lines.count(); ++i)
            if (lines.get(i).startsWith("a=" + action)) found.push_back(lines.get(i));
        return found;
    }
    QString name(int64_t id) { return db().getItemFieldW(id, "n"); }
    // A field as the file holds it, read by a second database object.
    QByteArray savedField(int64_t id, const char* key) {
        TMiniDB other;
        EXPECT_TRUE(other.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        const QByteArray v = other.getItemField(id, key);
        (void)other.closeDB();
        return v;
    }
    QString savedName(int64_t id) { return QString::fromUtf8(savedField(id, "n")); }
    QByteArray dbFileBytes() {
        QFile f(dir.filePath(QStringLiteral("Data.ada")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void yes() { shown.queueAnswer(platform::mrYes); }

    // What another program gets when it tries the database file's lock now: "refused" while a
    // run holds it, "locked" when it is free.
    QByteArray otherProgramGetsLock() {
        SecondProcess other(QStringLiteral("access_lock_helper"),
                            {QStringLiteral("try"), dir.filePath(QStringLiteral("Data.wpf"))});
        EXPECT_TRUE(other.started());
        return other.line();
    }

    TToolHooks hooks;
    int refreshes = 0;
};

} // namespace clavora::test
