// Every question of the program, with what its No does, what Escape (and the close box)
// answers and what its default button (Enter as it opens) is: Escape never starts, discards or
// saves anything, and a question whose Yes deletes, frees what another running program holds
// or takes a stock below zero answers Enter as Escape does (its default button changes
// nothing). A question whose No changes nothing is answered No; one whose No acts too has a
// Cancel that Escape answers, or no answer Escape gives at all (the box stays standing). The
// table is the program's list of questions: a question asked anywhere in the sources and
// missing here fails it, and so does a listed question whose box Escape would answer with an
// acting No. Rows that can be reached without a window are asked for real, answered as Escape
// answers them, and leave every file of the data folder as it was.
#include "cards/BuildingsCardServiceUnit.h"
#include "cards/DoorsCardServiceUnit.h"
#include "cards/CardsFixture.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/NotRecommendedUnit.h"
#include "output/HtmlEditorLogicUnit.h"
#include "output/TemplateSolutionUnit.h"
#include "support/FolderDigest.h"
#include "support/TestPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <map>
#include <set>

namespace clavora::test {
namespace {

using platform::mrCancel;
using platform::mrNo;
using platform::mrNone;
using platform::mrOk;
using platform::mrYes;

// How a question is asked; each way has its buttons and its Escape answer.
enum class Ask {
    YesNo,                  // AskYesNo: Escape = No
    YesNoDefaultNo,         // AskYesNoDefaultNo: Escape = No, Enter = No
    YesNoCancel,            // AskYesNoCancel: Escape = Cancel
    YesNoBothAct,           // AskYesNoBothActing: Escape and the close box leave it standing
    YesCancel,              // AskYesCancel: Escape = Cancel
    YesCancelDefaultCancel, // AskYesCancelDefaultCancel: Escape = Cancel, Enter = Cancel
    OkCancel,               // AskOkCancel: Escape = Cancel
    OkCancelDefaultCancel,  // AskOkCancelDefaultCancel: Escape = Cancel, Enter = Cancel
    ErrorYesCancel,         // MsgErrorYesCancel: Escape = Cancel
    NotRecommended,         // AskNotRecommended: Escape = Cancel
    ThreeWayCancel,         // AskThreeWay(..., true): Escape = Cancel
    ThreeWayDefaultCancel,  // AskThreeWayDefaultCancel: Escape = Cancel, Enter = Cancel
    ThreeWayOwn,            // AskThreeWay(..., false): the caller's own answers only, Escape stands
    TaskOwn,                // AskWithTaskDialog(..., false) with two own answers, Escape stands
    TranslatedYesNoCancel,  // ShowTranslatedDialog(..., mbYes | mbNo | mbCancel)
    TranslatedOkCancel,     // ShowTranslatedDialog(..., mbOK | mbCancel)
};

struct Way {
    const char* function;
    const char* marker; // text the call carries besides its function name ('' none)
    std::function<void()> show;
    QList<int> buttons;
    int escape;
    int enter; // the default button
};

const std::map<Ask, Way>& ways() {
    static const QString m = QStringLiteral("?");
    static const std::map<Ask, Way> w = {
        {Ask::YesNo, {"AskYesNo", "", [] { AskYesNo(m); }, {mrYes, mrNo}, mrNo, mrYes}},
        {Ask::YesNoDefaultNo,
         {"AskYesNoDefaultNo", "", [] { AskYesNoDefaultNo(m); }, {mrYes, mrNo}, mrNo, mrNo}},
        {Ask::YesNoCancel,
         {"AskYesNoCancel", "", [] { AskYesNoCancel(m); }, {mrYes, mrNo, mrCancel}, mrCancel, mrYes}},
        {Ask::YesNoBothAct,
         {"AskYesNoBothActing", "", [] { AskYesNoBothActing(m); }, {mrYes, mrNo}, mrNone, mrYes}},
        {Ask::YesCancel, {"AskYesCancel", "", [] { AskYesCancel(m); }, {mrYes, mrCancel}, mrCancel, mrYes}},
        {Ask::YesCancelDefaultCancel,
         {"AskYesCancelDefaultCancel",
          "",
          [] { AskYesCancelDefaultCancel(m); },
          {mrYes, mrCancel},
          mrCancel,
          mrCancel}},
        {Ask::OkCancel, {"AskOkCancel", "", [] { AskOkCancel(m); }, {mrOk, mrCancel}, mrCancel, mrOk}},
        {Ask::OkCancelDefaultCancel,
         {"AskOkCancelDefaultCancel",
          "",
          [] { AskOkCancelDefaultCancel(m); },
          {mrOk, mrCancel},
          mrCancel,
          mrCancel}},
        {Ask::ErrorYesCancel,
         {"MsgErrorYesCancel", "", [] { MsgErrorYesCancel(m); }, {mrYes, mrCancel}, mrCancel, mrYes}},
        {Ask::NotRecommended,
         {"AskNotRecommended", "", [] { AskNotRecommended(m); }, {mrCancel, mrYes}, mrCancel, mrCancel}},
        {Ask::ThreeWayCancel,
         {"AskThreeWay",
          "true)",
          [] { AskThreeWay(m, m, m, QString(), true); },
          {mrYes, mrNo, mrCancel},
          mrCancel,
          mrYes}},
        {Ask::ThreeWayDefaultCancel,
         {"AskThreeWayDefaultCancel",
          "",
          [] { AskThreeWayDefaultCancel(m, m, m, QString()); },
          {mrYes, mrNo, mrCancel},
          mrCancel,
          mrCancel}},
        {Ask::ThreeWayOwn,
         {"AskThreeWay",
          "false)",
          [] { AskThreeWay(m, m, m, QString(), false); },
          {mrYes, mrNo},
          mrNone,
          mrYes}},
        {Ask::TaskOwn,
         {"AskWithTaskDialog",
          "false)",
          [] { AskWithTaskDialog(nullptr, m, m, m, QString(), false); },
          {mrYes, mrNo},
          mrNone,
          mrYes}},
        {Ask::TranslatedYesNoCancel,
         {"ShowTranslatedDialog",
          "mbYes | mbNo | mbCancel",
          [] { ShowTranslatedDialog(m, DialogType::Confirmation, mbYes | mbNo | mbCancel); },
          {mrYes, mrNo, mrCancel},
          mrCancel,
          mrYes}},
        {Ask::TranslatedOkCancel,
         {"ShowTranslatedDialog",
          "mbOK | mbCancel",
          [] { ShowTranslatedDialog(m, DialogType::Error, mbOK | mbCancel); },
          {mrOk, mrCancel},
          mrCancel,
          mrOk}},
    };
    return w;
}

class EveryQuestion : public CardsFixture {};

struct Question {
    const char* file;    // below src/
    const char* call;    // text of the call that tells it from the others of its file
    Ask ask;
    bool noActs;         // No starts, discards, saves or goes on
    const char* noDoes;  // what the answer Escape does not give does
    // Yes deletes, frees what another running program holds, or takes a stock below zero: Enter
    // answers as Escape does.
    bool yesDestroys = false;
};

// Every question the program asks.
const Question kQuestions[] = {
    // ----- cards
    {"cards/RecordCardServiceUnit.cpp", "deleteQuestion(name)", Ask::YesNoDefaultNo, false,
     "Yes deletes the record (every card)", true},
    {"cards/DoorsCardServiceUnit.cpp", "GetText(38)", Ask::YesNoCancel, true,
     "No saves the door without the building's key system"},
    {"cards/LinkSaveUnit.cpp", "GetTextFmt(1, word)", Ask::YesNoBothAct, true,
     "inside a save: No saves the links of this record only, Yes its relatives' too"},
    {"cards/CylindersCardServiceUnit.cpp", "GetText(146)", Ask::YesCancelDefaultCancel, false,
     "Yes removes the marked holder line", true},
    {"cards/FloorplanFrameUnit.cpp", "GetText(9)", Ask::YesNo, false,
     "Yes starts the plan file that is a program"},
    {"cards/FloorplanFrameUnit.cpp", "GetText(6)", Ask::YesCancelDefaultCancel, false,
     "Yes removes the floor's plan", true},
    {"cards/FloorplanFrameUnit.cpp", "GetText(15)", Ask::YesNoDefaultNo, false,
     "Yes replaces the floor's picture (the old one is deleted)", true},
    {"cards/FloorplanFrameUnit.cpp", "GetText(5)", Ask::YesCancelDefaultCancel, false,
     "Yes removes the door symbol", true},
    {"cards/FrameUsersUnit.cpp", "GetLngTextCr(9)", Ask::YesNo, false,
     "after the save: Yes copies the user to the other clients"},
    {"cards/FrameUsersUnit.cpp", "GetTextFmt(14", Ask::YesNoDefaultNo, false, "Yes removes the login key",
     true},
    {"cards/FramePersons2Unit.cpp", "AskYesCancel(question)", Ask::YesCancel, false,
     "Yes renames the department"},
    {"cards/FramePersons2Unit.cpp", "DefaultCancel(text)", Ask::OkCancelDefaultCancel, false,
     "OK deletes the person for good", true},
    {"cards/FramePersons2Unit.cpp", "GetText(23)", Ask::YesNoDefaultNo, false, "Yes deletes the photo", true},
    {"cards/FramePersons2Unit.cpp", "GetTextFmt(36", Ask::YesNo, false,
     "Yes starts the linked file that is a program"},
    {"cards/MarkedRowsUnit.cpp", "shownRecordOnlyText(", Ask::ThreeWayCancel, false,
     "with several rows marked, \"This record only\" goes on with the shown record"},
    // ----- domain
    {"domain/ToolFrameUnit.cpp", "AskYesCancel(plan.confirmText", Ask::YesCancel, false, "Yes runs the tool"},
    {"domain/ToolFrameUnit.cpp", "AskYesCancelDefaultCancel(plan.confirmText", Ask::YesCancelDefaultCancel,
     false, "Yes runs a tool that deletes (\"Delete all keys ... irrevocably?\") or returns every copy",
     true},
    {"domain/FreeStationsUnit.cpp", "AskYesNoDefaultNo(freeStationQuestion(", Ask::YesNoDefaultNo, false,
     "Yes frees the entries of a workstation no run frees", true},
    {"handover/StockTakingUnit.cpp", "AskYesNo(totalGrowthQuestion(db, grown))", Ask::YesNo, false,
     "Yes lets the counted totals grow"},
    // ----- handover
    // The basket asks all of its apply's questions through one call, without its wait sign:
    // every row marked, the marked or all rows, short of stock, a copy already issued.
    {"handover/BasketControllerUnit.cpp", "AskThreeWay(text, first, second", Ask::ThreeWayCancel, false,
     "goes on with the apply"},
    // ... but the one whose going on takes a stock below zero.
    {"handover/BasketControllerUnit.cpp", "AskThreeWayDefaultCancel(text, first, second",
     Ask::ThreeWayDefaultCancel, false, "\"Issue anyway\" books though the stock becomes negative", true},
    {"handover/TransferPageUnit.cpp", "text(11)", Ask::YesNo, false, "Yes throws the transfer away"},
    {"handover/TransferPageUnit.cpp", "GetLngTextCr(34)", Ask::ThreeWayOwn, true,
     "\"OK\" goes back to choose a cabinet, \"Ignore\" books without one"},
    {"handover/TransferPageUnit.cpp", "GetLngTextCr(245)", Ask::YesCancel, false,
     "Yes issues a copy already issued"},
    {"handover/TransferPageUnit.cpp", "text(7)", Ask::NotRecommended, false,
     "Yes books a deadline before the date"},
    {"handover/TransferPageUnit.cpp", "GetText(111)", Ask::NotRecommended, false,
     "Yes books though the stock becomes negative", true},
    {"handover/KeyHoldersUnit.cpp", "GetText(146)", Ask::YesCancelDefaultCancel, false,
     "Yes removes the marked holder line", true},
    {"handover/FrameHistoryUnit.cpp", "GetText(5)", Ask::YesCancelDefaultCancel, false,
     "Yes deletes the marked journal lines", true},
    {"handover/DoubleLockFormUnit.cpp", "GetLngTextCr(46)", Ask::YesCancelDefaultCancel, false,
     "Yes removes the key from the double lock", true},
    {"handover/StampedKeysFrameUnit.cpp", "AskYesNoCancel(question)", Ask::YesNoCancel, true,
     "No saves \"001-012\" as one identifier, Yes as twelve"},
    {"handover/FrameKeysHolders.cpp", "GetText(146)", Ask::YesCancelDefaultCancel, false,
     "Yes removes the marked holder line", true},
    {"handover/FrameKeysHolders.cpp", "GetText(111)", Ask::NotRecommended, false,
     "Yes books though the stock becomes negative", true},
    {"handover/FrameKeysHolders.cpp", "GetLngTextCr(90)", Ask::YesNo, false, "Yes makes a new receipt"},
    // ----- output
    {"output/HtmlEditorLogicUnit.cpp", "Save changes?", Ask::YesNoCancel, true,
     "No throws the edited template away, Yes saves it"},
    {"output/HtmlEditorLogicUnit.cpp", "Druckvorlage", Ask::YesNoDefaultNo, false, "Yes deletes the template",
     true},
    {"output/PrintSelectUnit.cpp", "AskYesNo(question)", Ask::YesNo, false,
     "Yes closes without the receipt (the handover is saved either way)"},
    {"output/PrintSelectHandoverProtocolUnit.cpp", "GetLngTextFmt(223", Ask::OkCancel, false,
     "OK prints for every person"},
    {"output/LinkedFilesUnit.cpp", "GetLngTextCr(272)", Ask::YesNo, false,
     "Yes starts the file that is a program"},
    {"output/LinkedFilesUnit.cpp", "GetLngTextCr(206)", Ask::YesNoDefaultNo, false,
     "Yes deletes the file at its old place", true},
    {"output/LinkedFilesUnit.cpp", "wirklich l", Ask::YesNoDefaultNo, false, "Yes deletes the entry", true},
    {"output/LinkedFilesUnit.cpp", "Keep file", Ask::TaskOwn, true,
     "\"Keep file\" (the default) keeps it, the other answer takes it off the disk"},
    {"output/AfterPdfUnit.cpp", "Ersetzen?", Ask::YesNoDefaultNo, false,
     "Yes replaces the file (the old one is deleted)", true},
    {"output/AfterPdfUnit.cpp", "GetLngTextCr(291)", Ask::YesNo, false, "Yes keeps the unsigned document"},
    {"output/AfterPdfUnit.cpp", "GetLngTextCr(292)", Ask::YesNoDefaultNo, false,
     "Yes deletes the changed document", true},
    // ----- import
    {"import/ImportXmlUnit.cpp", "GetTextFmt(13, buildingName)", Ask::TranslatedYesNoCancel, true,
     "No imports without making the building"},
    {"import/ImportFormUnit.cpp", "GetText(5)", Ask::YesCancel, false, "Yes starts the import"},
    {"import/ImportPlanUnit.cpp", "GetText(23)", Ask::YesCancel, false, "Yes starts the import"},
    {"import/ImportSessionUnit.cpp", "GetText(26)", Ask::YesNo, false,
     "Yes loads the table named in the import setup (nothing is written)"},
    {"import/ImportRunUnit.cpp", "GetTextFmt(22", Ask::TranslatedOkCancel, false, "OK checks on"},
    // ----- shell
    {"shell/UnitCV100WinFiles.cpp", "Wirklich starten?", Ask::YesNo, false,
     "Yes starts the receipt that is a program"},
    {"shell/UnitCV100WinFiles.cpp", "GetLngTextCr(97)", Ask::YesCancel, false, "Yes makes a new receipt"},
    {"shell/MainProgramUnit.cpp", "uninstallQuestionText()", Ask::YesCancelDefaultCancel, false,
     "Yes uninstalls (deletes the program's files)", true},
    {"shell/UnitCV100WinServices.cpp", "AskYesNoBothActing(text)", Ask::YesNoBothAct, true,
     "at the end, writes held back by another station: Yes waits and tries again, No ends anyway"},
    {"shell/ActiveInputUnit.cpp", "GetText(15)", Ask::YesNoCancel, true,
     "at the end with a card in edit: Yes saves the edit, No discards it"},
    {"shell/ToolsFormUnit.cpp", "GetLngText(172)", Ask::YesNoCancel, true,
     "No goes on to move the doors without a building"},
    {"shell/ToolsFormUnit.cpp", "GetLngText(170)", Ask::OkCancel, false, "OK goes on to choose the building"},
    {"shell/ToolsFormUnit.cpp", "GetLngText(171)", Ask::OkCancel, false, "OK goes on to move the doors"},
    {"shell/ToolsFormUnit.cpp", "GetLngText(52)", Ask::YesNoCancel, true,
     "No makes one key per cylinder named by locking number, Yes named like the cylinders"},
    {"shell/ToolsFormUnit.cpp", "specialDeleteText(9)", Ask::ThreeWayCancel, false,
     "makes cylinders for the doors"},
    {"shell/MainToolsUnit.cpp", "GetText(32)", Ask::YesCancel, false, "Yes ends the sandbox"},
    {"shell/MainToolsUnit.cpp", "GetText(33)", Ask::YesCancel, false, "Yes starts the sandbox"},
    {"shell/MainFormMenu.cpp", "GetText(40)", Ask::YesCancel, false,
     "either answer leaves everything as it is"},
    {"shell/MainFormUnit.cpp", "AskYesNo(text)", Ask::YesNo, false, "Yes restarts the program"},
    {"shell/LoginSessionUnit.cpp", "GetText(44)", Ask::YesNoDefaultNo, false, "Yes deletes the sandbox",
     true},
};

// A call of one of the asking functions in the sources: file, function and the call's text up
// to its closing parenthesis (two calls in one statement are two calls).
struct Call {
    QString file;
    QString function;
    QString text;
};

std::vector<Call> callsInSources() {
    static const QRegularExpression ask(QStringLiteral(
        R"(\b(AskYesNoCancel|AskYesNoBothActing|AskYesNoDefaultNo|AskYesNo|AskYesCancelDefaultCancel|AskYesCancel|AskOkCancelDefaultCancel|AskOkCancel|MsgErrorYesCancel|AskNotRecommended|AskThreeWayDefaultCancel|AskThreeWay|AskWithTaskDialog|ShowTranslatedDialog)\()"));
    const QString src = sourceRootDir() + QStringLiteral("/src/");
    std::vector<Call> calls;
    QDirIterator it(src, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString file = path.mid(src.size());
        // Where they are made.
        if (file == QStringLiteral("foundation/MsgDlgUnit.cpp") ||
            file == QStringLiteral("foundation/NotRecommendedUnit.cpp"))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = ask.globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch hit = m.next();
            qsizetype end = hit.capturedEnd();
            int depth = 1;
            bool quoted = false;
            for (; end < text.size() && depth > 0; ++end) {
                const QChar ch = text.at(end);
                if (quoted) {
                    if (ch == u'\\')
                        ++end;
                    else if (ch == u'"')
                        quoted = false;
                } else if (ch == u'"') {
                    quoted = true;
                } else if (ch == u'(') {
                    ++depth;
                } else if (ch == u')') {
                    --depth;
                }
            }
            calls.push_back({file, hit.captured(1), text.mid(hit.capturedStart(), end - hit.capturedStart())});
        }
    }
    return calls;
}

TEST_F(EveryQuestion, EveryQuestionIsListedAndEscapeAnswersItWithWhatChangesNothing) {
    // How each way shows its box: its buttons, the answer of Escape and the close box, and its
    // default button.
    for (const auto& [ask, way] : ways()) {
        SCOPED_TRACE(way.function);
        shown.requests.clear();
        way.show();
        ASSERT_EQ(shown.requests.size(), 1u);
        EXPECT_EQ(platform::buttonResults(shown.requests.back()), way.buttons);
        EXPECT_EQ(shown.requests.back().escapeResult, way.escape);
        EXPECT_EQ(platform::defaultButtonResult(shown.requests.back()), way.enter);
    }

    // Each question: Escape gives no acting No; Enter frees nothing another program may use.
    for (const Question& q : kQuestions) {
        SCOPED_TRACE(std::string(q.file) + " " + q.call);
        const Way& way = ways().at(q.ask);
        const int escape = way.escape;
        if (q.noActs) {
            EXPECT_NE(escape, mrNo) << q.noDoes;
        }
        EXPECT_NE(escape, mrYes) << q.noDoes;
        EXPECT_NE(escape, mrOk) << "a question is not answered by Escape with its going on";
        // What the row says Yes does tells whether it destroys.
        static const QRegularExpression destroying(QStringLiteral("delet|remov|frees|negative|replaces"));
        EXPECT_EQ(q.yesDestroys, QString::fromUtf8(q.noDoes).contains(destroying)) << q.noDoes;
        if (q.yesDestroys) {
            EXPECT_EQ(way.enter, escape) << "Enter answers as Escape does: " << q.noDoes;
        } else {
            EXPECT_EQ(way.enter, way.buttons.first()) << "the first button is the default elsewhere";
        }
    }

    // Every call in the sources is a row of the table, asked the row's way, and every row is
    // asked somewhere.
    std::vector<int> found(std::size(kQuestions), 0);
    const std::vector<Call> calls = callsInSources();
    ASSERT_GT(calls.size(), 50u) << "the sources were not found";
    for (const Call& c : calls) {
        SCOPED_TRACE((c.file + u' ' + c.text.left(120)).toStdString());
        int matches = 0;
        for (size_t i = 0; i < std::size(kQuestions); ++i) {
            const Question& q = kQuestions[i];
            if (c.file != QLatin1String(q.file) || !c.text.contains(QString::fromUtf8(q.call))) continue;
            ++matches;
            ++found[i];
            const Way& way = ways().at(q.ask);
            EXPECT_EQ(c.function.toStdString(), std::string(way.function));
            if (*way.marker) {
                EXPECT_TRUE(c.text.contains(QLatin1String(way.marker)));
            }
        }
        EXPECT_EQ(matches, 1) << "a question missing from the table, or a row that is not clear";
    }
    for (size_t i = 0; i < std::size(kQuestions); ++i)
        EXPECT_EQ(found[i], 1) << kQuestions[i].file << " " << kQuestions[i].call;
}

// The questions whose No acts, reached without a window: answered as Escape answers them,
// they change no file of the data folder.
TEST_F(EveryQuestion, EscapeOnAQuestionWhoseNoActsChangesNothing) {
    const int64_t own = item(rcBuilding, {{"n", "Eigen"}, {"ks", "1001"}});
    const int64_t spare = item(rcBuilding, {{"n", "Leer"}});
    const int64_t door = item(rcDoor, {{"n", "T1"}});
    db().linkItems(door, own, rcDoor, rcBuilding);
    TTemplateSolutionRec rec;
    initTemplateRec(rec, 4, tmIssue);
    rec.name = QStringLiteral("Vorlage");
    rec.html = QStringLiteral("<html><body>Alt</body></html>");
    ASSERT_TRUE(storeTemplateRec(rec));
    ASSERT_EQ(db().saveDB(), rOk);
    shown.answerWithEscape = true;

    struct Driven {
        const char* call; // the row of the table
        size_t asks;      // how often the question is asked
        std::function<void()> ask;
    };
    const Driven driven[] = {
        {"GetText(38)", 1,
         [&] {
             TDoorsCardService doors;
             TDoorFields f;
             f.name = QStringLiteral("T1 neu");
             f.building = own;
             EXPECT_EQ(doors.save(door, f).status, TCardStatus::NotConfirmed);
         }},
        {"Save changes?", 2, // closed by the close box, then by Cancel
         [&] {
             TPrintOrder order;
             THtmlEditorLogic logic(order);
             TEditorFields f = logic.loadTemplate(rec.id);
             f.html = QStringLiteral("<html><body>Neu</body></html>");
             for (const int closedBy : {11, 2}) EXPECT_EQ(logic.closeQuery(closedBy, f), TCloseDecision::Refuse);
         }},
        {"deleteQuestion(name)", 1,
         [&] {
             TBuildingsCardService buildings;
             EXPECT_EQ(buildings.deleteRecord(spare).status, TCardStatus::NotConfirmed);
         }},
    };
    const FolderDigest before = folderDigest(dir.path());
    for (const Driven& d : driven) {
        SCOPED_TRACE(d.call);
        const size_t asked = shown.requests.size();
        d.ask();
        ASSERT_EQ(shown.requests.size(), asked + d.asks);
        const auto row = std::find_if(std::begin(kQuestions), std::end(kQuestions),
                                      [&](const Question& q) { return QLatin1String(q.call) == QString::fromUtf8(d.call); });
        ASSERT_NE(row, std::end(kQuestions));
        EXPECT_EQ(shown.requests.back().escapeResult, ways().at(row->ask).escape);
        const FolderDigest after = folderDigest(dir.path());
        EXPECT_EQ(after, before) << folderDigestDifference(before, after).toStdString();
    }
    EXPECT_EQ(shown.stoodOnEscape, 0);
}

} // namespace
} // namespace clavora::test
