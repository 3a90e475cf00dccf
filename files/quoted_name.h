// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace zendrix {

// A file name as messages print it. A name holding a control character (C0, DEL, C1) or bytes
// that are not UTF-8 becomes one shell word in the style of GNU ls's shell-escape quoting, so
// that it can neither move the terminal's cursor, retitle it nor fake a line of output:
// "a\nb.pal" prints as 'a'$'\n''b.pal'. Every other name comes back exactly as it is.
std::string QuotedName(std::string_view name);

}  // namespace zendrix
