#pragma once
// Classification categories without widgets: records of class 17 that hold only a name, listed
// by doors in their link kind 17. The classification dialog (cards/CategFormUnit.h) offers all
// active categories and makes new ones on the way.
//
// Making a category needs the right to edit doors (the only records classified so far). A
// category made while the dialog is open and then cancelled is taken away again, unless a
// record links it meanwhile: a cancelled dialog leaves nothing behind. Both write "a=New" and
// "a=Del" journal lines.
#include "cards/CardServiceResultUnit.h"
#include "database/ItemListUnit.h"

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace clavora {

inline constexpr int rcCategory = 17;

// The dialog's text table ("CategForm").
namespace CategFormUnit {
QString GetText(int number);
} // namespace CategFormUnit

class TCategoriesService {
public:
    // The active categories in ascending ID order: display name and ID.
    std::vector<std::pair<QString, int64_t>> categories() const;
    // Makes a category of the trimmed name (a name used already makes a second one): refused
    // for an empty name (information), without the right, when the lock is refused. The new
    // ID in the result.
    TCardServiceResult create(const QString& name) const;
};

} // namespace clavora
