// Typing into a list or choice box in a test: the toolkit joins keys into one search only
// within its keyboard interval, which a loaded machine can overrun between two keys.
#pragma once

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

namespace clavora::test {

// Types text into widget as one new search, however slowly the keys arrive: the first key
// starts it afresh (whatever was typed before), the others join it.
inline void typeAsOneSearch(QWidget* widget, const QString& text) {
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(0);
    QTest::qWait(2);
    QTest::keyClicks(widget, text.left(1));
    QApplication::setKeyboardInputInterval(600000);
    QTest::keyClicks(widget, text.mid(1));
    QApplication::setKeyboardInputInterval(interval);
}

} // namespace clavora::test
