// The page registry, the placeholder page and the tables between pages and record classes.
#include "shell/UnitCV100Win.h"

#include "foundation/LngUnit.h"
#include "platform/GlobalResets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace clavora {

namespace {
// The registry is built on the first call, so other static initialisers may register pages
// whatever order they run in.
TPageRegistry& registryInstance() {
    static TPageRegistry registry;
    return registry;
}
QByteArray& viewTabInstance() {
    static QByteArray viewTab;
    return viewTab;
}
QByteArray& viewTabMoreInstance() {
    static QByteArray digits;
    return digits;
}
// Empties the factories and both tab strings in place. The objects themselves live on, so
// references handed out earlier by pageRegistry(), gViewTab() and gViewTabMore() stay valid.
void resetPages() {
    registryInstance().clear();
    viewTabInstance().clear();
    viewTabMoreInstance().clear();
}
const platform::GlobalResetRegistrar kReset("shell.UnitCV100Win.pages", &resetPages);
} // namespace

namespace {
// The tab captions as designed; the trailing blanks keep the tabs' widths.
constexpr std::array<const char16_t*, kPageCount> kTabCaptions = {
    u"Login  ",        u"Geb\u00E4ude ",   u"T\u00FCren",       u"Zylinder",         u"Gruppen",
    u"Schl\u00FCssel", u"Schr\u00E4nke ",  u"Mitarbeiter",      u"\u00DCbergabe ",   u"Fristen ",
    u"Journal ",       u"Benutzer",        u"Hilfe "};

// An index outside 0 to kPageCount - 1 gives an empty string, which the caption functions below
// pass on as "no such page".
QString tabCaptionAsDesigned(int page) {
    if (page < 0 || page >= kPageCount) return {};
    return QString::fromUtf16(kTabCaptions[static_cast<size_t>(page)]);
}
} // namespace

QString pageSourceCaption(int page) {
    return tabCaptionAsDesigned(page).trimmed();
}

QString pageCaption(int page) {
    const QString source = pageSourceCaption(page);
    return source.isEmpty() ? source : TranslateText(source, kLangGerman).Text;
}

// Counts the trailing blanks of the German caption and puts as many behind the translated one.
// "Login  " has two, so its translation gets two as well.
QString pageTabCaption(int page) {
    const QString designed = tabCaptionAsDesigned(page);
    if (designed.isEmpty()) return designed;
    qsizetype blanks = 0;
    while (blanks < designed.size() && designed[designed.size() - 1 - blanks] == u' ') ++blanks;
    return pageCaption(page) + QString(blanks, u' ');
}

QString notAvailableText() {
    return TranslateText(QStringLiteral("nicht verf\u00FCgbar"), kLangGerman).Text;
}

// ---------------------------------------------------------------------------------------------

void TPageRegistry::registerPage(int page, TPageFactory factory) {
    // A page out of range is ignored without a message. Registering a page twice replaces the
    // first factory.
    if (page < 0 || page >= kPageCount) return;
    m_factories[static_cast<size_t>(page)] = std::move(factory);
}

bool TPageRegistry::hasFactory(int page) const {
    return page >= 0 && page < kPageCount && static_cast<bool>(m_factories[static_cast<size_t>(page)]);
}

// Null comes back only for a page out of range. A page with no factory, or whose factory returns
// null, gets the placeholder instead.
TPageFrame* TPageRegistry::createPage(int page, QWidget* parent) const {
    if (page < 0 || page >= kPageCount) return nullptr;
    if (const auto& factory = m_factories[static_cast<size_t>(page)]) {
        if (TPageFrame* frame = factory(parent)) return frame;
    }
    return new TPlaceholderPage(page, parent);
}

void TPageRegistry::clear() {
    for (auto& f : m_factories) f = nullptr;
}

TPageRegistry& pageRegistry() {
    return registryInstance();
}

// ---------------------------------------------------------------------------------------------

TPlaceholderPage::TPlaceholderPage(int page, QWidget* parent) : QWidget(parent), m_page(page) {
    setObjectName(QStringLiteral("PlaceholderPage%1").arg(page));
    auto* layout = new QVBoxLayout(this);
    m_caption = new QLabel(this);
    QFont font = m_caption->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    m_caption->setFont(font);
    m_caption->setAlignment(Qt::AlignCenter);
    m_note = new QLabel(this);
    m_note->setAlignment(Qt::AlignCenter);
    // Stretch 1 above and 2 below put a third of the spare height over the texts and two thirds
    // under them.
    layout->addStretch(1);
    layout->addWidget(m_caption);
    layout->addWidget(m_note);
    layout->addStretch(2);
    // Has to come after both labels exist, because setTexts() writes to them without a test.
    setTexts();
}

void TPlaceholderPage::setTexts() {
    m_caption->setText(pageCaption(m_page));
    m_note->setText(QStringLiteral("(") + notAvailableText() + QStringLiteral(")"));
}

// ---------------------------------------------------------------------------------------------

int getPageOfClass(int cls) {
    // Classes 4 and 14 share the key page. 0 stands for "no page", and classHasPage() relies on
    // that.
    switch (cls) {
    case 1:
        return pgUsers;
    case 2:
        return pgBuildings;
    case 3:
        return pgDoors;
    case 4:
    case 14:
        return pgKeys;
    case 5:
        return pgPersons;
    case 6:
        return pgCylinders;
    case 7:
        return pgGroups;
    case 8:
        return pgCabinets;
    default:
        return 0;
    }
}

// The way back from getPageOfClass(), except for class 14: it leads to pgKeys, and pgKeys leads
// back to 4. Pages without a record class give 0.
int getClassOfPage(int page) {
    switch (page) {
    case pgBuildings:
        return 2;
    case pgDoors:
        return 3;
    case pgCylinders:
        return 6;
    case pgGroups:
        return 7;
    case pgKeys:
        return 4;
    case pgCabinets:
        return 8;
    case pgPersons:
        return 5;
    case pgUsers:
        return 1;
    default:
        return 0;
    }
}

bool classHasPage(int cls) {
    return getPageOfClass(cls) != 0;
}

// Holds the same eight pages for which getClassOfPage() knows a class. A new page with records has
// to be added to both, and to getPageOfClass().
const std::array<int, 8>& editablePagesInCheckOrder() {
    static const std::array<int, 8> order = {pgBuildings, pgDoors,     pgKeys,   pgUsers,
                                             pgPersons,   pgCylinders, pgGroups, pgCabinets};
    return order;
}

// Positions count from 1, so that 0 can mean that the page has no digit in the view-tab string.
int viewTabPosition(int page) {
    switch (page) {
    case pgBuildings:
        return 1;
    case pgDoors:
        return 2;
    case pgLimits:
        return 3;
    case pgHistory:
        return 4;
    case pgCylinders:
        return 5;
    case pgCabinets:
        return 6;
    default:
        return 0;
    }
}

// Reads the page's digit and first sets it when value is 0 or 1; another value only reads. With
// "01", pgCabinets (position 6) and value 1, the string is padded to "010000", becomes "010001",
// and 1 is returned. A page without a position gives -1 and leaves the string alone.
int getViewTabDigit(QByteArray& viewTab, int page, int value) {
    const int position = viewTabPosition(page);
    if (position == 0) return -1;
    if (viewTab.size() > 7) viewTab.truncate(7);
    while (viewTab.size() < position) viewTab.append('0');
    if (value == 0 || value == 1) viewTab[position - 1] = static_cast<char>('0' + value);
    const char c = viewTab.at(position - 1);
    // A character that is not a digit counts as 0, so a damaged string still gives a usable
    // answer.
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

// The caller gets the string itself, not a copy, so getViewTabDigit() can pad and change it in
// place.
QByteArray& gViewTab() {
    return viewTabInstance();
}

QByteArray& gViewTabMore() {
    return viewTabMoreInstance();
}

} // namespace clavora
