/*
 * Checks painted list rows, the space beside a form, a detachable menu bar and link labels. The
 * row tests first fix the geometry in plain numbers, then paint rows into off-screen images and
 * use inkOf to find the columns that differ from the background, which shows where text starts,
 * ends or leaves a gap. The check list and link tests send simulated clicks to shown widgets. For
 * links the opener is replaced by a recorder, so a click only leaves an entry in a list.
 */
#include "shell/BasicsWinUnit.h"
#include "shell/RowPartsUnit.h"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace clavora::test {
namespace {

// ---------------------------------------------------------------------------------------------
// Owner-drawn list rows

TEST(ListRows, GeometryOfCheckBoxAndTextParts) {
    // A rectangle made of two points includes both corners. The box sits 2 pixels in from the left
    // and top, and its side is the row height less 3, 20 giving 17. With a box the text moves
    // right by 20 * charWidth / 9, truncated: for width 8 that is 17, hence 10 + 2 + 17 = 29.
    const struct {
        QRect row;
        bool box;
        int charWidth;
        QRect checkBox, text;
    } cases[] = {
        {QRect(0, 0, 200, 20), false, 9, QRect(), QRect(QPoint(2, 1), QPoint(199, 19))},
        {QRect(0, 0, 200, 20), true, 9, QRect(2, 2, 17, 17), QRect(QPoint(22, 1), QPoint(199, 19))},
        {QRect(10, 40, 200, 24), true, 8, QRect(12, 42, 21, 21),
         QRect(QPoint(29, 41), QPoint(209, 63))}, // 160 div 9
    };
    for (const auto& c : cases) {
        TTextMetrics m;
        m.charWidth = c.charWidth;
        m.textTopOffset = 1;
        const TListRowGeometry g = listRowGeometry(c.row, c.box, m);
        EXPECT_EQ(g.checkBox, c.checkBox) << c.row.y();
        EXPECT_EQ(g.text, c.text) << c.row.y();
    }
    // The text area starts at 2, the left part takes 30 and 8 more stay free, which gives 40; at
    // the right 2 pixels are kept, so 199 becomes 197.
    EXPECT_EQ(rowRightTextRect(QRect(QPoint(2, 1), QPoint(199, 19)), 30),
              QRect(QPoint(40, 1), QPoint(197, 19)));
}

// The two parts of a row in a row too narrow for both: the name whole while the right part
// keeps two fifths, never one part over the other.
TEST(ListRows, PartsShareANarrowRowWithoutOverlapping) {
    // With a right part, 10 pixels are set aside first, so 200 leaves 190 to share. Two fifths of
    // that are 76 and the name gets 114; a right part needing only 40 leaves the name 150. Without
    // a right part nothing is set aside, and a name of 80 gets all of a room of 50.
    const struct {
        int room, left, right;
        int wantLeft, wantRight;
    } cases[] = {
        {200, 60, 80, 60, 80},   // both fit
        {200, 120, 120, 114, 76}, // both cut, the right to two fifths
        {200, 150, 40, 150, 40},  // the name long, the right short: both whole
        {200, 170, 40, 150, 40},  // the name cut to what the right part leaves
        {200, 20, 300, 20, 170},  // a short name whole, the right part takes the rest
        {200, 80, 0, 80, 0},      // no right part
        {50, 80, 0, 50, 0},
        {5, 80, 30, 0, 0},        // no room at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.room << " " << c.left << " " << c.right);
        const TRowPartWidths w = rowPartWidths(c.room, c.left, c.right);
        EXPECT_EQ(w.left, c.wantLeft);
        EXPECT_EQ(w.right, c.wantRight);
        // A room of 5 is smaller than the gap itself, so the bound is raised to 10: both widths
        // are 0 there, and 0 + 0 + 10 still holds.
        if (c.right > 0) {
            EXPECT_LE(w.left + w.right + 10, std::max(c.room, 10));
        }
    }
}

// The columns of a band of a picture that hold something other than the background.
struct Ink {
    // Columns count from the image's left edge, not the band's; -1 means that nothing but
    // background was found.
    int first = -1, last = -1;
    bool light = false, dark = false;
};
// Goes through the band column by column from the left, so the first differing pixel fixes first
// for good and last ends on the rightmost marked column. Only an exact match counts as background,
// so smoothed glyph edges are ink too. Light and dark need all three channels beyond their limit.
Ink inkOf(const QImage& img, const QRect& band, QRgb background) {
    Ink ink;
    for (int x = band.left(); x <= band.right(); ++x) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const QRgb p = img.pixel(x, y);
            if (p == background) continue;
            if (ink.first < 0) ink.first = x;
            ink.last = x;
            ink.light = ink.light || (qRed(p) > 0xC0 && qGreen(p) > 0xC0 && qBlue(p) > 0xC0);
            ink.dark = ink.dark || (qRed(p) < 0x60 && qGreen(p) < 0x60 && qBlue(p) < 0x60);
        }
    }
    return ink;
}
// Takes the image's top left pixel as background, even for a band that starts elsewhere, so no
// text or box may reach that corner.
Ink inkOf(const QImage& img, const QRect& band) {
    return inkOf(img, band, img.pixel(0, 0));
}

// Paints single rows of a list that is not shown. The framework builds a new object for each test,
// so a row added by one test is absent in the next.
class ListRowPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* t : {"Haus 1\t3 Schlüssel", "Zeile B", "Zeile C"}) list.addItem(QString::fromUtf8(t));
    }
    QImage paintRow(int row, bool selected, bool parentColor = false) {
        QImage img(kWidth, 20, QImage::Format_RGB32);
        // Magenta is no colour of a row, so a corner left unpainted fails the background checks.
        img.fill(Qt::magenta);
        QPainter p(&img);
        drawListItem(p, &list, list.model()->index(row, 0), img.rect(), selected, parentColor);
        return img;
    }
    static constexpr int kWidth = 300;
    QListWidget list;
};

TEST_F(ListRowPaintTest, RowsAreStripedAndSelectedRowsNavyWithWhiteText) {
    const struct {
        int row;
        bool selected;
        QColor background;
    } cases[] = {
        {0, false, QColor(0xFF, 0xFF, 0xFF)},
        {1, false, QColor(0xE8, 0xFF, 0xF0)}, // pale green
        {2, false, QColor(0xFF, 0xFF, 0xFF)},
        {1, true, QColor(0x00, 0x00, 0x80)}, // navy
    };
    for (const auto& c : cases) {
        const QImage img = paintRow(c.row, c.selected);
        EXPECT_EQ(img.pixelColor(0, 0), c.background) << c.row;
        EXPECT_EQ(img.pixelColor(kWidth - 1, 19), c.background) << c.row;
        const Ink ink = inkOf(img, img.rect());
        ASSERT_GE(ink.first, 0) << "no text drawn in row " << c.row;
        EXPECT_TRUE(c.selected ? ink.light : ink.dark) << c.row; // white on navy, else dark
    }
    // Row 1 would be pale green by its stripe; with the parent colour asked for it takes the
    // palette's Window colour instead. Selection still comes first, as the navy corner shows.
    QPalette pal = list.palette();
    pal.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    list.setPalette(pal);
    EXPECT_EQ(paintRow(1, false, true).pixelColor(0, 0), QColor(0x12, 0x34, 0x56)); // follows its parent
    EXPECT_EQ(paintRow(1, true, true).pixelColor(0, 0), QColor(0x00, 0x00, 0x80));
}

TEST_F(ListRowPaintTest, TheTabPartStandsRightAlignedAtTheRowsRightEdge) {
    const QFontMetrics fm(list.font());
    const int leftWidth = fm.horizontalAdvance(QString::fromUtf8("Haus 1"));
    const int rightWidth = fm.horizontalAdvance(QString::fromUtf8("3 Schlüssel"));
    const int rightEdge = kWidth - 1 - 2; // the row's right edge less the 2-pixel margin
    // The bands below make sense only if both parts fit with free space between them, so a font
    // too wide for the row stops the test here.
    ASSERT_LT(2 + leftWidth + 8, rightEdge - rightWidth - 10);

    const QImage tab = paintRow(0, false);
    const Ink left = inkOf(tab, QRect(0, 0, 2 + leftWidth + 4, 20));
    // Text starts at x 2, but a glyph may begin a little right of its origin, so up to 3 pixels
    // more are allowed.
    EXPECT_GE(left.first, 2);
    EXPECT_LE(left.first, 2 + 3);
    const Ink gap =
        inkOf(tab, QRect(2 + leftWidth + 4, 0, rightEdge - rightWidth - 2 - (2 + leftWidth + 4), 20));
    EXPECT_EQ(gap.first, -1) << "the second part is not at the left";
    const Ink right =
        inkOf(tab, QRect(rightEdge - rightWidth - 2, 0, kWidth - (rightEdge - rightWidth - 2), 20));
    ASSERT_GE(right.last, 0);
    EXPECT_LE(right.last, rightEdge);
    EXPECT_GE(right.last, rightEdge - 3);

    const QImage plain = paintRow(1, false); // no TAB: all at the left
    EXPECT_EQ(inkOf(plain, QRect(kWidth / 2, 0, kWidth / 2, 20)).first, -1);
}

// A name and a department longer than the row together: both drawn cut, with the gap between
// them kept (no column where the two parts run into each other).
TEST_F(ListRowPaintTest, ALongNameAndALongRightPartStandApart) {
    list.addItem(QString::fromUtf8("Müller-Lüdenscheidt, Karl-Theodor Maximilian\tFacility Management Nord-West"));
    const QImage img = paintRow(list.count() - 1, false);
    const Ink all = inkOf(img, img.rect());
    ASSERT_GE(all.first, 0);
    // Counts neighbouring empty columns between the first and last ink; an inked column sets the
    // count back to 0. The longest run stands for the gap between the parts.
    int longestRun = 0;
    for (int x = all.first, run = 0; x <= all.last; ++x) {
        run = inkOf(img, QRect(x, 0, 1, 20)).first < 0 ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    EXPECT_GE(longestRun, 6) << "the two parts run into each other";
    EXPECT_GE(all.last, kWidth - 1 - 2 - 3) << "the right part still ends at the row's right edge";
}

// Names that fit their row are drawn whole in every font size: the measured width is rounded,
// and a name a fraction of a pixel wider than its measure once lost its end to "..." ("Key 10"
// drawn "Key ..." in a list with room to spare).
TEST(ListRows, ANameThatFitsItsRowIsDrawnWhole) {
    constexpr int kWidth = 400;
    int tried = 0;
    for (int pointSize = 7; pointSize <= 16; ++pointSize) {
        QListWidget list;
        QFont font = list.font();
        font.setPointSize(pointSize);
        list.setFont(font);
        for (int n = 1; n <= 120; ++n) {
            const QString name = QStringLiteral("Key %1").arg(n);
            list.clear();
            list.addItem(name + QStringLiteral("\tSystem1"));
            const QRect rowRect(0, 0, kWidth, 24);
            QImage drawn(rowRect.size(), QImage::Format_RGB32);
            drawn.fill(Qt::white);
            {
                QPainter p(&drawn);
                drawListItem(p, &list, list.model()->index(0, 0), rowRect, false);
            }
            // The same row with the name drawn as it stands.
            QImage whole(rowRect.size(), QImage::Format_RGB32);
            whole.fill(Qt::white);
            {
                QPainter p(&whole);
                // The fill is read from the drawn row, so that the left halves can differ in the
                // name alone and not in the background.
                p.fillRect(rowRect, drawn.pixelColor(0, 0));
                p.setFont(list.font());
                p.setPen(list.palette().color(QPalette::Text));
                p.drawText(listRowGeometry(rowRect, false, textMetrics()).text,
                           Qt::TextSingleLine | Qt::AlignTop | Qt::AlignLeft, name);
            }
            // The right part is drawn in only one of the pictures, so the half it stands in is
            // left out of the comparison.
            const QRect leftHalf(0, 0, kWidth / 2, rowRect.height());
            ASSERT_EQ(drawn.copy(leftHalf), whole.copy(leftHalf))
                << "\"" << name.toStdString() << "\" cut at " << pointSize << " pt";
            ++tried;
        }
    }
    EXPECT_EQ(tried, 10 * 120);
}

// A check list: the box at the row's left, the text moved right by 20/9 characters.
TEST(ListRows, CheckListRowsDrawTheBoxAndAClickOnItTogglesIt) {
    QListWidget list;
    for (const char* t : {"Haupteingang", "Keller"}) {
        auto* item = new QListWidgetItem(QString::fromUtf8(t), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    setOwnerDrawnList(&list);
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    const QRect row0 = list.visualItemRect(list.item(0));
    EXPECT_EQ(row0.height(), textMetrics().rowHeight);
    const TListRowGeometry g = listRowGeometry(row0, true, textMetrics());
    // Shifts the painter so that the row's top left lands on pixel 0, 0, then returns only the
    // box's part of the picture. Two results therefore differ only if the box itself is drawn
    // differently.
    auto paint = [&](Qt::CheckState state, bool enabled) {
        QImage img(row0.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.translate(-row0.topLeft());
            drawCheckBoxItem(p, &list, row0, state, enabled);
        }
        return img.copy(g.checkBox.translated(-row0.topLeft()));
    };
    const QImage off = paint(Qt::Unchecked, true);
    // White is named here because the cut-out's corner pixel may already belong to the box, which
    // the shorter form would take for background.
    EXPECT_NE(inkOf(off, off.rect(), qRgb(255, 255, 255)).first, -1) << "no box drawn";
    EXPECT_NE(paint(Qt::Checked, true), off);
    EXPECT_NE(paint(Qt::Unchecked, false), off);

    // Through the list itself: the delegate stripes and moves the text past the box.
    const QImage shown = list.viewport()->grab().toImage();
    const QRect row1 = list.visualItemRect(list.item(1));
    EXPECT_EQ(shown.pixelColor(row1.right() - 1, row1.bottom() - 1), QColor(0xE8, 0xFF, 0xF0));
    // Starts right of the box, since the box would otherwise be the first ink found.
    const Ink text = inkOf(shown, QRect(g.checkBox.right() + 1, row0.top() + 1, 200, row0.height() - 2),
                           qRgb(255, 255, 255));
    EXPECT_GE(text.first, g.text.left());
    EXPECT_LE(text.first, g.text.left() + 3);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, g.checkBox.center());
    EXPECT_EQ(list.item(0)->checkState(), Qt::Checked);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(g.text.left() + 30, row0.center().y()));
    EXPECT_EQ(list.item(0)->checkState(), Qt::Checked); // a click on the text selects only
    EXPECT_EQ(list.currentRow(), 0);
    list.item(1)->setFlags(list.item(1)->flags() & ~Qt::ItemIsEnabled);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      listRowGeometry(row1, true, textMetrics()).checkBox.center());
    EXPECT_EQ(list.item(1)->checkState(), Qt::Unchecked);
}

// ---------------------------------------------------------------------------------------------
// Work area beside a form, main menu

TEST(Layout, WorkAreaBesideAForm) {
    // The strips keep the full height of the area. In the first case the form ends at 300 + 800 =
    // 1100, which leaves 820 at the right. In the last it ends at 3400, beyond the area's end at
    // 3200, and the width becomes 0 rather than -200.
    const struct {
        QRect area, form, left, right;
    } cases[] = {
        {QRect(0, 0, 1920, 1040), QRect(300, 100, 800, 600), QRect(0, 0, 300, 1040),
         QRect(1100, 0, 820, 1040)},
        {QRect(0, 0, 1920, 1040), QRect(0, 0, 1920, 1040), QRect(0, 0, 0, 1040), QRect(1920, 0, 0, 1040)},
        {QRect(1920, 30, 1280, 1000), QRect(2000, 50, 1400, 600), QRect(1920, 30, 80, 1000),
         QRect(3400, 30, 0, 1000)},
    };
    for (const auto& c : cases) {
        const auto [left, right] = workAreaBeside(c.area, c.form);
        EXPECT_EQ(left, c.left) << c.form.x();
        EXPECT_EQ(right, c.right) << c.form.x();
    }
    QWidget form;
    form.setGeometry(100, 80, 300, 200);
    form.show();
    const auto [left, right] = getWorkAreaBesideForm(&form);
    // Left plus width is the first column after a rectangle, whereas QRect::right() is one less,
    // so the strips meet the window frame without gap or overlap.
    EXPECT_EQ(left.x() + left.width(), form.frameGeometry().x());
    EXPECT_EQ(right.x(), form.frameGeometry().x() + form.frameGeometry().width());
    EXPECT_EQ(left.height(), form.screen()->availableGeometry().height());
    EXPECT_EQ(getWorkAreaBesideForm(nullptr), (QPair<QRect, QRect>{}));
}

TEST(Menus, DetachedMenuBarComesBackWithItsItems) {
    QMainWindow window;
    QAction* open = window.menuBar()->addMenu(QStringLiteral("Datei"))->addAction(QStringLiteral("Öffnen"));
    window.show();
    // Becomes null by itself if the bar is deleted, which a plain pointer could not tell.
    QPointer<QMenuBar> original = window.menuBar();

    std::unique_ptr<QMenuBar> taken = detachMainMenu(&window);
    ASSERT_EQ(taken.get(), original.data());
    EXPECT_EQ(window.menuWidget(), nullptr);
    EXPECT_EQ(taken->parent(), nullptr);
    // QMainWindow gets rid of a replaced menu bar with a delayed delete, which strikes only when
    // events run. Carrying out such deletes now shows whether the bar has really left the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(original) << "the window deleted the bar it gave away";
    EXPECT_EQ(detachMainMenu(&window), nullptr); // none left: none made either
    // Asked through menuWidget(), since menuBar() would create an empty bar when there is none.
    EXPECT_EQ(window.menuWidget(), nullptr);

    attachMainMenu(&window, std::move(taken));
    EXPECT_EQ(window.menuWidget(), original.data());
    EXPECT_EQ(original->parent(), &window);
    EXPECT_TRUE(original->isVisible());
    EXPECT_EQ(original->actions().first()->menu()->actions().first(), open);
    EXPECT_EQ(detachMainMenu(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Link labels

TEST(Links, LinkLabelsLookAndActLikeLinks) {
    QStringList opened;
    setUrlOpener([&](const QString& target, bool local) {
        opened << (local ? QStringLiteral("file:") : QStringLiteral("url:")) + target;
        return true;
    });
    QLabel label(QStringLiteral("Hilfe & Support"));
    makeLinkLabel(&label, QStringLiteral("https://example.org/hilfe"));
    makeLinkLabel(&label, QStringLiteral("https://example.org/hilfe")); // twice: still one handler
    label.resize(label.sizeHint());
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));

    EXPECT_EQ(label.text(), QStringLiteral("Hilfe & Support")); // texts stay translatable
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(label.toolTip(), QStringLiteral("https://example.org/hilfe"));
    const QImage look = label.grab().toImage();
    bool blue = false;
    for (int x = 0; x < look.width() && !blue; ++x)
        for (int y = 0; y < look.height() && !blue; ++y) {
            const QColor c = look.pixelColor(x, y);
            // Accepts blue blended with a light background as well: strong blue, well above red,
            // with red and green nearly equal.
            blue = c.blue() > 0xC0 && c.blue() - c.red() > 0x60 && std::abs(c.red() - c.green()) < 0x20;
        }
    EXPECT_TRUE(blue) << "the text is not drawn blue";

    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("url:https://example.org/hilfe")});
    EXPECT_TRUE(label.isEnabled());
    QTest::mouseClick(&label, Qt::RightButton);
    {
        TNestingScope busy; // another command lets messages run: the click is dropped
        QTest::mouseClick(&label, Qt::LeftButton);
    }
    EXPECT_EQ(opened.size(), 1);

    QLabel folder(QStringLiteral("Vorlagen"));
    // makeFolderLabel is given no path: the tool tip set before the call is what the click opens,
    // and as a local path.
    folder.setToolTip(QStringLiteral("/data/Clavora/Vorlagen"));
    makeFolderLabel(&folder);
    folder.show();
    QTest::mouseClick(&folder, Qt::LeftButton);
    EXPECT_EQ(opened.value(1), QStringLiteral("file:/data/Clavora/Vorlagen"));
}

} // namespace
} // namespace clavora::test
