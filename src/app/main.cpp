// Clavora: the main program. Until the shell is built it opens the empty main window.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Clavora"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Clavora"));
    window.resize(1024, 700);
    window.show();

    // "closeAtOnce" ends the program as soon as the window is up (smoke tests, CI).
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        while (*a == '-' || *a == '/' || *a == '\\') ++a;
        if (strcasecmp(a, "closeAtOnce") == 0) QTimer::singleShot(0, &window, &QMainWindow::close);
    }
    return app.exec();
}
