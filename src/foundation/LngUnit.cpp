/*
 * Loads multilingual phrase files and shows a program's texts in the chosen language. File text is
 * decoded and cut into groups holding one phrase per language; a search finds the group of a
 * source text, and the phrase of the target or fallback language is taken from it. An environment
 * owns the files and one translator per registered form. A translator remembers the source texts
 * of the form's objects, so a language switch starts from these and not from what is on screen.
 * Files should be loaded before forms are translated, because a translator keeps the result of its
 * first search for a text.
 */
#include "foundation/LngUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "platform/GlobalResets.h"
#include "platform/Win1252.h"

#include <QLocale>
#include <QStringDecoder>
#include <QVariant>

#include <algorithm>

namespace clavora {

namespace {

// The break that SetTextSplitAtLineBreak looks for; the Cr getters put the same character in place
// of "#13#".
constexpr QChar kCR = QChar(u'\r');

// Decides what SplitAffixes cuts off both ends: blanks and control characters below 33, full stops
// and colons. Other punctuation belongs to the core, so "Save?" stays whole.
inline bool isAffixChar(QChar c) {
    return c.unicode() < 33 || c == u'.' || c == u':';
}

// Plain A-Z and a-z, without umlauts or accents. captureInfo uses it to tell a one-letter word
// from a lone sign or digit.
inline bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// Blanks and control characters.
inline bool isTrimChar(QChar c) {
    return c.unicode() <= 32 || c.unicode() == 127;
}

// Works on views without copying, so the text behind s must outlive the result. A line of nothing
// but blanks gives an empty view.
QStringView trimLine(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isTrimChar(s[b])) ++b;
    while (e > b && isTrimChar(s[e - 1])) --e;
    return s.sliced(b, e - b);
}

// Lookup key of a text in one language.
QString langKey(uint8_t lang, QStringView text) {
    // The language id becomes the first character, so one hash can serve many languages: the same
    // word in two languages gives two different keys.
    QString k;
    k.reserve(text.size() + 1);
    k.append(QChar(static_cast<char16_t>(lang)));
    k.append(text);
    return k;
}

// The group id of a remark: the first part (between ";") that, trimmed, is longer than 3
// characters and begins with "ID="; 0 unless its rest is an integer above 0.
int32_t remarkId(const QString& remark) {
    for (QStringView part : QStringView(remark).split(u';')) {
        const QStringView t = part.trimmed();
        // A bare "ID=" is 3 characters long and is passed over here, so the search goes on with
        // the next part.
        if (t.size() <= 3 || !t.first(3).startsWith(u"ID=", Qt::CaseInsensitive)) continue;
        bool ok = false;
        const int value = t.sliced(3).trimmed().toInt(&ok);
        // The first part that begins with "ID=" decides. "ID=12; menu" gives 12, while "ID=x;
        // ID=5" gives 0 because the second part is no longer looked at.
        return ok && value > 0 ? value : 0;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Known languages

TRootLanguagesList::TRootLanguagesList() {
    struct Row {
        const char* code;
        const char* english;
        const char16_t* native; // nullptr: the English name
        uint8_t id;
        uint8_t displayId;
    };
    // The order matters: both lookups return the first match, and kLangEnglish stands in two rows,
    // US before EN. A nonzero last column keeps a row out of the language menu, so English appears
    // there once. The "//" row makes the remark mark a code like the others.
    static const Row rows[] = {
        {"//", "Remark", nullptr, kLangRemark, 0},
        {"US", "US-English", nullptr, kLangEnglish, kLangUSEnglish},
        {"BR", "Portuguese", u"Portugu\u00EAs brasileiro", kLangBrazilian, 0},
        {"EO", "Esperanto", nullptr, kLangEsperanto, 0},
        {"E_", "Developer English", nullptr, kLangDeveloper, 0},
        {"DE", "German", u"Deutsch", kLangGerman, 0},
        {"EN", "English", nullptr, kLangEnglish, 0},
        {"ES", "Spanish", u"Espa\u00F1ol", 10, 0},
        {"FR", "French", u"Fran\u00E7ais", 12, 0},
        {"IT", "Italian", u"Italiano", 16, 0},
        {"NL", "Dutch", u"Nederlands", 19, 0},
        {"PT", "Portuguese", u"Portugu\u00EAs", 22, 0},
        {"AF", "Afrikaans", nullptr, 54, 0},
        {"SV", "Swedish", u"Svenska", 29, 0},
        {"CS", "Czech", u"\u010Cesk\u00FD", 5, 0},
        {"TR", "Turkish", u"T\u00FCrk\u00E7e", 31, 0},
        {"EL", "Greek", nullptr, 8, 0},
        {"SQ", "Albanian", u"Shqip", 28, 0},
        {"ZH", "Chinese", u"\u4E2D\u6587", 4, 0},
    };
    m_items.reserve(std::size(rows));
    for (const Row& r : rows) {
        TRootLanguage l;
        l.Code = QString::fromLatin1(r.code).trimmed().toUpper();
        l.EnglishName = QString::fromLatin1(r.english);
        // Where both names are equal, languageMenuEntries leaves out the part in brackets.
        l.NativeName = r.native ? QString::fromUtf16(r.native) : l.EnglishName;
        l.Id = r.id;
        l.DisplayId = r.displayId;
        m_items.push_back(std::move(l));
    }
}

// Ignores case and outer blanks, so " de " finds "DE". Unknown, empty or overlong codes give 0,
// which parseLine takes as a line to skip.
uint8_t TRootLanguagesList::getLanguageId(const QString& code) const {
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty() || c.size() > 3) return 0;
    for (const TRootLanguage& l : m_items)
        if (l.Code == c) return l.Id;
    return 0;
}

// Compares Id and not DisplayId; for kLangEnglish the US row is found, as it comes first. The
// pointer leads into the list itself and stays valid as long as the list does.
const TRootLanguage* TRootLanguagesList::findById(uint8_t id) const {
    for (const TRootLanguage& l : m_items)
        if (l.Id == id) return &l;
    return nullptr;
}

// Built on first use and not changed afterwards, so pointers to its rows, such as those in the
// menu entries, can be kept.
const TRootLanguagesList& RootLanguages() {
    static const TRootLanguagesList list;
    return list;
}

// ---------------------------------------------------------------------------------------------
// The user's language

namespace {

// The flag known is separate from lang because 0 is a valid outcome: a system language without an
// id must not be read again on each query.
struct UserLanguageState {
    bool known = false;
    uint8_t lang = 0;
    uint16_t sub = 0;
};

// One state for the whole program, shared by reading, querying and setting the user's language.
UserLanguageState& userLanguageState() {
    static UserLanguageState s;
    return s;
}

// The Windows primary language id of a locale language; 0 when there is none.
uint8_t windowsPrimaryLanguage(QLocale::Language l) {
    // Several languages may share one id: both Norwegian forms give 20, and Croatian, Serbian and
    // Bosnian give 26. The neutral C locale counts as English. A result of 0 makes
    // getDefaultLanguage fall back to English.
    switch (l) {
    case QLocale::C:
        return kLangEnglish;
    case QLocale::Arabic:
        return 1;
    case QLocale::Bulgarian:
        return 2;
    case QLocale::Catalan:
        return 3;
    case QLocale::Chinese:
        return 4;
    case QLocale::Czech:
        return 5;
    case QLocale::Danish:
        return 6;
    case QLocale::German:
        return kLangGerman;
    case QLocale::Greek:
        return 8;
    case QLocale::English:
        return kLangEnglish;
    case QLocale::Spanish:
        return 10;
    case QLocale::Finnish:
        return 11;
    case QLocale::French:
        return 12;
    case QLocale::Hebrew:
        return 13;
    case QLocale::Hungarian:
        return 14;
    case QLocale::Icelandic:
        return 15;
    case QLocale::Italian:
        return 16;
    case QLocale::Japanese:
        return 17;
    case QLocale::Korean:
        return 18;
    case QLocale::Dutch:
        return 19;
    case QLocale::NorwegianBokmal:
    case QLocale::NorwegianNynorsk:
        return 20;
    case QLocale::Polish:
        return 21;
    case QLocale::Portuguese:
        return 22;
    case QLocale::Romanian:
        return 24;
    case QLocale::Russian:
        return 25;
    case QLocale::Croatian:
    case QLocale::Serbian:
    case QLocale::Bosnian:
        return 26;
    case QLocale::Slovak:
        return 27;
    case QLocale::Albanian:
        return 28;
    case QLocale::Swedish:
        return 29;
    case QLocale::Thai:
        return 30;
    case QLocale::Turkish:
        return 31;
    case QLocale::Urdu:
        return 32;
    case QLocale::Indonesian:
        return 33;
    case QLocale::Ukrainian:
        return 34;
    case QLocale::Belarusian:
        return 35;
    case QLocale::Slovenian:
        return 36;
    case QLocale::Estonian:
        return 37;
    case QLocale::Latvian:
        return 38;
    case QLocale::Lithuanian:
        return 39;
    case QLocale::Persian:
        return 41;
    case QLocale::Vietnamese:
        return 42;
    case QLocale::Armenian:
        return 43;
    case QLocale::Afrikaans:
        return 54;
    case QLocale::Georgian:
        return 55;
    case QLocale::Hindi:
        return 57;
    default:
        return 0;
    }
}

// The Windows sub-language of a locale (1 for the main country of a language).
uint16_t windowsSubLanguage(QLocale::Language l, QLocale::Territory t) {
    // The territory matters for English, German and Portuguese; other languages get 1. Swiss
    // German gives 2, for example, and English in the United States ends in the default with 1.
    if (l == QLocale::English) {
        switch (t) {
        case QLocale::UnitedKingdom:
            return 2;
        case QLocale::Australia:
            return 3;
        case QLocale::Canada:
            return 4;
        case QLocale::NewZealand:
            return 5;
        case QLocale::Ireland:
            return 6;
        case QLocale::SouthAfrica:
            return 7;
        case QLocale::India:
            return 16;
        case QLocale::Singapore:
            return 18;
        default:
            return 1;
        }
    }
    if (l == QLocale::German) {
        switch (t) {
        case QLocale::Switzerland:
            return 2;
        case QLocale::Austria:
            return 3;
        case QLocale::Luxembourg:
            return 4;
        case QLocale::Liechtenstein:
            return 5;
        default:
            return 1;
        }
    }
    // Brazil is the main variant here, so Portugal gets 2 and other territories get 1.
    if (l == QLocale::Portuguese) return t == QLocale::Portugal ? 2 : 1;
    return 1;
}

} // namespace

// Asks the system again and overwrites what SetUserLanguage has stored. Without a known language
// the sub-language is 0 too, so that it cannot be mistaken for a main country.
void ReadUserLanguage() {
    const QLocale loc = QLocale::system();
    UserLanguageState& s = userLanguageState();
    s.lang = windowsPrimaryLanguage(loc.language());
    s.sub = s.lang ? windowsSubLanguage(loc.language(), loc.territory()) : 0;
    s.known = true;
}

// Reads the system on the first call, unless SetUserLanguage has already supplied a value.
uint8_t UserLanguage() {
    if (!userLanguageState().known) ReadUserLanguage();
    return userLanguageState().lang;
}

uint16_t UserSubLanguage() {
    if (!userLanguageState().known) ReadUserLanguage();
    return userLanguageState().sub;
}

// Setting known keeps the lazy read in UserLanguage and UserSubLanguage from replacing these
// values.
void SetUserLanguage(uint8_t lang, uint16_t subLanguage) {
    UserLanguageState& s = userLanguageState();
    s.lang = lang;
    s.sub = subLanguage;
    s.known = true;
}

// Changes nothing but kLangEnglish. A user with English and sub-language 1 (United States) or 4
// (Canada) gets kLangUSEnglish; a British user (2) or one with German as the system language keeps
// kLangEnglish.
uint8_t MapEnglishToUserVariant(uint8_t lang) {
    if (lang != kLangEnglish) return lang;
    const uint16_t sub = UserSubLanguage();
    return UserLanguage() == kLangEnglish && (sub == 1 || sub == 4) ? kLangUSEnglish : kLangEnglish;
}

// ---------------------------------------------------------------------------------------------
// Phrases, groups, files

void SplitAffixes(const QString& text, QString& prefix, QString& core, QString& suffix) {
    // The end is cut first and the start may not pass it, so the three parts put together give the
    // text again. " Name:" becomes " ", "Name" and ":"; a text like "..." goes wholly into the
    // suffix and leaves prefix and core empty.
    qsizetype e = text.size();
    while (e > 0 && isAffixChar(text[e - 1])) --e;
    qsizetype b = 0;
    while (b < e && isAffixChar(text[b])) ++b;
    suffix = text.mid(e);
    prefix = text.left(b);
    core = text.mid(b, e - b);
}

// The single place where text, parts and cache change together. The upper-case forms are dropped
// here, or later searches would compare with the old text.
void TLngPhrase::setText(const QString& text, uint8_t lang) {
    Text = text;
    Lang = lang;
    SplitAffixes(Text, Prefix, Core, Suffix);
    m_upperMade = false;
    m_upperText.clear();
    m_upperCore.clear();
}

// Makes both upper-case forms on the first request and keeps them, since they are needed only when
// an index is built or asked for.
const QString& TLngPhrase::UpperText() const {
    if (!m_upperMade) {
        m_upperText = Text.toUpper();
        m_upperCore = Core.toUpper();
        m_upperMade = true;
    }
    return m_upperText;
}

const QString& TLngPhrase::UpperCore() const {
    // Called for its side effect: it fills m_upperCore as well.
    UpperText();
    return m_upperCore;
}

// The first match is the only one for groups read by parseLine, which replaces a phrase when its
// language comes again. Returns nullptr when the language is absent.
const TLngPhrase* TTranslationsGroup::phrase(uint8_t lang) const {
    for (const TLngPhrase& p : Phrases)
        if (p.Lang == lang) return &p;
    return nullptr;
}

// Remarks are stored as phrases of the pseudo language kLangRemark, so searches for something to
// display have to leave that language out.
QString TTranslationsGroup::remark() const {
    const TLngPhrase* p = phrase(kLangRemark);
    return p ? p->Text : QString();
}

// Four text searches and one by id, holding plain pointers to the groups in Groups. It has to be
// discarded when groups are added.
struct TLngFile::Index {
    QHash<QString, const TTranslationsGroup*> text, core, upperText, upperCore;
    QHash<int32_t, const TTranslationsGroup*> ids;
};

TLngFile::TLngFile(TLngEnvironment* env, const QString& fileName) : FileName(fileName), Env(env) {}

// Defined here because destroying the index needs the full Index type, which is known only in this
// unit.
TLngFile::~TLngFile() = default;

void TLngFile::parseLine(TTranslationsGroup& group, QStringView raw) {
    const QStringView line = trimLine(raw);
    // Two code characters, a separator and at least one character of text are needed: "DE=A"
    // counts, "DE=" does not.
    if (line.size() < 4) return;
    uint8_t lang = 0;
    QStringView text;
    // "DE=Datei" is read as code "DE" and text "Datei". Outer blanks were trimmed with the line,
    // but blanks right after "=" stay in the text and end up in the phrase's prefix.
    if (line[2] == u'=') {
        lang = RootLanguages().getLanguageId(line.first(2).toString());
        text = line.sliced(3);
    } else if (line[0] == u'/' && line[1] == u'/' && line[2] == u' ') {
        lang = kLangRemark;
        text = line.sliced(3);
    }
    // Lines without a known code are dropped silently; the group goes on with its next line.
    if (lang == 0) return;
    const QString t = text.toString();
    // A language occurs once in a group, and a later line replaces an earlier one. US and EN lines
    // share an id, so of these two the last one counts.
    auto it = std::find_if(group.Phrases.begin(), group.Phrases.end(),
                           [lang](const TLngPhrase& p) { return p.Lang == lang; });
    if (it != group.Phrases.end())
        it->setText(t, lang);
    else
        group.Phrases.emplace_back(t, lang);
    // Feeds hasLanguage, by which the environment decides on the default language and the menu.
    m_languages.set(lang);
    // The id follows the latest remark: a second remark without "ID=" sets it back to 0.
    if (lang == kLangRemark) group.Id = remarkId(t);
}

void TLngFile::parseText(const QString& text) {
    // The index would not know the groups added below, so the next search has to build a new one.
    m_index.reset();
    std::unique_ptr<TTranslationsGroup> group;
    auto finishGroup = [&] {
        // Groups in which no line was understood are not stored, so runs of empty lines or unknown
        // text leave nothing behind.
        if (group && !group->Phrases.empty()) Groups.push_back(std::move(group));
        group.reset();
    };
    const QStringView all(text);
    const qsizetype n = all.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j < n && all[j] != u'\r' && all[j] != u'\n') ++j;
        const QStringView line = all.sliced(i, j - i);
        // CR LF, LF and CR each end a line
        if (j < n && all[j] == u'\r' && j + 1 < n && all[j + 1] == u'\n')
            i = j + 2;
        else
            i = j + 1;
        // The test is made on the untrimmed line: one that holds only blanks does not end the
        // group, it is merely skipped by parseLine.
        if (line.isEmpty()) { // an empty line ends the group
            finishGroup();
            continue;
        }
        if (!group) {
            group = std::make_unique<TTranslationsGroup>();
            group->LngFile = this;
        }
        parseLine(*group, line);
    }
    // The last group often has no empty line after it and would otherwise be lost.
    finishGroup();
}

const TLngFile::Index& TLngFile::index() const {
    // Built on the first search after parsing and then reused, although the method is const.
    if (m_index) return *m_index;
    auto idx = std::make_unique<Index>();
    auto put = [](QHash<QString, const TTranslationsGroup*>& h, QString key, const TTranslationsGroup* g) {
        // The first group with a key wins, so earlier entries of a file take precedence over later
        // duplicates.
        if (!h.contains(key)) h.insert(std::move(key), g);
    };
    for (const auto& g : Groups) {
        for (const TLngPhrase& p : g->Phrases) {
            put(idx->text, langKey(p.Lang, p.Text), g.get());
            put(idx->core, langKey(p.Lang, p.Core), g.get());
            put(idx->upperText, langKey(p.Lang, p.UpperText()), g.get());
            put(idx->upperCore, langKey(p.Lang, p.UpperCore()), g.get());
        }
        // Groups without an id carry 0 and stay out of the table.
        if (g->Id > 0 && !idx->ids.contains(g->Id)) idx->ids.insert(g->Id, g.get());
    }
    m_index = std::move(idx);
    return *m_index;
}

// Exact search, including case and punctuation. Like its siblings it returns nullptr when nothing
// matches and builds the index if needed.
const TTranslationsGroup* TLngFile::findByText(uint8_t lang, const QString& text) const {
    return index().text.value(langKey(lang, text), nullptr);
}

const TTranslationsGroup* TLngFile::findByCore(uint8_t lang, const QString& core) const {
    return index().core.value(langKey(lang, core), nullptr);
}

// The caller passes text that is already upper-case; mixed case would not match the stored keys.
const TTranslationsGroup* TLngFile::findByUpperText(uint8_t lang, const QString& upperText) const {
    return index().upperText.value(langKey(lang, upperText), nullptr);
}

const TTranslationsGroup* TLngFile::findByUpperCore(uint8_t lang, const QString& upperCore) const {
    return index().upperCore.value(langKey(lang, upperCore), nullptr);
}

// Ids of 0 and below mean "no id", so they are refused without a search.
const TTranslationsGroup* TLngFile::findById(int32_t id) const {
    return id > 0 ? index().ids.value(id, nullptr) : nullptr;
}

QString DecodeLngFileBytes(const QByteArray& bytes) {
    int bomLength = 0;
    const BOMType bom = DetectBOM(bytes, bomLength);
    // The mark itself is left out of the decoded text; otherwise it would stand before the first
    // language code and spoil that line.
    const QByteArrayView body = QByteArrayView(bytes).sliced(bomLength);
    auto decodeWith = [&body](QStringConverter::Encoding e) {
        QStringDecoder d(e, QStringConverter::Flag::Stateless);
        return QString(d.decode(body));
    };
    switch (bom) {
    case bomUTF8:
        return QString::fromUtf8(body);
    case bomUTF16LE:
        return decodeWith(QStringConverter::Utf16LE);
    case bomUTF16BE:
        return decodeWith(QStringConverter::Utf16BE);
    case bomUTF32LE:
        return decodeWith(QStringConverter::Utf32LE);
    case bomUTF32BE:
        return decodeWith(QStringConverter::Utf32BE);
    default:
        break;
    }
    // Without a mark the bytes are taken as UTF-8 if they form valid UTF-8, otherwise as
    // Windows-1252. A lone byte FC, for instance, is not valid UTF-8 and so becomes a u umlaut.
    return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : platform::fromWin1252(bytes);
}

// ---------------------------------------------------------------------------------------------
// Environment

TLngEnvironment::TLngEnvironment() = default;

// The map is emptied before the translators go, as it holds plain pointers to them.
TLngEnvironment::~TLngEnvironment() {
    // Translators first: their component infos point into the files' groups.
    m_translatorOf.clear();
    m_translators.clear();
}

// Takes ownership and returns a plain pointer that stays valid while the environment keeps the
// file. Order of adding is order of searching: earlier files win.
TLngFile* TLngEnvironment::appendFile(std::unique_ptr<TLngFile> file) {
    if (!file) return nullptr;
    file->Env = this;
    m_files.push_back(std::move(file));
    return m_files.back().get();
}

// Settles on the default at the first call that finds one and keeps it. While the result is 0, for
// instance before a file is loaded, the next call tries again.
uint8_t TLngEnvironment::currentLanguage() {
    if (m_currentLang == 0) m_currentLang = getDefaultLanguage();
    return m_currentLang;
}

// Offers a language only if some loaded file has phrases in it: the user's own first, then
// English, otherwise 0.
uint8_t TLngEnvironment::getDefaultLanguage() const {
    const uint8_t user = UserLanguage();
    if (user != 0 && hasLanguage(user)) return user;
    if (hasLanguage(kLangEnglish)) return kLangEnglish;
    return 0;
}

bool TLngEnvironment::hasLanguage(uint8_t lang) const {
    return std::any_of(m_files.begin(), m_files.end(),
                       [lang](const auto& f) { return f->hasLanguage(lang); });
}

void TLngEnvironment::setLanguage(uint8_t lang, uint8_t fallback) {
    // Without files there is nothing to switch to, and the previous choice stays.
    if (m_files.empty()) return;
    m_currentLang = lang;
    m_fallbackLang = fallback;
    m_chosenLang = lang;
    // By index: translating a form may register the translators of its frames.
    for (size_t i = 0; i < m_translators.size(); ++i) {
        TFormTranslator* t = m_translators[i].get();
        // Translators whose form has been destroyed are passed over.
        if (t->Form()) t->setLanguage(m_currentLang, m_fallbackLang);
    }
}

// The const counterpart of currentLanguage: it prefers an explicit choice, then the settled
// language, and works out the default without storing it.
uint8_t TLngEnvironment::getCurrentLanguage() const {
    if (m_chosenLang != 0) return m_chosenLang;
    if (m_currentLang != 0) return m_currentLang;
    return getDefaultLanguage();
}

// Searches in three passes, each through all files before the next begins, so an exact match in a
// later file beats a looser one in an earlier file.
const TTranslationsGroup* TLngEnvironment::findGroup(const QString& text, uint8_t lang, QString& prefix,
                                                     QString& suffix) const {
    // Both stay empty unless the match was made by core; callers tell from this whether to put
    // affixes around the phrase's core.
    prefix.clear();
    suffix.clear();
    for (const auto& f : m_files)
        if (const TTranslationsGroup* g = f->findByText(lang, text)) return g;
    QString pre, core, suf;
    SplitAffixes(text, pre, core, suf);
    // "Name:" is looked up as "Name" with ":" handed back as suffix. A text without affixes equals
    // its core and was tried above, and an empty core would match unrelated groups consisting of
    // punctuation.
    if ((!pre.isEmpty() || !suf.isEmpty()) && !core.isEmpty()) {
        for (const auto& f : m_files)
            if (const TTranslationsGroup* g = f->findByCore(lang, core)) {
                prefix = pre;
                suffix = suf;
                return g;
            }
    }
    const QString upper = text.toUpper();
    for (const auto& f : m_files)
        if (const TTranslationsGroup* g = f->findByUpperText(lang, upper)) return g;
    return nullptr;
}

// Tries the current language, the fallback, English and finally the first phrase that is no
// remark. The result may thus be in another language than asked for; its Lang tells which.
const TLngPhrase* TLngEnvironment::getPhraseForCurrent(const TTranslationsGroup* group) {
    if (!group) return nullptr;
    const uint8_t lang = currentLanguage();
    const uint8_t fallback = m_fallbackLang;
    if (const TLngPhrase* p = group->phrase(lang)) return p;
    if (const TLngPhrase* p = group->phrase(fallback)) return p;
    if (lang != kLangEnglish && fallback != kLangEnglish)
        if (const TLngPhrase* p = group->phrase(kLangEnglish)) return p;
    for (const TLngPhrase& p : group->Phrases)
        if (p.Lang != kLangRemark) return &p;
    return nullptr;
}

TLngStrRec TLngEnvironment::getPhraseById(int32_t id) {
    for (const auto& f : m_files) {
        if (const TTranslationsGroup* g = f->findById(id)) {
            const TLngPhrase* p = getPhraseForCurrent(g);
            // The first file that knows the id decides. If its group holds nothing but a remark
            // the result is empty, and later files are not asked.
            return p ? TLngStrRec{p->Text, p->Lang} : TLngStrRec{};
        }
    }
    return {};
}

TLngStrRec TLngEnvironment::getPhraseByIdCr(int32_t id) {
    TLngStrRec r = getPhraseById(id);
    // The text no longer equals the stored phrase once marks are replaced, so it is labelled
    // composed; the display functions then show it as it is instead of searching for it.
    if (ReplaceLineBreakMarks(r.Text, u"\r")) r.Lang = kLangComposed;
    return r;
}

TLngStrRec TLngEnvironment::getPhraseByIdCrLf(int32_t id) {
    TLngStrRec r = getPhraseById(id);
    if (ReplaceLineBreakMarks(r.Text, u"\r\n")) r.Lang = kLangComposed;
    return r;
}

TFormTranslator* TLngEnvironment::findFormTranslator(const QObject* form) const {
    return form ? m_translatorOf.value(form, nullptr) : nullptr;
}

// Serves for the first registration and for repeated ones: a form keeps its one translator, and a
// repeated call brings it to the current language. sourceLang counts only when the translator is
// created.
TFormTranslator* TLngEnvironment::registerFormTranslator(QObject* form, uint8_t sourceLang,
                                                         const TLngFile* ownFile) {
    if (!form) return nullptr;
    TFormTranslator* t = findFormTranslator(form);
    if (!t) {
        auto created = std::make_unique<TFormTranslator>(this, form, sourceLang);
        t = created.get();
        m_translators.push_back(std::move(created));
        // Entered before setLanguage runs, because translating the children asks the environment
        // which objects have translators.
        m_translatorOf.insert(form, t);
    }
    // Must precede setLanguage, as each text remembers where its first search led. A null ownFile
    // leaves an earlier one in place.
    if (ownFile) t->OwnFile = ownFile;
    const uint8_t lang = currentLanguage();
    t->setLanguage(lang, m_fallbackLang);
    return t;
}

void TLngEnvironment::unregisterFormTranslator(const QObject* form) {
    // By the map: while the form is being destroyed its translator's pointer is already null.
    TFormTranslator* t = form ? m_translatorOf.take(form) : nullptr;
    if (!t) return;
    auto it =
        std::find_if(m_translators.begin(), m_translators.end(), [t](const auto& p) { return p.get() == t; });
    if (it == m_translators.end()) return;
    // Held until the function ends, so that the translator is destroyed after both the map and the
    // vector have let go of it.
    std::unique_ptr<TFormTranslator> gone = std::move(*it);
    m_translators.erase(it);
}

// Walks up the parents and returns the nearest translator, so an object inside a frame belongs to
// the frame and not to the surrounding form.
TFormTranslator* TLngEnvironment::translatorFor(const QObject* component) const {
    for (const QObject* o = component; o; o = o->parent())
        if (TFormTranslator* t = m_translatorOf.value(o, nullptr)) return t;
    return nullptr;
}

void TLngEnvironment::removeComponent(const QObject* component) {
    if (!component) return;
    TFormTranslator* t = translatorFor(component);
    if (t && t->removeComponentInfo(component)) return;
    // The record can lie with another translator, for instance when the component was given a new
    // parent after its text was captured.
    for (const auto& other : m_translators)
        if (other->removeComponentInfo(component)) return;
}

void TLngEnvironment::setComponentText(QObject* component, const QString& text, uint8_t lang) {
    if (!component) return;
    // With a translator the source text is remembered and follows later language switches. Without
    // one the text is translated once, below, and no record of it is kept.
    if (TFormTranslator* t = translatorFor(component)) {
        t->setComponentText(component, text, lang, true);
        return;
    }
    if (lang == kLangNone || lang == kLangCurrent) lang = getCurrentLanguage();
    const TLngStrRec r = lang == kLangComposed ? TLngStrRec{text, lang} : TranslateText(this, text, lang);
    SetControlText(component, r.Text);
}

std::vector<TLanguageMenuEntry> TLngEnvironment::languageMenuEntries(bool withDeveloper) const {
    std::vector<TLanguageMenuEntry> entries;
    for (const TRootLanguage& l : RootLanguages().items()) {
        // Drops the second English row and remarks; the developer language appears on request, and
        // the others only if a file has phrases in them.
        if (l.DisplayId != 0 || l.Id == kLangRemark) continue;
        if (l.Id == kLangDeveloper && !withDeveloper) continue;
        if (!hasLanguage(l.Id)) continue;
        QString caption = l.NativeName;
        // Gives "Deutsch (German)", but plain "Esperanto" where both names agree.
        if (l.EnglishName != l.NativeName) caption += QStringLiteral(" (") + l.EnglishName + QLatin1Char(')');
        entries.push_back(TLanguageMenuEntry{caption, &l});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TLanguageMenuEntry& a, const TLanguageMenuEntry& b) {
                         // Sorted by the visible caption without regard to case. The entries point
                         // to rows of RootLanguages, which stay valid.
                         return QString::compare(a.Caption, b.Caption, Qt::CaseInsensitive) < 0;
                     });
    return entries;
}

namespace {
std::unique_ptr<TLngEnvironment>& globalEnvSlot() {
    static std::unique_ptr<TLngEnvironment> env;
    return env;
}
} // namespace

// Created on first use, so callers get a usable, possibly empty, environment at any time.
TLngEnvironment* GlobalLngEnv() {
    auto& slot = globalEnvSlot();
    if (!slot) slot = std::make_unique<TLngEnvironment>();
    return slot.get();
}

void ResetGlobalLngEnv() {
    auto& slot = globalEnvSlot();
    // The old environment goes with its files and translators, so pointers to them, and to the
    // environment itself, must not be used after a reset.
    slot.reset();
    slot = std::make_unique<TLngEnvironment>();
}

// Loading the same name again, in whatever case, returns the file already present without reading
// the disk. On failure the result is nullptr, or with keepOnFailure an empty file under that name,
// which later calls then find.
TLngFile* LoadLngFile(TLngEnvironment* env, const QString& fileName, bool keepOnFailure) {
    if (!env || fileName.isEmpty()) return nullptr;
    for (const auto& f : env->Files())
        if (!f->FileName.isEmpty() && f->FileName.compare(fileName, Qt::CaseInsensitive) == 0) return f.get();
    auto file = std::make_unique<TLngFile>(env, fileName);
    QByteArray data;
    // The size is checked before reading, and one byte more than the limit is requested below, so
    // a file that has grown in between is still recognised as too large.
    const int64_t size = GetFileSizeByName(fileName);
    bool ok = size >= 0 && size <= kMaxLngFileSize;
    if (ok)
        ok =
            ReadFileToStringMax(fileName, data, kMaxLngFileSize + 1) == rOk && data.size() <= kMaxLngFileSize;
    if (ok)
        file->parseText(DecodeLngFileBytes(data));
    else if (!keepOnFailure)
        return nullptr;
    return env->appendFile(std::move(file));
}

// Adds a new file on each call; unlike LoadLngFile it does not look for an earlier copy.
TLngFile* AddLngText(TLngEnvironment* env, const QString& text) {
    if (!env) return nullptr;
    auto file = std::make_unique<TLngFile>(env);
    file->parseText(text);
    return env->appendFile(std::move(file));
}

TLngFile* AddLngText(TLngEnvironment* env, const QByteArray& bytes) {
    if (!env) return nullptr;
    return AddLngText(env, DecodeLngFileBytes(bytes));
}

// ---------------------------------------------------------------------------------------------
// Translation

TLngStrRec TranslateTextTo(TLngEnvironment* env, const QString& text, uint8_t lang, uint8_t target,
                           uint8_t fallback) {
    // Composed texts and texts of no language have no phrase to match. As with each failure here,
    // the text comes back unchanged with its own language.
    if (!env || text.isEmpty() || lang == kLangNone || lang == kLangComposed || target == kLangNone ||
        target == kLangComposed)
        return {text, lang};
    QString prefix, suffix;
    const TTranslationsGroup* g = env->findGroup(text, lang, prefix, suffix);
    if (!g) return {text, lang};
    const TLngPhrase* p = g->phrase(target);
    uint8_t resultLang = target;
    if (!p) {
        p = g->phrase(fallback);
        resultLang = fallback;
    }
    if (!p) return {text, lang};
    if (!prefix.isEmpty() || !suffix.isEmpty()) return {prefix + p->Core + suffix, resultLang};
    return {p->Text, resultLang};
}

TLngStrRec TranslateText(TLngEnvironment* env, const QString& text, uint8_t lang) {
    if (!env) return {text, lang};
    const uint8_t target = env->currentLanguage();
    return TranslateTextTo(env, text, lang, target, env->FallbackLang());
}

// Needs no file for German and English. For other languages the English text serves as key, and
// stays English when no translation is found.
TLngStrRec GermanOrEnglishText(const QString& german, const QString& english) {
    const uint8_t cur = GetCurrentLanguage();
    if (cur == kLangGerman) return {german, kLangGerman};
    if (cur == kLangEnglish) return {english, kLangEnglish};
    return TranslateText(GlobalLngEnv(), english, kLangEnglish);
}

uint8_t GetCurrentLanguage() {
    return GlobalLngEnv()->getCurrentLanguage();
}

// Empty when the current language has no row in the list. English gives "US", the first row with
// that id.
QString GetCurrentLanguageCode() {
    const TRootLanguage* l = RootLanguages().findById(GetCurrentLanguage());
    return l ? l->Code : QString();
}

QString GetLngText(int32_t id) {
    return GlobalLngEnv()->getPhraseById(id).Text;
}

QString GetLngTextCr(int32_t id) {
    return GlobalLngEnv()->getPhraseByIdCr(id).Text;
}

TLngStrRec GetLngStrRecById(int32_t id) {
    return GlobalLngEnv()->getPhraseByIdCr(id);
}

// The text is fetched with its line breaks already replaced, then %1 is filled in. An unknown id
// gives an empty text.
QString GetLngTextFmt(int32_t id, const QString& arg) {
    return ReplacePlaceholders(GetLngTextCr(id), {arg});
}

QString GetLngTextFmtInt(int32_t id, int64_t n) {
    return GetLngTextFmt(id, QString::number(n));
}

TLngStrRec GetLngStrRecFmt2(int32_t id, const QString& arg1, const QString& arg2) {
    TLngStrRec r = GetLngStrRecById(id);
    bool replaced = false;
    r.Text = ReplacePlaceholders(r.Text, {arg1, arg2}, &replaced);
    // A filled-in text is no longer a phrase of a file, so it must not be searched for again;
    // without a replacement the language stays as it was.
    if (replaced) r.Lang = kLangComposed;
    return r;
}

// Replaces %1 to %9 as far as arguments exist. With one argument "Abc", "%1 of %2" becomes "Abc of
// %2".
QString ReplacePlaceholders(const QString& text, std::initializer_list<QString> args, bool* replaced) {
    if (replaced) *replaced = false;
    const qsizetype argCount = static_cast<qsizetype>(args.size());
    if (argCount == 0 || !text.contains(u'%')) return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'%' && i + 1 < n) {
            const char16_t d = text[i + 1].unicode();
            if (d >= u'1' && d <= u'9' && d - u'1' < argCount) {
                // The argument goes straight to the output and is not scanned, so a "%2" inside
                // the first argument stays as it is. A single digit is read: "%12" is the first
                // argument followed by "2".
                out += *(args.begin() + (d - u'1'));
                if (replaced) *replaced = true;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// The result tells the caller whether the text was changed and so has to be marked as composed.
bool ReplaceLineBreakMarks(QString& text, QStringView lineBreak) {
    if (!text.contains(u"#13#")) return false;
    text.replace(QStringLiteral("#13#"), lineBreak.toString());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Per-unit text tables

void TMLStringList::addText(const QString& text, int number) {
    m_items.push_back(Item{text, number});
}

// The first entry with the number wins; -1 if there is none.
int TMLStringList::indexOfNumber(int number) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].number == number) return static_cast<int>(i);
    return -1;
}

namespace {
// Owns the tables through pointers, so addresses handed out stay valid when the vector grows.
// Resetting the language environment does not touch them.
std::vector<std::unique_ptr<TMLStringList>>& unitTables() {
    static std::vector<std::unique_ptr<TMLStringList>> tables;
    return tables;
}
} // namespace

TMLStringList* NewUnitTextTable(uint8_t lang) {
    unitTables().push_back(std::make_unique<TMLStringList>(lang));
    return unitTables().back().get();
}

int UnitTextTableCount() {
    return static_cast<int>(unitTables().size());
}

const TMLStringList* UnitTextTableAt(int index) {
    if (index < 0 || index >= UnitTextTableCount()) return nullptr;
    return unitTables()[static_cast<size_t>(index)].get();
}

TMLStringList* UnitTextTable(TMLStringList*& table, const char* unitName,
                             std::initializer_list<TUnitTextEntry> texts, uint8_t lang) {
    // The caller's pointer is the memory: the table is built on the first call, and later calls
    // ignore the other arguments.
    if (table) return table;
    TMLStringList* t = NewUnitTextTable(lang);
    t->reserve(static_cast<int>(texts.size()) + 1);
    // The unit's name takes number 0 at the head of the table, hence the extra reserved place;
    // texts that use 0 themselves would be hidden by it.
    t->addText(QString::fromLatin1(unitName), 0);
    for (const TUnitTextEntry& e : texts) t->addText(QString::fromUtf16(e.text), e.number);
    table = t;
    return table;
}

// Translates on each call, so a language switch shows in the next text fetched. A missing table or
// number gives an empty record.
TLngStrRec GetUnitText(const TMLStringList* table, int number) {
    if (!table) return {};
    const int i = table->indexOfNumber(number);
    if (i < 0) return {};
    TLngStrRec r = TranslateText(GlobalLngEnv(), table->text(i), table->Lang);
    if (ReplaceLineBreakMarks(r.Text, u"\r")) r.Lang = kLangComposed;
    return r;
}

QString GetUnitTextFmt(const TMLStringList* table, int number, const QString& arg) {
    return ReplacePlaceholders(GetUnitText(table, number).Text, {arg});
}

// ---------------------------------------------------------------------------------------------
// Form translators

namespace {

bool hasProperty(const QObject* o, const char* name) {
    // QObject returns an invalid value for an unknown property, which differs from one that exists
    // but is empty.
    return o->property(name).isValid();
}

// Edit fields show what the user typed: their text is never translated.
bool isEditObject(const QObject* o) {
    return o->inherits("QLineEdit") || o->inherits("QAbstractSpinBox") || o->inherits("QTextEdit") ||
           o->inherits("QPlainTextEdit") || o->property(kLngUntranslatedPropertyName).toBool();
}

// An action's tool tip defaults to its text without "&" and a trailing "...".
QString strippedActionText(QString s) {
    // "&Open..." becomes "Open"; the single ellipsis character is cut like three dots.
    s.remove(u'&');
    s = s.trimmed();
    if (s.endsWith(QStringLiteral("...")))
        s.chop(3);
    else if (s.endsWith(QChar(0x2026)))
        s.chop(1);
    return s.trimmed();
}

} // namespace

// Names the property in which an object shows its text; empty when it has none. Forms and other
// objects need different orders, as a widget's windowTitle exists even where nobody sees it.
QByteArray TextPropertyOf(const QObject* object, bool isForm) {
    if (!object) return {};
    static const char* const childOrder[] = {"text", "title", "windowTitle"};
    if (isForm) {
        // Every widget has a window title; a frame shows its caption in "title" or "text".
        static const char* const formOrder[] = {"windowTitle", "title", "text"};
        const char* firstFound = nullptr;
        for (const char* name : formOrder) {
            const QVariant v = object->property(name);
            if (!v.isValid()) continue;
            // The first property with a text wins; if all are empty, the first that exists is
            // used. A frame with an empty windowTitle and the title "Options" thus gives "title".
            if (!v.toString().isEmpty()) return QByteArray(name);
            if (!firstFound) firstFound = name;
        }
        return firstFound ? QByteArray(firstFound) : QByteArray();
    }
    for (const char* name : childOrder)
        if (hasProperty(object, name)) return QByteArray(name);
    return {};
}

// Clearing Prepared and Group forces a new search; a group left over from the old text would
// supply a wrong translation.
void TTranslatableText::set(const QString& text, uint8_t lang) {
    SourceText = text;
    Lang = lang;
    Prepared = false;
    Group = nullptr;
    Prefix.clear();
    Suffix.clear();
}

// Starts with CurrentLang equal to the source language, since a new form shows its original texts.
// Registering it while that language is current therefore changes nothing.
TFormTranslator::TFormTranslator(TLngEnvironment* env, QObject* form, uint8_t sourceLang)
    : Env(env), SourceLang(sourceLang), CurrentLang(sourceLang), m_form(form) {
    // The destroyed form's address serves merely as a key for finding the translator, which is
    // deleted by this call.
    m_destroyedConnection =
        QObject::connect(form, &QObject::destroyed, [env, form] { env->unregisterFormTranslator(form); });
}

TFormTranslator::~TFormTranslator() {
    // The connection holds a plain pointer to the environment and must not outlive the translator,
    // or a form destroyed later would call into an environment that may be gone.
    QObject::disconnect(m_destroyedConnection);
}

void TFormTranslator::setLanguage(uint8_t lang, uint8_t fallback) {
    if (lang == kLangNone || CurrentLang == lang || !m_form) return;
    CurrentLang = lang;
    FallbackLang = fallback;
    QObject* form = m_form.data();
    translateComponent(form);
    translateChildren(form);
    // Removes records of components destroyed since the last switch, so that the map does not keep
    // growing.
    std::erase_if(m_infos, [](const auto& kv) { return kv.second->Component.isNull(); });
}

// For objects created after the last switch. It skips the language comparison of setLanguage;
// texts already shown in the current language are left alone by translateInfo.
void TFormTranslator::translateNewComponents() {
    if (!m_form || CurrentLang == kLangNone) return;
    translateComponent(m_form.data());
    translateChildren(m_form.data());
}

void TFormTranslator::translateChildren(QObject* parent) {
    // A copy of the list, so that changes to the children while texts are being set do not disturb
    // the loop.
    const QObjectList children = parent->children();
    for (QObject* c : children) {
        // A frame, marked or already registered, gets its own translator, which handles its whole
        // subtree; going down here as well would record its objects twice.
        if (Env->findFormTranslator(c) || c->property(kLngFramePropertyName).toBool()) {
            Env->registerFormTranslator(c, SourceLang, nullptr);
            continue;
        }
        translateComponent(c);
        translateChildren(c);
    }
}

// Records are keyed by address, and a new object can receive the address of a deleted one. The
// guarded pointer in the record reveals this, and the stale record is dropped.
TComponentInfo* TFormTranslator::findInfo(const QObject* component) {
    auto it = m_infos.find(component);
    if (it == m_infos.end()) return nullptr;
    if (it->second->Component.isNull()) { // a destroyed object whose address came back
        m_infos.erase(it);
        return nullptr;
    }
    return it->second.get();
}

bool TFormTranslator::removeComponentInfo(const QObject* component) {
    return m_infos.erase(component) > 0;
}

// Takes what the component shows now as its source texts, so it must run before the first
// translation. Without always, objects with nothing to translate get no record.
TComponentInfo* TFormTranslator::captureInfo(QObject* component, bool always) {
    const QByteArray prop = TextPropertyOf(component, component == m_form);
    const QString text = prop.isEmpty() ? QString() : component->property(prop.constData()).toString();
    QString hint = component->property("toolTip").toString();
    const QString placeholder = component->property("placeholderText").toString();
    if (!always && text.isEmpty() && hint.isEmpty() && placeholder.isEmpty()) return nullptr;
    // A tool tip that merely repeats the action's text is not recorded. Setting it would fix the
    // tip, while an unset one keeps following the translated text.
    if (!hint.isEmpty() && component->inherits("QAction") && hint == strippedActionText(text)) hint.clear();

    auto captureLang = [this](const QString& s) {
        // A single character other than A-Z or a-z, such as "+" or "1", is treated as a symbol and
        // not translated.
        return s.size() == 1 && !isAsciiLetter(s[0]) ? kLangComposed : SourceLang;
    };
    const bool edit = isEditObject(component);
    auto info = std::make_unique<TComponentInfo>();
    info->Component = component;
    info->Translator = this;
    info->TextProperty = prop;
    // For edit fields only the content is exempt; their tool tips and placeholders are still
    // translated.
    info->TextSource.set(text, edit ? kLangComposed : captureLang(text));
    info->HintSource.set(hint, captureLang(hint));
    info->PlaceholderSource.set(placeholder, captureLang(placeholder));
    info->TextShownLang = edit ? kLangComposed : SourceLang;
    info->HintShownLang = SourceLang;
    info->PlaceholderShownLang = SourceLang;
    TComponentInfo* raw = info.get();
    m_infos[component] = std::move(info);
    return raw;
}

void TFormTranslator::translateComponent(QObject* component) {
    if (!component) return;
    TComponentInfo* info = findInfo(component);
    if (!info) info = captureInfo(component, false);
    if (info) translateInfo(*info);
}

void TFormTranslator::translateInfo(TComponentInfo& info) {
    // As current language kLangComposed would equal the language of composed sources and overwrite
    // edit fields with their captured content.
    if (CurrentLang == kLangComposed || !info.Translator) return;
    QObject* c = info.Component.data();
    if (!c) return;
    auto apply = [&](TTranslatableText& source, uint8_t& shown, const char* property) {
        // Empty sources and texts already in the current language are skipped. On a failed search
        // the property and its noted language both stay as they are.
        if (!property || source.SourceText.isEmpty() || shown == CurrentLang) return;
        TLngStrRec r;
        if (!translateText(source, CurrentLang, FallbackLang, r)) return;
        c->setProperty(property, r.Text);
        // Notes the language really shown, which may be the fallback, so the next switch compares
        // with the truth.
        shown = r.Lang;
    };
    apply(info.TextSource, info.TextShownLang,
          info.TextProperty.isEmpty() ? nullptr : info.TextProperty.constData());
    apply(info.HintSource, info.HintShownLang, "toolTip");
    apply(info.PlaceholderSource, info.PlaceholderShownLang, "placeholderText");
}

namespace {

// A form's own file is searched alone: exact, by core, without regard to case, and by the
// upper-cased core.
const TTranslationsGroup* findInOwnFile(const TLngFile& f, const QString& text, uint8_t lang, QString& prefix,
                                        QString& suffix) {
    // Follows the order of TLngEnvironment::findGroup, within one file, and adds a last attempt by
    // upper-cased core.
    if (const TTranslationsGroup* g = f.findByText(lang, text)) return g;
    QString pre, core, suf;
    SplitAffixes(text, pre, core, suf);
    const bool hasAffix = !pre.isEmpty() || !suf.isEmpty();
    if (hasAffix && !core.isEmpty())
        if (const TTranslationsGroup* g = f.findByCore(lang, core)) {
            prefix = pre;
            suffix = suf;
            return g;
        }
    if (const TTranslationsGroup* g = f.findByUpperText(lang, text.toUpper())) return g;
    if (!core.isEmpty())
        if (const TTranslationsGroup* g = f.findByUpperCore(lang, core.toUpper())) {
            prefix = pre;
            suffix = suf;
            return g;
        }
    return nullptr;
}

} // namespace

// Produces the text for target from the remembered source; false means nothing was found and the
// caller keeps what is shown.
bool TFormTranslator::translateText(TTranslatableText& source, uint8_t target, uint8_t fallback,
                                    TLngStrRec& out) const {
    // Going back to the source language needs no file: the original text is returned.
    if (source.Lang == target) {
        out = {source.SourceText, target};
        return true;
    }
    if (!source.Prepared) {
        // Set before the search, so a failure is remembered too. A file added later is not
        // consulted for this text until set() gives it a new source.
        source.Prepared = true;
        source.Group = nullptr;
        source.Prefix.clear();
        source.Suffix.clear();
        if (source.Lang != kLangComposed && source.Lang != kLangNone && !source.SourceText.isEmpty()) {
            // A form with its own file is translated from that file alone; the environment's files
            // are not a second choice.
            source.Group =
                OwnFile
                    ? findInOwnFile(*OwnFile, source.SourceText, source.Lang, source.Prefix, source.Suffix)
                    : Env->findGroup(source.SourceText, source.Lang, source.Prefix, source.Suffix);
        }
    }
    if (!source.Group) return false;
    const TLngPhrase* p = source.Group->phrase(target);
    if (!p) p = source.Group->phrase(fallback);
    if (!p) return false;
    // Affixes are present only after a match by core, so they go around the phrase's core;
    // otherwise the whole phrase is used with its own punctuation.
    if (!source.Prefix.isEmpty() || !source.Suffix.isEmpty())
        out = {source.Prefix + p->Core + source.Suffix, p->Lang};
    else
        out = {p->Text, p->Lang};
    return true;
}

// Makes text the new source, so later switches translate from it. Text without a stated language
// is taken to be in the current one.
void TFormTranslator::setComponentText(QObject* component, const QString& text, uint8_t lang,
                                       bool translateNow) {
    if (!component) return;
    if (lang == kLangNone || lang == kLangCurrent) lang = CurrentLang;
    TComponentInfo* info = findInfo(component);
    // With always set a record is made even for an empty component, so info is not null below.
    if (!info) info = captureInfo(component, true);
    info->TextSource.set(text, lang);
    if (info->TextProperty.isEmpty()) return; // nothing shows a text
    TLngStrRec r;
    if (translateNow && CurrentLang != kLangComposed &&
        translateText(info->TextSource, CurrentLang, FallbackLang, r)) {
        component->setProperty(info->TextProperty.constData(), r.Text);
        info->TextShownLang = r.Lang;
    } else {
        // Reached when translation is not wanted or not possible, which includes composed texts:
        // they appear exactly as given.
        component->setProperty(info->TextProperty.constData(), text);
        info->TextShownLang = lang;
    }
}

TFormTranslator* RegisterFormTranslator(TLngEnvironment* env, QObject* form, uint8_t sourceLang,
                                        const TLngFile* ownFile) {
    return env ? env->registerFormTranslator(form, sourceLang, ownFile) : nullptr;
}

void UnregisterFormTranslator(TLngEnvironment* env, const QObject* form) {
    if (env) env->unregisterFormTranslator(form);
}

// Marks an object for translateChildren, which then registers it with a translator of its own. The
// mark must be set before the surrounding form is translated.
void MarkAsFrame(QObject* object) {
    if (object) object->setProperty(kLngFramePropertyName, true);
}

// ---------------------------------------------------------------------------------------------
// Showing texts

void SetComponentText(QObject* component, const QString& text, uint8_t lang) {
    GlobalLngEnv()->setComponentText(component, text, lang);
}

void SetComponentLngText(QObject* component, const TLngStrRec& rec) {
    SetComponentText(component, rec.Text, rec.Lang);
}

void SetComponentLngTextColon(QObject* component, const TLngStrRec& rec) {
    // The language is kept although the text has changed: the search splits the colon off again
    // and finds the phrase by its core.
    SetComponentText(component, rec.Text + QLatin1Char(':'), rec.Lang);
}

void SetComponentTextById(QObject* component, int32_t id) {
    SetComponentLngText(component, GetLngStrRecById(id));
}

void SetTextSplitAtLineBreak(const QString& text, QObject* component1, QObject* component2) {
    const qsizetype p = text.indexOf(kCR);
    if (p >= 0) {
        SetComponentText(component1, text.left(p).trimmed(), kLangComposed);
        // Trimming also removes the LF of a CR LF pair. Only the first break divides; further ones
        // stay in the second part.
        SetComponentText(component2, text.mid(p + 1).trimmed(), kLangComposed);
    } else {
        SetComponentText(component1, text, kLangComposed);
        // The second component is emptied, so that it does not keep the rest of an earlier text.
        SetComponentText(component2, QString(), kLangComposed);
    }
}

// Writes the property directly, past the translators: no source is recorded or changed. Objects
// without a text property, and null, are ignored.
void SetControlText(QObject* component, const QString& text) {
    const QByteArray prop = TextPropertyOf(component);
    if (!prop.isEmpty()) component->setProperty(prop.constData(), text);
}

void SetControlHint(QObject* component, const QString& text) {
    // The test is needed because setProperty on an unknown name would add a dynamic property to
    // the object.
    if (component && hasProperty(component, "toolTip")) component->setProperty("toolTip", text);
}

void SetLanguageMenuCaption(QObject* component) {
    if (!component) return;
    TLngEnvironment* env = GlobalLngEnv();
    const QString word = QStringLiteral("Language");
    const QString t1 =
        TranslateTextTo(env, word, kLangEnglish, env->currentLanguage(), env->FallbackLang()).Text;
    // Shows the word in the user's own language too, so the menu can be found when the program
    // runs in a foreign one. If both words agree the caption is left untouched.
    const QString t2 = TranslateTextTo(env, word, kLangEnglish, UserLanguage(), env->FallbackLang()).Text;
    if (!t2.isEmpty() && t2 != t1)
        SetComponentText(component, t1 + QStringLiteral(" (") + t2 + QLatin1Char(')'), kLangComposed);
}

QString ButtonCaptionDefault(int kind) {
    static const char16_t* const captions[] = {
        u"Ok",      u"Abbrechen",   u"Hilfe",          u"Ja",   u"Nein",       u"Schlie\u00DFen",
        u"Abbruch", u"Wiederholen", u"\u00DCbergehen", u"Alle", u"Immer Nein", u"Alles best\u00E4tigen"};
    if (kind < 1 || kind > 12) return {};
    // Kinds count from 1, so kind 2 is "Abbrechen". The range test above has to match the number
    // of captions.
    return QString::fromUtf16(captions[kind - 1]);
}

void SetBitBtnDefaultCaption(QObject* button, int kind) {
    if (button && kind >= 1 && kind <= 12) SetControlText(button, ButtonCaptionDefault(kind));
}

// ---------------------------------------------------------------------------------------------
// The program's language file at start

TLngFileSource LoadLanguageFile(TLngEnvironment* env, TPgmSet& pgmSet) {
    if (!env) return lfsNone;
    const QString exeFile = FolderWithTrailingBackslash(pgmSet.ExeFolder) + kProgramLngFile;
    // Recorded before anything is loaded, so the flag is right even when the embedded file is
    // used.
    pgmSet.LngFileInExeFolder = FileExistsA(exeFile);
    const QByteArray embedded = loadEmbeddedSystemFile(kSectionMiscSysFiles, kProgramLngFile);
    if (!embedded.isEmpty() && AddLngText(env, embedded)) return lfsProgramSection;
    // A file in this folder is the last candidate: if it cannot be loaded, the program folder is
    // not tried.
    if (pgmSet.LngFileInExeFolder) return LoadLngFile(env, exeFile) ? lfsExeFolder : lfsNone;
    if (pgmSet.PgmFolder.isEmpty() ||
        FolderWithTrailingBackslash(pgmSet.PgmFolder) == FolderWithTrailingBackslash(pgmSet.ExeFolder))
        return lfsNone;
    const QString pgmFile = FolderWithTrailingBackslash(pgmSet.PgmFolder) + kProgramLngFile;
    if (FileExistsA(pgmFile) && LoadLngFile(env, pgmFile)) return lfsPgmFolder;
    return lfsNone;
}

bool EnsureLanguageFile(TLngEnvironment* env, TPgmSet& pgmSet) {
    // A file of whatever origin is enough; loading is attempted only while the environment is
    // empty.
    if (env && !env->Files().empty()) return true;
    return LoadLanguageFile(env, pgmSet) != lfsNone;
}

QString ProgramFilesMissingText(uint8_t lang) {
    static const QString english = QStringLiteral(
        "Some program files were not found. Possibly the program was not installed correctly. Please "
        "reinstall the program.");
    // The texts are built in because a missing language file may be the very problem being
    // reported. 0 stands for the user's language; ids without a case give English, and Russian and
    // Chinese are followed by a CR and the English text.
    switch (lang == 0 ? UserLanguage() : lang) {
    case 7:
        return QStringLiteral("Einige Programmdateien wurden nicht gefunden. Eventuell wurde das Programm nicht "
                              "richtig installiert. Bitte installieren Sie das Programm erneut.");
    case 12:
        return QStringLiteral("Certains fichiers de programme n'ont pas \u00E9t\u00E9 trouv\u00E9s. Peut-\u00EAtre "
                              "que le programme n'a pas \u00E9t\u00E9 install\u00E9 correctement. Veuillez "
                              "r\u00E9installer le programme.");
    case 16:
        return QStringLiteral("Alcuni file di programma non sono stati trovati. Forse il programma non \u00E8 "
                              "stato installato correttamente. Si prega di installare nuovamente il programma.");
    case 10:
        return QStringLiteral("No se encontraron algunos archivos de programa. Tal vez el programa no se "
                              "instal\u00F3 correctamente. Por favor, instale el programa de nuevo.");
    case 22:
        return QStringLiteral("Alguns ficheiros de programas n\u00E3o foram encontrados. Talvez o programa n\u00E3o "
                              "tenha sido instalado correctamente. Por favor, instale o programa novamente.");
    case 25:
        return QStringLiteral("\u041D\u0435\u043A\u043E\u0442\u043E\u0440\u044B\u0435 \u043F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u043D\u044B\u0435 \u0444\u0430\u0439\u043B\u044B \u043D\u0435 \u0431\u044B\u043B\u0438 \u043D\u0430\u0439\u0434\u0435\u043D\u044B. \u0412\u043E\u0437\u043C\u043E\u0436\u043D\u043E, \u043F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0430 \u0431\u044B\u043B\u0430 \u0443\u0441\u0442\u0430\u043D\u043E\u0432\u043B\u0435\u043D\u0430 \u043D\u0435\u043A\u043E\u0440\u0440\u0435\u043A\u0442\u043D\u043E. \u041F\u043E\u0436\u0430\u043B\u0443\u0439\u0441\u0442\u0430, \u0443\u0441\u0442\u0430\u043D\u043E\u0432\u0438\u0442\u0435 \u043F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0443 \u0435\u0449\u0435 \u0440\u0430\u0437.") + u'\r' + english;
    case 4:
        return QStringLiteral("\u6709\u4E9B\u7A0B\u5E8F\u6587\u4EF6\u6CA1\u6709\u627E\u5230\u3002\u4E5F\u8BB8\u662F\u7A0B\u5E8F\u5B89\u88C5\u4E0D\u6B63\u786E\u3002\u8BF7\u91CD\u65B0\u5B89\u88C5\u7A0B\u5E8F\u3002") + u'\r' + english;
    default:
        return english;
    }
}

namespace {
// An empty language environment.
const platform::GlobalResetRegistrar g_reset("foundation.LngUnit", [] {
    // Replaces the environment only; the per-unit text tables and the stored user language stay.
    ResetGlobalLngEnv();
});
} // namespace

} // namespace clavora
