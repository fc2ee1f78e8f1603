#pragma once
// The field list of a card: made for one record class and one edit panel, entered in the
// program's list of field lists while it exists. Nothing fills it yet; it stays as the cards'
// registry, so that a later field-definition service finds every card's panel.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace clavora {

class TFieldList {
public:
    TFieldList(int recordClass, QWidget* editPanel);
    ~TFieldList();
    TFieldList(const TFieldList&) = delete;
    TFieldList& operator=(const TFieldList&) = delete;

    int recordClass() const { return m_class; }
    QWidget* editPanel() const { return m_panel; }
    // The field widgets of the list (not owned: they belong to the panel).
    std::vector<QPointer<QWidget>>& fields() { return m_fields; }

private:
    int m_class;
    QPointer<QWidget> m_panel;
    std::vector<QPointer<QWidget>> m_fields;
};

// Every field list that exists, in the order they were made.
const std::vector<TFieldList*>& allFieldLists();

} // namespace clavora
