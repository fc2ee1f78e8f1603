/*
 * Resolves font family names to installed outline faces, measures text with them, and manages a
 * list of font variants built on those faces. Lookups go through one process-wide cache, which
 * reads the family list on first use and owns every face it hands out, so face pointers hold only
 * until that cache is reset. Metrics are taken at a single reference pixel size and scaled
 * linearly to the size asked for. The store's style-changing methods do not edit a font: they copy
 * its record, change the copy, and return an equal existing variant or append a new one, so
 * callers must use the returned pointer.
 */
#include "output/FontStoreUnit.h"

#include "platform/GlobalResets.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainterPath>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <tuple>

namespace clavora {

namespace {

constexpr double kReferenceSize = TTrueTypeCacheItem::kReferencePixels;

// Name record 6 of the face's "name" table.
QString postScriptNameOf(const QRawFont& raw) {
    const QByteArray t = raw.fontTable("name");
    if (t.size() < 6) return {};
    // Reads a big-endian 16-bit value, or gives -1 past the end. The size tests before each group
    // of reads keep the offsets used here inside the table.
    auto u16 = [&t](qsizetype at) -> int {
        return at + 2 <= t.size() ? qFromBigEndian<quint16>(t.constData() + at) : -1;
    };
    const int count = u16(2);
    const int strings = u16(4);
    for (int i = 0; i < count; ++i) {
        // Records of 12 bytes follow the 6-byte header, so with i = 2 the record starts at 6 + 24
        // = 30. A table cut off inside a record ends the search.
        const qsizetype rec = 6 + qsizetype(i) * 12;
        if (rec + 12 > t.size()) break;
        const int platformId = u16(rec);
        const int nameId = u16(rec + 6);
        const int length = u16(rec + 8);
        const qsizetype offset = strings + qsizetype(u16(rec + 10));
        // Offsets count from the string area, not from the table start. A record whose text would
        // run past the end is skipped, and a later one may still serve.
        if (nameId != 6 || offset + length > t.size()) continue;
        const QByteArray bytes = t.mid(offset, length);
        // Platforms 0 (Unicode) and 3 (Windows) store UTF-16 in big-endian order. The k + 1 bound
        // drops an odd last byte instead of reading beyond the data.
        if (platformId == 3 || platformId == 0) {
            QString s;
            for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
                s += QChar(qFromBigEndian<quint16>(bytes.constData() + k));
            return s;
        }
        if (platformId == 1) return QString::fromLatin1(bytes);
    }
    return {};
}

struct TCacheState {
    bool filled = false;
    QHash<QString, QString> knownFamilies; // lower-cased -> as the database spells it
    // Keyed by the database's spelling, so "arial" and "helvetica" share one item when both
    // resolve to Liberation Sans. Items live on the heap, so adding faces does not move those
    // already handed out.
    std::map<std::tuple<QString, bool, bool>, std::unique_ptr<TTrueTypeCacheItem>> faces;
};

// Kept until the process ends and never destroyed: faces must not be released after the
// application object (and with it the font database) is gone.
TCacheState& cacheState() {
    static TCacheState* state = new TCacheState;
    return *state;
}

// Replacing the state destroys all cached faces, so pointers from earlier lookups must not be used
// afterwards. The next lookup reads the family list again.
void resetCache() {
    cacheState() = TCacheState();
}
const platform::GlobalResetRegistrar kResetCache("output.TrueTypeCache", &resetCache);

void fillCache(TCacheState& st) {
    if (st.filled) return;
    // Set before the application check: a first lookup without a QGuiApplication leaves the list
    // empty until the next reset, and lookups find nothing.
    st.filled = true;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return; // no font database
    for (const QString& f : QFontDatabase::families()) st.knownFamilies.insert(f.toLower(), f);
}

// Documents name these families; the system rarely has them, their metric twins it has.
const QHash<QString, QStringList>& aliasTable() {
    // Keys must be lower case, because lookups lower the name first. Targets are tried from left
    // to right.
    static const QHash<QString, QStringList> table = {
        {"arial", {"Liberation Sans"}},
        {"helvetica", {"Liberation Sans"}},
        {"arial narrow", {"Liberation Sans Narrow", "Liberation Sans"}},
        {"verdana", {"Liberation Sans"}},
        {"tahoma", {"Liberation Sans"}},
        {"times new roman", {"Liberation Serif"}},
        {"times", {"Liberation Serif"}},
        {"courier new", {"Liberation Mono"}},
        {"courier", {"Liberation Mono"}},
    };
    return table;
}

// Returns the cached face or loads it at the reference size, which the scaling in the measuring
// methods relies on. Failures are not stored, so a missing face is tried again on each call.
TTrueTypeCacheItem* faceOf(TCacheState& st, const QString& family, bool bold, bool italic) {
    const auto key = std::make_tuple(family, bold, italic);
    if (auto it = st.faces.find(key); it != st.faces.end()) return it->second.get();
    QFont font(family);
    font.setBold(bold);
    font.setItalic(italic);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Without NoFontMerging, Qt could fill in missing glyphs from other families.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
    font.setPixelSize(static_cast<int>(kReferenceSize));
    QRawFont raw = QRawFont::fromFont(font);
    // Qt substitutes another family when it has no match, so the name of the loaded font is
    // compared with the one requested.
    if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0) return nullptr;
    auto item = std::make_unique<TTrueTypeCacheItem>(family, bold, italic, raw);
    // Taken before the move, which leaves item empty.
    TTrueTypeCacheItem* result = item.get();
    st.faces.emplace(key, std::move(item));
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cache

TTrueTypeCacheItem::TTrueTypeCacheItem(const QString& family, bool bold, bool italic, const QRawFont& raw)
    : m_family(family), m_bold(bold), m_italic(italic), m_postScriptName(postScriptNameOf(raw)), m_raw(raw) {
    // Builds a name when the font file gives none: "Liberation Sans" in bold italic becomes
    // "LiberationSans-Bold-Italic".
    if (m_postScriptName.isEmpty()) {
        m_postScriptName = QString(family).remove(u' ') + QLatin1String(bold ? "-Bold" : "") +
                           QLatin1String(italic ? "-Italic" : "");
    }
}

QRawFont TTrueTypeCacheItem::rawFontAt(double pointSize) const {
    // Resizes a copy, since m_raw must stay at the reference size for the metrics to scale
    // correctly.
    QRawFont raw = m_raw;
    raw.setPixelSize(pointSize);
    return raw;
}

double TTrueTypeCacheItem::referenceAdvance(quint32 glyph) const {
    const auto known = m_advances.constFind(glyph);
    if (known != m_advances.constEnd()) return *known;
    const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(
        QList<quint32>{glyph}, QRawFont::LayoutFlags(QRawFont::SeparateAdvances | QRawFont::UseDesignMetrics));
    const double advance = advances.isEmpty() ? 0.0 : advances.first().x();
    m_advances.insert(glyph, advance);
    return advance;
}

// Adds up the glyph advances without kerning, then scales the sum. Advances totalling half the
// reference size give a width of 6 at size 12.
double TTrueTypeCacheItem::textWidth(const QString& text, double pointSize) const {
    if (text.isEmpty()) return 0.0;
    double w = 0;
    for (const quint32 glyph : m_raw.glyphIndexesForString(text)) w += referenceAdvance(glyph);
    return w * pointSize / kReferenceSize;
}

// Returns the reach above and below the baseline, both as non-negative numbers. These are maxima
// over the glyphs: boxes from -70 to 0 and from -50 to 20 give 70 above and 20 below, before
// scaling.
std::pair<double, double> TTrueTypeCacheItem::glyphExtent(const QString& text, double pointSize) const {
    // Every word of a layout asks for the same few texts: each is measured once per face.
    auto known = m_extents.constFind(text);
    if (known == m_extents.constEnd()) {
        double above = 0;
        double below = 0;
        for (const quint32 glyph : m_raw.glyphIndexesForString(text)) {
            // The outline's points as the font file gives them; y grows downward from the baseline.
            const QRectF box = m_raw.pathForGlyph(glyph).controlPointRect();
            // Glyphs without an outline, such as a space, add nothing.
            if (box.isEmpty()) continue;
            above = std::max(above, -box.top());
            below = std::max(below, box.bottom());
        }
        // A full table is emptied as a whole. This has to come before the insert, because the
        // iterator returned by it is read below.
        if (m_extents.size() >= kMaxKnownExtents) m_extents.clear();
        known = m_extents.insert(text, {above, below});
    }
    return {known->first * pointSize / kReferenceSize, known->second * pointSize / kReferenceSize};
}

double TTrueTypeCacheItem::textHeight(const QString& text, double pointSize) const {
    return text.isEmpty() ? 0.0 : glyphExtent(text, pointSize).first;
}

double TTrueTypeCacheItem::descender(const QString& text, double pointSize) const {
    return text.isEmpty() ? 0.0 : glyphExtent(text, pointSize).second;
}

// Negative leading counts as zero. Ascent 90, descent 20 and leading 10 give 120 at the reference
// size.
double TTrueTypeCacheItem::lineSpacing(double pointSize) const {
    const double spacing = m_raw.ascent() + m_raw.descent() + std::max(0.0, m_raw.leading());
    return spacing * pointSize / kReferenceSize;
}

double TTrueTypeCacheItem::baselineInLine(double pointSize) const {
    // Half of the leading goes above the text: ascent 90 with leading 10 puts the baseline at 95
    // at the reference size.
    return (m_raw.ascent() + std::max(0.0, m_raw.leading()) / 2) * pointSize / kReferenceSize;
}

// Gives the preferred target without checking that it is installed; find makes that check.
QString TrueTypeCache::aliasOf(const QString& family) {
    const QStringList targets = aliasTable().value(family.trimmed().toLower());
    return targets.isEmpty() ? QString() : targets.first();
}

// Tries the family itself first, then its aliases, keeping only names the database knows. The
// first candidate that loads in the requested style wins; null means none did. The cache keeps
// ownership of the result.
TTrueTypeCacheItem* TrueTypeCache::find(const QString& family, bool bold, bool italic) {
    if (family.isEmpty()) return nullptr;
    TCacheState& st = cacheState();
    fillCache(st);
    const QString key = family.trimmed().toLower();
    QStringList candidates;
    if (auto it = st.knownFamilies.constFind(key); it != st.knownFamilies.constEnd()) candidates << *it;
    for (const QString& alias : aliasTable().value(key)) {
        if (auto it = st.knownFamilies.constFind(alias.toLower()); it != st.knownFamilies.constEnd())
            candidates << *it;
    }
    for (const QString& c : candidates) {
        if (TTrueTypeCacheItem* item = faceOf(st, c, bold, italic)) return item;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Variants

TTrueTypeCacheItem* TFontProps::findCacheItem(bool withFallback) const {
    TTrueTypeCacheItem* item = TrueTypeCache::find(Rec.FontFamily, Rec.Bold, Rec.Italic);
    // Arial itself goes through the alias table, so the fallback works where only Liberation Sans
    // is installed.
    if (!item && withFallback) item = TrueTypeCache::find(QStringLiteral("Arial"), Rec.Bold, Rec.Italic);
    return item;
}

QString TFontProps::postScriptName(bool withFallback) {
    // A face once found is kept, so withFallback matters only while CacheItem is null. A failed
    // lookup is repeated on the next call.
    if (!CacheItem) CacheItem = findCacheItem(withFallback);
    return CacheItem ? CacheItem->postScriptName() : QString();
}

QString TFontProps::fontFileName(bool withFallback) {
    if (!CacheItem) CacheItem = findCacheItem(withFallback);
    return CacheItem ? CacheItem->fileName() : QString();
}

float TFontProps::textWidth(const QString& text, int32_t resolution) const {
    if (text.isEmpty()) return 0.0f;
    const TTrueTypeCacheItem* item = face();
    // A negative width tells callers that there is no face; empty text has already returned zero
    // by then.
    if (!item) return -1.0f;
    return static_cast<float>(resolution * item->textWidth(text, getSize()) / TrueTypeCache::kResolution);
}

float TFontProps::textHeight(const QString& text, int32_t resolution, bool withDescender) const {
    if (text.isEmpty()) return 0.0f;
    const TTrueTypeCacheItem* item = face();
    if (!item) return -1.0f;
    double h = item->textHeight(text, getSize());
    if (withDescender) h += item->descender(text, getSize());
    // Sizes are in points, 72 to the inch: a height of 12 points at resolution 144 gives 24.
    return static_cast<float>(h * resolution / 72.0);
}

float TFontProps::lineHeight(int32_t resolution) const {
    const TTrueTypeCacheItem* item = face();
    if (!item) return -1.0f;
    return static_cast<float>(item->lineSpacing(getSize()) * resolution / 72.0);
}

float TFontProps::baselineInLine(int32_t resolution) const {
    const TTrueTypeCacheItem* item = face();
    if (!item) return -1.0f;
    return static_cast<float>(item->baselineInLine(getSize()) * resolution / 72.0);
}

TFontProps* TFontStore::appendNew(const TFontPropsRec& rec) {
    auto* font = new TFontProps(this, rec);
    // A negative index means the list did not take the font, so it is freed here and the caller
    // gets null.
    if (add(font) < 0) {
        delete font;
        return nullptr;
    }
    return font;
}

TFontProps* TFontStore::findOrCreateCachedFont(const TFontPropsRec& rec) {
    for (int32_t i = 0; i < Count(); ++i) {
        if (TFontProps* f = item(i); f && f->Rec == rec) return f;
    }
    return forceNewCachedFont(rec);
}

// Appends without looking for an equal record. If a variant of the same face exists, its record is
// copied with only the size replaced, and the new font shares its cache item and PDF number.
TFontProps* TFontStore::forceNewCachedFont(const TFontPropsRec& rec) {
    for (int32_t i = 0; i < Count(); ++i) {
        TFontProps* same = item(i);
        if (!same || !same->Rec.sameFace(rec)) continue;
        TFontPropsRec r = same->Rec;
        r.Size = rec.Size;
        TFontProps* font = appendNew(r);
        if (font) {
            font->CacheItem = same->CacheItem;
            font->PdfFontNumber = same->PdfFontNumber;
        }
        return font;
    }
    TFontProps* font = appendNew(rec);
    // Looked up without fallback, so CacheItem may stay null and a later call that allows the
    // fallback can still fill it.
    if (font) font->CacheItem = font->findCacheItem(false);
    return font;
}

TFontProps* TFontStore::newDefaultFont() {
    TFontPropsRec rec;
    rec.Size = 12;
    return appendNew(rec);
}

// Covers the whole list, since new variants copy the number of an existing one and a leftover
// value would spread.
void TFontStore::resetPdfFontNumbers() {
    for (int32_t i = 0; i < Count(); ++i) {
        if (item(i)) item(i)->PdfFontNumber = -1;
    }
}

// Unlike the other style changes, this accepts a null font and starts from a default record, with
// 12 replacing a zero size. An empty name returns the font as it came.
TFontProps* TFontStore::withFamily(const QString& family, TFontProps* font) {
    if (family.isEmpty()) return font;
    TFontPropsRec rec = font ? font->Rec : TFontPropsRec();
    rec.FontFamily = family;
    if (rec.Size == 0) rec.Size = 12;
    return findOrCreateCachedFont(rec);
}

TFontProps* TFontStore::withSize(int32_t size, TFontProps* font) {
    // A null font, a size of zero or less, or an unchanged size returns the argument itself.
    if (!font || size <= 0 || size == font->Rec.Size) return font;
    TFontPropsRec rec = font->Rec;
    rec.Size = size;
    return findOrCreateCachedFont(rec);
}

TFontProps* TFontStore::withBold(bool on, TFontProps* font) {
    if (!font || font->Rec.Bold == on) return font;
    TFontPropsRec rec = font->Rec;
    rec.Bold = on;
    return findOrCreateCachedFont(rec);
}

TFontProps* TFontStore::withItalic(bool on, TFontProps* font) {
    if (!font || font->Rec.Italic == on) return font;
    TFontPropsRec rec = font->Rec;
    rec.Italic = on;
    return findOrCreateCachedFont(rec);
}

TFontProps* TFontStore::withUnderline(bool on, TFontProps* font) {
    if (!font || font->Rec.Underline == on) return font;
    TFontPropsRec rec = font->Rec;
    rec.Underline = on;
    return findOrCreateCachedFont(rec);
}

// Checks the regular style only. Aliases apply, so the name returned can differ from the one asked
// for.
QString TFontStore::cachedFamily(const QString& name) {
    const TTrueTypeCacheItem* item = TrueTypeCache::find(name, false, false);
    return item ? item->familyName() : QString();
}

} // namespace clavora
