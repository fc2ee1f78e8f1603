#pragma once
// The fonts and pictures of one run of the HTML layout engine: every font variant the document
// asks for (family, bold, italic, underline, strikethrough, size), each tied to a face of the
// TrueType font cache for measuring and to a font number of the PDF document for drawing.
//
// The TrueType font cache knows the system's font families (Qt's font database). The families
// that documents name most ("Arial", "Helvetica", "Times New Roman", "Courier New", ...) are
// found through a small alias table as the metric-compatible Liberation fonts when the system
// has no face of that name. Widths are design advances without kerning: what is measured is
// exactly what the PDF adapter draws.
#include "foundation/ListUnit.h"
#include "output/OutputAdapterForCanvasStyles.h"

#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace clavora {

// One face (family, bold, italic) of the TrueType font cache.
class TTrueTypeCacheItem {
public:
    TTrueTypeCacheItem(const QString& family, bool bold, bool italic, const QRawFont& raw);

    const QString& familyName() const { return m_family; }
    bool bold() const { return m_bold; }
    bool italic() const { return m_italic; }
    const QString& postScriptName() const { return m_postScriptName; }
    // The face has no file of its own in Qt's font database: the PostScript name names it.
    const QString& fileName() const { return m_postScriptName; }
    // The face at a size in points (pixel size = points: the cache works at 72 per inch).
    QRawFont rawFontAt(double pointSize) const;

    // Width of the text at a size, in pixels of the cache's resolution, without kerning.
    double textWidth(const QString& text, double pointSize) const;
    // The glyph's advance at the reference size of 1000 pixels (design metrics), asked of the
    // font once per glyph: the font reads the glyph anew for every such question.
    double referenceAdvance(quint32 glyph) const;
    static constexpr double kReferencePixels = 1000.0;
    // How far the text's glyphs reach above the baseline at a size, in points (its highest
    // glyph: "x" is lower than "X", "Ä" higher); 0 for an empty text.
    double textHeight(const QString& text, double pointSize) const;
    // How far the text's glyphs reach below the baseline ("g" does, "X" does not).
    double descender(const QString& text, double pointSize) const;
    // The distance from one line's baseline to the next as the face asks for it at a size
    // (ascent + descent + leading), in points.
    double lineSpacing(double pointSize) const;
    // Where the baseline lies below the top of such a line: half the leading above the ascent.
    double baselineInLine(double pointSize) const;

private:
    // The text's glyphs' reach above and below the baseline, in points.
    std::pair<double, double> glyphExtent(const QString& text, double pointSize) const;
    QString m_family;
    bool m_bold;
    bool m_italic;
    QString m_postScriptName;
    QRawFont m_raw; // at the reference size
    // The reach of each text measured so far, at the reference size (bounded: cleared when full).
    static constexpr qsizetype kMaxKnownExtents = 4096;
    mutable QHash<QString, std::pair<double, double>> m_extents;
    mutable QHash<quint32, double> m_advances; // at the reference size, by glyph
};

// The process-wide TrueType font cache.
namespace TrueTypeCache {
constexpr int kResolution = 72;
// The face of a family with bold and italic; nullptr for an empty or unknown family.
TTrueTypeCacheItem* find(const QString& family, bool bold, bool italic);
// The family the alias table gives for a name ('' when it has no entry).
QString aliasOf(const QString& family);
} // namespace TrueTypeCache

struct TFontPropsRec {
    QString FontFamily; // as the cache knows it; may be empty
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeThrough = false; // carried and compared; no style sets it
    int32_t Size = 0;           // points; 0: not given

    bool operator==(const TFontPropsRec&) const = default;
    bool sameFace(const TFontPropsRec& o) const {
        return FontFamily == o.FontFamily && Bold == o.Bold && Italic == o.Italic &&
               Underline == o.Underline && StrikeThrough == o.StrikeThrough;
    }
};

class TFontStore;

// One font variant; never changed after it was made.
class TFontProps : public TObject {
public:
    TFontProps(TFontStore* store, const TFontPropsRec& rec) : FontStore(store), Rec(rec) {}

    TFontStore* const FontStore;
    TFontPropsRec Rec;
    TTrueTypeCacheItem* CacheItem = nullptr; // nullptr until looked up
    int32_t PdfFontNumber = -1;              // -1 while not registered with the current document

    // The size, or 12 when it is not above 0 (also for a missing font).
    static int32_t getSize(const TFontProps* font) {
        return font && font->Rec.Size > 0 ? font->Rec.Size : 12;
    }
    int32_t getSize() const { return getSize(this); }
    // The cache face of the record; with fallback "Arial" of the same bold and italic.
    TTrueTypeCacheItem* findCacheItem(bool withFallback) const;
    QString postScriptName(bool withFallback);
    QString fontFileName(bool withFallback);
    // Pixels at the resolution: 0 for an empty text, -1 without a face.
    float textWidth(const QString& text, int32_t resolution) const;
    float textHeight(const QString& text, int32_t resolution, bool withDescender) const;
    // The height of one line of text and its baseline below the line's top, in pixels at the
    // resolution; -1 without a face.
    float lineHeight(int32_t resolution) const;
    float baselineInLine(int32_t resolution) const;

private:
    TTrueTypeCacheItem* face() const { return CacheItem ? CacheItem : findCacheItem(true); }
};

// The owned font variants of one adapter, in the order they were made; the variants that text
// styling asks for.
class TFontStore : public TTypedObjectList<TFontProps>, public TFontVariants {
public:
    // The first variant with the whole record equal; else a new one.
    TFontProps* findOrCreateCachedFont(const TFontPropsRec& rec);
    // Always a new variant; one of the same face shares its cache face and PDF font number.
    TFontProps* forceNewCachedFont(const TFontPropsRec& rec);
    // A new variant without family, flags off, size 12.
    TFontProps* newDefaultFont() override;
    void resetPdfFontNumbers();

    TFontProps* withFamily(const QString& family, TFontProps* font) override;
    TFontProps* withSize(int32_t size, TFontProps* font) override;
    TFontProps* withBold(bool on, TFontProps* font) override;
    TFontProps* withItalic(bool on, TFontProps* font) override;
    TFontProps* withUnderline(bool on, TFontProps* font) override;
    QString cachedFamily(const QString& name) override;

private:
    TFontProps* appendNew(const TFontPropsRec& rec);
};

// The picture of one img element.
class TImageFile : public TObject {
public:
    QImage Picture;
    QString FileName;
    int32_t PdfImageNumber = -1; // -1 until registered with the current document
};

} // namespace clavora
