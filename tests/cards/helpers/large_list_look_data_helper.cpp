// Fills an empty data folder with a client database of many persons and keys for looking at the
// record lists and their search boxes on a display: persons "Staff 1" .. "Staff <count>" and as
// many keys "S-1" .., all saved in one update.
//   large_list_look_data_helper <empty folder> [count, default 20000]
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/ParamsUnit.h"
#include "platform/Presenter.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>

using namespace clavora;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 20000;
    if (count < 1) return 2;
    PgmSet().DataPath = folder;
    TMiniDB& db = mainDB();
    if (!db.openDB(folder, QStringLiteral("Data"), "Clavora")) return 1;
    installDisplayBuilders(db);
    TAccessTicket access = db.lockAccess();
    if (!access) return 3;
    TUpdateBracket bracket(db);
    for (int i = 1; i <= count; ++i) {
        db.setItemField(db.newItem(rcPerson), "n", "Staff " + QByteArray::number(i));
        const int64_t key = db.newItem(rcKey);
        db.setItemField(key, "n", "S-" + QByteArray::number(i));
        db.setItemField(key, "total", "1");
        db.setItemField(key, "cnt", "1");
    }
    db.releaseCurrentItem();
    return bracket.commit() ? 0 : 4;
}
