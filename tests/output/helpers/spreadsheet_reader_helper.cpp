// A second process of the spreadsheet write tests: "read <file>" holds the file open from
// the start and reads it through the spreadsheet readers again and again until
// "<file>.done" appears. Every read must give one whole version: the cell A1 names it as
// "v<n>" and the last row ends with "end v<n>". It prints "ready", starts on a line from
// standard input and ends with "ok <reads> <versions seen>" or "bad <what>"; the file it held
// open from the start must still read as the version it was then.
#include "output/ExcelUnit.h"

#include <QFile>
#include <QSet>
#include <iostream>
#include <string>

using namespace clavora;

namespace {
// '' when the sheet is one whole version; else what is wrong. The version in tag.
std::string check(const TSheetReadResult& r, QString& tag) {
    if (!r.ok) return "unreadable " + r.error.toStdString();
    tag = r.sheet.text(0, 0);
    if (!tag.startsWith(QLatin1Char('v'))) return "no tag";
    const int32_t last = r.sheet.lastRow();
    if (last < 1 || r.sheet.text(2, last) != QStringLiteral("end ") + tag) return "partial";
    return std::string();
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "read") return 2;
    const QString file = QString::fromLocal8Bit(argv[2]);
    QFile held(file);
    if (!held.open(QIODevice::ReadOnly)) return 3;
    const QByteArray firstBytes = held.peek(1 << 30);
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    long reads = 0;
    QSet<QString> seen;
    for (bool last = false; !last; ++reads) {
        last = QFile::exists(file + QStringLiteral(".done"));
        QString tag;
        const std::string what = check(readSpreadsheetFile(file), tag);
        if (!what.empty()) {
            std::cout << "bad " << what << " after " << reads << std::endl;
            return 1;
        }
        seen.insert(tag);
    }
    // The handle opened before all the writes still reads the bytes it had.
    if (held.readAll() != firstBytes) {
        std::cout << "bad held file changed" << std::endl;
        return 1;
    }
    std::cout << "ok " << reads << ' ' << seen.size() << std::endl;
    return 0;
}
