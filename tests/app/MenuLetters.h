#pragma once
// The letters of a window's menu bar as Alt and a letter pick them: every shown title and item
// has one (an ASCII letter or digit), none twice among the titles or within a menu.
#include "shell/MainMenuUnit.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

#include <map>

namespace clavora::test {

// What is wrong with the letters of the actions (titles or one menu's items), named by where.
inline QStringList actionLetterFaults(const QList<QAction*>& actions, const QString& where) {
    QStringList faults;
    std::map<QChar, QString> seen;
    for (const QAction* a : actions) {
        if (a->isSeparator() || !a->isVisible()) continue;
        const QChar letter = mnemonicOf(a->text());
        if (letter.unicode() >= 128 || !letter.isLetterOrNumber()) {
            faults << where + QStringLiteral(": no letter in ") + a->text();
            continue;
        }
        const auto [at, added] = seen.emplace(letter.toLower(), a->text());
        if (!added) faults << where + QStringLiteral(": ") + a->text() + QStringLiteral(" and ") + at->second;
    }
    return faults;
}

// The faults of the menu bar's titles and of each of its menus.
inline QStringList menuLetterFaults(const QMenuBar* bar) {
    if (!bar) return {QStringLiteral("no menu bar")};
    QStringList faults = actionLetterFaults(bar->actions(), QStringLiteral("menu bar"));
    for (const QAction* title : bar->actions())
        if (const QMenu* menu = title->menu(); menu && title->isVisible())
            faults << actionLetterFaults(menu->actions(), title->text());
    return faults;
}

} // namespace clavora::test
