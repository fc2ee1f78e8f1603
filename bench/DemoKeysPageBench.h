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

#include <memory>

namespace clavora::bench {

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
    d.dir = std::make_unique<QTemporaryDir>();
    if (!d.dir->isValid()) return false;
    setHistoryDataFolder(d.dir->path());
    setHistoryLogSubfolder(QStringLiteral("Log"));
    if (!mainDB().openDB(d.dir->path(), QStringLiteral("Data"), "Clavora")) return false;
    installDisplayBuilders(mainDB());
    d.error = QStringLiteral("the demo keys were not made");
    seedDemoRandom(4711);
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
