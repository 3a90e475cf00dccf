// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/art_set.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace zendrix {

// Lists ids in the order the edits were recorded, including those of images removed since.
std::vector<ArtId> ArtEdit::Images() const {
    std::vector<ArtId> ids;
    for (const ImageEdit& e : m_edits) ids.push_back(e.id);
    return ids;
}

std::size_t ArtEdit::Bytes() const {
    // Each ImageEdit's own size, its IndexEdit included, is already counted through the vector's
    // capacity, so that share is taken off what IndexEdit::Bytes reports and only what it holds
    // outside itself is added.
    std::size_t bytes = sizeof(ArtEdit) + m_edits.capacity() * sizeof(ImageEdit);
    for (const ImageEdit& e : m_edits) bytes += e.edit.Bytes() - sizeof(IndexEdit);
    return bytes;
}

ArtSet::ArtSet() = default;
ArtSet::~ArtSet() = default;

ArtId ArtSet::AddIndexed(IndexedImage image) {
    Image added;
    // Pre-increment: the first image gets 1, so 0 is never an id, and the id of a removed image is
    // not given again.
    added.id = ++m_lastId;
    added.indexed = std::move(image);
    m_images.push_back(std::move(added));
    return m_lastId;
}

ArtId ArtSet::AddTrueColour(RgbaImage colours, const PaletteEntries& entries, const EntrySet& among) {
    Image added;
    // The mapping is made before the id is taken: if it throws, neither m_lastId nor m_images has
    // changed.
    added.mapping = std::make_unique<LiveMapping>(std::move(colours), entries, among);
    added.keepLook = false;
    added.id = ++m_lastId;
    m_images.push_back(std::move(added));
    return m_lastId;
}

void ArtSet::Remove(ArtId id) {
    // Edits naming this id stay in any ArtEdit; Undo and Redo pass over them because Find no
    // longer finds it.
    std::erase_if(m_images, [id](const Image& image) { return image.id == id; });
}

std::vector<ArtId> ArtSet::Ids() const {
    std::vector<ArtId> ids;
    for (const Image& image : m_images) ids.push_back(image.id);
    return ids;
}

ArtSet::Image* ArtSet::Find(ArtId id) {
    const auto found = std::find_if(m_images.begin(), m_images.end(), [id](const Image& i) { return i.id == id; });
    return found == m_images.end() ? nullptr : &*found;
}

// The non-const Find only searches, so calling it through const_cast changes nothing.
const ArtSet::Image* ArtSet::Find(ArtId id) const { return const_cast<ArtSet*>(this)->Find(id); }

ArtSet::Image& ArtSet::Get(ArtId id) {
    Image* image = Find(id);
    // Ids never given and ids of removed images both end here.
    if (image == nullptr) throw std::out_of_range("no open image of that number");
    return *image;
}

const ArtSet::Image& ArtSet::Get(ArtId id) const { return const_cast<ArtSet*>(this)->Get(id); }

const IndexedImage& ArtSet::Indices(ArtId id) const {
    const Image& image = Get(id);
    // A true-colour image answers from its mapping, whose indices carry no table.
    return image.mapping ? image.mapping->Indices() : image.indexed;
}

const RgbaImage& ArtSet::Colours(ArtId id) const {
    // One shared empty image for every indexed image, so that a reference can be handed out.
    static const RgbaImage none;
    const Image& image = Get(id);
    return image.mapping ? image.mapping->Colours() : none;
}

bool ArtSet::KeepsLook(ArtId id) const { return Get(id).keepLook; }

void ArtSet::SetKeepLook(ArtId id, bool keep) {
    Image& image = Get(id);
    // A true-colour image is mapped again instead, so its flag stays false whatever is asked.
    image.keepLook = keep && !image.mapping;
}

bool ArtSet::AnyKeepsLook() const {
    return std::any_of(m_images.begin(), m_images.end(), [](const Image& image) { return image.keepLook; });
}

void ArtSet::Record(ArtEdit& edit, Image& image, IndexEdit indexEdit) {
    // An edit that changes nothing leaves the state number alone and the image out of the ArtEdit,
    // so it does not count as an unsaved change.
    if (indexEdit.ChangesNothing()) return;
    const std::uint64_t before = image.state;
    // One counter serves all images, so each recorded edit gets a number no earlier state had.
    // Example: saved at 0, an edit sets state 5 and IsUnsaved is true; undoing restores 0 and it
    // turns false; redoing restores 5.
    image.state = ++m_lastState;
    edit.m_edits.push_back({image.id, std::move(indexEdit), before, image.state});
}

ArtEdit ArtSet::Permute(const Permutation& moved) {
    ArtEdit edit;
    // The identity gives an empty edit without touching any image.
    if (IsIdentity(moved)) return edit;
    for (Image& image : m_images) {
        // Only keep-look images, all of them indexed, are rewritten; each gets its own index edit,
        // its table following the move.
        if (image.keepLook) Record(edit, image, IndexEdit::Permute(image.indexed, moved));
    }
    return edit;
}

ArtEdit ArtSet::Merge(const PixelMap& pixelMap) {
    ArtEdit edit;
    for (Image& image : m_images) {
        // Each image gets its own map: MergeMapFor keeps an index wherever merging would change
        // that pixel's alpha in the image's own table.
        if (image.keepLook) Record(edit, image, IndexEdit::Map(image.indexed, MergeMapFor(image.indexed, pixelMap)));
    }
    return edit;
}

ArtEdit ArtSet::Map(ArtId id, const PixelMap& map, std::vector<Rgba> table) {
    Image& image = Get(id);
    assert(!image.mapping && "a true-colour image is mapped, not rewritten");
    ArtEdit edit;
    Record(edit, image, IndexEdit::Map(image.indexed, map, std::move(table)));
    return edit;
}

void ArtSet::Undo(const ArtEdit& edit) {
    // Backwards, so that when an image appears more than once the later edit is undone first.
    for (auto e = edit.m_edits.rbegin(); e != edit.m_edits.rend(); ++e) {
        if (Image* image = Find(e->id)) {
            e->edit.Undo(image->indexed);
            image->state = e->before;
        }
    }
}

void ArtSet::Redo(const ArtEdit& edit) {
    for (const ArtEdit::ImageEdit& e : edit.m_edits) {
        if (Image* image = Find(e.id)) {
            e.edit.Redo(image->indexed);
            image->state = e.after;
        }
    }
}

void ArtSet::SetEntries(const PaletteEntries& entries) {
    for (Image& image : m_images) {
        // Indexed images do not follow the palette's colours; only mappings start over.
        if (image.mapping) image.mapping->SetEntries(entries);
    }
}

void ArtSet::SetAmong(const EntrySet& among) {
    for (Image& image : m_images) {
        if (image.mapping) image.mapping->SetAmong(among);
    }
}

std::optional<UseCounts> ArtSet::Uses() {
    if (m_images.empty()) return std::nullopt;
    UseCounts total{};
    for (Image& image : m_images) {
        // A true-colour image is mapped to the end first, so every pixel counts under its new
        // entry rather than one left from before; its transparent pixels count under entry 0,
        // where the mapping puts them.
        if (image.mapping) image.mapping->Finish();
        const UseCounts uses = CountUses(image.mapping ? image.mapping->Indices() : image.indexed);
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += uses[i];
    }
    return total;
}

std::bitset<kEntryCount> ArtSet::TransparentEntries() const {
    std::bitset<kEntryCount> transparent;
    for (const Image& image : m_images) {
        // A true-colour image's indexed member has no table, so it adds nothing here.
        const std::vector<Rgba>& table = image.indexed.table;
        // Table colours past kEntryCount cannot be entries and are skipped.
        for (std::size_t i = 0; i < table.size() && i < kEntryCount; ++i) {
            if (table[i].alpha == 0) transparent.set(i);
        }
    }
    return transparent;
}

bool ArtSet::IsUnsaved(ArtId id) const {
    const Image& image = Get(id);
    return image.state != image.savedState;
}

void ArtSet::MarkSaved(ArtId id) {
    Image& image = Get(id);
    image.savedState = image.state;
}

}  // namespace zendrix
