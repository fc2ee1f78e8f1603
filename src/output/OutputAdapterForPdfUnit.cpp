/*
 * Records the drawing calls of each page as a list of operations and later replays them into a PDF
 * through Qt's writer. TPdfAdapter turns layout calls into operations on its current page, while
 * TPdfDocument owns the pages and numbers the fonts and pictures that the operations refer to. A
 * document is saved whole by saveToFile or saveToDevice, or in parts by startWriting,
 * writePagesUpTo and finishWriting, in that order. Both ways end by tagging the names of subset
 * fonts. setDocument and selectPage must come before drawing, because without a page the drawing
 * calls have no effect.
 */
#include "output/OutputAdapterForPdfUnit.h"

#include "foundation/DebugUnit.h"
#include "shell/PictureBudgetUnit.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QFileInfo>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <map>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Page

void TExtPdfPage::SetFont(int32_t fontNumber, int32_t size) {
    // A repeat is not recorded, so the order of m_ops matters: a text is drawn with the last font
    // set before it.
    if (fontNumber == m_lastFont && size == m_lastSize) return;
    m_lastFont = fontNumber;
    m_lastSize = size;
    ++m_fontChanges;
    Op op(Op::Font);
    op.number = fontNumber;
    op.size = size;
    m_ops.push_back(op);
}

void TExtPdfPage::SetColor(uint32_t colour, bool stroke) {
    // Fill and stroke are remembered apart; with one shared value, a line colour would make an
    // equal fill colour look like a repeat and drop it.
    uint32_t& last = stroke ? m_lastStroke : m_lastFill;
    if (last == colour) return;
    last = colour;
    ++m_colourChanges;
    Op op(Op::Colour);
    op.number = static_cast<int32_t>(colour);
    op.flag1 = stroke;
    m_ops.push_back(op);
}

void TExtPdfPage::WriteText(float x, float y, const QString& text, bool underline, bool strikeThrough) {
    Op op(Op::Text);
    op.a = x;
    op.b = y;
    op.text = text;
    op.flag1 = underline;
    op.flag2 = strikeThrough;
    m_ops.push_back(op);
}

void TExtPdfPage::DrawImage(float x, float yBottom, float w, float h, int32_t imageNumber) {
    Op op(Op::Image);
    op.a = x;
    op.b = yBottom;
    op.c = w;
    op.d = h;
    op.number = imageNumber;
    m_ops.push_back(op);
}

void TExtPdfPage::DrawLine(float x1, float y1, float x2, float y2, float lineWidth) {
    Op op(Op::Line);
    op.a = x1;
    op.b = y1;
    op.c = x2;
    op.d = y2;
    op.lineWidth = lineWidth;
    m_ops.push_back(op);
}

void TExtPdfPage::dropDrawing() {
    // Swapping with an empty vector gives the memory back, which clear() would not do. Painting
    // the page again afterwards gives a blank page.
    std::vector<Op>().swap(m_ops);
}

void TExtPdfPage::DrawRect(float x, float yBottom, float w, float h, float lineWidth, bool fill,
                           bool stroke) {
    Op op(Op::Rect);
    op.a = x;
    op.b = yBottom;
    op.c = w;
    op.d = h;
    op.lineWidth = lineWidth;
    op.flag1 = fill;
    op.flag2 = stroke;
    m_ops.push_back(op);
}

// ---------------------------------------------------------------------------------------------
// Document

TExtPdfPage* TPdfDocument::page(int32_t i) const {
    return i >= 0 && i < pageCount() ? m_pages[static_cast<size_t>(i)].get() : nullptr;
}

TExtPdfPage* TPdfDocument::addPage(bool landscape) {
    // Pages are held by pointer, so the returned address stays valid when the vector grows; the
    // document keeps ownership.
    m_pages.push_back(std::make_unique<TExtPdfPage>(landscape));
    return m_pages.back().get();
}

int32_t TPdfDocument::addFont(const QString& name, TTrueTypeCacheItem* face) {
    // The name alone decides: a known name returns its number and keeps the face it was first
    // added with. Operations store this index, so entries must not be reordered.
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts[i].first == name) return static_cast<int32_t>(i);
    }
    if (!face) return -1;
    m_fonts.emplace_back(name, face);
    return static_cast<int32_t>(m_fonts.size() - 1);
}

TTrueTypeCacheItem* TPdfDocument::font(int32_t number) const {
    return number >= 0 && number < fontCount() ? m_fonts[static_cast<size_t>(number)].second : nullptr;
}

int32_t TPdfDocument::addImage(const QString& fileName) {
    const QString path = QFileInfo(fileName).absoluteFilePath();
    for (size_t i = 0; i < m_images.size(); ++i) {
        if (m_images[i].first == path) return static_cast<int32_t>(i);
    }
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxImageFileBytes) return -1;
    const QImage image = readPictureFileWithinBudget(path);
    if (image.isNull()) return -1;
    // One image object per number: every drawing of it refers to the same stored picture.
    m_images.emplace_back(path, image);
    return static_cast<int32_t>(m_images.size() - 1);
}

namespace {

QColor colourOf(int32_t value) {
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (value & 0xFFFFFF)));
}

// The faces at the sizes a document draws them, each made once: a face at another size is a
// font engine of its own, which loads its glyphs anew.
class TRawFonts {
public:
    const QRawFont& at(const TTrueTypeCacheItem* face, int32_t size) {
        const auto key = std::make_pair(face, size);
        auto it = m_fonts.find(key);
        // References to map elements survive later insertions, so the result stays usable while
        // other faces are added.
        if (it == m_fonts.end()) it = m_fonts.emplace(key, face->rawFontAt(size)).first;
        return it->second;
    }

private:
    std::map<std::pair<const TTrueTypeCacheItem*, int32_t>, QRawFont> m_fonts;
};

void paintPage(QPainter& painter, const TExtPdfPage& page, const TPdfDocument& doc,
               const std::vector<std::pair<QString, QImage>>& images, TRawFonts& rawFonts) {
    // Colours, face and size carry over from one operation to the next and start anew on every
    // page; text before the first font operation is skipped.
    QColor fill(Qt::black), stroke(Qt::black);
    TTrueTypeCacheItem* face = nullptr;
    int32_t size = 12;
    for (const TExtPdfPage::Op& op : page.ops()) {
        switch (op.kind) {
        case TExtPdfPage::Op::Font:
            face = doc.font(op.number);
            size = op.size > 0 ? op.size : 12;
            break;
        case TExtPdfPage::Op::Colour:
            (op.flag1 ? stroke : fill) = colourOf(op.number);
            break;
        case TExtPdfPage::Op::Text: {
            if (!face || op.text.isEmpty()) break;
            // Glyphs placed at the design advances the text was measured with.
            const QRawFont& raw = rawFonts.at(face, size);
            const QList<quint32> glyphs = raw.glyphIndexesForString(op.text);
            QList<QPointF> positions;
            positions.reserve(glyphs.size());
            double x = op.a;
            // Each glyph starts where the previous advance ended. At size 12, an advance of half
            // of kReferencePixels moves x by 6.
            for (const quint32 glyph : glyphs) {
                positions.append(QPointF(x, op.b));
                x += face->referenceAdvance(glyph) * size / TTrueTypeCacheItem::kReferencePixels;
            }
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            run.setUnderline(op.flag1);
            run.setStrikeOut(op.flag2);
            painter.setPen(fill);
            painter.drawGlyphRun(QPointF(0, 0), run);
            break;
        }
        case TExtPdfPage::Op::Image:
            // Operations hold the bottom edge and Qt wants the top: a bottom of 140 and a height
            // of 40 give 100.
            if (op.number >= 0 && static_cast<size_t>(op.number) < images.size())
                painter.drawImage(QRectF(op.a, op.b - op.d, op.c, op.d),
                                  images[static_cast<size_t>(op.number)].second);
            break;
        case TExtPdfPage::Op::Line:
            painter.setPen(QPen(stroke, op.lineWidth));
            painter.drawLine(QPointF(op.a, op.b), QPointF(op.c, op.d));
            break;
        case TExtPdfPage::Op::Rect:
            painter.setPen(op.flag2 ? QPen(stroke, op.lineWidth) : QPen(Qt::NoPen));
            painter.setBrush(op.flag1 ? QBrush(fill) : QBrush(Qt::NoBrush));
            painter.drawRect(QRectF(op.a, op.b - op.d, op.c, op.d));
            painter.setBrush(Qt::NoBrush);
            break;
        }
    }
}

// The writer embeds subsets and tags their font names, but leaves the tag off the fonts'
// base names, so that readers do not see them as subsets. The tag is added there and the
// cross-reference offsets behind each insertion are moved on. Output of another shape is
// left as it is. pdf may be the file's end from offset base on (the fonts, the cross-reference
// table and the trailer are written last).
QByteArray tagSubsetBaseFonts(const QByteArray& pdf, qsizetype base = 0) {
    // Maps each bare name to its tag, so "/FontName /ABCDEF+Some" stores ABCDEF under Some, ready
    // for the lookup of base names below.
    static const QRegularExpression fontName(QStringLiteral("/FontName /([A-Z]{6})\\+([^\\s/<>\\[\\]()]+)"));
    QHash<QByteArray, QByteArray> tags;
    for (auto it = fontName.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        const auto m = it.next();
        tags.insert(m.captured(2).toLatin1(), m.captured(1).toLatin1());
    }
    const qsizetype xrefAt = pdf.lastIndexOf("\nxref\n");
    const qsizetype startAt = pdf.lastIndexOf("startxref\n");
    if (tags.isEmpty() || xrefAt < 0 || startAt < xrefAt) return pdf;

    QByteArray out;
    out.reserve(pdf.size() + tags.size() * 16);
    std::vector<std::pair<qsizetype, qsizetype>> shifts; // (offset in the input, bytes added before it)
    qsizetype added = 0;
    qsizetype from = 0;
    static const QByteArray key = "/BaseFont /";
    for (qsizetype at = pdf.indexOf(key); at >= 0 && at < xrefAt; at = pdf.indexOf(key, at + 1)) {
        const qsizetype nameAt = at + key.size();
        qsizetype end = nameAt;
        while (end < pdf.size() && !QByteArrayView(" \r\n\t/<>[]()").contains(pdf.at(end))) ++end;
        const QByteArray tag = tags.value(pdf.mid(nameAt, end - nameAt));
        if (tag.isEmpty()) continue;
        out += pdf.mid(from, nameAt - from);
        out += tag + '+';
        // The name itself is copied with the next piece, so from moves to its start. shifts holds
        // running totals: insertions at 100 and 300 give (100, 7) and (300, 14).
        from = nameAt;
        added += tag.size() + 1;
        shifts.emplace_back(nameAt, added);
    }
    if (shifts.empty()) return pdf;
    out += pdf.mid(from, xrefAt + 1 - from);
    // Takes the total of the last insertion before the offset, which works because shifts is in
    // rising order. With the pairs (100, 7) and (300, 14) and base 0, offset 200 becomes 207 and
    // 400 becomes 414. Offsets below base belong to what was written earlier and stay as they are.
    auto moved = [&shifts, base](qsizetype offset) {
        qsizetype by = 0;
        for (const auto& [pos, total] : shifts) {
            if (base + pos < offset) by = total;
        }
        return offset + by;
    };
    // "xref", one subsection "0 n", n entries of 20 bytes, then the trailer.
    QList<QByteArray> lines = pdf.mid(xrefAt + 1, startAt - xrefAt - 1).split('\n');
    if (lines.size() < 3 || lines[0] != "xref") return pdf;
    const QList<QByteArray> head = lines[1].trimmed().split(' ');
    bool ok = false;
    const int n = head.size() == 2 ? head[1].toInt(&ok) : 0;
    if (!ok || head[0] != "0" || lines.size() < 2 + n) return pdf;
    for (int i = 0; i < n; ++i) {
        QByteArray& e = lines[2 + i];
        // An entry is ten digits of offset, a space, five digits, a space and then the letter at
        // position 17. Entries not marked n are left alone; in the others ten digits replace ten,
        // so the table keeps its size.
        if (e.size() < 18 || e.at(17) != 'n') continue;
        const qsizetype offset = e.left(10).toLongLong(&ok);
        if (!ok) return pdf;
        e.replace(0, 10, QByteArray::number(moved(offset)).rightJustified(10, '0'));
    }
    out += lines.join('\n');
    // The table has moved by everything inserted before it: base 1000, xrefAt 499 and 14 added
    // bytes give 1514, where the 1 skips the line break before "xref".
    out += "startxref\n" + QByteArray::number(base + xrefAt + 1 + added) + "\n%%EOF\n";
    return out;
}

QPageLayout pageLayoutOf(const TExtPdfPage* p) {
    return QPageLayout(QPageSize(QPageSize::A4), p && p->landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

// Qt's PDF writer on a device, fed one page after the other.
class TPdfPageWriter {
public:
    bool begin(QIODevice& device, const QString& title, const TExtPdfPage* first) {
        m_writer = std::make_unique<QPdfWriter>(&device);
        // At 72 dots per inch and without margins, one painter unit is one point, which matches
        // the adapter's Resolution. The layout must be set before the painter begins, because that
        // opens the first page.
        m_writer->setResolution(72);
        m_writer->setCreator(QStringLiteral("Clavora"));
        m_writer->setTitle(title);
        m_writer->setPageLayout(pageLayoutOf(first));
        return m_painter.begin(m_writer.get());
    }
    bool write(const TExtPdfPage* page, const TPdfDocument& doc, const std::vector<std::pair<QString, QImage>>& images) {
        // begin has already opened the first page, so only later ones call newPage, and their
        // layout must be set before that call to apply to them.
        if (m_pages > 0) {
            m_writer->setPageLayout(pageLayoutOf(page));
            if (!m_writer->newPage()) return false;
        }
        if (page) paintPage(m_painter, *page, doc, images, m_rawFonts);
        ++m_pages;
        return true;
    }
    bool end() { return m_painter.end(); }
    int32_t pages() const { return m_pages; }

private:
    std::unique_ptr<QPdfWriter> m_writer;
    TRawFonts m_rawFonts;
    QPainter m_painter; // ends before the writer and the faces go
    int32_t m_pages = 0;
};

} // namespace

struct TPdfDocument::TWriting {
    QIODevice* device = nullptr;
    TPdfPageWriter writer;
};

TPdfDocument::TPdfDocument() = default;
TPdfDocument::~TPdfDocument() = default;

bool TPdfDocument::startWriting(QIODevice& device) {
    // The device is borrowed and must stay open until finishWriting, which also seeks and reads in
    // it. Page 0 should exist by now, since its orientation is taken here and not again when it is
    // written.
    m_writing = std::make_unique<TWriting>();
    m_writing->device = &device;
    if (m_writing->writer.begin(device, title, page(0))) return true;
    m_writing.reset();
    return false;
}

bool TPdfDocument::writePagesUpTo(int32_t count) {
    if (!m_writing) return false;
    // Without pages the limit is still 1, for one blank page. With 3 pages, 1 of them written, a
    // count of 5 is cut to 3 and the pages at index 1 and 2 follow.
    count = std::min(count, std::max<int32_t>(1, pageCount()));
    while (m_writing->writer.pages() < count) {
        TExtPdfPage* p = page(m_writing->writer.pages());
        if (!m_writing->writer.write(p, *this, m_images)) return false;
        // The operations are freed once the writer has them, so a page must be completely drawn
        // before count reaches it.
        if (p) p->dropDrawing();
    }
    return true;
}

bool TPdfDocument::finishWriting() {
    if (!m_writing || !writePagesUpTo(std::max<int32_t>(1, pageCount()))) return false;
    const std::unique_ptr<TWriting> writing = std::move(m_writing);
    QIODevice& device = *writing->device;
    // What the writer adds at its end: the last page, the fonts, the cross-reference table.
    const qint64 tailStart = device.pos();
    if (!writing->writer.end() || !device.seek(tailStart)) return false;
    const QByteArray tail = device.readAll();
    const QByteArray tagged = tagSubsetBaseFonts(tail, tailStart);
    // Tagging only adds bytes, so an equal size means nothing changed. Otherwise the longer tail
    // covers all of the old one and leaves no remainder behind it.
    if (tagged.size() == tail.size()) return true;
    return device.seek(tailStart) && device.write(tagged) == tagged.size();
}

bool TPdfDocument::saveToDevice(QIODevice& device) const {
    // The whole PDF is built in memory first, so the device needs no seeking and receives nothing
    // when writing a page fails.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writePdf(buffer)) return false;
    const QByteArray pdf = tagSubsetBaseFonts(buffer.data());
    return device.write(pdf) == pdf.size();
}

bool TPdfDocument::writePdf(QIODevice& device) const {
    TPdfPageWriter writer;
    if (!writer.begin(device, title, page(0))) return false;
    const int32_t pages = std::max<int32_t>(1, pageCount());
    for (int32_t i = 0; i < pages; ++i) {
        if (!writer.write(page(i), *this, m_images)) return false;
        // The callback gets the pages done and the total, such as 1 of 3, and cancels by answering
        // false. Unlike writePagesUpTo, this loop keeps the operations, so the document can be
        // saved again.
        if (PageWritten && !PageWritten(i + 1, pages)) {
            writer.end();
            return false;
        }
    }
    return writer.end();
}

bool TPdfDocument::saveToFile(const QString& fileName) const {
    // QSaveFile replaces the target only on commit, so an existing file survives a failed or
    // cancelled save.
    QSaveFile file(fileName);
    // Unbuffered, so that a write that fails midway is seen before the commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (!saveToDevice(file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// ---------------------------------------------------------------------------------------------
// Adapter

TPdfAdapter::TPdfAdapter() {
    Resolution = 72;
}

void TPdfAdapter::setDocument(TPdfDocument* document) {
    if (document == Document) return;
    // Font numbers are indexes into one document's list, so they are forgotten when it changes;
    // selectPage must be called again before drawing.
    Document = document;
    Page = nullptr;
    fontStore().resetPdfFontNumbers();
}

TExtPdfPage* TPdfAdapter::addPage() {
    return Document ? Document->addPage(Landscape) : nullptr;
}

bool TPdfAdapter::selectPage(int32_t index, bool create) {
    // Cleared first, so that after a failure the drawing calls find no page instead of drawing on
    // the previous one.
    Page = nullptr;
    if (index < 0 || !Document) return false;
    if (index >= Document->pageCount()) {
        if (!create) return false;
        while (Document->pageCount() <= index) {
            if (!addPage()) return false;
        }
    }
    Page = Document->page(index);
    PageWidth = Page->paperWidth();
    ClientWidth = PageWidth - MarginLeft - MarginRight;
    Format.TextColor.Kind = 0;
    Format.BackgroundColor.Kind = 0;
    // This changes only the font used for measuring; a new page has no font of its own until
    // selectFont applies one.
    Format.Font = fontStore().newDefaultFont();
    return true;
}

bool TPdfAdapter::registerPdfFont(TFontProps* font) {
    if (!font) return false;
    if (font->PdfFontNumber >= 0) return true;
    if (!Document || font->Rec.FontFamily.isEmpty()) return false;
    QString name;
    if (UseStandardFonts) {
        // Only the listed name changes: Arial-BoldMT enters the document as Helvetica-Bold but
        // keeps its own CacheItem as the face to draw with.
        static const QHash<QString, QString> standard = {{"ArialMT", "Helvetica"},
                                                         {"Arial-BoldMT", "Helvetica-Bold"},
                                                         {"Arial-ItalicMT", "Helvetica-Oblique"},
                                                         {"Arial-BoldItalicMT", "Helvetica-BoldOblique"}};
        name = font->postScriptName(false);
        const QString mapped = standard.value(name);
        if (!mapped.isEmpty()) {
            // The built-in faces are drawn with the metric-compatible face they stand for.
            font->PdfFontNumber = Document->addFont(mapped, font->CacheItem);
            if (font->PdfFontNumber >= 0) return true;
        }
    }
    const QString fileName = font->fontFileName(true);
    if (fileName.isEmpty()) return false;
    if (name.isEmpty()) name = fileName;
    font->PdfFontNumber = Document->addFont(name, font->CacheItem);
    return font->PdfFontNumber >= 0;
}

void TPdfAdapter::selectFont(TFontProps* font, bool apply) {
    if (!font || font == Format.Font) return;
    // Without apply only measuring changes. Selecting the same font again returns above, so apply
    // must be given at the moment the font changes.
    Format.Font = font;
    if (apply && Page && registerPdfFont(font)) Page->SetFont(font->PdfFontNumber, font->Rec.Size);
}

void TPdfAdapter::setTextColor(const TCssColor& colour) {
    if (colour.Kind != 0 && Page) Page->SetColor(colour.Value, false);
}

void TPdfAdapter::setFillColor(const TCssColor& colour) {
    // Text and filled rectangles share the page's fill colour, so the text colour must be set
    // again after a rectangle of another colour.
    if (colour.Kind != 0 && Page) Page->SetColor(colour.Value, false);
}

void TPdfAdapter::setLineColor(const TCssColor& colour) {
    if (colour.Kind != 0 && Page) Page->SetColor(colour.Value, true);
}

void TPdfAdapter::drawText(float x, float y, const QString& text) {
    if (!Page) return;
    bool underline = false;
    bool strike = false;
    if (TFontProps* font = Format.Font) {
        underline = font->Rec.Underline;
        strike = font->Rec.StrikeThrough;
        // (x, y) is the top of the word's box, one line of the font high; the baseline lies
        // where the face puts it in such a line. Measured on the word's own glyphs, "one" would
        // sit higher than "Two" on the same line.
        y += font->baselineInLine(Resolution);
    }
    if (Document->fontCount() == 0 && !m_noFontsSaid) {
        m_noFontsSaid = true;
        DebugMessage(QStringLiteral("rPdfDoc.Fonts.Count=0"));
    }
    if (!Page->hasFont()) {
        if (!m_noPageFontSaid) {
            m_noPageFontSaid = true;
            DebugMessage(QStringLiteral("rPdfPage.LastFont=nil"));
        }
        return; // without a font the text cannot be drawn
    }
    Page->WriteText(x, y, text, underline, strike);
}

void TPdfAdapter::drawImage(TImageFile* image, float x, float y, float w, float h) {
    if (!Document || !Page || !image || image->FileName.isEmpty()) return;
    // The number is kept in image, so a picture that has loaded is not looked up again; a failed
    // one stays at -1 and is tried again at its next drawing.
    if (image->PdfImageNumber < 0) {
        image->PdfImageNumber = Document->addImage(image->FileName);
        if (image->PdfImageNumber < 0) return;
    }
    Page->DrawImage(x, y + h, w, h, image->PdfImageNumber);
}

void TPdfAdapter::drawLine(float x1, float y1, float x2, float y2) {
    if (Page) Page->DrawLine(x1, y1, x2, y2, 0.25f);
}

void TPdfAdapter::drawRect(float x, float y, float w, float h) {
    if (Page) Page->DrawRect(x, y + h, w, h, 0.25f, true, false);
}

void TPdfAdapter::paginate(TPageBreakSource& body) {
    if (!selectPage(0, true)) return;
    const float printable = static_cast<float>(Page->paperHeight() - MarginTop - MarginBottom);
    float top = static_cast<float>(MarginTop);
    int32_t page = 1;
    while (true) {
        PageCount = page;
        const float next = body.breakPosition(top, top + printable);
        // A break that does not move on would never end.
        if (next == 0.0f || next <= top || page >= kMaxPages) break;
        // Pages are cut from one continuous strip. With printable 762 and top 40, page 1 covers 40
        // to 802; a break at 790 makes page 2 cover 790 to 1552.
        top = next;
        ++page;
    }
}

} // namespace clavora
