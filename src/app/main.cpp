#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Einnahmen/Ausgaben-Rechnung");
    QMainWindow w;
    w.setWindowTitle("EINNAHMEN/AUSGABEN-RECHNUNG");
    w.show();
    return app.exec();
}
