#pragma once
// The matcher behind the search boxes of the record lists. A query holds up to four terms,
// separated by blanks; a text matches when it holds every term (case ignored). A term in double
// quotes may contain blanks and must stand as a whole word (an asterisk right before the opening
// quote drops that demand; so does a blank at either end of the phrase). A caret before the
// first term anchors it at the start of the text. Terms after the fourth are ignored.
//
// A word boundary is the edge of the text or any character below the digit zero (blank,
// control characters, punctuation such as "-", "." and ","); the colon, the semicolon, letters,
// digits and every character above code 127 are not.
#include <QString>

#include <array>
#include <functional>

namespace clavora {

class TSearchLikeGoogle {
public:
    static constexpr int kMaxTerms = 4;
    // Maps an upper-cased text to its comparable form (e.g. only letters, digits and dots for
    // key numbers); applied to the terms and to every text.
    using TTermTransform = std::function<QString(const QString&)>;

    // Set before setQuery: the terms are transformed when the query is read.
    void setTermTransform(TTermTransform transform) { m_termTransform = std::move(transform); }
    // Replaces all terms of an earlier query.
    void setQuery(const QString& query);
    // An empty text never matches; with no terms every other text does.
    bool matches(const QString& text) const;

    int termCount() const { return m_termCount; }
    bool isEmpty() const { return m_termCount == 0; }

private:
    struct TNextTerm {
        QString term;
        bool whole = true;
        bool start = false;
    };
    // Reads the next term from the front of rest and leaves in rest what follows it.
    static TNextTerm nextTerm(QString& rest);

    int m_termCount = 0;
    std::array<QString, kMaxTerms> m_terms;
    std::array<bool, kMaxTerms> m_wholeWord{};
    bool m_startMatch = false;
    TTermTransform m_termTransform;
};

} // namespace clavora
