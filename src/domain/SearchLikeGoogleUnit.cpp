/*
 * Turns a search query into upper-cased terms and tests texts against them. setQuery takes the
 * terms one by one off the front of a working copy through nextTerm and stores each with its
 * whole-word flag; matches then looks for each stored term on its own through findTerm. Terms may
 * therefore stand in the text in another order, or overlap. Both sides pass the same upper-casing
 * and optional transform, so they are compared in one form.
 */
#include "domain/SearchLikeGoogleUnit.h"

namespace clavora {

namespace {

const QChar kBlank = QLatin1Char(' ');
const QChar kQuote = QLatin1Char('"');

// Blanks and control characters count as padding, nothing else (no Unicode spaces).
bool isPadding(QChar c) {
    return c.unicode() <= 32;
}

QString trimLeft(const QString& s) {
    qsizetype from = 0;
    while (from < s.size() && isPadding(s.at(from))) ++from;
    return s.mid(from);
}

QString trimBoth(const QString& s) {
    qsizetype to = s.size();
    while (to > 0 && isPadding(s.at(to - 1))) --to;
    return trimLeft(s.left(to));
}

bool isBoundary(const QString& s, qsizetype pos) {
    return pos < 0 || pos >= s.size() || s.at(pos).unicode() < u'0';
}

// The first occurrence of term in text, -1 when there is none; wholeWord takes only an
// occurrence with a boundary on both sides. An empty term is found at the start.
qsizetype findTerm(const QString& text, const QString& term, bool wholeWord) {
    // A transform can leave nothing of a term; position 0 then lets the term exclude no text, even
    // when it is anchored.
    if (term.isEmpty()) return 0;
    qsizetype pos = text.indexOf(term);
    if (!wholeWord) return pos;
    while (pos >= 0) {
        if (isBoundary(text, pos - 1) && isBoundary(text, pos + term.size())) return pos;
        // Moves on by one character, not by the term's length, so overlapping occurrences are
        // tried: "1-1" in "X1-1-1" fails at 1 (after the X) but stands whole at 3.
        pos = text.indexOf(term, pos + 1);
    }
    return -1;
}

} // namespace

TSearchLikeGoogle::TNextTerm TSearchLikeGoogle::nextTerm(QString& rest) {
    TNextTerm result;
    rest = trimBoth(rest);
    // The caret also drops the whole-word demand of a quoted phrase behind it: ^"AB" accepts
    // "ABC".
    if (rest.startsWith(QLatin1Char('^'))) {
        result.whole = false;
        result.start = true;
        rest.remove(0, 1);
    }
    if (rest.size() >= 2 && rest.at(0) == QLatin1Char('*') && rest.at(1) == kQuote) {
        result.whole = false;
        rest.remove(0, 1);
    }
    if (rest.startsWith(kQuote)) {
        const qsizetype close = rest.indexOf(kQuote, 1);
        // Without a closing quote the phrase runs to the end of the query.
        if (close < 0) {
            result.term = rest.mid(1);
            rest.clear();
        } else {
            result.term = rest.mid(1, close - 1);
            rest = trimLeft(rest.mid(close + 1));
        }
        if (result.term.size() > 1 && (result.term.startsWith(kBlank) || result.term.endsWith(kBlank)))
            result.whole = false;
        return result;
    }
    // Unquoted terms are found inside words too: 12 finds "4123".
    result.whole = false;
    const qsizetype blank = rest.indexOf(kBlank);
    if (blank < 0) {
        result.term = rest;
        rest.clear();
    } else {
        result.term = rest.left(blank);
        rest = trimLeft(rest.mid(blank + 1));
    }
    return result;
}

void TSearchLikeGoogle::setQuery(const QString& query) {
    m_terms.fill(QString());
    m_wholeWord.fill(false);
    m_startMatch = false;
    m_termCount = kMaxTerms;
    QString rest = query;
    for (int i = 0; i < kMaxTerms; ++i) {
        const TNextTerm next = nextTerm(rest);
        const QString upper = next.term.toUpper();
        // Tested before the transform. An empty pair of quotes also ends the query here, and the
        // terms behind it are dropped.
        if (upper.isEmpty()) {
            m_termCount = i;
            break;
        }
        m_wholeWord[static_cast<size_t>(i)] = next.whole;
        if (i == 0 && next.start) m_startMatch = true;
        m_terms[static_cast<size_t>(i)] = m_termTransform ? m_termTransform(upper) : upper;
    }
}

bool TSearchLikeGoogle::matches(const QString& text) const {
    if (text.isEmpty()) return false;
    if (m_termCount == 0) return true;
    QString t = text.toUpper();
    if (m_termTransform) t = m_termTransform(t);
    for (int i = 0; i < m_termCount; ++i) {
        const auto index = static_cast<size_t>(i);
        const qsizetype pos = findTerm(t, m_terms[index], m_wholeWord[index]);
        if (pos < 0) return false;
        // findTerm returns the first accepted occurrence, so any other position than 0 means the
        // text does not begin with the term.
        if (i == 0 && m_startMatch && pos != 0) return false;
    }
    return true;
}

} // namespace clavora
