#include "output/HtmlRenderingUnit.h"

#include "output/OutputAdapterForCanvasUnit.h"
#include "output/OutputAdapterForPdfUnit.h"
#include "platform/MemoryAdvice.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <algorithm>
#include <optional>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace clavora {

namespace {

constexpr int32_t kTagHtml = 4, kTagBody = 12, kTagTable = 18, kTagTr = 19;
// A document of more pages writes them with the large buffers of the PDF writer kept for the
// next page (see ScopedLargeBlockReuse).
constexpr int32_t kPagesReusingBlocks = 20;

// One page window per call: the body assigns the elements whose top lies in it.
class TBodyPageBreaks : public TPageBreakSource {
public:
    TBodyPageBreaks(TBlockElement* body, TOutputAdapter* adapter) : m_body(body), m_adapter(adapter) {}
    float breakPosition(float pageTop, float pageBottom) override {
        TDrawOrderRec o;
        o.Adapter = m_adapter;
        o.Mode = dmPaginate;
        o.Page = ++m_page;
        o.PageTop = static_cast<float>(m_adapter->MarginTop);
        o.ContentHeight = pageBottom - pageTop;
        o.WindowTop = pageTop;
        o.WindowBottom = pageBottom;
        o.NextWindowTop = 0;
        o.PaperBottom = o.PageTop + o.ContentHeight + static_cast<float>(m_adapter->MarginBottom);
        m_body->draw(o, 0, 0);
        // A page found is a step too (a stopped pass ends here: no next page).
        if (!m_adapter->tick()) return 0;
        return o.NextWindowTop;
    }

private:
    TBlockElement* m_body;
    TOutputAdapter* m_adapter;
    int32_t m_page = 0;
};

} // namespace

THtmlRenderer::THtmlRenderer() = default;

THtmlRenderer::~THtmlRenderer() {
    freeTree();
    m_ownedAdapter.reset();
    m_ownedDocument.reset();
}

void THtmlRenderer::report(TStandardResult code, const QString& text) const {
    if (m_errors) m_errors->addError(code, text);
}

void THtmlRenderer::freeTree() {
    m_body = nullptr;
    m_blockCount = 0;
    m_root.reset();
    // The tokens must not keep pointers into the freed tree.
    if (TXmlList* list = m_document ? m_document->xmlList() : nullptr)
        for (int i = 0; i < list->count(); ++i) list->at(i)->DrawElement = nullptr;
}

void THtmlRenderer::setOutputAdapter(TOutputAdapter* adapter, bool owns) {
    if (adapter != m_adapter) {
        if (m_ownedAdapter.get() != adapter) m_ownedAdapter.reset();
        m_adapter = adapter;
    }
    if (owns && m_ownedAdapter.get() != adapter) m_ownedAdapter.reset(adapter);
    if (!owns && m_ownedAdapter.get() == adapter) (void)m_ownedAdapter.release();
}

void THtmlRenderer::setHtml(THtml* document, bool owns) {
    if (document != m_document) {
        freeTree();
        if (m_ownedDocument.get() != document) m_ownedDocument.reset();
        m_document = document;
        m_endTagsDropped = false;
    }
    if (owns && m_ownedDocument.get() != document) m_ownedDocument.reset(document);
    if (!owns && m_ownedDocument.get() == document) (void)m_ownedDocument.release();
    freeTree();
    m_ready = false;
    m_errors = m_document && m_document->xmlList() ? m_document->xmlList()->errorList() : nullptr;
}

TStandardResult THtmlRenderer::transferHtmlToDOM() {
    m_ready = false;
    freeTree();
    TXmlList* list = m_document ? m_document->xmlList() : nullptr;
    if (!list) return rObjectNIL;
    if (m_endTagsDropped) return rStructureErr;
    if (list->count() == 0) return rOk;
    int index = 0;
    TXmlElement* html = m_document->findTag(kTagHtml, index);
    if (!html) return rHtmlTagMissing;
    if (!html->EndPartner) return rEndTagMissing;

    m_root = std::make_unique<TBlockElement>(nullptr, nullptr);
    TBlockElement* current = m_root.get();
    TStandardResult result = rOk;
    const int end = html->EndPartner->index();
    // Texts directly inside a table or a row (the blanks between cells) make nothing; they
    // leave the list, so that a long table does not keep them (and so do the end tags of
    // blocks once they are met, when the tree is built once).
    std::vector<int> spent;
    const auto release = [&](int i) {
        spent.push_back(i);
        list->freeAt(i);
    };
    for (int i = index; i < end; ++i) {
        if (m_adapter && !m_adapter->tick()) {
            result = rErr_Handled; // stopped
            break;
        }
        TXmlElement* t = list->at(i);
        if (t->Kind == tText && current && (current->tagId() == kTagTable || current->tagId() == kTagTr)) {
            release(i);
            continue;
        }
        current = addXmlElementToDom(current, t);
        if (m_buildOnce && t->BlockCategory == tSomeBlockEnd && !t->DrawElement) {
            if (t->StartPartner && t->StartPartner->EndPartner == t) t->StartPartner->EndPartner = nullptr;
            release(i);
            m_endTagsDropped = true;
            continue;
        }
        if (t->TagId != kTagBody || t->Kind != tStartTag) continue;
        if (m_body) {
            result = rForbiddenTag;
            break;
        }
        if (!t->DrawElement || t->DrawElement->kind() != TDrawKind::Block) {
            report(rInternalErr,
                   QStringLiteral("not (xe.DrawElement is TBlockElement) ") + QString::fromUtf8(t->Name));
            result = rInternalErr;
            break;
        }
        m_body = static_cast<TBlockElement*>(t->DrawElement);
    }
    list->removeAt(spent);
    m_ready = result == rOk;
    return result;
}

TBlockElement* THtmlRenderer::addXmlElementToDom(TBlockElement* c, TXmlElement* t) {
    if (!c || !t) return nullptr;
    const QString name = QString::fromUtf8(t->Name);
    if (t->BlockCategory == tSomeBlockEnd) {
        const TXmlElement* start = t->StartPartner;
        if (!start) {
            report(rStartTagMissing, name + QStringLiteral(": tSomeBlockEnd ohne StartElem"));
            return nullptr;
        }
        if (!start->Parent) {
            report(rStructureErr, name + QStringLiteral(": tSomeBlockEnd ohne StartElem.ParentBlock"));
            return nullptr;
        }
        TDrawElementBasis* enclosing = start->Parent->DrawElement;
        return enclosing && enclosing->kind() == TDrawKind::Block ? static_cast<TBlockElement*>(enclosing)
                                                                  : nullptr;
    }
    if (t->BlockCategory == tCellStart || t->BlockCategory == tBlockStart ||
        t->BlockCategory == tSingleBlock) {
        auto block = std::make_unique<TBlockElement>(c, t);
        TBlockElement* b = block.get();
        ++m_blockCount;
        t->DrawElement = b;
        c->addElement(std::move(block));
        return t->Kind == tSingleTag || t->Kind == tEmptyTag ? c : b;
    }
    if (t->Kind == tText) {
        // Text directly inside a table or a row (blanks between cells) produces nothing.
        if (c->tagId() != kTagTable && c->tagId() != kTagTr) splitTextIntoWords(c, t);
        return c;
    }
    std::unique_ptr<TDrawElementBasis> e;
    switch (t->TagId) {
    case 30:
        e = std::make_unique<TBR>(c, t);
        break;
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
        e = std::make_unique<TSpan>(c, t);
        break;
    case 37:
        e = std::make_unique<TImg>(c, t);
        break;
    default:
        e = std::make_unique<TOther>(c, t);
        break;
    }
    t->DrawElement = e.get();
    c->addElement(std::move(e));
    return c;
}

namespace {
bool isZeroWidthSpaceAt(const QByteArray& text, qsizetype i) {
    return i + 2 < text.size() && static_cast<uint8_t>(text[i]) == 0xE2 && static_cast<uint8_t>(text[i + 1]) == 0x80 &&
           static_cast<uint8_t>(text[i + 2]) == 0x8B;
}
} // namespace

void THtmlRenderer::splitTextIntoWords(TBlockElement* b, TXmlElement* t) {
    const QByteArray text = decodeEntities(t->Text);
    qsizetype wordStart = -1;
    bool pendingSpace = false;
    auto flushSpace = [&] {
        if (pendingSpace) b->addElement(std::make_unique<TWhiteSpace>(b, t));
        pendingSpace = false;
    };
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        const bool blank = !atEnd && static_cast<uint8_t>(text[i]) <= 32;
        // A zero-width space (U+200B) ends a word without a blank: the line may wrap there.
        const bool zeroWidth = !atEnd && isZeroWidthSpaceAt(text, i);
        if (wordStart >= 0 && (atEnd || blank || zeroWidth)) {
            b->addElement(std::make_unique<TWort>(b, t, text.mid(wordStart, i - wordStart)));
            wordStart = -1;
        }
        if (atEnd) break;
        if (zeroWidth) {
            i += 2;
            continue;
        }
        if (blank) {
            pendingSpace = true;
        } else if (wordStart < 0) {
            flushSpace();
            wordStart = i;
        }
    }
    flushSpace();
}

bool THtmlRenderer::layout() {
    if (!m_body || !m_adapter || !m_root || !m_ready) return false;
    if (m_adapter->ClientWidth <= 0) {
        report(rInternalErr, QStringLiteral("STOP: Root.CalculatedClientWidth == 0"));
        return false;
    }
    m_body->runLayout(m_adapter, m_adapter->ClientWidth);
    return true;
}

void THtmlRenderer::placePass() {
    if (!m_body || !m_adapter || !m_ready) return;
    TDrawOrderRec o;
    o.Adapter = m_adapter;
    o.Mode = dmPlace;
    m_body->draw(o, static_cast<float>(m_adapter->MarginLeft), static_cast<float>(m_adapter->MarginTop));
}

void THtmlRenderer::paginatePass() {
    if (!m_adapter) return;
    if (!m_body || !m_ready) {
        // Nothing to lay out: the adapter still makes its first page.
        TBlockElement empty(nullptr, nullptr);
        TBodyPageBreaks source(&empty, m_adapter);
        m_adapter->paginate(source);
        return;
    }
    TBodyPageBreaks source(m_body, m_adapter);
    m_adapter->paginate(source);
}

bool THtmlRenderer::paintPass(const std::function<bool(int32_t page, int32_t pages)>& perPage) {
    if (!m_body || !m_adapter || !m_ready) return true;
    TDrawOrderRec o;
    o.Adapter = m_adapter;
    o.Mode = dmPaint;
    if (m_adapter->PageCount > 0) {
        for (int32_t p = 1; p <= m_adapter->PageCount; ++p) {
            o.Page = p;
            if (!m_adapter->selectPage(p - 1, true)) break;
            m_body->draw(o, 0, 0);
            if (perPage && !perPage(p, m_adapter->PageCount)) return false;
        }
    } else if (m_adapter->selectPage(0, true)) {
        o.Page = 0;
        m_body->draw(o, 0, 0);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// HTML to PDF

namespace {

// The head and foot of the selected page, in its margins.
void paintHeadAndFoot(TPdfAdapter& adapter, const TPageHeadFoot& headFoot, int32_t page, int32_t pages) {
    if (headFoot.isEmpty() || !adapter.Page || (headFoot.OnlyOnSeveralPages && pages < 2)) return;
    TFontStore& fonts = adapter.fontStore();
    TFontProps* font = fonts.withSize(headFoot.FontSizePt, fonts.withFamily(QStringLiteral("Arial"), fonts.newDefaultFont()));
    adapter.selectFont(font, true);
    TCssColor black;
    black.Kind = 2;
    adapter.setTextColor(black);
    const float dotsPerMm = static_cast<float>(adapter.Resolution) / 25.4f;
    const float lineHeight = font ? std::max(0.0f, font->lineHeight(adapter.Resolution)) : 0;
    const float left = static_cast<float>(adapter.MarginLeft);
    const float right = static_cast<float>(adapter.PageWidth - adapter.MarginRight);
    const auto put = [&](const QString& text, float y, bool alignRight) {
        const QString shown = TPageHeadFoot::pageText(text, page, pages);
        if (shown.trimmed().isEmpty()) return;
        const float x = alignRight ? right - std::max(0.0f, adapter.textWidth(shown)) : left;
        adapter.drawText(x, y, shown);
    };
    // The head's lower edge and the foot's upper edge lie spacing away from the writing area.
    const float headTop = static_cast<float>(adapter.MarginTop) -
                          static_cast<float>(headFoot.HeaderSpacingMm) * dotsPerMm - lineHeight;
    // The last row of a page may reach a little below the writing area (a row is kept whole),
    // so the foot stands at least in the middle of the bottom margin, clear of it.
    const float paperBottom = static_cast<float>(adapter.Page->paperHeight());
    const float writingBottom = paperBottom - static_cast<float>(adapter.MarginBottom);
    const float footTop = std::min(paperBottom - lineHeight,
                                   std::max(writingBottom + static_cast<float>(headFoot.FooterSpacingMm) * dotsPerMm,
                                            writingBottom + (static_cast<float>(adapter.MarginBottom) - lineHeight) / 2));
    put(headFoot.HeaderLeft, std::max(0.0f, headTop), false);
    put(headFoot.HeaderRight, std::max(0.0f, headTop), true);
    put(headFoot.FooterRight, footTop, true);
}

void copyErrors(const TErrorList* from, TErrorList* to) {
    if (!from || !to) return;
    for (int i = 0; i < from->count(); ++i) {
        const TError* e = from->getError(i);
        to->addError(e->Code, from->lines().value(i));
    }
}

} // namespace

QString TPageHeadFoot::pageText(const QString& text, int32_t page, int32_t pages) {
    QString s = text;
    s.replace(QLatin1String("[topage]"), QString::number(pages));
    s.replace(QLatin1String("[page]"), QString::number(page));
    return s;
}

namespace {

// The rendering into a device open for reading and writing: each page is written as soon as it
// is painted, so that a long document never holds all its pages. A result other than rOk
// leaves the device's content unfinished.
TRenderResult renderInto(QByteArray html, const TRenderOptions& options, TErrorList* errors, QIODevice& device) {
    TRenderResult result;
    TPdfDocument pdf;
    pdf.title = options.Title;
    bool writeFailed = false;
    auto document = std::make_unique<THtml>();
    document->BaseFileName = options.BaseFileName;
    // The steps' shares of the work: reading, the tree, the layout, placing and pages, then
    // the pages painted (the larger part of a long list).
    const auto stopped = [&options, &result](int32_t percent) {
        if (!options.Progress || options.Progress(percent)) return false;
        result.Code = rErr_Handled;
        return true;
    };
    if (stopped(0)) return result;
    // The page read is the first tenth, told at most every 50 ms.
    QElapsedTimer sinceRead;
    sinceRead.start();
    std::function<bool(double)> reading;
    if (options.Progress)
        reading = [&](double done) {
            if (sinceRead.elapsed() < 50) return true;
            sinceRead.restart();
            return !stopped(static_cast<int32_t>(10 * done));
        };
    const bool parsed = document->parseHtml(html, reading);
    html = QByteArray(); // the tokens hold what is needed of the page
    if (document->parseStopped()) return result;
    if (!parsed) {
        if (document->xmlList()) copyErrors(document->xmlList()->errorList(), errors);
        if (errors) errors->addError(rStructureErr, QStringLiteral("Error parseHtml()"));
        result.Code = rStructureErr;
        return result;
    }
    document->loadStyles();
    if (stopped(10)) return result;

    auto adapter = std::make_unique<TPdfAdapter>();
    TPdfAdapter* pages = adapter.get(); // owned by the renderer below
    adapter->Landscape = options.Landscape;
    adapter->setDocument(&pdf);
    adapter->addPage();
    adapter->selectPage(0, true);
    adapter->setMargins(options.MarginTop, options.MarginRight, options.MarginBottom, options.MarginLeft);

    // While the tree is built, laid out, placed and paginated, the progress is the phase's
    // steps against the steps it is expected to take, told at most every 50 ms (a long list
    // takes seconds in these phases; a cancel is seen within them).
    struct TPhase {
        int32_t from = 10;
        int32_t to = 20;
        int64_t firstStep = 0;
        int64_t expected = 1;
    } phase;
    QElapsedTimer sinceTold;
    sinceTold.start();
    if (options.Progress)
        pages->Tick = [&]() {
            if (sinceTold.elapsed() < 50) return true;
            sinceTold.restart();
            const double done = std::min(1.0, static_cast<double>(pages->steps() - phase.firstStep) /
                                                  static_cast<double>(std::max<int64_t>(phase.expected, 1)));
            return !stopped(phase.from + static_cast<int32_t>((phase.to - phase.from) * done));
        };
    const auto enter = [&](int32_t from, int32_t to, int64_t expected) {
        phase = {from, to, pages->steps(), expected};
        return !stopped(from);
    };

    // Set as the renderer's tree is let go (at the return), so that its millions of blocks
    // are freed quickly; declared before the renderer, so that it outlives it.
    std::optional<platform::ScopedBulkFree> bulkFree;
    THtmlRenderer renderer;
    renderer.setOutputAdapter(adapter.release(), true);
    renderer.setHtml(document.release(), true);
    phase.expected = renderer.document() && renderer.document()->xmlList() ? renderer.document()->xmlList()->count() : 1;
    renderer.setBuildOnce(true);
    result.Code = renderer.transferHtmlToDOM();
    if (pages->stopped()) {
        result.Code = rErr_Handled;
        return result;
    }
    if (result.Code <= rOk) {
        // A block is asked three times in the layout and drawn once in the placing.
        if (!enter(20, 35, 3 * renderer.blockCount())) return result;
        if (renderer.layout()) {
            if (pages->stopped() || !enter(35, 45, renderer.blockCount())) return result;
            renderer.placePass();
            if (pages->stopped() || !enter(45, 50, renderer.blockCount())) return result;
            renderer.paginatePass();
            if (pages->stopped() || stopped(50)) return result;
            // Each page is written once it is painted, with its head and foot; the pages painted
            // and written are the last half of the work.
            std::optional<platform::ScopedLargeBlockReuse> reuse;
            if (pages->PageCount > kPagesReusingBlocks) reuse.emplace();
            if (!pdf.startWriting(device)) {
                writeFailed = true;
            } else {
                const bool painted = renderer.paintPass([&](int32_t page, int32_t count) {
                    paintHeadAndFoot(*pages, options.HeadFoot, page, count);
                    if (!pdf.writePagesUpTo(page)) {
                        writeFailed = true;
                        return false;
                    }
                    return !stopped(50 + 48 * page / std::max(count, 1));
                });
                if (!painted && !writeFailed) return result;
            }
        }
        result.PageCount = pdf.pageCount();
        if (options.Finishing && !writeFailed) options.Finishing();
        if (!writeFailed && !pdf.startedWriting() && !pdf.startWriting(device)) writeFailed = true;
        if (!writeFailed && !pdf.finishWriting()) writeFailed = true;
        if (writeFailed) {
            result.Code = rFileWriteErr;
            if (renderer.errorList())
                renderer.errorList()->addError(rFileWriteErr, QStringLiteral("PDF not written"));
        } else if (options.Progress) {
            (void)options.Progress(100); // the document is whole: no more to stop
        }
    } else {
        TResultRec rec;
        rec.Code = result.Code;
        if (renderer.errorList())
            renderer.errorList()->addError(rErr, QStringLiteral("Error transferHtmlToDOM()\r") +
                                                     ResultRecText(rec));
        else if (errors)
            errors->addError(rErr, QStringLiteral("Error transferHtmlToDOM()\r") + ResultRecText(rec));
    }
    copyErrors(renderer.errorList(), errors);
    bulkFree.emplace();
    return result;
}

} // namespace

TRenderResult renderHtmlToPdfData(const QByteArray& html, const TRenderOptions& options, TErrorList* errors) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TRenderResult result = renderInto(html, options, errors, buffer);
    if (result.Code <= rOk) result.Pdf = buffer.data();
    return result;
}

TRenderResult renderHtmlToPdfFile(QByteArray html, const TRenderOptions& options, const QString& pdfPath,
                                  TErrorList* errors) {
    // Made beside the target, which it replaces only when whole.
    const QString part = pdfPath + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        if (errors) errors->addError(rCannotCreateFile, pdfPath);
        TRenderResult failed;
        failed.Code = rCannotCreateFile;
        return failed;
    }
    TRenderResult result = renderInto(std::move(html), options, errors, file);
    file.close();
    const bool written = result.Code <= rOk && file.error() == QFileDevice::NoError &&
                         std::rename(QFile::encodeName(part).constData(), QFile::encodeName(pdfPath).constData()) == 0;
    if (!written) {
        QFile::remove(part);
        if (result.Code <= rOk) {
            result.Code = rCannotCreateFile;
            if (errors) errors->addError(rCannotCreateFile, pdfPath);
        }
    }
    return result;
}

bool renderHtmlToPdf(const QByteArray& html, const TRenderOptions& options, const QString& pdfPath,
                     TErrorList* errors) {
    const TRenderResult r = renderHtmlToPdfData(html, options, errors);
    if (r.Code > rOk) return false;
    QSaveFile file(pdfPath);
    // Unbuffered, so that a write that fails midway is seen before the commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(r.Pdf) != r.Pdf.size() ||
        !file.commit()) {
        file.cancelWriting();
        if (errors) errors->addError(rCannotCreateFile, pdfPath);
        return false;
    }
    return true;
}

} // namespace clavora
