// The client register ("automaticRegister.csv" in the clients root). Properties:
// - reading never changes the file;
// - a register that was read, saved and read again gives the same records (a control
//   character inside a field becomes a blank, as the writer documents);
// - the data folder of a client whose path is stored relative to the clients root lies
//   inside that root.
#include "FuzzSupport.h"

#include "database/MandantUnit.h"
#include "foundation/BasicsUnit.h"

namespace {

using namespace clavora;
using namespace clavora::fuzz;

QByteArray blanked(QByteArray b) {
    for (char& c : b)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return b;
}

QString blanked(QString s) {
    for (QChar& c : s)
        if (c.unicode() < 32) c = u' ';
    return s;
}

TMandantInfoRec asWritten(TMandantInfoRec rec) {
    rec.name = blanked(rec.name);
    rec.text1 = blanked(rec.text1);
    rec.text2 = blanked(rec.text2);
    rec.text3 = blanked(rec.text3);
    rec.path = blanked(rec.path);
    return rec;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    Environment& env = freshFolder();
    resetMandantUnit();
    const QString root = env.folder + u'/';
    gClientsRoot() = root;
    const QByteArray input = inputBytes(data, size);
    const QString file = clientRegisterPath(false);
    FUZZ_CHECK(file == root + QLatin1String(kClientRegisterFileName));
    FUZZ_CHECK(writeFile(file, input));

    TMandantInfosArray clients;
    const TStandardResult r = loadClientRegister(false, clients);
    FUZZ_CHECK(readFile(file) == input);
    if (r != rOk) return 0;
    FUZZ_CHECK(clients.size() != 1);

    for (const TMandantInfoRec& rec : clients) {
        const QString folder = clientDataPath(rec);
        if (folder.isEmpty() || folder.startsWith(root)) continue;
        // Only a path stored as absolute may lead out of the root.
        QString stored = rec.path.trimmed();
        stored.replace(u'\\', u'/');
        FUZZ_CHECK(stored.startsWith(u'/'));
    }

    if (clients.empty()) return 0;
    FUZZ_CHECK(saveClientRegister(clients, false));
    TMandantInfosArray back;
    FUZZ_CHECK(loadClientRegister(false, back) == rOk);
    FUZZ_CHECK(back.size() == clients.size());
    for (size_t i = 0; i < clients.size(); ++i) FUZZ_CHECK(back[i] == asWritten(clients[i]));
    return 0;
}
