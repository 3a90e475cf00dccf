// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's start as `zendrix` makes it, up to the first paint of its window (with
// --settle, a little beyond). Timed as a whole process by bench/start-up.
#include <cstring>

#include "bench/first_paint.h"
#include "ui/palette_app.h"

int main(int argc, char** argv) {
    const bool settle = argc > 1 && std::strcmp(argv[1], "--settle") == 0;
    static char name[] = "zendrix";
    char* qtArgv[] = {name, nullptr};
    int qtArgc = 1;
    zendrix::CPaletteApp app(qtArgc, qtArgv);
    zendrix::QuitAfterFirstPaint quit(settle);
    app.installEventFilter(&quit);
    return app.InitInstance();
}
