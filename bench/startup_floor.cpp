// SPDX-License-Identifier: GPL-3.0-or-later
// The floor the editor's start is measured against: a bare Qt application showing an empty
// modal dialog, up to its first paint.
#include <QApplication>
#include <QDialog>
#include <cstring>

#include "bench/first_paint.h"

int main(int argc, char** argv) {
    const bool settle = argc > 1 && std::strcmp(argv[1], "--settle") == 0;
    static char name[] = "floor";
    char* qtArgv[] = {name, nullptr};
    int qtArgc = 1;
    QApplication app(qtArgc, qtArgv);
    zendrix::QuitAfterFirstPaint quit(settle);
    app.installEventFilter(&quit);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Floor"));
    dialog.resize(520, 640);
    return dialog.exec();
}
