#include "ui/palette_app.h"

// The editor takes no arguments: only the program name reaches Qt, so nothing on the
// command line changes what it does.
int main(int argc, char** argv) {
    static char fallbackName[] = "zendrix";
    char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    zendrix::CPaletteApp app(qtArgc, qtArgv);
    return app.InitInstance();
}
