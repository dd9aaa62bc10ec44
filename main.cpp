#include <QApplication>

#include "texts/interface_texts.h"
#include "window/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    window::frmVarnoli window(texts::LanguageFilePath(QCoreApplication::applicationFilePath()));
    window.show();
    return app.exec();
}
