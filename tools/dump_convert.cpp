#include "tools/pal_commands.h"

namespace zendrix::tool {

// Placeholder until the palette files land.
int RunDump(std::span<const std::string>, std::ostream&, std::ostream& err) {
    err << "not built yet\n";
    return kExitFailure;
}
int RunConvert(std::span<const std::string>, std::ostream&, std::ostream& err) {
    err << "not built yet\n";
    return kExitFailure;
}

}  // namespace zendrix::tool
