// Shows the main window with a dialog over it so that a screenshot can be taken under a
// virtual display: "modal" opens a window frame over the washed-out window, "message" a
// message box. Ends by itself after a few seconds.
#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WidgetPresenter.h"
#include "shell/WindowFrameUnit.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

using namespace clavora;

// Builds a main window with a menu bar, a list and a heading on a content form, then leaves the
// rest to two single-shot timers that run from the event loop. The first puts the dialog over the
// window, the second ends the program. Any first argument other than "message", or none, gives the
// window frame.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    installShellSeams();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("modal");
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Clavora"));
    for (const char* m : {"Datei", "Bearbeiten", "Ansicht", "Hilfe"}) window.menuBar()->addMenu(QString::fromUtf8(m));
    auto* form = new TContentForm;
    window.setCentralWidget(form);
    auto* list = new QListWidget(form);
    // No layout manages the form's children: the list ends before x = 320 and the heading starts
    // at 350, so they stay apart.
    list->setGeometry(20, 20, 300, 400);
    for (int i = 1; i <= 20; ++i) list->addItem(QStringLiteral("Tür %1 – Haupteingang").arg(i));
    auto* title = new QLabel(QStringLiteral("Schließanlage Verwaltung Nord"), form);
    // A copy: the label changes only once setFont hands it back.
    QFont f = title->font();
    f.setPointSize(16);
    f.setBold(true);
    title->setFont(f);
    title->setGeometry(350, 20, 500, 40);
    window.resize(1000, 650);
    window.show();

    // Captures by reference hold because main's locals outlive app.exec().
    QTimer::singleShot(300, [&] {
        if (mode == QLatin1String("message")) {
            AskYesCancel(QStringLiteral("Soll der Schlüssel 4711 wirklich ausgegeben werden?"));
            return;
        }
        TWindowFrame* w = form->newWindowFrame(true);
        auto* content = new TContentFrame;
        content->resize(380, 150);
        auto* l = new QFormLayout(content);
        l->addRow(QStringLiteral("Name:"), new QLineEdit(QStringLiteral("Haupteingang West")));
        l->addRow(QStringLiteral("Raumnummer:"), new QLineEdit(QStringLiteral("E.014")));
        w->setContent(content, true);
        w->setTitle(QStringLiteral("Tür bearbeiten"), 176);
        w->addFootGradient();
        w->showModal();
    });
    // Counted from here as well, so the dialog has about 4.7 seconds (5000 - 300 ms) on screen.
    QTimer::singleShot(5000, [] {
        requestProgramEnd();
        QApplication::quit();
    });
    return app.exec();
}
