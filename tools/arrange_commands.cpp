// SPDX-License-Identifier: GPL-3.0-or-later
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "model/arrange.h"
#include "model/palette.h"
#include "tools/pal_commands.h"
#include "tools/tool_io.h"

namespace zendrix::tool {

namespace {

// An inclusive range of entry numbers; the default spans the whole palette and is used when
// --entries is not given.
struct Range {
    int first = 0;
    int last = kEntryCount - 1;

    int Count() const { return last - first + 1; }
    EntrySet Entries() const { return EntryRange(first, last); }
};

// Accepts only plain decimal digits naming an entry: from_chars must consume the whole view, so
// "12x", " 12" and "+12" fail, and negative or too large values are out of range.
std::optional<int> EntryNumber(std::string_view digits) {
    int value = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (value < 0 || value >= kEntryCount) return std::nullopt;
    return value;
}

// "A-B" or a single "A", 0 <= A <= B <= 255.
Range ParseRange(const std::string& word) {
    // Splits at the first dash; with no dash, substr(0, npos) keeps the whole word and last
    // repeats first. "3-7" gives 3 and 7, "5" gives 5 and 5, while "7-3", "3-", "-5" and "1-2-3"
    // are rejected.
    const std::size_t dash = word.find('-');
    const std::optional<int> first = EntryNumber(std::string_view(word).substr(0, dash));
    const std::optional<int> last =
        dash == std::string::npos ? first : EntryNumber(std::string_view(word).substr(dash + 1));
    if (!first || !last || *first > *last) {
        throw UsageError("a range is A-B with 0 <= A <= B <= 255, not " + QuotedWord(word));
    }
    return {*first, *last};
}

struct ArrangeArgs {
    std::vector<std::string> positional;
    std::optional<std::string> by;
    Range entries;
};

// Positional words, with "--by WORD" (when `byAllowed`) and "--entries A-B" anywhere, once each.
ArrangeArgs ParseArrangeArgs(std::span<const std::string> args, bool byAllowed) {
    ArrangeArgs parsed;
    bool entriesGiven = false;
    // An option takes the next word whatever it is, so "--entries --by" reads "--by" as the range
    // and fails in ParseRange.
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& word = args[k];
        // When byAllowed is false, "--by" and its value fall through as positional words and are
        // caught by the word count.
        if (word == "--by" && byAllowed) {
            if (parsed.by) throw UsageError("--by given twice");
            if (k + 1 >= args.size()) throw UsageError("missing the order after --by");
            parsed.by = args[++k];
        } else if (word == "--entries") {
            if (entriesGiven) throw UsageError("--entries given twice");
            if (k + 1 >= args.size()) throw UsageError("missing the range after --entries");
            entriesGiven = true;
            parsed.entries = ParseRange(args[++k]);
        } else {
            parsed.positional.push_back(word);
        }
    }
    return parsed;
}

void ExpectWords(const std::vector<std::string>& words, std::initializer_list<const char*> names) {
    // names.begin()[words.size()] is the first absent name: two words against IN, OUT, KIND give
    // "missing KIND".
    if (words.size() < names.size()) throw UsageError("missing " + std::string(names.begin()[words.size()]));
    if (words.size() > names.size()) throw UsageError("too many arguments");
}

SortKey KeyNamed(const std::string& name) {
    if (name == "lightness") return SortKey::Lightness;
    if (name == "hue") return SortKey::Hue;
    if (name == "saturation") return SortKey::Saturation;
    throw UsageError("--by takes lightness, hue or saturation, not " + QuotedWord(name));
}

// Loads IN, arranges it, recalculates the ramps as the editor does after every change, saves OUT.
template <typename Arrange>
int LoadArrangeSave(const std::vector<std::string>& words, FileKind kind, Arrange arrange) {
    CPalette palette;
    // Nothing is arranged or saved when loading fails.
    if (!Load(words[0], palette)) return kExitFailure;
    palette.SetEntries(arrange(palette.Entries()));
    palette.RecalcRamps();
    return Save(words[0], words[1], kind, palette);
}

}  // namespace

int RunSort(std::span<const std::string> args) {
    const ArrangeArgs parsed = ParseArrangeArgs(args, true);
    // The words, KIND and --by are all checked before Load, so a usage error never reads or writes
    // a file.
    ExpectWords(parsed.positional, {"IN", "OUT", "KIND"});
    const FileKind kind = KindOf(parsed.positional[2]);
    if (!parsed.by) throw UsageError("missing --by");
    const SortKey key = KeyNamed(*parsed.by);
    return LoadArrangeSave(parsed.positional, kind, [&](const PaletteEntries& entries) {
        // The lambda runs inside LoadArrangeSave while `parsed` is still alive, so capturing it by
        // reference holds.
        return Sort(entries, parsed.entries.Entries(), key).entries;
    });
}

int RunReverse(std::span<const std::string> args) {
    const ArrangeArgs parsed = ParseArrangeArgs(args, false);
    ExpectWords(parsed.positional, {"IN", "OUT", "KIND"});
    const FileKind kind = KindOf(parsed.positional[2]);
    return LoadArrangeSave(parsed.positional, kind, [&](const PaletteEntries& entries) {
        return Reverse(entries, parsed.entries.Entries()).entries;
    });
}

int RunSwap(std::span<const std::string> args) {
    // Swap takes no options: all five words are positional, so "--entries" would count as one of
    // them.
    const std::vector<std::string> words(args.begin(), args.end());
    ExpectWords(words, {"IN", "OUT", "KIND", "A-B", "C-D"});
    const FileKind kind = KindOf(words[2]);
    const Range first = ParseRange(words[3]);
    const Range second = ParseRange(words[4]);
    const std::string both = "the ranges " + words[3] + " and " + words[4];
    // The ranges must hold equal entry counts: 0-3 and 10-12 hold 4 and 3 and are rejected.
    if (first.Count() != second.Count()) throw UsageError(both + " differ in size");
    // Inclusive ranges overlap when each starts no later than the other ends: 0-3 and 3-6 share
    // entry 3, while 0-3 and 4-7 are accepted.
    if (first.first <= second.last && second.first <= first.last) throw UsageError(both + " overlap");
    return LoadArrangeSave(words, kind, [&](const PaletteEntries& entries) {
        return Swap(entries, first.Entries(), second.Entries()).entries;
    });
}

}  // namespace zendrix::tool
