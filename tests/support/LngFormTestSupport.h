#pragma once
// The form texts of widgets against the program's language file (widget test programs only).
#include "foundation/LngUnit.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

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

} // namespace clavora::test
