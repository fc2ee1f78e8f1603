// Inline elements of the draw tree: words, white space, line breaks, images, format changes
// and other tags, and the page assignment shared with blocks.
#include "output/DOMUnit.h"

#include "foundation/BasicsUnit.h"
#include "output/HtmlUnit.h"
#include "output/OutputAdapterForCanvasUnit.h"
#include "shell/PictureBudgetUnit.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>

namespace clavora {

QString requestName(int32_t command) {
    switch (command) {
    case rqCalcMinMaxWidth:
        return QStringLiteral("calcMinMaxWidth");
    case rqSetBlockWidth:
        return QStringLiteral("setBlockWidth");
    case rqCreateWrappedLines:
        return QStringLiteral("createWrappedLines");
    default:
        return QString();
    }
}

bool attrLengthToPixels(const TXmlElement& token, const QByteArray& name, const TLengthContext& context,
                        float& pixels) {
    const QByteArray value = trimBlanks(token.getAttribute(name, true));
    if (value.isEmpty()) return false;
    float number = 0;
    TCssUnit unit = cuNumber;
    return parseCssLength(value, number, unit) && cssToPixels(number, unit, &context, pixels);
}

namespace {

// Adds the measured element to the request's results.
void reportMeasure(TRequest& r, float width, float height) {
    r.ElementWidth = width;
    r.ElementHeight = height;
    r.WidthSum += width;
    r.WidestElement = std::max(r.WidestElement, width);
    r.TallestElement = std::max(r.TallestElement, height);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Base

TErrorList* TDrawElementBasis::errorList() const {
    return Token ? Token->errorList() : nullptr;
}

void TDrawElementBasis::report(TStandardResult code, const QString& text) const {
    if (TErrorList* list = errorList()) list->addError(code, text);
}

void TDrawElementBasis::execRequest(TRequest& request) {
    report(rFctCall,
           requestName(request.Command) + QStringLiteral(": ERR VIRTUAL TDrawElementBasis.execRequest()"));
}

void TDrawElementBasis::draw(TDrawOrderRec&, float, float) {
    report(rFctCall, QStringLiteral("ERR VIRTUAL TDrawElementBasis.draw()"));
}

// An element keeps a page once it has one. One whose top lies in the window goes to the
// order's page, moved into page coordinates (below the room kept for repeated table headings);
// any other offers its top as the start of the next window. Elements are never split. An
// element that starts in the window but would pass the paper's lower edge moves to the next
// page as well, and so does a line's word or picture that would pass the writing area's
// lower edge, unless it already starts at the top of the window or is too tall for any page:
// moving it would not help.
void TDrawElementBasis::assignPage(TDrawOrderRec& o) {
    if (Page != 0) return;
    if (Y >= o.WindowTop && Y < o.WindowBottom - o.HeadRoom) {
        const float pageY = Y - o.WindowTop + o.PageTop + o.HeadRoom;
        const bool atTop = Y <= o.WindowTop;
        const bool passesPaper = o.PaperBottom > 0 && pageY + DrawnHeight > o.PaperBottom && !atTop &&
                                 DrawnHeight <= o.PaperBottom - o.PageTop;
        const bool passesWriting = kind() != TDrawKind::Block && o.ContentHeight > 0 && !atTop &&
                                   pageY + DrawnHeight > o.PageTop + o.ContentHeight + 0.5f &&
                                   DrawnHeight <= o.ContentHeight - o.HeadRoom;
        if (!passesPaper && !passesWriting) {
            Page = o.Page;
            Y = pageY;
            ++o.Placed;
            return;
        }
    }
    ++o.Unplaced;
    if (o.NextWindowTop == 0 || o.NextWindowTop > Y) o.NextWindowTop = Y;
}

bool TDrawElementBasis::placeOrPaginate(TDrawOrderRec& o, float x, float y) {
    if (o.Mode == dmPlace) {
        X = x + OffsetX;
        Y = y + OffsetY;
        DrawnWidth = Width;
        DrawnHeight = Height;
        return true;
    }
    if (o.Mode == dmPaginate) {
        assignPage(o);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Words and white space

TWort::TWort(TBlockElement* parentBlock, TXmlElement* token, const QByteArray& text)
    : TDrawElementBasis(parentBlock, token) {
    setText(text);
}

void TWort::setText(const QByteArray& text) {
    m_wide = QString::fromUtf8(text);
    m_wide.remove(QChar(0xAD));
}

void TWort::execRequest(TRequest& r) {
    if (r.Command != rqCalcMinMaxWidth || !r.Adapter) return;
    r.Adapter->selectFont(Format.Font, false);
    Width = r.Adapter->textWidth(m_wide);
    Height = r.Adapter->lineHeight();
    reportMeasure(r, Width, Height);
}

void TWort::draw(TDrawOrderRec& o, float x, float y) {
    if (placeOrPaginate(o, x, y) || o.Mode != dmPaint || Page != o.Page || !o.Adapter) return;
    o.Adapter->selectFont(Format.Font, true);
    o.Adapter->setTextColor(Format.TextColor);
    o.Adapter->drawText(X, Y + o.ShiftY, m_wide);
}

void TWhiteSpace::execRequest(TRequest& r) {
    if (r.Command != rqCalcMinMaxWidth || !r.Adapter) return;
    r.Adapter->selectFont(Format.Font, false);
    Width = r.Adapter->textWidth(QStringLiteral(" "));
    Height = 0;
    reportMeasure(r, Width, Height);
}

void TBR::execRequest(TRequest& r) {
    r.ElementWidth = 0;
    r.ElementHeight = 0;
    if (r.Command != rqCalcMinMaxWidth || !r.Adapter) return;
    r.Adapter->selectFont(Format.Font, false);
    Width = 0;
    Height = r.Adapter->lineHeight();
    r.ElementHeight = Height;
    r.TallestElement = std::max(r.TallestElement, Height);
}

void TOther::execRequest(TRequest& r) {
    r.ElementWidth = 0;
    r.ElementHeight = 0;
    // A script draws nothing; a word break chance (wbr) only parts the words around it.
    if (r.Command == rqCalcMinMaxWidth && Token && Token->TagId != 11 && Token->TagId != 38)
        report(rFctCall, QStringLiteral("Unknown tag name: ") + QString::fromUtf8(Token->Name));
}

// ---------------------------------------------------------------------------------------------
// Images

TImg::TImg(TBlockElement* parentBlock, TXmlElement* token) : TDrawElementBasis(parentBlock, token) {}
TImg::~TImg() = default;

bool TImg::loadImage() {
    m_image.reset();
    if (!Token) return false;
    QString fileName = QString::fromUtf8(Token->getAttribute("src", true));
    if (fileName.toLower().startsWith(QLatin1String("file://"))) {
        const QUrl url(QString::fromUtf8(Token->getAttribute("src", false)));
        if (!url.isValid() || !url.isLocalFile()) return false;
        const QString local = url.toLocalFile();
        if (!local.isEmpty()) fileName = local;
    }
    // Only a regular local file of picture size: a template must not make the engine read a
    // device or a huge file.
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile() || info.size() > kMaxImageFileBytes) return false;
    const QImage picture = readPictureFileWithinBudget(fileName);
    if (picture.isNull()) return false;
    m_image = std::make_unique<TImageFile>();
    m_image->Picture = picture.convertToFormat(QImage::Format_RGB888);
    m_image->FileName = fileName;
    return true;
}

void TImg::execRequest(TRequest& r) {
    if (r.Command != rqCalcMinMaxWidth || !Token) return;
    if (!m_image && !loadImage()) return;
    Width = static_cast<float>(m_image->Picture.width());
    Height = static_cast<float>(m_image->Picture.height());
    float w = 0, h = 0;
    if (const TNamedValues* style = elementStyle(*Token)) {
        for (int i = 0; i < style->count(); ++i) {
            const TNamedValue& d = *style->at(i);
            float px = 0;
            if (d.Id == 4 && d.getPixels(0, &r.Context, px)) w = px;
            if (d.Id == 7 && d.getPixels(0, &r.Context, px)) h = px;
        }
    }
    float px = 0;
    if (w == 0 && attrLengthToPixels(*Token, "width", r.Context, px)) w = px;
    if (h == 0 && attrLengthToPixels(*Token, "height", r.Context, px)) h = px;
    if (w > 0 && h == 0 && Width > 0) {
        Height = Height * w / Width;
        Width = w;
    } else if (h > 0 && w == 0 && Height > 0) {
        Width = Width * h / Height;
        Height = h;
    }
    reportMeasure(r, Width, Height);
}

void TImg::draw(TDrawOrderRec& o, float x, float y) {
    if (placeOrPaginate(o, x, y) || o.Mode != dmPaint || Page != o.Page || !m_image || !o.Adapter) return;
    o.Adapter->drawImage(m_image.get(), X, Y + o.ShiftY, Width, Height);
}

// ---------------------------------------------------------------------------------------------
// Format changes

void TSpan::execRequest(TRequest& r) {
    r.ElementWidth = 0;
    r.ElementHeight = 0;
}

void TSpan::applyFormat(TTextFormat& format) {
    if (!Token) return;
    // A start tag begins a change and its end tag restores; a self-closed "<b/>" encloses
    // nothing and changes nothing.
    if (Token->Kind == tEndTag)
        restoreFormat(format);
    else if (Token->Kind == tStartTag)
        beginFormat(format);
}

void TSpan::beginFormat(TTextFormat& format) {
    SavedFormat = format;
    WorkingFormat = format;
    switch (Token->TagId) {
    case 33:
        setBold(WorkingFormat, true);
        break;
    case 34:
        setItalic(WorkingFormat, true);
        break;
    case 35:
        setUnderline(WorkingFormat, true);
        break;
    case 36:
        applyFontTag();
        break;
    default:
        break;
    }
    if (const TNamedValues* style = elementStyle(*Token)) {
        const TLengthContext context = ParentBlock ? ParentBlock->LengthContext : TLengthContext{};
        applySpanStyles(*style, context, errorList(), WorkingFormat);
    }
    format = WorkingFormat;
}

void TSpan::restoreFormat(TTextFormat& format) {
    const TXmlElement* start = Token->StartPartner;
    if (start && start->DrawElement && start->DrawElement->kind() == TDrawKind::Span)
        format = static_cast<const TSpan*>(start->DrawElement)->SavedFormat;
}

void TSpan::applyFontTag() {
    if (!WorkingFormat.Font) {
        report(rErr, QStringLiteral("No font"));
        return;
    }
    const QByteArray face = trimBlanks(Token->getAttribute("face", true));
    if (!face.isEmpty() && WorkingFormat.FontStore) {
        const QString family = pickFontFamily(WorkingFormat.FontStore, face);
        if (!family.isEmpty())
            WorkingFormat.Font = WorkingFormat.FontStore->withFamily(family, WorkingFormat.Font);
    }
    const QByteArray size = trimBlanks(Token->getAttribute("size", true));
    if (!size.isEmpty()) {
        const TLengthContext context = ParentBlock ? ParentBlock->LengthContext : TLengthContext{};
        applyFontSize(size, context, WorkingFormat.FontStore, WorkingFormat.Font);
    }
    const QByteArray colour = trimBlanks(Token->getAttribute("color", true));
    if (!colour.isEmpty()) parseCssColor(WorkingFormat.TextColor, colour);
}

} // namespace clavora
