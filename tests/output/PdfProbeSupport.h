#pragma once
// Shared by the PDF tests of the output layer: the key receipt fixture with its page set-up,
// the poppler tools, and the receipt rendered by the own engine with its draw tree kept, so
// that raster probes can look where the layout put each cell.
#include "support/TestPaths.h"
#include "output/HtmlRenderingUnit.h"
#include "output/OutputAdapterForPdfUnit.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace clavora::test {

inline QString tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Standard output of a program; '' when it does not finish.
inline QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QByteArray receipt() {
    QFile f(::clavora::test::fixturePath(QStringLiteral("output/receipt.html")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The receipt's page margins in millimetres.
constexpr int kReceiptTop = 15, kReceiptRight = 15, kReceiptBottom = 15, kReceiptLeft = 20;

inline TRenderOptions receiptOptions() {
    TRenderOptions o;
    o.MarginTop = kReceiptTop;
    o.MarginRight = kReceiptRight;
    o.MarginBottom = kReceiptBottom;
    o.MarginLeft = kReceiptLeft;
    o.Title = QStringLiteral("Schlüsselquittung");
    return o;
}

// The receipt through the PDF adapter, with the draw tree kept for the probes.
struct RenderedPdf {
    TPdfDocument pdf;
    THtml document;
    TPdfAdapter adapter;
    THtmlRenderer renderer;
    QByteArray bytes;

    explicit RenderedPdf(const QByteArray& html) {
        document.parseHtml(html);
        document.loadStyles();
        adapter.setDocument(&pdf);
        adapter.addPage();
        adapter.selectPage(0, true);
        const TRenderOptions o = receiptOptions();
        adapter.setMargins(o.MarginTop, o.MarginRight, o.MarginBottom, o.MarginLeft);
        renderer.setOutputAdapter(&adapter, false);
        renderer.setHtml(&document, false);
        if (renderer.transferHtmlToDOM() > rOk || !renderer.layout()) return;
        renderer.placePass();
        renderer.paginatePass();
        renderer.paintPass();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        if (pdf.saveToDevice(out)) bytes = out.data();
    }
    // The block of the n-th start tag of that name (0-based).
    TBlockElement* block(const QByteArray& name, int n) const {
        TXmlList* list = document.xmlList();
        for (int i = 0; i < list->count(); ++i) {
            TXmlElement* e = list->at(i);
            if (e->LowerName == name && e->Kind != tEndTag && n-- == 0)
                return e->DrawElement && e->DrawElement->kind() == TDrawKind::Block
                           ? static_cast<TBlockElement*>(e->DrawElement)
                           : nullptr;
        }
        return nullptr;
    }
    bool save(const QString& path) const {
        QFile f(path);
        return !bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
};

} // namespace clavora::test
