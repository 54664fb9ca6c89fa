// The program's entry: the windowed program of app/dashboard/window_program.h.
#include "app/dashboard/window_program.h"

#include <QGuiApplication>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    return parvelo::run_window_program();
}
