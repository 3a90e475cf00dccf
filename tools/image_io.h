// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "art/image.h"
#include "art/map_image.h"

namespace zendrix::tool {

// What the image commands share.
inline constexpr std::string_view kNoPixelShows = "no pixel shows, so there are no colours to take";

// Exactly the words `names` names, or UsageError ("missing IMAGE", "too many arguments").
void ExpectWords(const std::vector<std::string>& words, std::initializer_list<const char*> names);
// The name a message gives a file: "standard input" for "-".
std::string_view ShownName(const std::string& name);
// IMAGE ("-" for standard input) as colours, an indexed image's pixels taking its own table's
// colours; nothing after saying why.
std::optional<RgbaImage> ReadColours(const std::string& input);
// Memory that ran out after IMAGE was read, while the command worked on it: says so with the
// image's name; the exit status.
int OutOfMemory(const std::string& image);
// none, ordered4, ordered8 or fs; else UsageError.
Dither DitherNamed(const std::string& name);
// OUT.png ("-" for standard output) written as the indexed PNG writer writes it; an exit status,
// after saying why on failure.
int WriteIndexedPng(const std::string& output, const IndexedImage& image);

}  // namespace zendrix::tool
