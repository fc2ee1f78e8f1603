#pragma once
// The rules of the cabinets card (key cabinets, record class 8) without widgets: the cabinet's
// fields, the software users with access to it, the refusal to delete a cabinet that still
// keeps keys, and the rows of its key list (hook, key or bunch, "ct / tl" of the link).
//
// A cabinet: "n" (required, unique among the active cabinets, compared trimmed without regard
// to case), "pan", "col", "row" (trimmed), "r" (the remark's lines as comma text); link kind 1
// its users (both ways: a user's kind-8 list holds the cabinet); kinds 4 and 14 the keys and
// bunches it keeps (written by the keys' cabinet lines, read here). A save writes no journal
// line, a new cabinet neither; a deletion is journalled as for every card.
//
// Which keys a user sees: all, when no user is logged in or the user is among the cabinet's
// users; otherwise only when the user's "saco" is empty.
#include "cards/RecordCardServiceUnit.h"
#include "database/ItemListUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace clavora {

class TStringGridModel;

// The card's text table ("FrameCabinet"), shared with the card widget.
namespace FrameCabinetUnit {
QString GetText(int number);
} // namespace FrameCabinetUnit

struct TCabinetFields {
    QString name;
    QString panels;  // "pan"
    QString columns; // "col"
    QString rows;    // "row"
    QString remark;  // lines; stored as comma text
    bool operator==(const TCabinetFields&) const = default;
};

// One row of the key list.
struct TCabinetKeyRow {
    int64_t item = 0;
    QString hook;
    QString name;
    QString count; // '' or TAB + "ct / tl "
    bool operator==(const TCabinetKeyRow&) const = default;
};

class TCabinetsCardService final : public TRecordCardService {
public:
    TCabinetsCardService();

    // ----- reading ---------------------------------------------------------------------------
    TCabinetFields load(int64_t cabinet) const;
    // The cabinet's users (kind 1, active ones).
    TItemList usersOf(int64_t cabinet) const;
    // Whether the user (0: nobody logged in) sees the cabinet's keys.
    bool keysVisibleTo(int64_t cabinet, int64_t user) const;
    // The cabinet's keys followed by its bunches (active ones).
    TItemList itemsOf(int64_t cabinet) const;
    // The count cell of the item in the cabinet: "ct" and "tl" of the link ("?" for a missing
    // one); without both, the item's own "cnt" and "total" when this is its only cabinet.
    QString countText(int64_t item, int64_t cabinet) const;
    // The rows of the items matching the search text ('' or "alle anzeigen": all) and the key
    // system (kAllKeySystems: all), records hidden from the user left out, sorted by hook with
    // digit runs compared as numbers.
    std::vector<TCabinetKeyRow> keyRows(int64_t cabinet, const QString& searchText, int64_t keySystem) const;
    void fillKeysGrid(TStringGridModel& grid, const std::vector<TCabinetKeyRow>& rows) const;
    // The names of the rows for the search box's drop-down, sorted, each once.
    static QStringList seekChoices(const std::vector<TCabinetKeyRow>& rows);

    // ----- editing ---------------------------------------------------------------------------
    // users: the cabinet's users as checked (nullopt: not edited, left as they are).
    static TCardSaveRequest request(int64_t cabinet, const TCabinetFields& fields,
                                    const std::optional<TItemList>& users = std::nullopt);
    using TRecordCardService::save;
    TCardServiceResult save(int64_t cabinet, const TCabinetFields& fields,
                            const std::optional<TItemList>& users = std::nullopt) {
        return save(request(cabinet, fields, users));
    }
    // Whether the logged-in user may change the cabinet's users (the right to edit users fully).
    static bool mayEditUsers();

    QString duplicateNameText() const override;
    QString deletedText() const override;
    QString notCreatedText() const override;

protected:
    int64_t findDuplicate(const TCardSaveRequest& request) override;
    TCardServiceResult canDelete(int64_t id) override;
    bool journalsSaves() const override { return false; }
};

} // namespace clavora
