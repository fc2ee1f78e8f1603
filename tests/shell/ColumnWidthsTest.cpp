// Columns sized to their texts: every row counts, however long the list; the widest text as the
// view draws it wins over one with more characters; the title is the least, the maximum the most.
#include "shell/ColumnWidthsUnit.h"
#include "support/ColumnFit.h"

#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

TEST(ColumnWidths, EveryRowCountsAndTheTextAsDrawnWins) {
    const struct {
        const char* what;
        int rows;
        int wideRow;         // the row holding the wide text (-1: none)
        const char* wide;    // its text
        const char* usual;   // every other row's text
    } cases[] = {
        {"one wide text in the middle of many", 5000, 2500, "Schl\xC3\xBCssel Hauptgeb\xC3\xA4ude Nordfl\xC3\xBCgel 17", "HS 1"},
        {"fewer but wider letters", 3000, 1200, "WWWWWWWW", "iiiiiiiiiiii"},
        {"dates that differ in their words", 3000, 2999, "R\xC3\xBC" "ck. 2024-03-02 10:00", "Ausg. 2024-03-01 10:00"},
        {"the last row", 3000, 2999, "Anlage Nord Campus", "Anlage"},
        {"empty rows under a title", 100, -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStandardItemModel model(c.rows, 2);
        model.setHorizontalHeaderLabels({QStringLiteral("Objekt"), QStringLiteral("Bemerkung")});
        std::vector<QString> texts(static_cast<size_t>(c.rows));
        for (int r = 0; r < c.rows; ++r) {
            texts[static_cast<size_t>(r)] = QString::fromUtf8(r == c.wideRow ? c.wide : c.usual);
            model.setItem(r, 0, new QStandardItem(texts[static_cast<size_t>(r)]));
        }
        QTableView view;
        view.setModel(&model);
        view.resize(600, 400);
        view.show();
        const TColumnTexts columnTexts{c.rows, [&](int row, int) -> QStringView { return texts[static_cast<size_t>(row)]; }};
        sizeColumnsToTexts(&view, {0}, columnTexts, 10000);
        EXPECT_EQ(cutColumns(&view, {0}, 10000), "");
        if (c.wideRow < 0) {
            EXPECT_EQ(view.columnWidth(0), view.horizontalHeader()->sectionSizeHint(0));
        }
        // At most the maximum; never under the title.
        sizeColumnsToTexts(&view, {0}, columnTexts, 20);
        EXPECT_EQ(view.columnWidth(0), std::max(20, view.horizontalHeader()->sectionSizeHint(0)));
    }
}

} // namespace
} // namespace clavora::test
