#pragma once
// A main window with a menu, a content window and one ordinary child, shown offscreen.
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace clavora::test {

// Runs fn once the next wait lets messages run.
inline void whileWaiting(std::function<void()> fn) {
    QTimer::singleShot(0, std::move(fn));
}

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QMainWindow>();
        QMenu* menu = window->menuBar()->addMenu(QStringLiteral("Datei"));
        command = menu->addAction(QStringLiteral("Befehl"));
        menuAction = menu->menuAction();
        form = new TContentForm;
        window->setCentralWidget(form);
        child = new QPushButton(QStringLiteral("Seite"), form);
        child->setGeometry(10, 10, 100, 30);
        window->resize(800, 600);
        window->show();
    }
    // A window frame holding a content of 300 × 200.
    TWindowFrame* newDialog(bool withBackdrop = true) {
        TWindowFrame* w = form->newWindowFrame(withBackdrop);
        auto* content = new TContentFrame;
        content->resize(300, 200);
        w->setContent(content, true);
        w->setTitle(QStringLiteral("Dialog"), 176);
        return w;
    }

    std::unique_ptr<QMainWindow> window;
    TContentForm* form = nullptr;
    QPushButton* child = nullptr;
    QAction* command = nullptr;
    QAction* menuAction = nullptr;
};

} // namespace clavora::test
