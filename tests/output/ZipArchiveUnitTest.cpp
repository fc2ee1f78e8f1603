/*
 * Builds archives with TZipWriter, reads them back with TZipReader and compares names, contents
 * and errors. Archives go through a file, through memory and through a streamed entry, and damaged
 * ones are made by changing bytes of a good one. The last test lowers the file size limit of the
 * whole process while it saves, so it must restore the limit before anything else writes.
 */
#include "output/ZipArchiveUnit.h"
#include "support/ZipPatch.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

// A file that cannot be opened and an empty file both give an empty array.
QByteArray fileBytes(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ZipArchiveTest, EntriesComeBackWholeInBothDirections) {
    QTemporaryDir dir;
    TZipWriter writer;
    // One repeated byte compresses very well, so the archive stays small while the entry is far
    // larger than the limits tried below.
    const QByteArray big(300000, 'x');
    writer.add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet", true);
    writer.add(QStringLiteral("content.xml"), big);
    // The length is given because the data begins with a zero byte; without it the array would be
    // empty.
    writer.add(QStringLiteral("Straße/ä.txt"), QByteArray("\0\1\2", 3));
    const QString name = dir.filePath(QStringLiteral("a.ods"));
    ASSERT_TRUE(writer.save(name)) << writer.errorText().toStdString();

    // The stored first entry is readable as plain bytes at its fixed place, as office readers expect.
    EXPECT_EQ(fileBytes(name).mid(30, 8), QByteArray("mimetype"));
    // The text can be found literally only because the third argument of add() was true, which
    // stores the entry uncompressed. The name sits at offset 30 because a zip local header has 30
    // fixed bytes before it.
    EXPECT_TRUE(fileBytes(name).contains("application/vnd.oasis.opendocument.spreadsheet"));

    TZipReader reader;
    ASSERT_TRUE(reader.open(name));
    // Names come back in the order they were added, with the non-ASCII one intact.
    EXPECT_EQ(reader.entryNames(),
              QStringList({QStringLiteral("mimetype"), QStringLiteral("content.xml"), QStringLiteral("Straße/ä.txt")}));
    EXPECT_EQ(reader.read(QStringLiteral("content.xml")), big);
    EXPECT_EQ(reader.read(QStringLiteral("Straße/ä.txt")), QByteArray("\0\1\2", 3));
    EXPECT_FALSE(reader.read(QStringLiteral("missing.xml")));
    EXPECT_FALSE(reader.read(QStringLiteral("content.xml"), 1000)) << "an entry over the limit is refused";

    // The writer keeps its entries after save(), so the same archive can be produced again in
    // memory.
    auto bytes = writer.toBytes();
    ASSERT_TRUE(bytes);
    TZipReader fromMemory;
    ASSERT_TRUE(fromMemory.openBytes(*bytes));
    EXPECT_TRUE(fromMemory.contains(QStringLiteral("content.xml")));
}

TEST(ZipArchiveTest, DamagedOrForeignFilesAreErrorsNotCrashes) {
    QTemporaryDir dir;
    TZipWriter writer;
    writer.add(QStringLiteral("word/document.xml"), QByteArray(5000, 'y'));
    auto good = writer.toBytes();
    ASSERT_TRUE(good);
    // Half an archive lacks the directory at its end. The last case overwrites bytes 40 to 59: the
    // 17-byte name starts at 30, so the damage covers its last 7 bytes and runs on into what
    // follows, while the directory stays whole.
    const QList<QByteArray> cases = {QByteArray(), QByteArray("not a zip"), good->left(good->size() / 2),
                                     QByteArray(*good).replace(40, 20, QByteArray(20, '\xff'))};
    for (const QByteArray& bytes : cases) {
        TZipReader reader;
        // Either outcome is accepted, since some damage shows only when the entry is read; a
        // refused archive must give a reason, though.
        if (reader.openBytes(bytes)) {
            reader.read(QStringLiteral("word/document.xml")); // may fail, must not crash
        } else {
            EXPECT_FALSE(reader.errorText().isEmpty());
        }
    }
    TZipReader missing;
    EXPECT_FALSE(missing.open(dir.filePath(QStringLiteral("none.xlsx"))));
    EXPECT_FALSE(missing.errorText().isEmpty());
}

// A streamed entry has the same limit as a whole one: declared beyond it, it is not opened;
// inflating to more than it declared, it ends in an error at the limit. A wrong checksum is
// found at the entry's end, by a whole read or by reading a stream to its end.
TEST(ZipArchiveTest, StreamedEntriesAreBoundedAndChecked) {
    using clavora::test::patchZipEntry;
    using clavora::test::ZipField;
    TZipWriter writer;
    const QByteArray big(300000, 'x');
    writer.add(QStringLiteral("content.xml"), big);
    const QByteArray good = *writer.toBytes();
    const qint64 size = big.size();

    // Returns the outcome as text, so that one comparison tells a refused entry from a failed
    // read. The bytes read are handed out through got even when the read failed, but not when the
    // entry was not opened.
    auto streamed = [](const QByteArray& zip, qint64 limit, QByteArray* got = nullptr) {
        TZipReader reader;
        EXPECT_TRUE(reader.openBytes(zip));
        // The device is declared after the reader and so is destroyed before it; keep this order.
        std::unique_ptr<QIODevice> device = reader.openEntry(QStringLiteral("content.xml"), limit);
        if (!device) return QStringLiteral("not opened: ") + reader.errorText();
        QByteArray read;
        char buffer[4096];
        qint64 n = 0;
        while ((n = device->read(buffer, sizeof buffer)) > 0) read.append(buffer, n);
        if (got) *got = read;
        // A negative count is a read error and 0 is the end of the data.
        if (n < 0) return QStringLiteral("failed: ") + device->errorString();
        // Reaching 0 is not yet proof of a whole entry; this call gives the final verdict.
        return readZipEntryToEnd(*device) ? QStringLiteral("ok") : QStringLiteral("failed at the end");
    };
    QByteArray got;
    EXPECT_EQ(streamed(good, size, &got), QStringLiteral("ok")) << "exactly the limit";
    EXPECT_EQ(got, big);
    // The limit is inclusive: 300,000 bytes pass at 300,000 and are refused at 299,999.
    EXPECT_TRUE(streamed(good, size - 1).startsWith(QStringLiteral("not opened")));
    // The widest and a negative limit: no arithmetic on the limit overflows, nothing is read
    // beyond what a negative limit allows.
    got.clear();
    EXPECT_EQ(streamed(good, std::numeric_limits<qint64>::max(), &got), QStringLiteral("ok"));
    // got was cleared before this run, so the bytes of the earlier one cannot satisfy the check.
    EXPECT_EQ(got, big);
    EXPECT_TRUE(streamed(good, -1).startsWith(QStringLiteral("not opened")));
    EXPECT_TRUE(streamed(good, std::numeric_limits<qint64>::min()).startsWith(QStringLiteral("not opened")));
    {
        TZipReader reader;
        ASSERT_TRUE(reader.openBytes(good));
        EXPECT_EQ(reader.read(QStringLiteral("content.xml"), std::numeric_limits<qint64>::max()), big);
        EXPECT_FALSE(reader.read(QStringLiteral("content.xml"), -1));
    }

    // The entry says it holds 1,000 bytes and inflates to 300,000.
    const QByteArray lying = patchZipEntry(good, "content.xml", ZipField::UncompressedSize, 1000);
    // An empty result means that the entry could not be patched, which would make the next check
    // meaningless.
    ASSERT_FALSE(lying.isEmpty());
    // The declared 1,000 is under the limit of 10,000, so the entry opens and the failure has to
    // come while reading.
    EXPECT_TRUE(streamed(lying, 10000).startsWith(QStringLiteral("failed"))) << streamed(lying, 10000).toStdString();

    const QByteArray damaged = patchZipEntry(good, "content.xml", ZipField::Crc, 0x12345678);
    // The size is honest and within the limit, so only the checksum can fail. The prefix "failed"
    // matches an error during the read as well as one at the end.
    EXPECT_TRUE(streamed(damaged, size).startsWith(QStringLiteral("failed")));
    TZipReader reader;
    ASSERT_TRUE(reader.openBytes(damaged));
    EXPECT_FALSE(reader.read(QStringLiteral("content.xml")));
    EXPECT_TRUE(reader.errorText().contains(QLatin1String("CRC"), Qt::CaseInsensitive)) << reader.errorText().toStdString();
}

TEST(ZipArchiveTest, AWriteThatFailsMidwayKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("keep.xlsx"));
    TZipWriter first;
    first.add(QStringLiteral("a.xml"), "old");
    ASSERT_TRUE(first.save(name));
    const QByteArray before = fileBytes(name);

    // The disk "fills up" after 64 KiB: the process may not write a larger file.
    QByteArray noise(512 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same noise in every run. Random bytes hardly compress, so the archive
    // stays near 512 KiB and surely passes the limit of 64 KiB.
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    TZipWriter second;
    second.add(QStringLiteral("a.xml"), noise);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process; ignored, the write beyond the limit returns an error
    // that save() can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again afterwards.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is only kept here and checked later: a failing ASSERT at this point would leave
    // the test with the limit still in force, which also applies to the files of later tests.
    const bool saved = second.save(name);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_FALSE(second.errorText().isEmpty());
    EXPECT_EQ(fileBytes(name), before);
    // Hidden files are counted too, so a leftover with a dotted name would be noticed; the one
    // file allowed is keep.xlsx.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left behind";
}
