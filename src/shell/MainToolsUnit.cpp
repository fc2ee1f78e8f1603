/*
 * Exchanges two fields on the person records, leads the user into or out of the sandbox, writes a
 * startup entry and builds a few texts for the main window. The swap hands a plan and a record
 * loop to runTool, which calls the loop back with the open database. The sandbox command works
 * through a chain of checks and ends in the caller's logout callback. The startup entry gets its
 * file name from a language text that first passes through safeFileName. The code keeps no state
 * of its own; the sandbox and time travel modes are read from shellGlobals().
 */
#include "shell/MainToolsUnit.h"

#include "database/MiniDBUnit.h"
#include "database/TypesUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Sandbox.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinServices.h"

#include <QDir>

namespace clavora {

namespace {
constexpr int kSwapPumpEvery = 128;

// The wording passed in is German and marked as such for TranslateText; only the Text part of the
// result is used.
QString german(const QString& text) { return TranslateText(text, kLangGerman).Text; }
} // namespace

TToolResult swapPersonDeptAndNumber(const TToolHooks& hooks) {
    TToolPlan plan;
    // Every person changes, nothing else: the settings right the command asks and the right
    // to edit persons; the key systems are not touched, so their right is not asked.
    plan.rights = {UserCanSettings, UserCanEditPersons};
    plan.systemsRight = false;
    plan.confirmText = german(QStringLiteral("Alle Mitarbeiter-Felder \"Abteilung\" und \"Nr.\" tauschen?"));
    // The swap has no cancel: half a swap could not be told from a whole one. Messages run
    // every 128th record all the same.
    TToolHooks runHooks = hooks;
    // The caller's hooks are const, so a copy gets the change and the other hooks pass through as
    // they came.
    runHooks.progress = nullptr;
    return runTool(runHooks, plan, [](TToolContext& context, TToolResult& result) {
        TMiniDB& db = context.db();
        TItemList persons;
        db.fillItemsOfClass(rcPerson, persons);
        int32_t index = 0;
        for (const int64_t id : persons) {
            // Index 0 counts as a multiple, so messages run before the 1st record, then before the
            // 129th and the 257th.
            if (index % kSwapPumpEvery == 0) processMessagesCounted();
            ++index;
            // Both values are read before either is written. With "Abt" = "Sales" and "Nr" = "17",
            // writing first would leave "17" in both fields.
            const QByteArray dept = db.getItemField(id, "Abt");
            const QByteArray number = db.getItemField(id, "Nr");
            // A failed first write skips the second, so "Nr" then keeps its value. The person
            // counts as done only when both writes succeed, otherwise the name goes to the
            // failures.
            const bool written = db.setItemField(id, "Abt", number) && db.setItemField(id, "Nr", dept);
            db.releaseCurrentItem();
            if (written)
                ++result.count;
            else
                result.failures << QString::fromUtf8(db.getItemName(id));
        }
    });
}

TSandboxOutcome runSandboxCommand(TShellServices& services, const std::function<void()>& logout) {
    if (!services.checkDBReady()) return TSandboxOutcome::NotReady;
    const TShellGlobals& g = shellGlobals();
    // Sandbox mode is tested before time travel, so a run that is in both is asked about leaving
    // the sandbox.
    if (g.sandboxMode) {
        if (AskYesCancel(Unit1::GetText(32)) != platform::mrYes) return TSandboxOutcome::Declined;
        if (logout) logout();
        return TSandboxOutcome::LoggedOut;
    }
    if (g.timeTravelMode) {
        MsgInfo(UnitCV100::GetText(75));
        return TSandboxOutcome::TimeTravel;
    }
    if (AskYesCancel(Unit1::GetText(33) + QStringLiteral("\r\r") + Unit1::GetText(34)) != platform::mrYes)
        return TSandboxOutcome::Declined;
    // Checked after the Yes but before anything is made, so an active input ends the command
    // without a new sandbox.
    if (services.warnIfInputActive()) return TSandboxOutcome::InputActive;
    if (!createSandbox()) {
        MsgError(Unit1::GetText(35));
        return TSandboxOutcome::Failed;
    }
    // Logout comes only after the sandbox exists, because the login that follows is to open it.
    // The callback may be empty.
    if (logout) logout();
    return TSandboxOutcome::LoggedOut;
}

QString autostartFolder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Only an absolute path counts. An unset, empty or relative value such as "conf" gives way to
    // .config in the home folder.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    // cleanPath removes the double slash that a value ending in "/" causes: "/data/cfg/" gives
    // "/data/cfg/autostart".
    return QDir::cleanPath(config + QStringLiteral("/autostart"));
}

QString deadlineCheckEntryName() {
    // Takes the text up to its first "\r" and cuts it to 60 characters. The cleaning comes last
    // and replaces one for one or trims, so it cannot lengthen the name again.
    return safeFileName(GetLngStrRecById(17).Text.section(u'\r', 0, 0).left(60),
                        QStringLiteral("Clavora Fristenpr\u00FCfung"));
}

bool createDeadlineCheckAutostart(const QString& program, const QString& folder) {
    // mkpath creates missing parent folders and also succeeds when the folder is already there, so
    // writing the entry a second time gets past this line.
    if (program.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder)) return false;
    // The argument has to stay the same word that the start options read as deadlineCheck.
    return createShortcut(program, {QStringLiteral("DeadlineCheck")}, folder, deadlineCheckEntryName());
}

// Replaces first and trims afterwards: " ..a/b? " becomes " ..a_b_ " and then "a_b_". The fallback
// is returned as given, without cleaning.
QString safeFileName(const QString& name, const QString& fallback) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const bool refused = c.unicode() < 32 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' ||
                             c == u'"' || c == u'<' || c == u'>' || c == u'|' || c.unicode() == 127;
        out += refused ? QChar(u'_') : c;
    }
    // Dots and blanks are skipped in any mixture, so "." and ".." cannot come out as names.
    qsizetype b = 0;
    while (b < out.size() && (out[b] == u'.' || out[b] == u' ')) ++b;
    out = out.mid(b);
    while (!out.isEmpty() && out.back() == u' ') out.chop(1);
    // Nothing is left only of an empty name or one made of dots and blanks, such as ". .". A lone
    // "/" has become "_" and is kept.
    return out.isEmpty() ? fallback : out;
}

QString componentLicensesText() {
    // The stored text marks its line breaks as "#13#"; they become "\r", the break used throughout
    // this notice.
    QString text = QStringLiteral("\r") + GetLngStrRecById(297).Text.replace(QStringLiteral("#13#"), QStringLiteral("\r"));
    text += QStringLiteral("\r\r") +
            german(QStringLiteral("Dieses Programm wurde aus Quelltext erstellt, der unter der LGPL lizenziert ist."));
    text += QStringLiteral("\r\rQt 6\r") +
            german(QStringLiteral("Entwickelt von The Qt Company Ltd. und den Mitwirkenden des Qt-Projekts."));
    text += QStringLiteral("\r\r") +
            german(QStringLiteral("Diese Komponenten sind unter der GNU Lesser General Public License lizenziert."));
    text += QStringLiteral("\rhttps://www.gnu.org/licenses/lgpl-3.0.html\r\r");
    return text;
}

QStringList droppedFilesMessages(const QStringList& files) {
    QStringList messages{QString::number(files.size())};
    // An empty list yields the single message "0"; three files yield "3" and the first name.
    if (!files.isEmpty()) messages << files.first();
    return messages;
}

} // namespace clavora
