// The old binary spreadsheets (.xls), read with libfreexl. It gives dates, times and both as
// ISO text already, which is the reading rule of ExcelUnit.h.
#include "output/ExcelFormats.h"

#include <QFile>
#include <freexl.h>

namespace clavora {

namespace {
// Closes the library's handle on every way out.
class TXlsHandle {
public:
    // The handle stays null until freexl_open stores one, so a failed open that set nothing closes
    // nothing.
    ~TXlsHandle() {
        if (m_handle) freexl_close(m_handle);
    }
    const void** out() { return &m_handle; }
    const void* get() const { return m_handle; }

private:
    const void* m_handle = nullptr;
};
} // namespace

// Opens the file, picks sheet 0 and copies its cells row by row through setText. Each early return
// leaves ok false with a reason in error.
TSheetReadResult readXlsFile(const QString& fileName, quint64 columns) {
    TSheetReadResult r;
    // The mask must be in place before the first setText, because it decides at that moment which
    // columns keep their text.
    r.sheet.rows.keepColumns(columns);
    TXlsHandle handle;
    const int rc = freexl_open(QFile::encodeName(fileName).constData(), handle.out());
    if (rc != FREEXL_OK || !handle.get()) {
        r.error = QStringLiteral("not a readable .xls file (%1)").arg(rc);
        return r;
    }
    unsigned int sheets = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
        r.error = QStringLiteral("no worksheet");
        return r;
    }
    // The library does not tell which sheet was active when saved: the first one is read.
    if (freexl_select_active_worksheet(handle.get(), 0) != FREEXL_OK) {
        r.error = QStringLiteral("no worksheet");
        return r;
    }
    const char* name = nullptr;
    // fromUtf8 copies the name, so the result does not depend on library memory after the handle
    // closes.
    if (freexl_get_worksheet_name(handle.get(), 0, &name) == FREEXL_OK && name)
        r.sheetName = QString::fromUtf8(name);
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle.get(), &rows, &cols) != FREEXL_OK) {
        r.error = QStringLiteral("damaged worksheet");
        return r;
    }
    // Rows past 1048576 are cut off here without an error, which also keeps the cast to int32_t
    // below in range.
    if (rows > unsigned(kMaxSheetRows)) rows = kMaxSheetRows;
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned short col = 0; col < cols; ++col) {
            FreeXL_CellValue v{};
            // A cell the library cannot give is left empty; it does not fail the whole sheet.
            if (freexl_get_cell_value(handle.get(), row, col, &v) != FREEXL_OK) continue;
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = spreadsheetNumberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                // A null pointer leaves text empty, and the cell is then skipped like a blank one.
                if (v.value.text_value) text = QString::fromUtf8(v.value.text_value);
                break;
            default:
                break;
            }
            // Blank cells take no slot of their own: if C5 holds the only text, setText(2, 4)
            // grows the sheet to five rows, however large the stated dimensions are.
            if (text.isEmpty()) continue;
            if (!r.sheet.setText(col, static_cast<int32_t>(row), text)) {
                r.error = QStringLiteral("too many cells");
                return r;
            }
        }
    }
    // Reached for a sheet without any text too: that is a success with lastRow() at -1.
    r.ok = true;
    return r;
}

} // namespace clavora
