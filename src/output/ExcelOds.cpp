// OpenDocument spreadsheets: our own XML in the zip container, read with Qt's XML stream
// reader.
#include "foundation/XmlCharsUnit.h"
#include "output/ExcelFormats.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace clavora {

namespace {

// Attributes are looked up by these URIs and not by prefix, so a file that binds other prefixes to
// them reads the same. The writer declares the first three under the usual prefixes; kConfigNs
// serves just the reading of settings.xml.
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kConfigNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:config:1.0");
// Goes into both the mimetype entry and the manifest's root entry, which have to name the same
// type.
const QByteArray kOdsMime = "application/vnd.oasis.opendocument.spreadsheet";

// One paragraph's text: runs of blanks after the first as text:s, TABs as text:tab; control
// characters, non-characters and surrogate halves alone, which XML cannot hold, become blanks.
void writeParagraph(QXmlStreamWriter& w, const QString& para) {
    w.writeStartElement(QStringLiteral("text:p"));
    QString run;
    qsizetype i = 0;
    const qsizetype n = para.size();
    // Pending plain text has to go out before an element is written, or the two would change
    // places in the paragraph.
    auto flush = [&] {
        if (!run.isEmpty()) w.writeCharacters(run);
        run.clear();
    };
    while (i < n) {
        const QChar c = para.at(i);
        if (c == u'\t') {
            flush();
            w.writeEmptyElement(QStringLiteral("text:tab"));
            ++i;
        } else if (c == u' ' && (i == 0 || para.at(i - 1) == u' ' || i + 1 == n)) {
            // XML readers of this format collapse blanks, so those at the start, at the end or
            // after another blank are counted and written as elements. In "a  b" the first blank
            // stays plain text in the run and the second becomes one text:s.
            qsizetype j = i;
            while (j < n && para.at(j) == u' ') ++j;
            flush();
            // At most 1000 blanks go into one element, because cellText takes no more than that
            // from a single text:s. 2500 blanks become 1000, 1000 and 500; a remainder of 1 needs
            // no count attribute.
            for (qsizetype left = j - i; left > 0; left -= 1000) {
                w.writeEmptyElement(QStringLiteral("text:s"));
                if (left > 1)
                    w.writeAttribute(QStringLiteral("text:c"),
                                     QString::number(std::min<qsizetype>(left, 1000)));
            }
            i = j;
        } else if (const qsizetype length = xmlCharLength(para, i); length > 0) {
            run += QStringView(para).mid(i, length);
            i += length;
        } else {
            // A character XML cannot carry: a blank stands in its place.
            run += u' ';
            ++i;
        }
    }
    // Text after the last element, or a whole paragraph without any, is still waiting in the run
    // here.
    flush();
    w.writeEndElement();
}

// A zero count writes nothing, so callers can pass their gap unchecked. The attribute still lands
// on the empty element, since the stream writer keeps that tag open until the next thing is
// written.
void writeEmptyCells(QXmlStreamWriter& w, int32_t count) {
    if (count <= 0) return;
    w.writeEmptyElement(QStringLiteral("table:table-cell"));
    if (count > 1) w.writeAttribute(QStringLiteral("table:number-columns-repeated"), QString::number(count));
}

// Builds the whole document in memory, holding empty cells and rows back as counts until something
// filled follows. Empty cells at a row's end and empty rows at the sheet's end are therefore never
// written. A row of "a", "", "", "b" becomes a cell, one empty cell repeated twice, and a cell.
QByteArray contentXml(const TSheetTexts& sheet, const QString& sheetName) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    // Qualified names throughout: the prefixes are declared once here, and the writer need not
    // look them up for every cell.
    w.writeStartElement(QStringLiteral("office:document-content"));
    w.writeAttribute(QStringLiteral("xmlns:office"), kOfficeNs);
    w.writeAttribute(QStringLiteral("xmlns:table"), kTableNs);
    w.writeAttribute(QStringLiteral("xmlns:text"), kTextNs);
    w.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.2"));
    w.writeStartElement(QStringLiteral("office:body"));
    w.writeStartElement(QStringLiteral("office:spreadsheet"));
    w.writeStartElement(QStringLiteral("table:table"));
    w.writeAttribute(QStringLiteral("table:name"), sheetName);
    // At least one column is declared, even when lastCol() is negative.
    const int32_t cols = std::max(sheet.lastCol() + 1, 1);
    w.writeEmptyElement(QStringLiteral("table:table-column"));
    if (cols > 1) w.writeAttribute(QStringLiteral("table:number-columns-repeated"), QString::number(cols));
    int32_t emptyRows = 0;
    // Writes the rows held back as one repeated row. It must run before the next filled row
    // starts, or that row would move up by the number of empty ones.
    auto flushEmptyRows = [&] {
        if (emptyRows == 0) return;
        w.writeStartElement(QStringLiteral("table:table-row"));
        if (emptyRows > 1)
            w.writeAttribute(QStringLiteral("table:number-rows-repeated"), QString::number(emptyRows));
        writeEmptyCells(w, cols);
        w.writeEndElement();
        emptyRows = 0;
    };
    for (const QStringList& row : sheet.rows) {
        bool any = false;
        for (const QString& t : row) any = any || !t.isEmpty();
        if (!any) {
            ++emptyRows;
            continue;
        }
        flushEmptyRows();
        w.writeStartElement(QStringLiteral("table:table-row"));
        int32_t gap = 0;
        for (const QString& t : row) {
            if (t.isEmpty()) {
                ++gap;
                continue;
            }
            writeEmptyCells(w, gap);
            gap = 0;
            w.writeStartElement(QStringLiteral("table:table-cell"));
            // Declared as a string so that a text such as "007" comes back as it is: odsCellValue
            // then returns the paragraphs and derives nothing from a value attribute.
            w.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("string"));
            QString norm = t;
            // The two-character breaks are replaced before the lone CR; the other way round,
            // "a\r\nb" would turn into two line breaks and gain an empty paragraph.
            norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            norm.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
            norm.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            // The split keeps empty parts, so "a\n\nb" gives three paragraphs, the middle one
            // empty, and cellText joins them to the same text again.
            for (const QString& para : norm.split(QLatin1Char('\n'))) writeParagraph(w, para);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement(); // table
    w.writeEndElement(); // spreadsheet
    w.writeEndElement(); // body
    w.writeEndElement(); // document-content
    w.writeEndDocument();
    return out;
}

// Has to list the content and styles parts under the names addOdsEntries gives them; a part added
// or renamed there needs its line here.
QByteArray manifestXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
           "manifest:version=\"1.2\">\n"
           " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"" +
           kOdsMime +
           "\"/>\n"
           " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
           " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
           "</manifest:manifest>\n";
}

QByteArray stylesXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "office:version=\"1.2\"/>\n";
}

} // namespace

// Just fills the archive; saving it is left to the caller, as in writeOdsFile.
void addOdsEntries(const TSheetTexts& sheet, const QString& sheetName, TZipWriter& zip) {
    // The media type comes first and uncompressed, so that a reader recognises the file by it.
    zip.add(QStringLiteral("mimetype"), kOdsMime, true);
    zip.add(QStringLiteral("META-INF/manifest.xml"), manifestXml());
    zip.add(QStringLiteral("styles.xml"), stylesXml());
    zip.add(QStringLiteral("content.xml"), contentXml(sheet, sheetName));
}

TSheetWriteResult writeOdsFile(const TSheetTexts& sheet, const QString& fileName, const QString& sheetName) {
    TZipWriter zip;
    addOdsEntries(sheet, sheetName, zip);
    TSheetWriteResult r;
    r.ok = zip.save(fileName);
    // The error text is taken over just when saving failed.
    if (!r.ok) r.error = zip.errorText();
    return r;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// Returns an empty name when settings.xml cannot be read within its size limit, breaks off early
// or has no ActiveTable item. That is no error: findTable takes an empty name as "the first
// table".
QString activeTableName(TZipReader& zip) {
    const std::optional<QByteArray> data = zip.read(QStringLiteral("settings.xml"), kMaxPackagePartBytes);
    if (!data) return QString();
    QXmlStreamReader xml(*data);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("config-item") &&
            xml.attributes().value(kConfigNs, QStringLiteral("name")) == QLatin1String("ActiveTable"))
            return xml.readElementText();
    }
    return QString();
}

// "PT10H20M30S" (with an optional fraction of seconds) as "10:20:30".
QString durationText(const QString& value) {
    int64_t h = 0, m = 0;
    double s = 0;
    QString num;
    // Set once the T is passed, because an M before it means months and after it minutes.
    bool inTime = false;
    for (QChar c : value) {
        if (c == u'T') {
            inTime = true;
        } else if (c.isDigit() || c == u'.') {
            num += c;
        } else if (inTime && c == u'H') {
            h = num.toLongLong();
            num.clear();
        } else if (inTime && c == u'M') {
            m = num.toLongLong();
            num.clear();
        } else if (inTime && c == u'S') {
            s = num.toDouble();
            num.clear();
        } else {
            // Any other letter drops the digits collected before it, so they cannot run into the
            // next number.
            num.clear();
        }
    }
    // Adding everything up in seconds carries the overflow of each part: "PT90M" gives 5400 and so
    // "01:30:00", and 59.6 seconds round to 60 and give "00:01:00". Hours do not wrap at a day:
    // "PT30H" stays "30:00:00".
    const int64_t total = h * 3600 + m * 60 + std::llround(s);
    if (h < 0 || h > 1000000) return value;
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

// The paragraphs of a cell joined by LF; reads to the cell's end.
// A text beyond kMaxCellChars sets tooLong and stops there.
QString cellText(QXmlStreamReader& xml, bool& tooLong) {
    QString text;
    // The reader stands on the cell's start tag, which counts as the first open element; the loop
    // ends when its end tag brings the depth to 0.
    int depth = 1;
    int paragraphs = 0;
    // Depth of the open annotation, 0 for none. A cell's note holds paragraphs of its own, which
    // must not get into the cell's text.
    int annotation = 0;
    int paragraph = 0; // depth of the open paragraph; text outside paragraphs is layout
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = xml.name();
            // Leaves the switch only after the depth was counted, so that the end tags inside a
            // note still balance.
            if (annotation) break;
            if (name == QLatin1String("annotation")) {
                annotation = depth;
            } else if (!paragraph && (name == QLatin1String("p") || name == QLatin1String("h"))) {
                // The break goes before each paragraph but the first, so an empty paragraph still
                // counts as a line and no break trails at the end.
                if (paragraphs++ > 0) text += QLatin1Char('\n');
                paragraph = depth;
            } else if (name == QLatin1String("s")) {
                // A missing or unreadable count gives 0 and is raised to 1; the upper bound keeps
                // one small element from asking for a huge text.
                const int c = xml.attributes().value(kTextNs, QStringLiteral("c")).toInt();
                text += QString(std::clamp(c, 1, 1000), QLatin1Char(' '));
            } else if (name == QLatin1String("tab")) {
                text += QLatin1Char('\t');
            } else if (name == QLatin1String("line-break")) {
                text += QLatin1Char('\n');
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // Compared before the depth goes down, as both marks hold the depth counted with their
            // own element included.
            if (depth == annotation) annotation = 0;
            if (depth == paragraph) paragraph = 0;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (!annotation && paragraph) text += xml.text();
            break;
        default:
            break;
        }
        // Checked after every token, so the text passes the limit by one token's text at most. The
        // reader is left in the middle of the cell, so the caller has to give up on the file, as
        // readOdsZip does.
        if (text.size() > kMaxCellChars) {
            tooLong = true;
            return QString();
        }
    }
    return text;
}

// A cell's text by the reading rule of ExcelUnit.h; reads to the cell's end.
QString odsCellValue(QXmlStreamReader& xml, bool& tooLong) {
    // Taken before cellText, which moves the reader on to the cell's end. cellText runs for every
    // type, even if its text is then not used, because the row loop relies on the cell being
    // consumed.
    const QXmlStreamAttributes a = xml.attributes();
    const QStringView type = a.value(kOfficeNs, QStringLiteral("value-type"));
    QString text = cellText(xml, tooLong);
    if (type == QLatin1String("float") || type == QLatin1String("percentage") ||
        type == QLatin1String("currency")) {
        bool ok = false;
        const double v = a.value(kOfficeNs, QStringLiteral("value")).toDouble(&ok);
        // The stored value wins over the displayed text, which may be rounded or formatted; the
        // text serves when the value is missing or no number.
        return ok ? spreadsheetNumberText(v) : text;
    }
    if (type == QLatin1String("date")) {
        QString d = a.value(kOfficeNs, QStringLiteral("date-value")).toString();
        if (d.isEmpty()) return text;
        d.replace(QLatin1Char('T'), QLatin1Char(' '));
        // The fraction goes before the midnight test, so "2024-03-05T00:00:00.000" also ends as
        // "2024-03-05", while "2024-03-05T10:20:30.5" becomes "2024-03-05 10:20:30".
        const qsizetype dot = d.indexOf(QLatin1Char('.'));
        if (dot > 0) d.truncate(dot);
        if (d.endsWith(QLatin1String(" 00:00:00"))) d.chop(9);
        return d;
    }
    if (type == QLatin1String("time")) {
        const QString t = a.value(kOfficeNs, QStringLiteral("time-value")).toString();
        return t.isEmpty() ? text : durationText(t);
    }
    if (type == QLatin1String("boolean")) {
        const QStringView b = a.value(kOfficeNs, QStringLiteral("boolean-value"));
        // Anything but "true", a missing value included, reads as FALSE.
        return b == QLatin1String("true") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    return text;
}

// A repeat count; 1 for none or a nonsense value, at most 2^31 (so that sums stay exact).
int64_t repeatCount(const QXmlStreamAttributes& a, const QString& name) {
    const int64_t n = a.value(kTableNs, name).toLongLong();
    return n < 1 ? 1 : std::min<int64_t>(n, int64_t(1) << 31);
}

// Finds the active table (else the first) on a fresh reading of content.xml; false with the
// error when there is none.
bool findTable(TZipReader& zip, const QString& active, std::unique_ptr<QIODevice>& device,
               QXmlStreamReader& xml, TSheetReadResult& r) {
    device = zip.openEntry(QStringLiteral("content.xml"));
    if (!device) {
        r.error = QStringLiteral("no content: ") + zip.errorText();
        return false;
    }
    // The reader only borrows the device; the caller owns it and has to keep it alive as long as
    // it reads from xml.
    xml.setDevice(device.get());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("table") ||
            xml.namespaceUri() != kTableNs)
            continue;
        const QString name = xml.attributes().value(kTableNs, QStringLiteral("name")).toString();
        if (!active.isEmpty() && name != active) {
            // Steps over the whole table with all it holds, so a table nested in it is not taken
            // for a sheet.
            xml.skipCurrentElement();
            continue;
        }
        // On success the reader stays on the table's start tag, which is where the row loop of
        // readOdsZip expects it.
        r.sheetName = name;
        return true;
    }
    r.error = xml.hasError() ? xml.errorString() : QStringLiteral("no table");
    return false;
}

} // namespace

TSheetReadResult readOdsZip(TZipReader& zip, quint64 columns) {
    TSheetReadResult r;
    r.sheet.rows.keepColumns(columns);
    if (!zip.contains(QStringLiteral("content.xml"))) {
        r.error = QStringLiteral("no content");
        return r;
    }
    const QString active = activeTableName(zip);
    std::unique_ptr<QIODevice> device;
    QXmlStreamReader xml;
    // The active table, else the first.
    if (!findTable(zip, active, device, xml, r)) {
        // Without a name the first search already accepted any table, so a second one could find
        // nothing more.
        if (active.isEmpty()) return r;
        // The reader lets go of the old device before findTable replaces it, and the search starts
        // again at the top of content.xml. The old error is cleared too, or it would remain in a
        // successful result.
        xml.clear();
        r.error.clear();
        if (!findTable(zip, QString(), device, xml, r)) return r;
    }
    // Drops the rows read so far, so that a failure never hands out half a sheet.
    auto fail = [&r](const QString& error) {
        r.error = error;
        r.sheet = TSheetTexts();
        return r;
    };

    // Rows and columns may run past the sheet's end while they are empty (files end with a
    // million empty rows); a text beyond it is an error, as in CSV.
    int64_t row = 0;
    // Counts the open elements that hold rows, the table itself being the first. Rows and skipped
    // elements consume their own end tags, so an end tag seen by this loop closes a group or the
    // table.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (t != QXmlStreamReader::StartElement) continue;
        if (xml.name() != QLatin1String("table-row")) {
            // Row groups and header rows hold rows; everything else is skipped.
            if (xml.name() == QLatin1String("table-row-group") ||
                xml.name() == QLatin1String("table-header-rows") || xml.name() == QLatin1String("table-rows"))
                ++depth;
            else
                xml.skipCurrentElement();
            continue;
        }
        const int64_t rowRepeat = repeatCount(xml.attributes(), QStringLiteral("number-rows-repeated"));
        // Collected first and stored afterwards, because the limits depend on the whole row and a
        // repeated row needs its cells several times.
        QList<std::pair<int32_t, QString>> cells; // column and text of the filled cells
        int64_t col = 0;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType ct = xml.readNext();
            if (ct == QXmlStreamReader::EndElement) break; // the row's end
            if (ct != QXmlStreamReader::StartElement) continue;
            if (xml.name() != QLatin1String("table-cell") &&
                xml.name() != QLatin1String("covered-table-cell")) {
                xml.skipCurrentElement();
                continue;
            }
            // Read before odsCellValue, which moves the reader past this cell's attributes.
            const int64_t colRepeat = repeatCount(xml.attributes(), QStringLiteral("number-columns-repeated"));
            bool tooLong = false;
            const QString text = odsCellValue(xml, tooLong);
            if (tooLong) return fail(QStringLiteral("cell text too long"));
            if (!text.isEmpty()) {
                // Checked before the loop, so a huge repeat of a filled cell is refused without
                // making its copies. With col 3 and a repeat of 2 the text goes to columns 3 and
                // 4, and col becomes 5.
                if (col + colRepeat > kMaxSheetCols) return fail(QStringLiteral("cell beyond the sheet limits"));
                for (int64_t k = 0; k < colRepeat; ++k) cells.append({static_cast<int32_t>(col + k), text});
            }
            col += colRepeat;
        }
        if (!cells.isEmpty()) {
            // This also keeps the row number within 32 bits for the cast below; empty rows skip
            // the check and just advance the count.
            if (row + rowRepeat > kMaxSheetRows) return fail(QStringLiteral("row beyond the sheet limits"));
            // Every repeated row takes the cells up to its last text: counted before any is made.
            const int64_t rowSlots = int64_t(cells.last().first) + 1;
            // A row whose last text is in column 4 takes 5 slots, and repeated 10 times it takes
            // 50, even if the columns before it are empty.
            if (r.sheet.cellSlots + rowSlots * rowRepeat > kMaxSheetCells) return fail(QStringLiteral("too many cells"));
            for (int64_t k = 0; k < rowRepeat; ++k) {
                for (const auto& [c, text] : cells) {
                    if (!r.sheet.setText(c, static_cast<int32_t>(row + k), text))
                        return fail(QStringLiteral("too many cells"));
                }
            }
        }
        // Advances for empty rows as well, so that later rows keep their place.
        row += rowRepeat;
    }
    // Broken or cut-off XML also ends the loops above, so only this test tells it from the table's
    // proper end.
    if (xml.hasError()) return fail(xml.errorString());
    // Parsing stopped at the table's end. The rest of the entry is read as well, and a failure
    // there discards the sheet.
    if (!readZipEntryToEnd(*device)) return fail(device->errorString());
    r.ok = true;
    return r;
}

} // namespace clavora
