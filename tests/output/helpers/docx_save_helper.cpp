// A second process of the DOCX save race: "save <template> <file> <count>" fills the template
// count times and saves it over file, "read <file>" reads file until "<file>.done" appears and
// checks that every read is one whole document. It prints "ready", starts on a line from
// standard input and ends with "ok <n>" or "bad <what>".
#include "output/WordDocUnit.h"

#include <QFile>
#include <QFileInfo>
#include <iostream>
#include <string>

using namespace clavora;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    if (mode == "save" && argc >= 5) {
        const QString source = QString::fromLocal8Bit(argv[2]);
        const QString file = QString::fromLocal8Bit(argv[3]);
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            TWordDocument doc;
            if (!doc.open(source)) {
                std::cout << "bad open " << doc.errorText().toStdString() << std::endl;
                return 1;
            }
            (void)doc.replaceText(QStringLiteral("#Holder#"), QStringLiteral("helper %1").arg(i));
            if (!doc.saveAs(file)) {
                std::cout << "bad save " << doc.errorText().toStdString() << std::endl;
                return 1;
            }
        }
        QFile done(file + QStringLiteral(".done"));
        (void)done.open(QIODevice::WriteOnly);
        std::cout << "ok " << count << std::endl;
        return 0;
    }
    if (mode == "read") {
        const QString file = QString::fromLocal8Bit(argv[2]);
        long reads = 0;
        for (bool last = false; !last; ++reads) {
            last = QFile::exists(file + QStringLiteral(".done"));
            if (!QFileInfo::exists(file)) continue;
            TWordDocument doc;
            if (!doc.open(file)) {
                std::cout << "bad " << doc.errorText().toStdString() << " after " << reads << std::endl;
                return 1;
            }
            if (!doc.findText(QStringLiteral("Signature"))) {
                std::cout << "bad partial after " << reads << std::endl;
                return 1;
            }
        }
        std::cout << "ok " << reads << std::endl;
        return 0;
    }
    return 2;
}
