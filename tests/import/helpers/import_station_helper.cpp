// Another workstation on the client database "Data" of the import tests.
//   import_station_helper <folder> hold <id>
//     reserves the record for editing, prints "held" (or "failed") and keeps it until its input
//     ends.
//   import_station_helper <folder> add <name>
//     adds a person of that name under the access lock and saves; prints "saved <id>" or
//     "failed".
//   import_station_helper <folder> systems
//     prints "systems <number of key-system records> <the numbered key-system names, '|'
//     between>" as the file holds them.
//   import_station_helper <folder> setOnCue <id> <field> <value>
//     prints "ready", waits for a line, then sets the record's field under the access lock (its
//     turn awaited however long another station holds the lock) and saves; prints "saved" or
//     "failed".
//   import_station_helper <folder> xml <file> <stop>
//   import_station_helper <folder> plan <file> <vocabulary file> <stop>
//     imports the XML planning file (making its building) or the locking plan as the program's
//     commands do, as a workstation of its own, and prints "ready" before it starts. Where stop
//     says, it prints "stopped" and waits there to be killed: "half" with half of the save's
//     first piece written, "whole" with the save's first piece written whole (the file not yet
//     in place), "replaced" once the new file is in place (the lock still held); "none" runs
//     to the end and prints "imported" or "not imported".
#include "database/ItemLockUnit.h"
#include "database/MiniDBInternal.h"
#include "database/MiniDBUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UserAuthUnit.h"
#include "import/ImportXmlUnit.h"
#include "import/PlanImportRunUnit.h"
#include "import/PlanImportSessionUnit.h"
#include "import/XmlUnit.h"
#include "platform/Presenter.h"
#include "support/HelperDatabase.h"
#include "support/HelperLine.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>

#include <sys/uio.h>
#include <unistd.h>

using namespace clavora;
using test::say;

namespace {

// Says where it stopped and waits there until the test kills the process.
[[noreturn]] void stopHere() {
    say("stopped");
    test::waitForEndOfInput();
    std::_Exit(3);
}

// The import's wait panel: stops once the database file is no longer the one it began with.
class StopWhenReplaced final : public TToolProgress {
public:
    explicit StopWhenReplaced(QString file, bool stop) : m_file(std::move(file)), m_stop(stop) {
        m_before = bytes();
    }
    void begin(int32_t) override {}
    void setPosition(int32_t) override {
        if (m_stop && bytes() != m_before) stopHere();
    }
    bool cancelRequested() override { return false; }
    void end() override {}

private:
    QByteArray bytes() const {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString m_file;
    bool m_stop;
    QByteArray m_before;
};

// Stops the save inside its first write: with half of the first piece written, or with it whole.
void stopInTheWrite(bool half) {
    (void)minidb_detail::setSaveWritev([half](int fd, const iovec* pieces, int count) -> ssize_t {
        if (!half) {
            if (::writev(fd, pieces, count) < 0) std::_Exit(4);
            stopHere();
        }
        iovec part = pieces[0];
        part.iov_len = std::max<size_t>(1, part.iov_len / 2);
        if (::writev(fd, &part, 1) < 0) std::_Exit(4);
        stopHere();
    });
}

// The planning file imported in the checking pass and the importing pass; false when either
// refused or failed.
bool importXml(const QString& file, TToolProgress& panel) {
    TTarvoXmlFile document;
    if (document.loadFromFile(file) != rOk) return false;
    TNodeNamesRec names;
    if (!setNodeNames(names, detectXmlDialect(document.getDocumentElement()))) return false;
    TXmlPlanImport run(document.getDocumentElement(), names);
    return run.runPass(true, &panel) && run.runPass(false, &panel);
}

bool importPlan(const QString& file, const QString& vocabulary, TToolProgress& panel) {
    TPlanVocabulary words;
    if (!words.load(vocabulary)) return false;
    words.setLanguage(7);
    TPlanImportSession session;
    if (!session.loadSheet(file) || !session.recognize(words, TIndiDefList()) || !session.importReady)
        return false;
    return runPlanImport(session.grid, session.plan, {}, &panel).status == TPlanImportStatus::Done;
}

// Takes the access lock, waiting its turn however long another station holds it.
TAccessTicket lockAccessPatiently(TMiniDB& db) {
    for (int attempt = 0; attempt < 200; ++attempt)
        if (TAccessTicket ticket = db.lockAccess()) return ticket;
    return TAccessTicket();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    const std::string mode = argv[2];
    // An import that is killed runs as a workstation of its own, so that the next station frees
    // what it held.
    const bool imports = mode == "xml" || mode == "plan";
    if (!imports) setStationName("SECOND@HOST");
    TShellGlobals globals;
    const TUseShellGlobals use(globals);
    TMiniDB& db = mainDB();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!test::openHelperDatabase(db, folder, QStringLiteral("Data"))) {
        say("failed open");
        return 1;
    }
    if (mode != "systems" && argc < 4) return 2;
    if (imports) {
        if (argc < (mode == "plan" ? 6 : 5)) return 2;
        userAuth().setAll(UaYesAll);
        loadKeySystemNames();
        quiet.queueAnswer(platform::mrYes); // make the plan's building
        const std::string stop = argv[mode == "plan" ? 5 : 4];
        if (stop == "half" || stop == "whole") stopInTheWrite(stop == "half");
        StopWhenReplaced panel(folder + QStringLiteral("/Data.ada"), stop == "replaced");
        say("ready");
        const bool imported = mode == "xml" ? importXml(QString::fromLocal8Bit(argv[3]), panel)
                                            : importPlan(QString::fromLocal8Bit(argv[3]),
                                                         QString::fromLocal8Bit(argv[4]), panel);
        say(imported ? "imported" : "not imported");
        return imported && db.closeDB() == rOk ? 0 : 1;
    }
    if (mode == "setOnCue") {
        if (argc < 6) return 2;
        say("ready");
        char cue[64];
        if (!std::fgets(cue, sizeof cue, stdin)) return 2;
        {
            TAccessTicket access = lockAccessPatiently(db);
            if (!access) {
                say("failed");
                return 1;
            }
            db.reloadDB();
            TUpdateBracket bracket(db);
            const bool set = db.setItemField(std::atoll(argv[3]), argv[4], QByteArray(argv[5]));
            db.releaseCurrentItem();
            if (!set || !bracket.commit()) {
                say("failed");
                return 1;
            }
        }
        say("saved");
        return db.closeDB() == rOk ? 0 : 1;
    }
    if (mode == "hold") {
        TItemEditReservation held = db.reserveForEdit(std::atoll(argv[3]), false);
        say(held ? "held" : "failed");
        test::waitForEndOfInput();
        return 0;
    }
    if (mode == "systems") {
        loadKeySystemNames();
        QStringList names;
        for (int slot = 1; slot <= kMaxKeySystemSlot; ++slot)
            if (!globals.keySystemNames[static_cast<size_t>(slot)].isEmpty())
                names << QString::number(slot) + u'=' + globals.keySystemNames[static_cast<size_t>(slot)];
        say("systems " + QByteArray::number(db.countActiveItemsOfClass(rcKeySystem)) + ' ' +
            names.join(u'|').toUtf8());
        return 0;
    }
    if (mode != "add") return 2;
    int64_t id = 0;
    {
        TAccessTicket access = db.lockAccess();
        if (!access) {
            say("failed");
            return 1;
        }
        db.reloadDB();
        TUpdateBracket bracket(db);
        id = db.newNamedItem(rcPerson, QByteArray(argv[3]), QByteArray());
        db.releaseCurrentItem();
        if (id == 0 || !bracket.commit()) {
            say("failed");
            return 1;
        }
    }
    say("saved " + QByteArray::number(static_cast<qlonglong>(id)));
    return db.closeDB() == rOk ? 0 : 1;
}
