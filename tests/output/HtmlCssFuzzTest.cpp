// Truncated, shuffled and bit-flipped HTML and CSS samples through the readers: under the
// sanitizers nothing may crash, and every reader answers with its own result.
#include "output/HtmlUnit.h"
#include "output/OutputAdapterForCanvasStyles.h"
#include "platform/Presenter.h"
#include "support/doubles/RecordingPresenter.h"

#include <gtest/gtest.h>
#include <random>

using namespace clavora;

namespace {

// The samples mix ordinary markup with awkward spots: a closing tag inside a script string, stray
// braces in a style block, unknown entities and a character number beyond 16 bits.
const QByteArray kHtmlSamples[] = {
    "<!DOCTYPE html><html><head><title>Quittung</title><style>td,th { border: 1px solid #808080; padding: 2px 4px } "
    "p.k { font-size: 2em; color: red } .x b { font-weight: bold } #id { width: 50% }</style>"
    "<link rel=stylesheet href=\"none.css\"></head><body><table width=100%><tr><th>Schl&uuml;ssel</th><td "
    "class=\"k\" style=\"text-align:right\">&#228;&#xe4;&amp;</td></tr></table><p class=k>Text<br>mehr<p>"
    "<div id=id><b>fett</b> <i>kursiv</i> <u>u</u><font face=\"Arial\" size=3 color=red>f</font></div>"
    "<!-- Kommentar --><img src=\"file:///nix.png\" width=20><hr></body></html>",
    "<html><body><script>if (a < b && c > d) { x = \"</p>\"; }</script><div><span style='color:blue;"
    "font-family: \"Times New Roman\", serif'>a < b > c</span></DIV></body></html>",
    "<?xml version=\"1.0\"?><html><head><style>h1 { margin: 1px 2px 3px 4px 5px } h2{}}{ :hover{color:x}"
    "</style></head><body><h1>T</h1><h2 a = b c= d='e'>U</h2><p>&thetasym; &bogus; &#65536; &</p></body></html>",
};

const QByteArray kCssSamples[] = {
    "p { color: red; margin: 1px 2px } td , th { vertical-align: middle; border-radius: 4px } "
    "\"quoted { x }\" div.a.b:hover #id { width: 10%; min-width: 3em; max-width: 2in; line-height: 150% }",
    "} {{ a { b: c; ;; : ; font: 12px Arial; font-size: +1; border: 3px solid #FFFFFFFFF } /* x */ q { color",
};

// Truncation, chunk shuffle or bit flips, chosen by the seed.
QByteArray variant(const QByteArray& sample, uint32_t seed) {
    // The seed fixes both the kind of damage and its random numbers, so a failing run can be
    // repeated from its seed. Seeds 3, 4 and 5 truncate, shuffle and overwrite.
    std::mt19937 rng(seed);
    QByteArray v = sample;
    switch (seed % 3) {
    // The + 1 lets the cut fall anywhere from an empty text to the complete sample.
    case 0: v.truncate(static_cast<qsizetype>(rng() % (sample.size() + 1))); break;
    case 1: {
        QList<QByteArray> chunks;
        for (qsizetype i = 0; i < v.size();) {
            // Chunks are 1 to 24 bytes long. The 1 is needed for the loop to advance; the last
            // chunk is simply shorter.
            const qsizetype len = 1 + static_cast<qsizetype>(rng() % 24);
            chunks << v.mid(i, len);
            i += len;
        }
        std::shuffle(chunks.begin(), chunks.end(), rng);
        v = chunks.join();
        break;
    }
    default:
        // Overwrites up to eight whole bytes with random values; a place may be hit twice. The
        // check for an empty text keeps the remainder from dividing by zero.
        for (int k = 0; k < 8 && !v.isEmpty(); ++k) v[rng() % v.size()] = static_cast<char>(rng() & 0xFF);
        break;
    }
    return v;
}

void runHtml(const QByteArray& page) {
    THtml html;
    html.parseHtml(page);
    // A damaged page may leave no element list at all. That is a permitted answer, and there is
    // nothing to walk through.
    if (!html.xmlList()) return;
    html.loadStyles();
    const TLengthContext context{72, 500, 8, 12};
    for (int i = 0; i < html.xmlList()->count(); ++i) {
        TXmlElement* e = html.xmlList()->at(i);
        computeStyle(*e);
        // An element may come out of the style computation without a list, so one is made before
        // its own style attribute is added on top.
        if (!e->ComputedStyle) e->ComputedStyle = std::make_unique<TNamedValues>(e->errorList());
        e->ComputedStyle->addNamedValues(e->getAttribute("style", true), true);
        TBlockBox box;
        applyBlockStyles(*e->ComputedStyle, context, e->errorList(), box);
        TTextFormat format;
        applySpanStyles(*e->ComputedStyle, context, e->errorList(), format);
        // The top border stays at 1 or below whatever the text asks for, even with "border: 3px"
        // in the second CSS sample.
        ASSERT_LE(box.Border.Top, 1);
        decodeEntities(e->Text);
    }
}

void runCss(const QByteArray& text) {
    TErrorList errors;
    TStyleFiles files(&errors);
    files.addNew()->parseCssText(text);
    // A rule is kept only with selectors, and no selector chain is empty, however broken the text
    // was.
    for (const auto& rule : files.at(0)->Rules) {
        ASSERT_TRUE(rule->Selectors);
        for (const auto& chain : rule->Selectors->Items) ASSERT_FALSE(chain->Items.empty());
    }
}

} // namespace

TEST(HtmlCssFuzz, DamagedSamplesNeverCrashTheReaders) {
    // Messages are collected here for the check at the end and do not open dialogs during the
    // runs.
    platform::RecordingPresenter presenter;
    platform::ScopedPresenter scoped(presenter);
    int runs = 0;
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        for (const QByteArray& sample : kHtmlSamples) {
            runHtml(variant(sample, seed));
            ++runs;
        }
        for (const QByteArray& sample : kCssSamples) {
            // The factor gives the CSS samples other random numbers than the HTML ones. It is not
            // a multiple of 3, so the three kinds of damage still take turns.
            const QByteArray v = variant(sample, seed * 7919u);
            runCss(v);
            runHtml("<html><head><style>" + v + "</style></head><body><p class=a>x</p></body></html>");
            runs += 2;
        }
    }
    // Per seed there are 3 HTML runs and, for each of the 2 CSS samples, one run alone and one
    // inside a page: 3 + 2 * 2 = 7.
    EXPECT_EQ(runs, 600 * 7);
    // Only the structure message may reach the user.
    for (const QString& shown : presenter.shown) EXPECT_TRUE(shown.startsWith("HTML structure error\r")) << shown.toStdString();
}
