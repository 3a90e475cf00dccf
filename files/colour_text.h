// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/palette.h"

namespace zendrix {

// "#rrggbb", lower case.
std::string FormatColourHex(ColorRef colour);

// The colour a pasted text names, once trimmed of surrounding white space: "#rrggbb", "rrggbb",
// "#rgb" (each digit doubled), or three decimal numbers 0..255 separated by commas and/or
// spaces ("10, 20, 30", "10 20 30", "10,20,30"). Nothing for any other text.
std::optional<ColorRef> ParseColourText(std::string_view text);

}  // namespace zendrix
