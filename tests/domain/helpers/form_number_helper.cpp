// A workstation giving out form numbers from a shared database ("Data.ada" in the folder), run
// as one of several processes at once.
//
//   form_number_helper <folder> <process> <numbers>
//     takes <numbers> form numbers one after the other (a refused lock or reservation is tried
//     again) and prints "got <n> <n> ..." with every number it was given, then ends.
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "platform/Presenter.h"
#include "support/HelperLine.h"
#include "support/doubles/RecordingPresenter.h"

#include <QString>

#include <cstdlib>

#include <unistd.h>

using namespace clavora;
using test::say;

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    platform::RecordingPresenter quiet; // no boxes on stderr
    platform::ScopedPresenter sp(quiet);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int process = std::atoi(argv[2]);
    const int wanted = std::atoi(argv[3]);
    setStationName("P" + QByteArray::number(process) + "@" + QByteArray::number(qint64(::getpid())));
    bool opened = false;
    for (int attempt = 0; attempt < 20 && !opened; ++attempt)
        opened = mainDB().openDB(folder, QStringLiteral("Data"), "Clavora");
    if (!opened) {
        say("cannot open");
        return 1;
    }
    QByteArray line = "got";
    int given = 0;
    for (int attempt = 0; given < wanted && attempt < wanted * 200; ++attempt) {
        const int64_t number = nextFormSeqNo(true);
        if (number <= 0) continue;
        line += ' ' + QByteArray::number(static_cast<qlonglong>(number));
        ++given;
    }
    say(line);
    (void)mainDB().closeDB();
    return given == wanted ? 0 : 1;
}
