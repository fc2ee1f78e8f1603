#include "database/MiniDBUnit.h"

#include "database/MiniDBInternal.h"

#include "database/AccessProtectUnit.h"
#include "database/AccessRefusalUnit.h"
#include "database/HistoryUnit.h"
#include "database/RunProofUnit.h"
#include "database/TimeBackUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/GlobalResets.h"
#include "platform/MemoryAdvice.h"
#include "platform/OsFile.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include <sys/uio.h>
#include <unistd.h>

// The item database's saving: the temporary file, its writing and syncing, the backup, the
// rename, and the save's steps told to a progress hook.

namespace clavora {

using namespace minidb_detail;

// ---------------------------------------------------------------------------------------------
// Saving
//
// Every save writes a temporary file beside the target, syncs it and renames it over the
// target in one step, then syncs the folder: the target holds the old or the new content at
// every moment, and a failed save leaves it as it was. With ".bak" the old file keeps a second
// name first. The temporary file's name carries the station and the process, so that a later
// open can remove what a process that stopped during a save left behind.

QString TMiniDB::saveTempName(const QString& target) {
    // Named by this run: any station can tell from its lock file whether the run still saves.
    return target + QStringLiteral(".~") + QString::fromLatin1(runTag()) + QStringLiteral(".tmp");
}

namespace {
// Removes the files of saves of ended runs beside the database file; at the open this run's own
// count as ended (it saves nothing then), during a save they are its own. The names removed.
QStringList removeLeftoversOfEndedSaves(const QString& fileName, bool atOpen) {
    QStringList removed;
    if (fileName.isEmpty()) return removed;
    const QFileInfo info(fileName);
    const QString folder = info.absolutePath();
    // "<file>.~<run tag>.tmp" (".bak", ".new"); earlier versions wrote "<file>.~<computer>.<process>.tmp".
    const QString prefix = info.fileName() + QStringLiteral(".~");
    const QString computer = legacyComputerFilePart();
    const QStringList names = QDir(folder).entryList(
        {prefix + QStringLiteral("*.tmp"), prefix + QStringLiteral("*.bak"), prefix + QStringLiteral("*.new")},
        QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QStringList parts = name.mid(prefix.size(), name.size() - prefix.size() - 4).split(QLatin1Char('.'));
        bool ended = false;
        if (parts.size() == 1 && isRunTag(parts[0].toLatin1())) {
            // This run saves nothing while it opens.
            const QByteArray tag = parts[0].toLatin1();
            ended = tag == runTag() ? atOpen : runHasEnded(folder, tag);
        } else if (parts.size() == 2 && parts[0] == computer) {
            bool ok = false;
            const qint64 pid = parts[1].toLongLong(&ok);
            ended = ok && legacyProcessEnded(pid);
        }
        if (ended && QFile::remove(folder + QLatin1Char('/') + name)) removed << name;
    }
    return removed;
}
} // namespace

void TMiniDB::removeSaveLeftovers() {
    for (const QString& name : removeLeftoversOfEndedSaves(m_fileName, true))
        statusMsg(slInfo, rOk, "DB.openDB()", "left-over save removed: " + QFile::encodeName(name));
}

namespace {

// The file's bytes of the lines in pieces, in order, without copying them: f(text, true) for a
// run of lines taken from the file that still stand one after the other in its bytes, their
// CR LF included, and f(text, false) for every other line alone, without its CR LF.
template <class F> void forEachFilePiece(const TAdaLineList& lines, F&& f) {
    const QByteArray& taken = lines.takenFileBytes();
    const char* base = taken.constData();
    const char* limit = base + taken.size();
    const char* runStart = nullptr; // [runStart, runEnd): file lines with their line ends
    const char* runEnd = nullptr;
    auto endRun = [&] {
        if (runStart) f(QByteArrayView(runStart, runEnd - runStart), true);
        runStart = nullptr;
    };
    const int32_t n = lines.count();
    for (int32_t i = 0; i < n; ++i) {
        const QByteArrayView line = lines.at(i);
        const char* p = line.data();
        // Lines changed since the file was read live apart from its bytes.
        const bool inFile = p && p >= base && p + line.size() + 2 <= limit && p[line.size()] == kCR &&
                            p[line.size() + 1] == '\n';
        if (!inFile) {
            endRun();
            f(line, false);
            continue;
        }
        if (!runStart || p != runEnd) {
            endRun();
            runStart = p;
        }
        runEnd = p + line.size() + 2;
    }
    endRun();
}

// The seam of the save's write calls (see MiniDBInternal.h); empty: ::writev.
TSaveWritev& saveWritev() {
    static TSaveWritev writer;
    return writer;
}
const platform::GlobalResetRegistrar kSaveWritevReset("MiniDBFile.saveWritev",
                                                      [] { saveWritev() = nullptr; });

// Writes a file from pieces of memory with writev, in few large pieces: long pieces (runs of
// lines that stand in the file's bytes as they are written) go out from where they are, and
// short ones (a line and its CR LF) are copied one after the other into blocks of the
// writer's own, so that a file of a hundred thousand changed lines is still a handful of
// pieces. The pieces added in place must stay where they are until finish().
class TGatherWriter {
public:
    // A piece at least this long is written from where it is; a shorter one is copied.
    static constexpr qsizetype kInPlace = qsizetype(64) << 10;

    // copied: about how many bytes will be copied (the size of the writer's block, at most 4 MiB).
    TGatherWriter(int fd, qsizetype copied)
        : m_fd(fd), m_stageSize(std::clamp(copied, qsizetype(4096), kStage)) {
        m_pieces.reserve(kBatch);
    }
    TGatherWriter(const TGatherWriter&) = delete;
    TGatherWriter& operator=(const TGatherWriter&) = delete;

    void add(QByteArrayView bytes) {
        if (bytes.size() >= kInPlace)
            addInPlace(bytes);
        else
            addCopy(bytes);
    }
    void addInPlace(QByteArrayView bytes) {
        if (bytes.isEmpty() || !m_ok) return;
        if (m_pieces.size() >= kBatch) write();
        m_pieces.push_back(iovec{const_cast<char*>(bytes.data()), static_cast<size_t>(bytes.size())});
        m_lastInStage = false;
    }
    void addCopy(QByteArrayView bytes) {
        const char* p = bytes.data();
        qsizetype n = bytes.size();
        while (n > 0 && m_ok) {
            if (m_used == m_stageSize) {
                // The block is full: what it holds goes out, and it takes the next bytes.
                write();
                if (!m_ok) return;
            }
            if (m_stage.isEmpty()) m_stage = platform::uninitializedBuffer(m_stageSize);
            const qsizetype take = std::min(n, m_stageSize - m_used);
            char* at = m_stage.data() + m_used;
            std::memcpy(at, p, static_cast<size_t>(take));
            // Bytes right after the last piece in the block lengthen that piece.
            if (!m_pieces.empty() &&
                static_cast<char*>(m_pieces.back().iov_base) + m_pieces.back().iov_len == at && m_used > 0 &&
                m_lastInStage) {
                m_pieces.back().iov_len += static_cast<size_t>(take);
            } else {
                if (m_pieces.size() >= kBatch) {
                    write();
                    if (!m_ok) return;
                    continue; // the block was emptied: copied again at its start
                }
                m_pieces.push_back(iovec{at, static_cast<size_t>(take)});
            }
            m_lastInStage = true;
            m_used += take;
            p += take;
            n -= take;
        }
    }
    // Writes what is left; false when any write failed (errno kept in error()).
    bool finish() {
        write();
        return m_ok;
    }
    int error() const { return m_error; }

private:
    static constexpr size_t kBatch = 1024; // the usual IOV_MAX
    static constexpr qsizetype kStage = qsizetype(4) << 20;

    ssize_t writeCall(const iovec* pieces, int count) {
        const TSaveWritev& seam = saveWritev();
        return seam ? seam(m_fd, pieces, count) : ::writev(m_fd, pieces, count);
    }
    void write() {
        size_t first = 0;
        while (m_ok && first < m_pieces.size()) {
            const int count = static_cast<int>(std::min(kBatch, m_pieces.size() - first));
            const ssize_t n = writeCall(m_pieces.data() + first, count);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_error = n < 0 ? errno : EIO;
                m_ok = false;
                break;
            }
            // A short write goes on from the first byte not written.
            size_t left = static_cast<size_t>(n);
            while (left > 0 && first < m_pieces.size()) {
                iovec& piece = m_pieces[first];
                if (left < piece.iov_len) {
                    piece.iov_base = static_cast<char*>(piece.iov_base) + left;
                    piece.iov_len -= left;
                    break;
                }
                left -= piece.iov_len;
                ++first;
            }
        }
        m_pieces.clear();
        m_used = 0; // the block's bytes are written: it takes new ones from its start
        m_lastInStage = false;
    }

    int m_fd;
    qsizetype m_stageSize;
    std::vector<iovec> m_pieces;
    QByteArray m_stage; // the copied pieces, one after the other
    qsizetype m_used = 0;
    bool m_lastInStage = false; // the last piece lies in m_stage
    bool m_ok = true;
    int m_error = 0;
};

// Brings the file to the disk, and beside it what syncBeside brings there, on a thread of its
// own: both waits for the disk overlap, and the file system commits them together. True when
// both reached the disk.
bool syncTogether(TFileHandle& file, const std::function<bool()>& syncBeside) {
    if (!syncBeside) return file.flush();
    std::future<bool> beside;
    try {
        beside = std::async(std::launch::async, syncBeside);
    } catch (const std::system_error&) {
        const bool besideOk = syncBeside(); // no thread to be had: one after the other
        return file.flush() && besideOk;
    }
    const bool own = file.flush();
    return beside.get() && own;
}

// The lines taken again from the bytes written for them, when that gives every line as it was
// (a line holding a CR, or an empty one, would not): their text is unchanged, only its place.
void adoptWrittenBytes(TAdaLineList& lines, const QByteArray& written) {
    TAdaLineList fresh;
    if (!fresh.assignFileBytes(written) || fresh.count() != lines.count()) return;
    for (int32_t i = 0; i < lines.count(); ++i)
        if (fresh.at(i) != lines.at(i)) return;
    lines = std::move(fresh);
}

} // namespace

bool TMiniDB::writeLinesToFile(const QString& path, TResultRec& rec,
                               const std::function<bool()>& syncBeside) {
    TFileHandle file;
    if (CreateFileForWriting(path, file) != rOk) {
        rec.Code = rCannotCreateFile;
        SetResultRecFileName(rec, path);
        statusMsg(slFatal, rCannotCreateFile, "DB.saveToADA()", QFile::encodeName(path));
        return false;
    }
    // Long runs of lines that stand in the file's bytes as they will be written go to the file
    // from where they are; every other line, and short runs, are copied one after the other
    // into the writer's blocks, so that the file goes out in a few large pieces whatever made
    // the image. When the lines kept apart make up much of the file (many changes, or items
    // made here), they are gathered once into a new block that becomes the image's bytes, so
    // that later saves find them in runs again and read them from one place.
    qsizetype total = 0;
    qsizetype apart = 0;
    qsizetype copied = 0;
    forEachFilePiece(m_lines, [&](QByteArrayView text, bool ended) {
        total += ended ? text.size() : text.size() + 2;
        if (!ended) apart += text.size() + 2;
        if (!ended || text.size() < TGatherWriter::kInPlace) copied += ended ? text.size() : text.size() + 2;
    });
    TContentDigest digest;
    TGatherWriter out(file.handle(), copied);
    bool ok = true;
    if (apart > (qsizetype(1) << 20) && apart > total / 4) {
        QByteArray block = platform::uninitializedBuffer(total);
        char* o = block.data();
        forEachFilePiece(m_lines, [&](QByteArrayView text, bool ended) {
            std::memcpy(o, text.data(), static_cast<size_t>(text.size()));
            o += text.size();
            if (ended) return;
            *o++ = kCR;
            *o++ = '\n';
        });
        out.addInPlace(block);
        ok = out.finish();
        digest.add(block);
        if (ok) adoptWrittenBytes(m_lines, block);
    } else {
        static constexpr char kCrLf[] = "\r\n";
        forEachFilePiece(m_lines, [&](QByteArrayView text, bool ended) {
            out.add(text);
            digest.add(text);
            if (ended) return;
            out.addCopy(QByteArrayView(kCrLf, 2));
            digest.add(QByteArrayView(kCrLf, 2));
        });
        ok = out.finish();
    }
    if (!ok) statusMsg(slFatal, rFileWriteErr, "DB.saveToADA()", "write failed");
    // A file that did not reach the disk is no save; nor is one whose companion did not.
    if (ok && !syncTogether(file, syncBeside)) {
        ok = false;
        statusMsg(slFatal, rFileWriteErr, "DB.saveToADA()", "sync to disk failed");
    }
    ok = file.close() && ok;
    if (!ok) {
        QFile::remove(path);
        rec.Code = rFileWriteErr;
        SetResultRecFileName(rec, path);
        return false;
    }
    m_lastWrittenDigest = digest.value();
    return true;
}

QString TMiniDB::saveSideName(const QString& target, QLatin1String ending) {
    QString name = saveTempName(target);
    name.replace(name.size() - 4, 4, ending);
    return name;
}

// The state before the save stays as target + ".bak". The new backup is made under a name of
// its own first (a second name of the target, or a copy on a file system without second names)
// and then takes the name ".bak" in one step: a backup that cannot be made leaves the old one
// as it was. The old backup keeps a second name of its own while it is replaced, so that
// freeing a large file's blocks happens after the save, in the background, not under the lock.
bool TMiniDB::keepBackupOf(const QString& target, TResultRec& rec) {
    const QString bak = target + QStringLiteral(".bak");
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray bakName = QFile::encodeName(bak);
    const QString made = saveSideName(target, QLatin1String(".new"));
    const QByteArray madeName = QFile::encodeName(made);
    // The second name is tried at once: a save under the lock makes no call it can spare.
    bool linked = false;
    if (!minidb_detail::backupLinkFails()) {
        linked = ::link(targetName.constData(), madeName.constData()) == 0;
        if (!linked && errno == EEXIST) { // left by an earlier failure of this process
            (void)::unlink(madeName.constData());
            linked = ::link(targetName.constData(), madeName.constData()) == 0;
        }
    }
    if (!linked) {
        if (!QFileInfo(target).isFile()) return true; // no file yet: nothing to keep
        (void)::unlink(madeName.constData());         // left by an earlier failure of this process
    }
    if (!linked && (minidb_detail::backupCopyFails() || !QFile::copy(target, made))) {
        (void)::unlink(madeName.constData());
        rec.Code = rCannotCopyFile;
        SetResultRecFileName(rec, bak);
        statusMsg(slFatal, rCannotCopyFile, "DB.saveToADA()", "no backup could be made: " + bakName);
        return false;
    }
    // While the removal of the last save's old backup still runs, its name is taken and the old
    // backup is freed here instead: no wait, and that removal cannot touch this one.
    const QString aside = saveSideName(target, QLatin1String(".bak"));
    const QByteArray asideName = QFile::encodeName(aside);
    const bool keptAside = ::link(bakName.constData(), asideName.constData()) == 0;
    if (::rename(madeName.constData(), bakName.constData()) != 0) {
        (void)::unlink(madeName.constData());
        if (keptAside) (void)::unlink(asideName.constData()); // ".bak" still names it
        rec.Code = rCannotRenameFile;
        SetResultRecFileName(rec, bak);
        statusMsg(slFatal, rCannotRenameFile, "DB.saveToADA()", bakName);
        return false;
    }
    if (keptAside) minidb_detail::removeInBackground(aside);
    return true;
}

namespace minidb_detail {

namespace {
std::atomic<bool> gBackupLinkFails{false};
std::atomic<bool> gBackupCopyFails{false};

// The removals still running, by the name they remove.
struct TBackgroundRemovals {
    std::mutex mutex;
    std::map<QString, std::shared_future<void>> running;
};

// Never destroyed: a database closed by another static's destructor at the program's end
// still waits on its removal.
TBackgroundRemovals& backgroundRemovals() {
    static TBackgroundRemovals* const removals = new TBackgroundRemovals;
    return *removals;
}

// At the program's end nothing is left half removed.
struct TWaitAtProgramEnd {
    ~TWaitAtProgramEnd() { waitForBackgroundRemoval(); }
} const kWaitAtProgramEnd;

const platform::GlobalResetRegistrar kRemovalReset("MiniDBFile.backgroundRemoval", [] {
    waitForBackgroundRemoval();
    gBackupLinkFails = false;
    gBackupCopyFails = false;
});
} // namespace

void removeInBackground(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    std::shared_future<void> removal;
    try {
        removal = std::async(std::launch::async, [name] { (void)::unlink(name.constData()); }).share();
    } catch (const std::system_error&) {
        (void)::unlink(name.constData()); // no thread to be had: removed here
        return;
    }
    TBackgroundRemovals& r = backgroundRemovals();
    std::shared_future<void> replaced;
    {
        const std::lock_guard<std::mutex> guard(r.mutex);
        std::erase_if(r.running, [](const auto& entry) {
            return entry.second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        std::shared_future<void>& slot = r.running[path];
        replaced = std::exchange(slot, std::move(removal));
    }
    // A removal of the same name that still ran ends here, outside the list's lock.
}

void waitForBackgroundRemoval(const QString& path) {
    TBackgroundRemovals& r = backgroundRemovals();
    std::shared_future<void> removal;
    {
        const std::lock_guard<std::mutex> guard(r.mutex);
        const auto it = r.running.find(path);
        if (it == r.running.end()) return;
        removal = it->second;
    }
    removal.wait();
    const std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.running.find(path);
    if (it != r.running.end() && it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        r.running.erase(it);
}

void waitForBackgroundRemoval() {
    TBackgroundRemovals& r = backgroundRemovals();
    std::map<QString, std::shared_future<void>> running;
    {
        const std::lock_guard<std::mutex> guard(r.mutex);
        running.swap(r.running);
    }
    for (const auto& [path, removal] : running) removal.wait();
}

bool backupLinkFails() {
    return gBackupLinkFails.load();
}
bool setFailingBackupLink(bool on) {
    return gBackupLinkFails.exchange(on);
}
bool backupCopyFails() {
    return gBackupCopyFails.load();
}
bool setFailingBackupCopy(bool on) {
    return gBackupCopyFails.exchange(on);
}

TSaveWritev setSaveWritev(TSaveWritev writer) {
    return std::exchange(saveWritev(), std::move(writer));
}

} // namespace minidb_detail

bool TMiniDB::replaceBackupWithCurrent() {
    if (m_fileName.isEmpty()) return false;
    if (!QFileInfo::exists(m_fileName + QStringLiteral(".bak"))) return true;
    TResultRec rec;
    InitResultRec(rec);
    return keepBackupOf(m_fileName, rec);
}

bool TMiniDB::saveToADA(const QString& fileName, TResultRec& rec, platform::FileStamp* newStamp,
                        const TSaveCompanion* companion) {
    InitResultRec(rec);
    rec.FunctionName = QStringLiteral("saveToADA()");
    const QString target = fileName.isEmpty() ? m_fileName : fileName;
    if (target.isEmpty() || !m_haveLines) {
        rec.Code = rNoData;
        SetResultRecFileName(rec, target);
        return false;
    }
    const QString tmp = saveTempName(target);
    // A save of the own file meets what saves of ended runs left beside it (a whole copy of
    // the database each) and removes it, rather than leaving it to the next start.
    if (target == m_fileName)
        for (const QString& name : removeLeftoversOfEndedSaves(m_fileName, false))
            statusMsg(slInfo, rOk, "DB.saveToADA()", "left-over save removed: " + QFile::encodeName(name));
    // Only a save of the own file tells its steps (a copy written elsewhere is no save of it).
    const bool ownFile = target == m_fileName && m_saveProgress;
    const auto tell = [&](int32_t done) {
        if (ownFile) m_saveProgress(done, kSaveSteps);
    };
    tell(0);
    // The companion is written first and reaches the disk in the same wait as the temporary
    // file: both are there before the rename.
    if (companion && companion->write && !companion->write()) {
        rec.Code = rFileWriteErr;
        SetResultRecFileName(rec, target);
        statusMsg(slFatal, rFileWriteErr, "DB.saveToADA()",
                  "the journal lines of the save could not be kept");
        return false;
    }
    if (!writeLinesToFile(tmp, rec, companion ? companion->sync : std::function<bool()>())) return false;
    tell(1);
    if (!getSaveWithoutBak() && !keepBackupOf(target, rec)) {
        QFile::remove(tmp);
        rec.FunctionName = QStringLiteral("saveToADA()");
        return false;
    }
    tell(2);
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(tmp);
        rec.Code = rCannotRenameFile;
        SetResultRecFileName(rec, target);
        statusMsg(slFatal, rCannotRenameFile, "DB.saveToADA()", QFile::encodeName(target));
        return false;
    }
    // Other images of this file in this process no longer match it.
    if (m_accessProtection) m_accessProtection->noteWrite();
    // The new name is in place; the folder's entry reaches the disk as well.
    if (!platform::syncFolder(QFileInfo(target).absolutePath()))
        statusMsg(slError, rFileWriteErr, "DB.saveToADA()", "sync of the folder failed");
    if (newStamp) *newStamp = platform::fileStamp(target);
    statusMsg(slInfo, rOk, "DB.saveToADA()", "File saved: Ok");
    tell(3);
    return true;
}

TMiniDB::TSaveProgress TMiniDB::setSaveProgress(TSaveProgress progress) {
    return std::exchange(m_saveProgress, std::move(progress));
}

TStandardResult TMiniDB::saveDB() {
    if (m_updateNesting > 0) return rOk; // the outermost end of the bracket saves
    if (m_loadState != lsNormal) {
        statusMsg(slError, rErr, "DB.saveDB()", "(Saving is disabled)");
        return m_modified ? rDataError : rOk;
    }
    if (!m_modified) {
        statusMsg(slInfo, rFctCall, "DB.saveDB()", "(DB not modified)");
        return rOk;
    }
    ++m_changeCounter;
    if (!m_loaded || !m_haveLines || m_fileName.isEmpty()) {
        m_modified = false;
        statusMsg(slFatal, rNoData, "DB.saveDB()");
        return rNoData;
    }
    if (m_databaseError) {
        statusMsg(slFatal, rErr, "DB.saveDB()", "(DB Error)");
        showDBErrorBox(MiniDBUnit::GetText(7) + QLatin1Char(kCR) + m_fileName);
        return rDataError;
    }
    if (m_imageStale) {
        // The file changed on disk and could not be read: writing the older image over it
        // would lose another station's changes.
        statusMsg(slFatal, rErr, "DB.saveDB()", "(data in memory older than the file)");
        showDBErrorBox(MiniDBUnit::GetText(1) + QLatin1Char(kCR) + m_fileName + QLatin1Char(kCR) +
                       MiniDBUnit::GetText(10));
        return rDataError;
    }
    statusMsg(slInfo, rFctCall, "DB.saveDB()");
    // A refused lock is told by the lock. A lock file that cannot be taken is then told as the
    // failed save it means; another workstation's write is told once, by the lock: the changes
    // stay in the image for a later try.
    const TAccessTicket access(m_accessProtection, nullptr, TLockRefusal::ShowMessage);
    if (!access) {
        if (!accessRefusedAsBusy(m_accessProtection)) showSaveFailed();
        return rCannotCreateFile;
    }
    // Another station may have saved since this image was read: its state is read first and
    // this station's changes go over it again. An image older than the file is never written.
    if (!checkedInThisHold() && !fileMatchesImage(platform::fileStamp(m_fileName))) {
        const TReloadResult r = reloadDB();
        if (r >= rlNoAccess || m_imageStale || m_loadState != lsNormal) {
            statusMsg(slFatal, rErr, "DB.saveDB()", "(the changed file could not be read again)");
            return rDataError; // the reload told the user
        }
    }
    m_lines.setValueX("LastID", QByteArray::number(m_lastID));
    // Journal lines waiting for this save are kept in a pending file from before the rename
    // until they are appended; the file carries the save's token, so that the next start knows
    // whether the lines belong to a saved change (HistoryUnit.h).
    THistorySave journal(*this);
    // A failed save leaves the header as it was: its token names no save that happened.
    const int32_t tokensLine = m_lines.indexOfName("JournalSaves");
    const QByteArray tokensBefore = tokensLine >= 0 ? m_lines.line(tokensLine) : QByteArray();
    const bool tokensChanged =
        journal.active() &&
        m_lines.setValueX("JournalSaves", journal.tokensWith(m_lines.getValue("JournalSaves")));
    TResultRec rec;
    platform::FileStamp stamp;
    const TSaveCompanion pending{[&journal] { return journal.writePending(); },
                                 [&journal] { return journal.syncPending(); }};
    const bool ok = saveToADA(QString(), rec, &stamp, journal.active() ? &pending : nullptr);
    if (ok) journal.saved();
    if (!ok && tokensChanged) {
        if (tokensLine >= 0)
            m_lines.setLine(tokensLine, tokensBefore);
        else
            m_lines.removeLines({m_lines.indexOfName("JournalSaves")});
    }
    if (ok) {
        m_modified = false;
        clearPendingChanges();
        m_checkedInHold = currentHold();
        noteImageStamp(stamp, m_lastWrittenDigest, m_checkedInHold);
        m_newFile = false;
        // The end of a bracket tells the last step once the change journal has the bracket.
        if (m_saveProgress && m_savepoints.empty()) m_saveProgress(kSaveSteps, kSaveSteps);
        return rOk;
    }
    showDBErrorBox(MiniDBUnit::GetText(12) + QLatin1Char(kCR) + ResultRecText(rec));
    return rFileWriteErr;
}

bool TMiniDB::saveCopyAs(const QString& fileName) {
    if (!m_haveLines || fileName.isEmpty()) return false;
    // The copy is written from the image whether or not the own file could be saved.
    flushCache();
    (void)saveDB();
    TResultRec rec;
    const bool ok = saveToADA(fileName, rec);
    if (!ok) showDBErrorBox(ResultRecText(rec));
    return ok;
}

QByteArray TMiniDB::getFileValue(const QByteArray& name) const {
    if (!m_haveLines) return QByteArray();
    return m_lines.getValue(name);
}

TStandardResult TMiniDB::setFileValue(const QByteArray& name, const QByteArray& value) {
    if (!m_haveLines) return rNoData;
    flushCache();
    noteHeaderChange(name);
    // The change journal keeps header values too (it sees the image before the change).
    if (m_writeBackObserver && m_journalSkipID != kJournalSkipAll && m_lines.getValue(name) != value)
        m_writeBackObserver->fileValueChanging(*this, name, value);
    if (m_lines.setValueX(name, value) && std::find(m_pendingHeaderNames.begin(), m_pendingHeaderNames.end(),
                                                    name) == m_pendingHeaderNames.end())
        m_pendingHeaderNames.push_back(name);
    m_modified = true;
    return saveDB();
}

bool TMiniDB::getSaveWithoutBak() {
    if (m_saveMethod == 1) return false;
    if (m_saveMethod == 2) return true;
    // Read from the image as it is: no lock, no reload, no write-back while a save runs.
    int64_t id = m_settingsItemID > 0 && classOfItem(m_settingsItemID) == rcSettings ? m_settingsItemID : 0;
    for (int32_t i = 1; id == 0 && i < indexSize(); ++i)
        if (m_index.cls[static_cast<size_t>(i)] == rcSettings) id = i;
    const QByteArray method = id > 0 ? decodeStoredValue(peekRawField(id, "SaveMethod")) : QByteArray();
    m_saveMethod = method == "1" ? 2 : 1;
    return m_saveMethod == 2;
}

void TMiniDB::setSaveWithoutBak(bool withoutBak) {
    const bool stored = setSettingsField("SaveMethod", withoutBak ? QByteArrayLiteral("1") : QByteArray());
    // In force only once stored; else the method is read again from the image when asked.
    m_saveMethod = stored ? (withoutBak ? 2 : 1) : 0;
}

} // namespace clavora
