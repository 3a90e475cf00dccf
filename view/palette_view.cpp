#include "view/palette_view.h"

// Placeholder until the palette picture lands.
