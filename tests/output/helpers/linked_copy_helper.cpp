// A second process of the no-replace copy test: "copy <source> <folder> <count>" copies source
// count times into folder under the names "c<i>.txt", never replacing a file there; it prints
// "ready", starts on a line from standard input and ends with "ok <copied>".
#include "output/LinkedFilesUnit.h"

#include <QDir>
#include <iostream>
#include <string>

using namespace clavora;

int main(int argc, char** argv) {
    if (argc < 5 || std::string(argv[1]) != "copy") return 2;
    const QString source = QString::fromLocal8Bit(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const int count = std::atoi(argv[4]);
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    int copied = 0;
    for (int i = 0; i < count; ++i)
        if (copyFileNoReplace(source, QDir(folder).filePath(QStringLiteral("c%1.txt").arg(i)))) ++copied;
    std::cout << "ok " << copied << std::endl;
    return 0;
}
