// A list print's one wait: its bar moves through every step (the table read from the records,
// the columns fitted, the page built, the pages made, the file finished) and a cancel at any
// step ends it there, with no document written, an earlier one of that name left as it was, and
// the user told that it was cancelled; on the own engine's way and on the converter's.
#include "output/ListPrintProgressUnit.h"

#include "domain/DomainFixture.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ParamsUnit.h"
#include "foundation/WideSLUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/KeyListPrintUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/RecordListPrintUnit.h"
#include "output/RecordTablesUnit.h"
#include "output/wkHtmlToXDynamic.h"
#include "shell/BasicsWinUnit.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <set>
#include <vector>

namespace clavora {
namespace {

using Phase = TListPrintPhase;

const char* phaseName(Phase p) {
    switch (p) {
    case Phase::Table:
        return "table";
    case Phase::Fit:
        return "fit";
    case Phase::Page:
        return "page";
    case Phase::Render:
        return "render";
    case Phase::Finish:
        return "finish";
    }
    return "?";
}

// What the panel was told: each look's step and share.
struct Look {
    Phase phase;
    int32_t percent;
};

class ListPrintProgress : public test::DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        PgmSet().DataPath = dir.path() + u'/';
        m_pgm.emplace();
        PgmSet().PgmFolder = test::sourceRootDir(); // the shipped list page
        QFile fields(test::sourceRootDir() + QStringLiteral("/System/Fields.csv"));
        ASSERT_TRUE(fields.open(QIODevice::ReadOnly));
        ASSERT_EQ(fieldDefinitions().parse(fieldsTextToUtf8(fields.readAll())), TFieldsParse::ok);
        installReceiptOutput();
        userAuth().Rights[UserCanPrint] = UaYesAll;
        m_opener = setUrlOpener([](const QString&, bool) { return true; });
    }
    void TearDown() override {
        setListPrintSink({});
        setKeepHtmlToPdfConverterWarm(false);
        setUrlOpener(m_opener);
        resetTableOutputRoutes();
        resetListColumnSets();
        resetFieldDefinitions();
        userAuth().Rights[UserCanPrint] = UaNotDef;
        m_pgm.reset();
        DomainFixture::TearDown();
    }
    TKeyListPrint keys(int count) {
        TKeyListPrint list;
        for (int i = 1; i <= count; ++i)
            list.listedKeys.push_back(item(rcKey, {{"n", "S-" + QByteArray::number(i)}, {"total", "1"}}));
        db().rebuildTextCache();
        return list;
    }
    static void keyOrder(TPrintOrder& order, const QString& pdf) {
        order.orderKind = rcKey;
        order.transType = tmList;
        order.outputFormat = kOutputPdf;
        order.whatOption = kKeyListListed;
        order.pdfFile = pdf;
    }
    // A converter that starts and then says nothing: its job waits, looking at the panel.
    void silentConverter() {
        const QString path = dir.filePath(QStringLiteral("silent-converter"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nif [ \"$1\" = --version ]; then echo 1.0; exit 0; fi\nexec sleep 60\n");
        f.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
        setHtmlToPdfConverterPath(path);
        setHtmlToPdfConverterTimeoutMs(120000);
        setKeepHtmlToPdfConverterWarm(true);
        warmUpHtmlToPdfConverter();
        ASSERT_TRUE(htmlToPdfConverterIsWarm());
    }

    std::optional<ScopedPgmSet> m_pgm;
    TUrlOpener m_opener;
};

// A long key list on the own engine: every step is told, in order, the bar moving within each
// (the converter's step tells no share on the other way), up to the whole; the file is made.
TEST_F(ListPrintProgress, ALongListShowsItsProgressInEveryStep) {
    const TKeyListPrint list = keys(kLongDocumentRows + 1);
    std::vector<Look> looks;
    setListPrintSink([&looks](Phase phase, int32_t percent) {
        looks.push_back({phase, percent});
        return true;
    });
    TPrintOrder order;
    keyOrder(order, dir.filePath(QStringLiteral("keys.pdf")));
    ASSERT_EQ(runKeyListOutput(list, order), rOk) << lastMessage().toStdString();
    QByteArray pdf;
    ASSERT_EQ(ReadFileToString(pdf, order.pdfFile), rOk);
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(shown.requests.empty()) << lastMessage().toStdString();

    std::map<Phase, std::set<int32_t>> shares;
    int32_t last = 0;
    Phase lastPhase = Phase::Table;
    for (const Look& l : looks) {
        EXPECT_GE(l.phase, lastPhase) << "the steps come in order";
        lastPhase = l.phase;
        if (l.percent < 0) continue;
        EXPECT_GE(l.percent, last) << phaseName(l.phase) << ": the bar never goes back";
        last = l.percent;
        shares[l.phase].insert(l.percent);
    }
    for (const Phase p : {Phase::Table, Phase::Fit, Phase::Page, Phase::Render})
        EXPECT_GE(shares[p].size(), 3u) << phaseName(p) << ": the bar moves within the step";
    EXPECT_FALSE(shares[Phase::Finish].empty()) << "the file's end is told";
    EXPECT_EQ(last, 100);
    EXPECT_LT(looks.size(), 2000u) << "a look per thousandth at most, not one per row";
}

// Cancelled at the first look of each step, on either way: the print stops at that look (asks
// no more), writes nothing (an earlier document stays as it was, else none is there), and says
// that it was cancelled and nothing written; the next print is made.
TEST_F(ListPrintProgress, ACancelIsHonouredInEveryStepOnBothWays) {
    const TKeyListPrint longList = keys(kLongDocumentRows + 1);
    TKeyListPrint shortList = longList;
    shortList.listedKeys.resize(80);
    const struct {
        const char* way;
        Phase phase;
        bool converter;
        bool earlier; // an earlier document of that name
    } cases[] = {
        {"own engine", Phase::Table, false, false},  {"own engine", Phase::Fit, false, true},
        {"own engine", Phase::Page, false, false},   {"own engine", Phase::Render, false, true},
        {"own engine", Phase::Finish, false, false}, {"own engine", Phase::Finish, false, true},
        {"converter", Phase::Table, true, true},     {"converter", Phase::Fit, true, false},
        {"converter", Phase::Page, true, true},      {"converter", Phase::Render, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.way) + ", cancelled at " + phaseName(c.phase) +
                     (c.earlier ? ", earlier file" : ""));
        if (c.converter) silentConverter();
        const QString target = dir.filePath(QStringLiteral("cancel.pdf"));
        QFile::remove(target);
        if (c.earlier) {
            ASSERT_EQ(WriteStringToFile(target, "%PDF-1.4 earlier"), rOk);
        }
        const QDir temp(getInstanceTempFolder(true));
        const QStringList parts{QStringLiteral("*.pdf"), QStringLiteral("*.htm")};
        const QStringList before = temp.entryList(parts, QDir::Files);
        int afterCancel = 0;
        bool cancelled = false;
        setListPrintSink([&](Phase phase, int32_t) {
            if (cancelled) ++afterCancel;
            cancelled = cancelled || phase == c.phase;
            return !cancelled;
        });
        shown.requests.clear();
        TPrintOrder order;
        keyOrder(order, target);
        EXPECT_EQ(runKeyListOutput(c.converter ? shortList : longList, order), rErr_Handled);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(afterCancel, 0) << "the print ends at the look that cancels";
        ASSERT_EQ(shown.requests.size(), 1u);
        EXPECT_EQ(lastMessage(), listPrintCancelledText());
        if (c.earlier) {
            QByteArray pdf;
            ASSERT_EQ(ReadFileToString(pdf, target), rOk);
            EXPECT_EQ(pdf, "%PDF-1.4 earlier");
        } else {
            EXPECT_FALSE(QFileInfo::exists(target));
        }
        EXPECT_EQ(temp.entryList(parts, QDir::Files), before) << "no part is left behind";
        EXPECT_FALSE(listPrintRunning());
        setKeepHtmlToPdfConverterWarm(false);
    }
    // Afterwards a print goes through.
    setListPrintSink([](Phase, int32_t) { return true; });
    shown.requests.clear();
    TPrintOrder order;
    keyOrder(order, dir.filePath(QStringLiteral("after.pdf")));
    EXPECT_EQ(runKeyListOutput(longList, order), rOk) << lastMessage().toStdString();
    EXPECT_TRUE(QFileInfo::exists(order.pdfFile));
    EXPECT_TRUE(shown.requests.empty());
}

// The doors' and persons' lists take the same wait: cancelled while their records are read or
// their pages made, they write nothing and say so; a spreadsheet cancelled while its records
// are read is not written either.
TEST_F(ListPrintProgress, TheRecordListsTakeTheSameWait) {
    TRecordListPrint request;
    request.cls = rcDoor;
    for (int i = 0; i <= kLongDocumentRows; ++i)
        request.listed.push_back(item(rcDoor, {{"n", "T " + QByteArray::number(i)}}));
    db().rebuildTextCache();
    const TTableCols* columns = recordListColumns(rcDoor);
    ASSERT_NE(columns, nullptr);
    const struct {
        Phase phase;
        int32_t format;
    } cases[] = {{Phase::Table, kOutputPdf}, {Phase::Render, kOutputPdf}, {Phase::Table, kOutputSpreadsheet}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(phaseName(c.phase)) +
                     (c.format == kOutputSpreadsheet ? ", spreadsheet" : ", PDF"));
        const QString target = dir.filePath(c.format == kOutputSpreadsheet ? QStringLiteral("doors.xlsx")
                                                                           : QStringLiteral("doors.pdf"));
        QFile::remove(target);
        bool cancelled = false;
        int afterCancel = 0;
        setListPrintSink([&](Phase phase, int32_t) {
            if (cancelled) ++afterCancel;
            cancelled = cancelled || phase == c.phase;
            return !cancelled;
        });
        shown.requests.clear();
        TPrintOrder order;
        order.orderKind = rcDoor;
        order.transType = tmList;
        order.whatOption = 1;
        order.outputFormat = c.format;
        if (c.format == kOutputSpreadsheet)
            order.exportFile = target;
        else
            order.pdfFile = target;
        bool written = false;
        EXPECT_EQ(runRecordListOutput(request, order, *columns,
                                      [&written](TTable& table, TPrintOrder& o) {
                                          resolveListTemplate(o);
                                          TTableOutput out = writeTableThroughOrder(
                                              table, QString::fromUtf8(table.title), o, nullptr);
                                          written = out.written;
                                          return out;
                                      }),
                  rOk);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(afterCancel, 0);
        EXPECT_FALSE(written);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(lastMessage(), listPrintCancelledText());
    }
}

} // namespace
} // namespace clavora
