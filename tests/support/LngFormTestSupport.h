#pragma once
// The form texts of widgets against the program's language file (widget test programs only).
#include "foundation/LngUnit.h"
#include "support/LngTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <string>

namespace clavora::test {

// The form texts below root that the user would read in German although the interface is in
// target: every German source text (caption, hint, placeholder) the form translators keep
// must translate into target; a caption of a label, button, action, menu or group box that
// no translator has seen (made after its form was registered) is listed too. Texts shown as
// they are (composed, record data) are not form texts and are skipped.
inline QStringList untranslatedFormTexts(TLngEnvironment* env, QObject* root, uint8_t target) {
    QStringList missing;
    const auto note = [&](const QString& what) {
        if (!missing.contains(what)) missing << what;
    };
    QList<QObject*> objects{root};
    objects += root->findChildren<QObject*>();
    for (QObject* o : objects) {
        TFormTranslator* t = env->translatorFor(o);
        TComponentInfo* info = t ? t->findInfo(o) : nullptr;
        if (!info) {
            const bool captioned = qobject_cast<QLabel*>(o) || qobject_cast<QAbstractButton*>(o) ||
                                   qobject_cast<QAction*>(o) || qobject_cast<QMenu*>(o) ||
                                   qobject_cast<QGroupBox*>(o);
            const QByteArray prop = TextPropertyOf(o, o == root);
            QString text = prop.isEmpty() ? QString() : o->property(prop.constData()).toString();
            text.remove(QLatin1Char('&'));
            if (captioned && text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))) &&
                TranslateTextTo(env, text, kLangGerman, target, target).Lang != target &&
                TranslateTextTo(env, text, target, kLangGerman, kLangGerman).Lang != kLangGerman)
                note(QStringLiteral("not captured: ") + text);
            continue;
        }
        for (TTranslatableText* source : {&info->TextSource, &info->HintSource, &info->PlaceholderSource}) {
            if (source->Lang != kLangGerman ||
                !source->SourceText.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))))
                continue;
            TTranslatableText copy = *source;
            copy.Prepared = false;
            TLngStrRec out;
            if (!t->translateText(copy, target, target, out) || out.Lang != target) note(source->SourceText);
        }
    }
    return missing;
}

// Whether the text (or one of its lines) is a phrase of the language file in the other of
// German and English whose words differ in target: a text of the wrong language left over.
inline bool isOtherLanguageText(TLngEnvironment* env, const QString& text, uint8_t target) {
    const uint8_t other = target == kLangGerman ? kLangEnglish : kLangGerman;
    for (QString line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        line.remove(QLatin1Char('&'));
        line = line.trimmed();
        if (!line.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}")))) continue;
        const TLngStrRec r = TranslateTextTo(env, line, other, target, target);
        if (r.Lang == target && r.Text.trimmed() != line) return true;
    }
    return false;
}

// The texts below root a user reads that are in the other language although the interface
// is in target: captions of labels, buttons, actions, menus and group boxes, the tabs of tab
// widgets and tab bars and the entries of choice boxes.
inline QStringList otherLanguageTexts(TLngEnvironment* env, QObject* root, uint8_t target) {
    QStringList wrong;
    const auto check = [&](const QString& text) {
        if (isOtherLanguageText(env, text, target) && !wrong.contains(text)) wrong << text;
    };
    QList<QObject*> objects{root};
    objects += root->findChildren<QObject*>();
    for (QObject* o : objects) {
        if (auto* l = qobject_cast<QLabel*>(o)) check(l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(o)) check(b->text());
        if (auto* a = qobject_cast<QAction*>(o)) check(a->text());
        if (auto* m = qobject_cast<QMenu*>(o)) check(m->title());
        if (auto* g = qobject_cast<QGroupBox*>(o)) check(g->title());
        if (auto* t = qobject_cast<QTabBar*>(o))
            for (int i = 0; i < t->count(); ++i) check(t->tabText(i));
        // A hidden choice box is filled when it is shown.
        if (auto* c = qobject_cast<QComboBox*>(o); c && c->isVisibleTo(c->window()))
            for (int i = 0; i < c->count(); ++i)
                if (isOtherLanguageText(env, c->itemText(i), target))
                    wrong << c->itemText(i) + QStringLiteral(" (") + c->objectName() + u')';
    }
    return wrong;
}

// The labels below root whose text does not fit their width (placed by code, not by a layout).
inline QStringList clippedLabels(QObject* root) {
    QStringList clipped;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(l->window()) || l->wordWrap() || l->text().isEmpty() || l->text().contains(u'\n'))
            continue;
        const int needed = l->fontMetrics().horizontalAdvance(l->text());
        if (needed > l->contentsRect().width()) clipped << l->text();
    }
    return clipped;
}

// The texts below window a user of the English program would read in German, one a line
// ('' when none): form texts no translator turns into English, and captions, tabs and choice
// entries that are German phrases.
inline std::string germanTextsLeft(QObject* window) {
    QStringList left = untranslatedFormTexts(GlobalLngEnv(), window, kLangEnglish);
    left += otherLanguageTexts(GlobalLngEnv(), window, kLangEnglish);
    return left.join(u'\n').toStdString();
}

// The program in English while the guard lives: the user's language English and the
// program's language file loaded; the run's language state put back when it ends.
class TEnglishProgram {
public:
    TEnglishProgram() {
        ResetGlobalLngEnv();
        SetUserLanguage(kLangEnglish, 2);
        m_loaded = LoadLngFile(GlobalLngEnv(), programLanguageFile()) != nullptr;
        GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    }
    ~TEnglishProgram() {
        ResetGlobalLngEnv();
        ReadUserLanguage();
    }
    TEnglishProgram(const TEnglishProgram&) = delete;
    TEnglishProgram& operator=(const TEnglishProgram&) = delete;
    bool loaded() const { return m_loaded; }

private:
    bool m_loaded = false;
};

} // namespace clavora::test
