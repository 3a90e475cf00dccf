// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/machine.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace zendrix {

namespace {

// 0xRRGGBB as the tables below write colours.
std::vector<ColorRef> Colours(std::initializer_list<std::uint32_t> rgb) {
    // The byte above blue is red; each cast keeps the low byte of its shift, and the top byte of
    // the word is ignored.
    std::vector<ColorRef> colours;
    for (const std::uint32_t c : rgb) {
        colours.push_back(MakeColorRef(static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                       static_cast<std::uint8_t>(c)));
    }
    return colours;
}

// The NES's 64 colours, $00 to $3F, as a widely used emulator table gives them.
std::vector<ColorRef> NesColours() {
    // A colour's position in this list is the number that SetNotation::Dollar prints.
    return Colours({
        0x7C7C7C, 0x0000FC, 0x0000BC, 0x4428BC, 0x940084, 0xA80020, 0xA81000, 0x881400,
        0x503000, 0x007800, 0x006800, 0x005800, 0x004058, 0x000000, 0x000000, 0x000000,
        0xBCBCBC, 0x0078F8, 0x0058F8, 0x6844FC, 0xD800CC, 0xE40058, 0xF83800, 0xE45C10,
        0xAC7C00, 0x00B800, 0x00A800, 0x00A844, 0x008888, 0x000000, 0x000000, 0x000000,
        0xF8F8F8, 0x3CBCFC, 0x6888FC, 0x9878F8, 0xF878F8, 0xF85898, 0xF87858, 0xFCA044,
        0xF8B800, 0xB8F818, 0x58D854, 0x58F898, 0x00E8D8, 0x787878, 0x000000, 0x000000,
        0xFCFCFC, 0xA4E4FC, 0xB8B8F8, 0xD8B8F8, 0xF8B8F8, 0xF8A4C0, 0xF0D0B0, 0xFCE0A8,
        0xF8D878, 0xD8F878, 0xB8F8B8, 0xB8F8D8, 0x00FCFC, 0xF8D8F8, 0x000000, 0x000000,
    });
}

// The Commodore 64's 16 colours in its own order, as Pepto measured them.
std::vector<ColorRef> C64Colours() {
    return Colours({0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43, 0x352879, 0xB8C76F, 0x6F4F25,
                    0x433900, 0x9A6759, 0x444444, 0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595});
}

// The ZX Spectrum's eight colours, then the same bright (bright black is black).
std::vector<ColorRef> SpectrumColours() {
    // Black appears twice. Both std::find in NearestInSet and the strict comparison return the
    // first one, so black snaps to colour 0 and is named as colour 0.
    return Colours({0x000000, 0x0000D7, 0xD70000, 0xD700D7, 0x00D700, 0x00D7D7, 0xD7D700, 0xD7D7D7, 0x000000,
                    0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF});
}

// The CGA's 16 colours, brown included.
std::vector<ColorRef> CgaColours() {
    return Colours({0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA, 0x555555,
                    0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF});
}

// The original Game Boy's four shades, lightest (0) to darkest (3).
std::vector<ColorRef> GameBoyColours() { return Colours({0x9BBC0F, 0x8BAC0F, 0x306230, 0x0F380F}); }

std::vector<ColorRef> Pico8Colours() {
    return Colours({0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8, 0xFF004D,
                    0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA});
}

// What machines share.
constexpr SubPaletteLayout kNoSubPalettes{};
constexpr SubPaletteLayout kSixteenBySixteen{16, 16, 0};
constexpr SubPaletteLayout kMegaDrive{4, 16, 0};
constexpr SubPaletteLayout kMasterSystem{2, 16, 1};
constexpr SubPaletteLayout kNes{8, 4, 4};
constexpr SubPaletteLayout kGameBoyColor{16, 4, 8};

// Both the name and the word are DepthName, so MachineNamed("15-bit") finds this machine;
// MachineOf depends on that. Colour zero is an ordinary colour here.
Machine DepthMachine(ColourDepth depth) {
    return {DepthName(depth), DepthName(depth), ColourConstraint(depth), kNoSubPalettes, ColourZero::Colour};
}

// The depth machines come first, Bits6 included even though the menu omits it, so MachineOf has a
// machine for every depth. This order is the order Machines() returns and MachineNamed searches.
std::vector<Machine> MakeMachines() {
    using D = ColourDepth;
    using Z = ColourZero;
    // FixedSet throws for an empty set or one over 256 colours, so each table here must hold 1 to
    // 256 colours.
    const auto set = [](const char* name, std::vector<ColorRef> colours, SetNotation notation) {
        return ColourConstraint::FixedSet(name, std::move(colours), notation);
    };
    std::vector<Machine> machines;
    for (const ColourDepth depth : {D::Bits24, D::Bits18, D::Bits15, D::Bits12, D::Bits9, D::Bits6}) {
        machines.push_back(DepthMachine(depth));
    }
    const Machine consoles[] = {
        {"Game Boy Advance", "gba", ColourConstraint(D::Bits15), kSixteenBySixteen, Z::Transparent},
        {"SNES", "snes", ColourConstraint(D::Bits15), kSixteenBySixteen, Z::Transparent},
        {"PC Engine", "pc-engine", ColourConstraint(D::Bits9), kSixteenBySixteen, Z::Transparent},
        {"Mega Drive", "mega-drive", ColourConstraint(D::Bits9), kMegaDrive, Z::Transparent},
        {"Master System", "master-system", ColourConstraint(D::Bits6), kMasterSystem, Z::TransparentSprites},
        {"Game Gear", "game-gear", ColourConstraint(D::Bits12), kMasterSystem, Z::TransparentSprites},
        {"NES", "nes", set("NES", NesColours(), SetNotation::Dollar), kNes, Z::Backdrop},
        {"Game Boy Color", "gbc", ColourConstraint(D::Bits15), kGameBoyColor, Z::TransparentSprites},
        {"Game Boy", "game-boy", set("Game Boy", GameBoyColours(), SetNotation::Colour), kNoSubPalettes, Z::Colour},
        {"Commodore 64", "c64", set("Commodore 64", C64Colours(), SetNotation::Colour), kNoSubPalettes, Z::Colour},
        {"ZX Spectrum", "zx-spectrum", set("ZX Spectrum", SpectrumColours(), SetNotation::Colour), kNoSubPalettes,
         Z::Colour},
        {"CGA", "cga", set("CGA", CgaColours(), SetNotation::Colour), kNoSubPalettes, Z::Colour},
        {"PICO-8", "pico-8", set("PICO-8", Pico8Colours(), SetNotation::Colour), kNoSubPalettes, Z::Colour},
    };
    machines.insert(machines.end(), std::begin(consoles), std::end(consoles));
    return machines;
}

}  // namespace

// Each colour's OKLab value is computed once here, so NearestInSet converts only the colour it is
// asked about.
ColourConstraint ColourConstraint::FixedSet(std::string name, std::vector<ColorRef> colours, SetNotation notation) {
    if (colours.empty() || colours.size() > std::size_t{kEntryCount}) {
        throw std::invalid_argument("ColourConstraint: a set holds 1 to 256 colours");
    }
    ColourConstraint constraint;
    constraint.m_name = std::move(name);
    constraint.m_colours = std::move(colours);
    constraint.m_notation = notation;
    for (const ColorRef c : constraint.m_colours) constraint.m_lab.push_back(ToOkLab(c));
    return constraint;
}

std::string ColourConstraint::Name() const { return IsSet() ? m_name : DepthName(m_depth); }

// An exact match returns its earliest position. Otherwise the smallest squared OKLab distance
// wins, and the strict < keeps the earlier colour on a tie. FixedSet guarantees a non-empty set,
// so `best` = 0 is a valid index even if every distance were infinite.
int ColourConstraint::NearestInSet(ColorRef colour) const {
    const auto exact = std::find(m_colours.begin(), m_colours.end(), colour);
    if (exact != m_colours.end()) return static_cast<int>(exact - m_colours.begin());
    const OkLab target = ToOkLab(colour);
    int best = 0;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < m_lab.size(); ++k) {
        const float d = DistanceSquared(target, m_lab[k]);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(k);
        }
    }
    return best;
}

ColorRef ColourConstraint::Snap(ColorRef colour) const {
    return IsSet() ? m_colours[static_cast<std::size_t>(NearestInSet(colour))] : SnapColour(colour, m_depth);
}

// A set holds only exact members; near colours do not count.
bool ColourConstraint::Holds(ColorRef colour) const {
    return IsSet() ? std::find(m_colours.begin(), m_colours.end(), colour) != m_colours.end()
                   : zendrix::Holds(m_depth, colour);
}

SnapRule ColourConstraint::Rule() const {
    // The lambda captures a copy of the constraint, colour lists included, so the rule stays
    // usable after this object is gone.
    return [constraint = *this](ColorRef colour) { return constraint.Snap(colour); };
}

// The number printed is the position of the nearest set colour, so a colour the set does not hold
// is named after the colour it would snap to. "colour 255" fits in 24 bytes.
std::string ColourConstraint::Notation(ColorRef colour) const {
    if (!IsSet()) return DepthNotation(colour, m_depth);
    const int place = NearestInSet(colour);
    char text[24];
    switch (m_notation) {
        case SetNotation::Dollar: std::snprintf(text, sizeof text, "$%02X", place); break;
        case SetNotation::Colour: std::snprintf(text, sizeof text, "colour %d", place); break;
        case SetNotation::Entry: std::snprintf(text, sizeof text, "entry %d", place); break;
    }
    return text;
}

// Entries past EntriesUsed, or any entry when there are no sub-palettes, belong to none. Otherwise
// the index is the entry divided by the sub-palette size.
std::optional<int> SubPaletteLayout::SubPaletteOf(int entry) const {
    if (!HasSubPalettes() || entry < 0 || entry >= EntriesUsed()) return std::nullopt;
    return entry / size;
}

EntrySet SubPaletteLayout::EntriesOf(int subPalette) const {
    return EntryRange(FirstEntry(subPalette), FirstEntry(subPalette) + size - 1);
}

// The end of the used entries counts as a boundary, as does entry 0, so a gap after the last
// sub-palette is one too.
bool SubPaletteLayout::BoundaryBefore(int entry) const {
    return HasSubPalettes() && entry >= 0 && entry <= EntriesUsed() && entry % size == 0;
}

bool Machine::ColourZeroTransparent(int subPalette) const {
    // With the Backdrop rule, each sub-palette's first entry shows the shared backdrop colour, so
    // it is not transparent.
    switch (colourZero) {
        case ColourZero::Transparent: return true;
        case ColourZero::TransparentSprites: return layout.IsSprites(subPalette);
        case ColourZero::Colour:
        case ColourZero::Backdrop: return false;
    }
    return false;
}

// Copies entry 0's components into the first entry of every other sub-palette and leaves their
// flags alone. The loop starts at 1 because sub-palette 0 holds the backdrop itself.
PaletteEntries Machine::WithBackdrop(const PaletteEntries& entries) const {
    PaletteEntries result = entries;
    if (colourZero != ColourZero::Backdrop) return result;
    for (int s = 1; s < layout.count; ++s) {
        const auto e = static_cast<std::size_t>(layout.FirstEntry(s));
        result.m_red[e] = entries.m_red[0];
        result.m_green[e] = entries.m_green[0];
        result.m_blue[e] = entries.m_blue[0];
    }
    return result;
}

EntrySet Machine::TransparentEntries() const {
    EntrySet entries;
    for (int s = 0; s < layout.count; ++s) {
        if (ColourZeroTransparent(s)) entries.set(static_cast<std::size_t>(layout.FirstEntry(s)));
    }
    return entries;
}

EntrySet Machine::ShownEntries(int subPalette) const {
    EntrySet entries = layout.EntriesOf(subPalette);
    if (ColourZeroTransparent(subPalette)) entries.reset(static_cast<std::size_t>(layout.FirstEntry(subPalette)));
    return entries;
}

// One colour fewer when colour zero is transparent or is the shared backdrop. For example, a size
// of 4 leaves 3.
int Machine::OwnColours(int subPalette) const {
    const bool shared = colourZero == ColourZero::Backdrop;
    return layout.size - (ColourZeroTransparent(subPalette) || shared ? 1 : 0);
}

// Built once, on the first call. A function-local static is initialised exactly once even with
// threads, and the vector never changes, so pointers MachineNamed returns stay valid.
const std::vector<Machine>& Machines() {
    static const std::vector<Machine> machines = MakeMachines();
    return machines;
}

// A linear search on `word`; the first match wins, and nullptr means none.
const Machine* MachineNamed(std::string_view word) {
    for (const Machine& machine : Machines()) {
        if (machine.word == word) return &machine;
    }
    return nullptr;
}

// Dereferences without a check, relying on MakeMachines adding one machine per depth under
// DepthName.
const Machine& MachineOf(ColourDepth depth) { return *MachineNamed(DepthName(depth)); }

Machine LockedTo(std::string name, std::vector<ColorRef> colours) {
    Machine machine;
    // `name` is copied into the constraint before it is moved into `machine.name`; in the other
    // order, the constraint would get a moved-from name. The other fields keep Machine's defaults.
    machine.colours = ColourConstraint::FixedSet(name, std::move(colours), SetNotation::Entry);
    machine.name = std::move(name);
    return machine;
}

std::string ColoursName(const ColourConstraint& colours) {
    if (colours.IsSet()) return std::to_string(colours.Colours().size()) + " fixed colours";
    if (colours.HoldsEverything()) return "every colour";
    return colours.Name() + ": " + std::to_string(ComponentBits(colours.Depth())) + " bits a component";
}

// With sprites, the background count is count minus sprites. For example, count 8, size 4, sprites
// 4 and times "×" give "4 × 4 background + 4 × 4 sprite".
std::string LayoutName(const SubPaletteLayout& layout, std::string_view times) {
    if (!layout.HasSubPalettes()) return "none";
    const auto part = [&](int count) {
        return std::to_string(count) + " " + std::string(times) + " " + std::to_string(layout.size);
    };
    if (layout.sprites == 0) return part(layout.count);
    return part(layout.count - layout.sprites) + " background + " + part(layout.sprites) + " sprite";
}

std::string ColourZeroName(ColourZero rule) {
    switch (rule) {
        case ColourZero::Colour: return "a colour";
        case ColourZero::Transparent: return "transparent in each";
        case ColourZero::TransparentSprites: return "transparent in the sprites'";
        case ColourZero::Backdrop: return "the backdrop in each";
    }
    return {};
}

EntrySet UnheldEntries(const PaletteEntries& entries, const ColourConstraint& colours) {
    return UnheldEntries(entries, colours.Rule());
}

// Adds the entries that the backdrop mirror would overwrite: under the Backdrop rule, a
// sub-palette's first entry whose colour differs from entry 0.
EntrySet UnheldEntries(const PaletteEntries& entries, const Machine& machine) {
    EntrySet unheld = UnheldEntries(entries, machine.colours);
    const PaletteEntries mirrored = machine.WithBackdrop(entries);
    for (int i = 0; i < kEntryCount; ++i) {
        if (mirrored.ColorOf(i) != entries.ColorOf(i)) unheld.set(static_cast<std::size_t>(i));
    }
    return unheld;
}

PaletteEntries SnapChanges(const PaletteEntries& reference, const PaletteEntries& after,
                           const ColourConstraint& colours) {
    // A constraint that holds everything would snap nothing, so the action's result is returned as
    // it is.
    if (colours.HoldsEverything()) return after;
    return SnapChanges(reference, after, colours.Rule());
}

// The backdrop is mirrored twice. Once after snapping, so the ramps start from it, and again after
// the recalculation, which can rewrite a sub-palette's first entry lying between two nodes.
void SnapPalette(CPalette& palette, const Machine& machine) {
    const SnapRule rule = machine.colours.Rule();
    palette.SetEntries(machine.WithBackdrop(Snapped(palette.Entries(), rule, EntrySet().set())));
    RecalcRampsSnapped(palette, rule);
    palette.SetEntries(machine.WithBackdrop(palette.Entries()));
}

}  // namespace zendrix
