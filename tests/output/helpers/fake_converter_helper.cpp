// Stands in for the office converter: takes its arguments as the converter does and writes
// <outdir>/<input name>.pdf of 512 KiB. It lifts a file size limit it inherited, so that a
// test can limit only its own process.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <sys/resource.h>

int main(int argc, char** argv) {
    rlimit lim{};
    if (getrlimit(RLIMIT_FSIZE, &lim) == 0) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--outdir"));
    if (at < 0 || at + 2 >= args.size()) return 2;
    QFile out(args[at + 1] + u'/' + QFileInfo(args.last()).completeBaseName() + QStringLiteral(".pdf"));
    if (!out.open(QIODevice::WriteOnly)) return 3;
    const QByteArray data = "%PDF-1.4\n" + QByteArray(512 * 1024, 'x') + "\n%%EOF\n";
    return out.write(data) == data.size() ? 0 : 4;
}
