#include "files/file_commands.h"

// Placeholder until the palette files land.
