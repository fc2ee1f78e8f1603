#pragma once
// What the rights dialog and the restrictions dialog show and store, without widgets.
//
// The rights dialog (TAuthorisationsModel) shows one choice box per right of the twelve rows
// below; entry i of a box stands for the value i + 1 ("Nein" UaNo, "Ja" or "für alle
// Schlüsselschränke" UaYesAll, "nur zugewiesene Schränke" UaAssignedCabinet); no selection
// stands for UaNotDef. A right with nothing stored is denied, so it opens at "Nein". On OK it
// gives the 12-byte rights string (id-bound coded with the user's ID; the users card stores it
// in "rg") and writes the user's "saco".
//
// The restrictions dialog (TDisallowModel) moves the named key systems 1..500 and the buildings
// between "visible" and "hidden" for the user; "Übernehmen" stores the hidden ones in "cnvks"
// and "cnvb" (";"-separated IDs).
//
// Both write the user record through TCardWrite, after asking the right UserCanEditUsers.
#include "database/ItemListUnit.h"
#include "domain/UserAuthUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace clavora {

// The unit's text table ("AuthorisationsForm").
namespace AuthorisationsFormUnit {
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace AuthorisationsFormUnit

// One row of the rights dialog; the tag is the right's index + 1.
struct TAuthorisationRow {
    int tag;
    TUserAuthIndex right;
    const char16_t* label; // German source text (row 2 shows the entity word for keys)
    const char* boxName;
    bool threeChoices; // the right may take UaAssignedCabinet
};
constexpr int kAuthorisationRows = 12;
const std::array<TAuthorisationRow, kAuthorisationRows>& authorisationRows();
// The group captions and the first row (0-based) below each.
struct TAuthorisationGroup {
    const char16_t* caption;
    int firstRow;
};
const std::array<TAuthorisationGroup, 3>& authorisationGroups();

// Colours of a choice box ($BBGGRR): "Nein", a granting entry, nothing selected.
constexpr uint32_t kChoiceColourNo = 0xF0F0FF;
constexpr uint32_t kChoiceColourYes = 0xF0FFF0;
constexpr uint32_t kChoiceColourNone = 0xF0F0F0;

// The caption with dot leaders: an existing "  ." and what follows it cut, then "  ." and
// single dots appended until the text is target pixels wide; a caption that is that wide
// with "  ." already gets none.
QString padWithDotLeaders(const QString& caption, const std::function<int(const QString&)>& textWidth,
                          int target = 200);

class TAuthorisationsModel {
public:
    // Fills the boxes from the stored rights string (a string that does not decode counts as
    // empty): with a string, or while rights are in use, each box shows its stored value
    // (0, or a byte of 4 and above, denies: "Nein"); otherwise every box is at "Ja".
    // The check box follows the user's "saco".
    TAuthorisationsModel(int64_t userID, const QByteArray& rightsString);

    int64_t userID() const { return m_user; }
    // Text 3 with the user's name.
    QString caption() const;
    QString label(int row) const;
    QStringList choices(int row) const;
    int selectedIndex(int row) const;
    // index -1 clears the selection; an index outside the box's entries is ignored.
    void select(int row, int index);
    TUserAuthorisation value(int row) const;
    uint32_t colour(int row) const;
    void setAllYes();
    void setAllNo();

    bool onlyAssignedCabinets = false;

    // Byte t (1..12) is the value of the box with tag t; index 12 is never written.
    QByteArray plainRights() const;
    QByteArray rightsString() const;
    // OK: "saco" := "y" when the check box is ticked, else removed, written at once; the new
    // rights string. None when the user may not edit users or the write was refused (shown).
    std::optional<QByteArray> apply() const;

private:
    struct Box {
        QStringList choices;
        int selected = -1;
    };
    void fill(int row, int value);

    int64_t m_user;
    std::array<Box, kAuthorisationRows> m_boxes;
};

struct TDisallowEntry {
    QString name;
    int64_t id = 0;
    bool operator==(const TDisallowEntry&) const = default;
};

class TDisallowModel {
public:
    enum Pair { KeySystems = 0, Buildings = 1 };

    // Fills both pairs of lists from the user's stored fields.
    explicit TDisallowModel(int64_t userID);

    int64_t userID() const { return m_user; }
    // The headings above the visible lists: language phrase 50 and the word for buildings.
    static QString visibleHeading(Pair pair);
    const std::vector<TDisallowEntry>& visible(Pair pair) const { return m_visible[pair]; }
    const std::vector<TDisallowEntry>& hidden(Pair pair) const { return m_hidden[pair]; }
    // "Sperren" and "Erlauben": the entry moves to the end of the other list; false when the
    // index is outside the list.
    bool disallow(Pair pair, int visibleIndex);
    bool allow(Pair pair, int hiddenIndex);
    // Moves since the last save or undo ("Übernehmen" and "Rückgängig" enabled, closing not).
    bool isDirty() const { return m_dirty; }
    // "Rückgängig": both pairs from the stored fields again.
    void reload();
    // "Übernehmen": "cnvks" and "cnvb" := the hidden IDs joined by ";" ('' for none), written
    // at once. For the logged-in user the rights' hidden lists follow and onOwnChange runs (the
    // shell refreshes the lists that depend on them). False when the user may not edit users
    // or the write was refused (shown); the moves stay unsaved then.
    bool save();
    std::function<void()> onOwnChange;

private:
    std::array<std::vector<TDisallowEntry>, 2> m_visible;
    std::array<std::vector<TDisallowEntry>, 2> m_hidden;
    int64_t m_user;
    bool m_dirty = false;
};

} // namespace clavora
