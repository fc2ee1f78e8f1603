#pragma once
// The keys page over a database of demo keys from the generator, made once for the benchmarks of
// a program that print its lists.
#include "admin/DemoDataUnit.h"
#include "cards/ListingFrameUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "handover/FrameKeysUnit.h"

#include <QListWidget>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace clavora::bench {

// A new temporary folder with an empty database opened in it as the program's, the journal
// beside it and the seeded demo generator; null when it cannot be made.
inline std::unique_ptr<QTemporaryDir> openDemoDatabase() {
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) return nullptr;
    setHistoryDataFolder(dir->path());
    setHistoryLogSubfolder(QStringLiteral("Log"));
    if (!mainDB().openDB(dir->path(), QStringLiteral("Data"), "Clavora")) return nullptr;
    installDisplayBuilders(mainDB());
    seedDemoRandom(4711);
    return dir;
}

// Makes `count` demo records of class `cls` in key system 1, in runs of at most the generator's
// 20,000 a run, as its window does; false when a run makes fewer.
inline bool generateDemoRecordsInRuns(int cls, int count, const QString& prefix, bool randomLinks) {
    static constexpr int kRun = 20000;
    for (int done = 0; done < count; done += kRun) {
        TDemoRequest request;
        request.cls = cls;
        request.first = done + 1;
        request.count = std::min(kRun, count - done);
        request.keySystem = 1;
        request.prefix = prefix;
        request.remark = QStringLiteral("Demodatensatz");
        request.randomLinks = randomLinks;
        if (generateDemoRecords(request) != request.count) return false;
    }
    return true;
}

struct TDemoKeysPage {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TFrameKeys> page;
    QString error;
};

// Fills d once with a page listing `keys` demo keys; false with d.error saying why it could not.
inline bool prepareDemoKeysPage(TDemoKeysPage& d, int keys) {
    if (d.page) return true;
    if (!d.error.isEmpty()) return false;
    d.error = QStringLiteral("cannot open a database");
    d.dir = openDemoDatabase();
    if (!d.dir) return false;
    d.error = QStringLiteral("the demo keys were not made");
    TDemoRequest request;
    request.cls = rcKey;
    request.count = keys;
    request.keySystem = 1;
    request.prefix = QStringLiteral("Schl\u00FCssel ");
    request.remark = QStringLiteral("Lager S\u00FCd");
    if (generateDemoRecords(request) != keys) return false;
    d.page = std::make_unique<TFrameKeys>();
    d.page->resize(1200, 800);
    d.page->show();
    d.page->initFrame();
    d.page->refreshList();
    if (d.page->ListingFrame->ListBox->count() < keys) {
        d.error = QStringLiteral("the keys page does not list the keys");
        d.page.reset();
        return false;
    }
    d.error.clear();
    return true;
}

} // namespace clavora::bench
