#include <filesystem>
#include <optional>

#include "ui/palette_app.h"

// Only the program name reaches Qt; a first argument is a palette file to start with.
int main(int argc, char** argv) {
    static char fallbackName[] = "zendrix";
    char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    std::optional<std::filesystem::path> file;
    if (argc > 1) file = argv[1];
    zendrix::CPaletteApp app(qtArgc, qtArgv);
    return app.InitInstance(file);
}
