// A second process of the save race test: "save <file> <count>" saves the file count times
// through the temporary-file save, "read <file>" reads it until "<file>.done" appears and
// checks every read. It prints "ready", starts on a line from standard input and ends with
// "ok <n>" or "bad <what>". The saver creates "<file>.done" when it has finished.
#include "SaveRace.h"

#include <QFile>
#include <cstdio>
#include <iostream>
#include <string>

using namespace clavora;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    const QString file = QString::fromLocal8Bit(argv[2]);
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    if (mode == "save") {
        const int count = argc > 3 ? std::atoi(argv[3]) : 100;
        for (int i = 0; i < count; ++i) {
            if (!test::saveRaceSave(file, "helper" + QByteArray::number(i))) {
                std::cout << "bad save " << i << std::endl;
                return 1;
            }
        }
        QFile done(file + QStringLiteral(".done"));
        (void)done.open(QIODevice::WriteOnly);
        std::cout << "ok " << count << std::endl;
        return 0;
    }
    if (mode == "read") {
        long reads = 0;
        for (bool last = false; !last; ++reads) {
            last = QFile::exists(file + QStringLiteral(".done"));
            const QByteArray what = test::saveRaceCheck(file);
            if (!what.isEmpty()) {
                std::cout << "bad " << what.constData() << " after " << reads << std::endl;
                return 1;
            }
        }
        std::cout << "ok " << reads << std::endl;
        return 0;
    }
    return 2;
}
