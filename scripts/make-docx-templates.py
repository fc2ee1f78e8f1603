#!/usr/bin/env python3
"""Builds the Word receipt templates shipped under System/Languages/<de|en>/Templates/.

The templates look like the HTML receipts: a head line with the client's name, the receipt's
number and today's date; the title; the person; the key table (or the list of keys at "#List#");
the signature lines. Word templates know placeholders written as "#Name#" (the older names of
the placeholder table), each kept in one run so that the filler finds it at once.

Run from the checkout's root: python3 scripts/make-docx-templates.py
The output is the same on every run (fixed file times, fixed order of parts).
"""
import os
import sys
import zipfile
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BLUE = "1F3A5F"
GREY = "505050"
RULE = "808080"
SHADE = "E4EAF2"

TEXTS = {
    "de": {
        "receipt_no": "Quittung Nr. ",
        "person": "Empfänger/in",
        "dept": "Abteilung",
        "number": "Personal-Nr.",
        "sign_person": "Ort, Datum, Unterschrift Empfänger/in",
        "sign_user": "Ort, Datum, Unterschrift Ausgeber/in",
        "columns": ["Schlüssel", "Schließanlage", "Schließung", "Kennung", "Anzahl", "Datum", "Rückgabe bis"],
        "IssueKey": ("Schlüsselausgabe",
                     "Hiermit bestätige ich den Erhalt der unten aufgeführten Schlüssel. Ich verpflichte mich, "
                     "sie sorgfältig aufzubewahren, nicht an Dritte weiterzugeben und einen Verlust sofort zu melden.",
                     "Ausgegeben von: "),
        "ReturnKey": ("Schlüsselrücknahme", "Die unten aufgeführten Schlüssel wurden vollständig zurückgegeben.",
                      "Zurückgenommen von: "),
        "Lost": ("Meldung: Schlüssel verloren oder defekt",
                 "Der unten aufgeführte Schlüssel wurde als verloren oder defekt gemeldet.", "Aufgenommen von: "),
        "HandoverOverview": ("Übergabeprotokoll", "Folgende Schlüssel befinden sich im Besitz von #Person#:",
                             "Ausgegeben von: "),
        "ReturnOverview": ("Übersicht der Rückgaben", "Folgende Schlüssel wurden zurückgegeben:",
                           "Zurückgenommen von: "),
    },
    "en": {
        "receipt_no": "Receipt No. ",
        "person": "Recipient",
        "dept": "Department",
        "number": "Personnel no.",
        "sign_person": "Place, date, Signature of recipient",
        "sign_user": "Place, date, Signature of issuer",
        "columns": ["Key", "Key system", "Locking no.", "Identifier", "Quantity", "Date", "Return by"],
        "IssueKey": ("Key issue",
                     "I confirm receipt of the keys listed below. I will keep them safe, not pass them on to "
                     "others, and report any loss at once.",
                     "Issued by: "),
        "ReturnKey": ("Key return", "The keys listed below have been returned in full.", "Taken back by: "),
        "Lost": ("Report: key lost or defective", "The key listed below has been reported lost or defective.",
                 "Recorded by: "),
        "HandoverOverview": ("Handover protocol", "The following keys are held by #Person#:", "Issued by: "),
        "ReturnOverview": ("Overview of returns", "The following keys have been returned:", "Taken back by: "),
    },
}

# Placeholders of the single receipts' key row, in the order of the columns.
ROW = ["#Key#", "#System#", "#LockNumber#", "#Identification#", "#KeyCount#", "#Date#", "#Deadline#"]


def run(text, bold=False, size=None, color=None):
    props = ""
    if bold:
        props += "<w:b/>"
    if color:
        props += '<w:color w:val="%s"/>' % color
    if size:
        props += '<w:sz w:val="%d"/><w:szCs w:val="%d"/>' % (size * 2, size * 2)
    rpr = "<w:rPr>%s</w:rPr>" % props if props else ""
    parts = text.split("\n")
    out = []
    for i, part in enumerate(parts):
        if i:
            out.append("<w:r>%s<w:br/></w:r>" % rpr)
        if part:
            out.append('<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r>' % (rpr, escape(part)))
    return "".join(out)


def para(runs, align=None, before=0, after=120, keep=False):
    ppr = '<w:spacing w:before="%d" w:after="%d"/>' % (before, after)
    if keep:
        ppr = "<w:keepNext/>" + ppr
    if align:
        ppr += '<w:jc w:val="%s"/>' % align
    return "<w:p><w:pPr>%s</w:pPr>%s</w:p>" % (ppr, runs)


def cell(content, width, borders="", shade=None, valign="top"):
    tcpr = '<w:tcW w:w="%d" w:type="dxa"/>' % width
    if borders:
        tcpr += "<w:tcBorders>%s</w:tcBorders>" % borders
    if shade:
        tcpr += '<w:shd w:val="clear" w:color="auto" w:fill="%s"/>' % shade
    tcpr += '<w:vAlign w:val="%s"/>' % valign
    return "<w:tc><w:tcPr>%s</w:tcPr>%s</w:tc>" % (tcpr, content)


def table(rows, widths, borders, header_rows=0):
    grid = "".join('<w:gridCol w:w="%d"/>' % w for w in widths)
    tblpr = ('<w:tblW w:w="%d" w:type="dxa"/><w:tblBorders>%s</w:tblBorders><w:tblLayout w:type="fixed"/>'
             '<w:tblCellMar><w:top w:w="60" w:type="dxa"/><w:left w:w="80" w:type="dxa"/>'
             '<w:bottom w:w="60" w:type="dxa"/><w:right w:w="80" w:type="dxa"/></w:tblCellMar>'
             % (sum(widths), borders))
    body = []
    for i, r in enumerate(rows):
        trpr = "<w:trPr><w:tblHeader/><w:cantSplit/></w:trPr>" if i < header_rows else "<w:trPr><w:cantSplit/></w:trPr>"
        body.append("<w:tr>%s%s</w:tr>" % (trpr, "".join(r)))
    return "<w:tbl><w:tblPr>%s</w:tblPr><w:tblGrid>%s</w:tblGrid>%s</w:tbl>" % (tblpr, grid, "".join(body))


def line(side, size, color):
    return '<w:%s w:val="single" w:sz="%d" w:space="0" w:color="%s"/>' % (side, size, color)


NONE = "".join('<w:%s w:val="nil"/>' % s for s in ("top", "left", "bottom", "right", "insideH", "insideV"))
GRID = "".join(line(s, 4, RULE) for s in ("top", "left", "bottom", "right", "insideH", "insideV"))
WIDTH = 9638  # A4 less 2 cm margins, in twentieths of a point


def head(t, numbered=True):
    right = (run(t["receipt_no"]) + run("#SeqNumber#") + run("\n#Today#")) if numbered else run("#Today#")
    rows = [[cell(para(run("#Subscriber#", bold=True, size=16, color=BLUE), after=60), 6000, valign="bottom"),
             cell(para(right, align="right", after=60), WIDTH - 6000, valign="bottom")]]
    borders = NONE.replace('<w:bottom w:val="nil"/>', line("bottom", 16, BLUE))
    return table(rows, [6000, WIDTH - 6000], borders)


def facts(t):
    rows = []
    for label, value, bold in ((t["person"], "#Person#", True), (t["dept"], "#PersonDept#", False),
                               (t["number"], "#PersonNumber#", False)):
        rows.append([cell(para(run(label, color=GREY), after=0), 2400),
                     cell(para(run(value, bold=bold), after=0), WIDTH - 2400)])
    return table(rows, [2400, WIDTH - 2400], NONE)


def key_table(t, with_deadline):
    cols = t["columns"] if with_deadline else t["columns"][:-1]
    values = ROW if with_deadline else ROW[:-1]
    widths = [1900, 1650, 1250, 1200, 900, 1300, 1438] if with_deadline else [2400, 1950, 1450, 1400, 1000, 1438]
    header = [cell(para(run(c, bold=True, size=9), after=0, keep=True), w, shade=SHADE) for c, w in zip(cols, widths)]
    first = para(run(values[0], bold=True, size=10) + run("\n#Door#", size=9, color=GREY), after=0)
    row = [cell(first, widths[0])]
    row += [cell(para(run(v, size=10), after=0), w) for v, w in zip(values[1:], widths[1:])]
    return table([header, row], widths, GRID, header_rows=1)


def signatures(t, by):
    top = line("top", 6, "000000")
    gap = 900
    w = (WIDTH - gap) // 2
    rows = [[cell(para(run(t["sign_person"] + "\n", size=9) + run("#Person#", size=9), after=0), w, borders=top),
             cell(para("", after=0), gap),
             cell(para(run(t["sign_user"] + "\n" + by, size=9) + run("#User#", size=9), after=0), WIDTH - gap - w,
                  borders=top)]]
    return para("", before=1000, after=0) + table(rows, [w, gap, WIDTH - gap - w], NONE)


def body_of(lang, name):
    t = TEXTS[lang]
    if name == "List":
        return "".join([head(t, numbered=False), para(run("#Title#", bold=True, size=15), before=240, after=120),
                        para(run("#List#"), after=0)])
    title, note, by = t[name]
    out = [head(t), para(run(title, bold=True, size=15), before=240, after=120), facts(t),
           para(run(note), before=200, after=120)]
    if name in ("HandoverOverview", "ReturnOverview"):
        out.append(para(run("#List#"), after=0))
    else:
        out.append(key_table(t, name == "IssueKey"))
        out.append(para(run("#Notes2#"), before=160, after=0))
    out.append(signatures(t, by))
    return "".join(out)


W_NS = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
       'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'


def document_xml(lang, name):
    sect = ('<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:right="1134" w:bottom="1134" '
            'w:left="1134" w:header="567" w:footer="567" w:gutter="0"/></w:sectPr>')
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document %s><w:body>%s%s</w:body>'
            '</w:document>' % (W_NS, body_of(lang, name), sect))


def styles_xml(lang):
    tag = "de-DE" if lang == "de" else "en-GB"
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:styles %s><w:docDefaults><w:rPrDefault><w:rPr>'
            '<w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:eastAsia="Arial" w:cs="Arial"/><w:sz w:val="22"/>'
            '<w:szCs w:val="22"/><w:lang w:val="%s"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>'
            '<w:spacing w:after="120" w:line="264" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>'
            '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
            '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>'
            '<w:tblPr><w:tblCellMar><w:left w:w="80" w:type="dxa"/><w:right w:w="80" w:type="dxa"/></w:tblCellMar>'
            '</w:tblPr></w:style></w:styles>' % (W_NS, tag))


CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                 '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                 '<Default Extension="xml" ContentType="application/xml"/>'
                 '<Override PartName="/word/document.xml" '
                 'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
                 '<Override PartName="/word/styles.xml" '
                 'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
                 '<Override PartName="/docProps/core.xml" '
                 'ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
                 '</Types>')
ROOT_RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
             'officeDocument" Target="word/document.xml"/>'
             '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/'
             'core-properties" Target="docProps/core.xml"/></Relationships>')
DOC_RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
            'Target="styles.xml"/></Relationships>')


def core_xml(lang, name):
    title = name if name == "List" else TEXTS[lang][name][0]
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>%s</dc:title><dc:creator>Clavora</dc:creator>'
            '</cp:coreProperties>' % escape(title))


def write_docx(path, lang, name):
    parts = [("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
             ("docProps/core.xml", core_xml(lang, name)), ("word/_rels/document.xml.rels", DOC_RELS),
             ("word/styles.xml", styles_xml(lang)), ("word/document.xml", document_xml(lang, name))]
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in parts:
            info = zipfile.ZipInfo(part, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, text.encode("utf-8"))
    os.replace(tmp, path)


def main():
    names = ["IssueKey", "ReturnKey", "Lost", "HandoverOverview", "ReturnOverview", "List"]
    for lang in ("de", "en"):
        folder = os.path.join(ROOT, "System", "Languages", lang, "Templates")
        os.makedirs(folder, exist_ok=True)
        for name in names:
            write_docx(os.path.join(folder, name + ".docx"), lang, name)
            print(os.path.relpath(os.path.join(folder, name + ".docx"), ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
