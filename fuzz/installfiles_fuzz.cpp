// The file lists of an installer file and the install log. Properties:
// - a file name that passes the check is relative, has no empty, "." or ".." part, no '\',
//   NUL or control character, so that prefix + name stays below the prefix;
// - checking a file list decides without writing: accepted, or refused with a reason, and a
//   list made of the accepted names again is accepted;
// - every "File=" and "Dir=" entry of the log comes from one of its lines.
#include "FuzzSupport.h"

#include "admin/InstallUnit.h"
#include "admin/UninstallUnit.h"
#include "foundation/CommandStrUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"

#include <QDir>

namespace {

using namespace clavora;
using namespace clavora::fuzz;

void checkName(const QByteArray& raw) {
    const std::optional<QString> name = checkedSectionFileName(raw);
    if (!name) return;
    FUZZ_CHECK(!name->isEmpty() && !name->startsWith(u'/') && !name->contains(u'\\'));
    for (const QChar c : *name) FUZZ_CHECK(c.unicode() >= 32 && c.unicode() != 0x7F);
    for (const QString& part : name->split(u'/'))
        FUZZ_CHECK(!part.isEmpty() && part != QStringLiteral(".") && part != QStringLiteral(".."));
    const QString full = QDir::cleanPath(QStringLiteral("/prefix/") + *name);
    FUZZ_CHECK(full.startsWith(QStringLiteral("/prefix/")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    (void)environment();
    const QByteArray input = inputBytes(data, size);

    checkName(input);
    const TResultRec rec = saveFilesFromCommandStr(input, QString(), nullptr);
    FUZZ_CHECK(rec.ok() || rec.Code == rDifferentID || rec.Code == rNoFilename || rec.Code == rInvalidFilename);
    // The names of the list, checked one by one, written again as a list that is accepted.
    TCommandStr str;
    str.loadFrom(input);
    TCommandRec r;
    TCommandStr again;
    again.reset(1);
    while (str.readNext(r) == crRecordRead)
        if (r.Command == kFileListNameCommand) {
            const QByteArray raw = commandRecDataToString(r);
            checkName(raw);
            if (rec.ok() && checkedSectionFileName(raw)) {
                again.addCommand(1, kFileListNameCommand, 0, raw);
                again.addCommand(1, kFileListContentCommand, 0, QByteArray("x"));
            }
        }
    FUZZ_CHECK(saveFilesFromCommandStr(again.bytes(), QString(), nullptr).ok());

    const TInstallLogEntries log = parseInstallLog(input);
    for (const QString& f : log.Files) FUZZ_CHECK(!f.contains(u'\n'));
    for (const QString& d : log.Dirs) FUZZ_CHECK(!d.contains(u'\n'));
    FUZZ_CHECK(log.Files.size() + log.Dirs.size() <= input.count('\n') + 1);
    return 0;
}
