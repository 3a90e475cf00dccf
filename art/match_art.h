// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "art/image.h"
#include "art/remap.h"
#include "model/arrange.h"
#include "model/palette.h"

namespace zendrix {

// "Match art to palette" for one image: for each index, the entry of `palette` nearest in OKLab
// to the colour the image's own table gives that index (opaque black past the table's end), of
// equally near ones the lowest, among `among` (empty: every entry). Only opaque indices move,
// and only to entries the table leaves opaque (or does not reach), so that no pixel turns
// transparent or opaque when the image is saved with the palette.
IndexMap MatchArt(const IndexedImage& image, const PaletteEntries& palette, const EntrySet& among = {});

// The image's own table once its indices are matched by `map`: each entry an index moved to
// holds that entry's colour in `palette`, opaque, so that the table says what the pixels show
// and a second match changes nothing. The table grows as far as an index moved to; the rest
// stays.
std::vector<Rgba> MatchedTable(const IndexedImage& image, const PaletteEntries& palette, const IndexMap& map);

}  // namespace zendrix
