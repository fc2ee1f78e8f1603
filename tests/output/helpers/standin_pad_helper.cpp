// Stands in for a signature pad's signing program. Started as the pad programs are:
//   -apiFile <job>             reads the JSON job and writes its output file from its input file
//   -pdf=<pdf> [...]           writes <pdf>.out.pdf
//   <pdf>                      writes <pdf>.out.pdf
// The signed copy is the input with a line "% signed" before its end, written through a
// temporary file. Each start also appends its arguments, one a line, to <input>.args.
// A second mode writes Wacom jobs in a loop for the race test: "jobs <pdf> <count>" prints
// "ready", waits for a line, writes count jobs and ends with "ok <count>".
#include "output/SignPadUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <iostream>
#include <string>

using namespace clavora;

namespace {

bool sign(const QString& input, const QString& output, const QStringList& args) {
    QFile log(input + QStringLiteral(".args"));
    if (log.open(QIODevice::Append)) log.write(args.join(u'\n').toUtf8() + "\n--\n");
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray data = in.readAll();
    const qsizetype end = data.lastIndexOf("%%EOF");
    data.insert(end < 0 ? data.size() : end, "% signed\n");
    QSaveFile out(output);
    return out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && out.write(data) == data.size() && out.commit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && args[0] == QLatin1String("jobs")) {
        std::cout << "ready" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        const int count = args[2].toInt();
        for (int i = 0; i < count; ++i)
            if (!writeWacomJob(args[1])) {
                std::cout << "bad " << i << std::endl;
                return 1;
            }
        std::cout << "ok " << count << std::endl;
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("-apiFile")) {
        QFile job(args[1]);
        if (!job.open(QIODevice::ReadOnly)) return 3;
        const QJsonObject file = QJsonDocument::fromJson(job.readAll()).object().value(QLatin1String("file")).toObject();
        const QString input = file.value(QLatin1String("input")).toObject().value(QLatin1String("filesystem")).toString();
        const QString output = file.value(QLatin1String("output")).toObject().value(QLatin1String("filesystem")).toString();
        if (input.isEmpty() || output.isEmpty()) return 4;
        return sign(input, output, args) ? 0 : 5;
    }
    if (!args.isEmpty()) {
        QString pdf = args[0];
        if (pdf.startsWith(QLatin1String("-pdf="))) pdf = pdf.mid(5);
        return sign(pdf, signedPdfName(pdf), args) ? 0 : 5;
    }
    return 2;
}
