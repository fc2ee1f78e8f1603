#pragma once
// The KWD import: a KWD file's line table turned into the key system, buildings, locking
// groups, cylinders with their doors, and keys of the client database, with their links and
// counts, every new record and count change booked in the import bookkeeping, whose journal is
// saved and shown at the end. A checking pass (which reports kinds it will not import and
// writes nothing) runs before the import. The building codes of "B" lines and the key system
// of the last import are kept for the rest of the program run (for the client database they
// were learnt in): a later file may use those codes, and a file without an "L" line goes into
// the key system of the import before it.
#include "database/ItemListUnit.h"
#include "import/BookingUnit.h"
#include "import/ImportBookingUnit.h"
#include "import/ImportKwd2015Unit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace clavora {

class TToolContext;
class TToolProgress;

// What the KWD imports keep between imports of one program run. Only an import pass that was
// saved adds to it, so no code ever names a building that a discarded pass made.
struct TKwdRunMemory {
    QString folder; // the client database the codes and the key system belong to
    std::map<QString, int64_t> buildingCodes;
    int64_t keySystem = 0;
};
TKwdRunMemory& kwdRunMemory();
void resetKwdRunMemory();

class TKwdImport {
public:
    explicit TKwdImport(TKwdTextLines fileLines) : m_fileLines(std::move(fileLines)) {}

    // The importing pass's closing step, done once its save succeeded while the panel still
    // stands: done(part) moves the bar on to that part (0..1) of the step.
    using TClosingStep = std::function<void(const std::function<void(double part)>& done)>;

    // One pass. False when the file is no KWD file (or a record's quoted field is not closed),
    // a handler failed, the lock or reservation was refused, the user cancelled the checking
    // pass or the save failed. The notices of the pass are shown after the database was given
    // back. The importing pass's save is its last step but one: saving is called once its
    // records are written, right before the save, while the progress stands at the step's
    // start; the progress reaches the closing step's start once saved, then the closing step
    // (when given) runs, and the progress ends at its end before the panel closes.
    bool runKwdImport(bool checking, TToolProgress* progress, const std::function<void()>& saving = {},
                      const TClosingStep& closing = {});

    TImportBooking& booking() { return m_booking; }
    // The failed pass's error box said already that the file was not (or incompletely) imported.
    bool verdictTold() const { return m_verdictTold; }
    // The lines the last pass skipped, for the closing notice: how many, then each with its
    // line, field and why, in file order (the first kKwdSkippedListed of them); '' for none.
    QString skippedLinesNote() const;
    static constexpr qsizetype kKwdSkippedListed = 20;
    // The closing notice's note: the "L" lines after the first that name another key system,
    // each with the lines after it that went into the first key system, then the skipped lines.
    QString closingNote() const;
    int64_t keySystem() const { return m_keySystem; }

private:
    enum class TNoticeKind { Info, Error, Plain };
    struct TNotice {
        TNoticeKind kind;
        QString text;
    };
    void work(TToolContext& context, bool& failed);
    bool importKwdKeySystemLine(const TKwdLine& line);
    void importKwdBuildingLine(const TKwdLine& line);
    bool importKwdCylinderLine(const TKwdLine& line);
    void createKwdDoor(int64_t cylinder, const QString& displayName, const QString& prefix,
                       const QString& position, const QString& buildingCode);
    bool importKwdKeyLine(TKwdLine& line);
    bool importKwdGroupLine(const TKwdLine& line);
    void importKwdGroupClosing(const TKwdLine& line);
    void findOrCreateKwdGroup(const QString& identifier, const QString& name, const QString& designation,
                              const QString& type);
    void linkKwdGroupsToCylinders(TToolContext& context);
    void linkKwdKeysToGroups(TToolContext& context);
    void reportUnknownKwdKind(QChar kind);
    // A line the pass skips, with why (its line and field in the text).
    void skipKwdLine(const TKwdLine& line, const QString& why);
    // Skips the line (true) when its closing (the field of that number) is empty or not in the
    // file; name is the record's for the notice.
    bool skipKwdLineWithoutClosing(const TKwdLine& line, int32_t number, const QString& name);
    // Lines of text that are no record are skipped, each named, and not read as records.
    void skipKwdNoteLines();
    // The "L" lines after the first that name another key system, for the closing notice.
    void noteFurtherKeySystems();

    // The pass's lookups, built once when it starts (after the reload) rather than by a scan
    // of the key system per line, and kept up to date with the records the pass makes and the
    // fields it matches on: cylinders and doors by position ("k205"), groups by identifier
    // ("k701"), each else by name among those without one, keys by name and closing. The first
    // record in id order wins, as a scan would find it.
    struct TRecordIndex {
        std::unordered_map<QString, int64_t> byField;
        std::unordered_map<QString, std::vector<int64_t>> unplacedByName;
    };
    void indexKwdRecords();
    void noteKwdRecord(int cls, int64_t id);
    int64_t firstUnplacedKwdRecord(int cls, const QString& name);
    void indexKwdKeyLines();

    int64_t findKwdCylinderOrDoor(int cls, const QString& position, const QString& name);
    int64_t findKwdKey(const QString& name, const QString& closing);
    int64_t findKwdGroup(const QString& identifier, bool byName);
    void linkCylindersOfClosing(int64_t item, int cls, const QString& closing);
    // The links of the pass, written per record once the pass has made them all: a record that
    // many are linked to (the building of every door, a group's cylinders, the keys of a
    // closing) has its list written once, not read and written again for each link.
    void linkLater(int64_t a, int clsA, int64_t b, int clsB);
    void writeLinks(TToolContext& context);
    // The pass's progress on one scale from its first line to its save: the lines take the
    // checking pass whole; in the importing pass the lines, the linking and the writing of the
    // links share the part before the save, which takes the last part (kKwdSaveShare) of its
    // own. A position never goes back.
    void beginKwdProgress(TToolContext& context);
    bool showKwdProgress(TToolContext& context, int64_t position);
    // A step of the importing pass's save: the bar on to the position (never back, at most its
    // end), with no cancel asked (the save is not stopped).
    void showKwdSaveStep(TToolProgress* progress, int32_t position);
    // The position of done of count steps within the part [from, to) of the scale (fractions of it).
    int64_t kwdProgressAt(double from, double to, int64_t done, int64_t count) const;

    TKwdTextLines m_fileLines;
    TKwdTable m_table;
    TImportBooking m_booking;
    std::map<QString, int64_t> m_buildingCodes;
    std::map<int, TRecordIndex> m_records;
    std::map<std::pair<QString, QString>, int64_t> m_keysByNameAndClosing;
    std::unordered_map<QString, std::vector<int64_t>> m_cylindersByClosing;
    // Per record, by the class of the records linked to it, in the order the links were made.
    std::unordered_map<int64_t, std::map<int, std::vector<int64_t>>> m_links;
    // The "K" lines to import (index into the table) by key name and closing.
    std::map<std::pair<QString, QString>, std::vector<size_t>> m_keyLines;
    std::vector<TNotice> m_notices;
    std::vector<std::pair<int32_t, QString>> m_skipped; // line index, why
    QStringList m_furtherKeySystems;                     // the heading, then one line each
    int64_t m_keySystem = 0;
    bool m_checking = false;
    bool m_uniquePositions = false;
    bool m_verdictTold = false;
    QChar m_lastReported;
    int m_unnamedCounter = 0;
    int32_t m_progressTotal = 0;
    int32_t m_progressShown = -1;
    // The part of the scale the work before the save takes (all of it in the checking pass).
    double m_workShare = 1.0;
    // Where the importing pass's closing step starts on the scale.
    int32_t m_closingFrom = 0;
};

// The menu command: the file chosen (fileName '' asks), checked, imported, the closing notice,
// the journal saved in the client's folder "ImportJournal" and shown (none after a failed
// import pass). True when the checking
// pass succeeded. run replaces the journal viewer's modal loop (tests).
bool importKwdFile(const QString& fileName = QString(), const TBookingFormRun& run = {});

} // namespace clavora
