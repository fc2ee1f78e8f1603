// The field lists of the cards.
#include "cards/InputFieldsUnit.h"

#include <algorithm>

namespace clavora {

namespace {
// Entries leave with their lists, so the list is empty whenever no card exists: nothing to
// reset between tests.
std::vector<TFieldList*>& lists() {
    static std::vector<TFieldList*> all;
    return all;
}
} // namespace

TFieldList::TFieldList(int recordClass, QWidget* editPanel) : m_class(recordClass), m_panel(editPanel) {
    lists().push_back(this);
}

TFieldList::~TFieldList() {
    auto& all = lists();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

const std::vector<TFieldList*>& allFieldLists() {
    return lists();
}

} // namespace clavora
