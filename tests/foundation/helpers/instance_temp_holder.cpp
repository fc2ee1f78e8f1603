// A second run for the per-run temporary folder tests: makes its folder under the base given
// as the first argument, prints it, and holds it until a line arrives on standard input. With
// "crash" as the second argument it then ends without removing the folder.
#include "foundation/WideSLUnit.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    clavora::setInstanceTempBase(QString::fromLocal8Bit(argv[1]));
    const QString folder = clavora::getInstanceTempFolder(true);
    std::cout << folder.toStdString() << std::endl;
    std::string line;
    std::getline(std::cin, line);
    const bool crash = argc > 2 && std::string(argv[2]) == "crash";
    if (!crash) clavora::removeInstanceTempFolder();
    return folder.isEmpty() ? 1 : 0;
}
