// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "art/image.h"
#include "art/index_edit.h"
#include "art/live_mapping.h"
#include "model/arrange.h"
#include "model/palette.h"

namespace zendrix {

// An open image's number within its set; never given twice.
using ArtId = std::uint64_t;

// What one change of the palette did to the open images' indices: each image's index edit,
// already done. The set undoes and redoes it.
class ArtEdit {
public:
    bool ChangesNothing() const { return m_edits.empty(); }
    // The images whose indices or table it changed.
    std::vector<ArtId> Images() const;
    // The memory it holds, in bytes.
    std::size_t Bytes() const;

private:
    friend class ArtSet;
    struct ImageEdit {
        ArtId id = 0;
        IndexEdit edit;
        // The image's state before and after the edit, as ArtSet::IsUnsaved compares them.
        std::uint64_t before = 0;
        std::uint64_t after = 0;
    };
    std::vector<ImageEdit> m_edits;
};

// The images open beside a palette: indexed ones, whose indices arranging rewrites so that they
// keep their look, and true-colour ones, mapped live to the palette. Every change of indices is
// an ArtEdit, undone and redone as a whole; each image knows whether its indices are as they
// were saved.
class ArtSet {
public:
    ArtSet();
    ~ArtSet();
    ArtSet(const ArtSet&) = delete;
    ArtSet& operator=(const ArtSet&) = delete;

    // An indexed image, keeping its look from the start.
    ArtId AddIndexed(IndexedImage image);
    // A true-colour image mapped to `entries` among `among`, nothing mapped yet; std::bad_alloc
    // when the mapping's memory cannot be had.
    ArtId AddTrueColour(RgbaImage colours, const PaletteEntries& entries, const EntrySet& among);
    // Its edits in changes made before are passed over from now on.
    void Remove(ArtId id);

    bool Contains(ArtId id) const { return Find(id) != nullptr; }
    bool Empty() const { return m_images.empty(); }
    // Oldest first.
    std::vector<ArtId> Ids() const;

    bool IsTrueColour(ArtId id) const { return Get(id).mapping != nullptr; }
    // An indexed image's indices and table, or a true-colour image's entries as mapped so far.
    const IndexedImage& Indices(ArtId id) const;
    // A true-colour image's colours; nothing for an indexed one.
    const RgbaImage& Colours(ArtId id) const;
    // A true-colour image's mapping; nullptr for an indexed one.
    LiveMapping* Mapping(ArtId id) { return Get(id).mapping.get(); }
    const LiveMapping* Mapping(ArtId id) const { return Get(id).mapping.get(); }

    // Whether arranging takes the image's pixels along with their entries. Always false for a
    // true-colour image, which is mapped again anyway.
    bool KeepsLook(ArtId id) const;
    void SetKeepLook(ArtId id, bool keep);
    bool AnyKeepsLook() const;

    // The entries of every indexed image that keeps its look moved by `moved`: its indices and
    // its own table follow (IndexEdit::Permute).
    ArtEdit Permute(const Permutation& moved);
    // A merge: in every indexed image that keeps its look, index i becomes pixelMap[i] where the
    // image's own alphas allow it (MergeMapFor).
    ArtEdit Merge(const PixelMap& pixelMap);
    // One indexed image's indices mapped by `map`, its table replaced by `table`.
    ArtEdit Map(ArtId id, const PixelMap& map, std::vector<Rgba> table);
    // Expect the images as `edit` left them, or found them; images removed since are passed over.
    void Undo(const ArtEdit& edit);
    void Redo(const ArtEdit& edit);

    // The palette, or the entries pixels may take, changed: true-colour images are to be mapped
    // again.
    void SetEntries(const PaletteEntries& entries);
    void SetAmong(const EntrySet& among);

    // How many pixels of all the images use each entry, true-colour ones mapped to the end
    // first; nothing when no image is open.
    std::optional<UseCounts> Uses();
    // The entries an open indexed image's own table makes fully transparent.
    std::bitset<kEntryCount> TransparentEntries() const;

    // Indices or table differ from when the image was added or last marked saved.
    bool IsUnsaved(ArtId id) const;
    void MarkSaved(ArtId id);

private:
    struct Image {
        ArtId id = 0;
        IndexedImage indexed;
        std::unique_ptr<LiveMapping> mapping;
        bool keepLook = true;
        std::uint64_t state = 0;
        std::uint64_t savedState = 0;
    };

    Image* Find(ArtId id);
    const Image* Find(ArtId id) const;
    Image& Get(ArtId id);
    const Image& Get(ArtId id) const;
    void Record(ArtEdit& edit, Image& image, IndexEdit indexEdit);

    std::vector<Image> m_images;
    ArtId m_lastId = 0;
    std::uint64_t m_lastState = 0;
};

}  // namespace zendrix
