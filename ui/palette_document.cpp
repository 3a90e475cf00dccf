// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/palette_document.h"

#include <cassert>

namespace zendrix {

namespace {

// Each step holds two copies of the entries and at most one permutation, about 4 KiB together,
// and what the open images need to undo it.
constexpr int kUndoLimit = 1000;

}  // namespace

// Stores the starting palette's entries as the saved state, so a new document reports no unsaved
// changes until its entries differ from them; the undo stack keeps at most kUndoLimit steps and
// drops the oldest beyond that.
CPaletteDocument::CPaletteDocument(QObject* parent) : QObject(parent) {
    m_undo.setUndoLimit(kUndoLimit);
    m_savedEntries = m_palette.Entries();
}

// Edits a copy, so the live palette stays as it is until Commit pushes a step; the edit may change
// entries but not the selection, which changes only through Select and is not undone.
bool CPaletteDocument::Edit(PaletteAction action, const std::function<void(CPalette&)>& edit) {
    CPalette edited = m_palette;
    edit(edited);
    assert(edited.m_selected == m_palette.m_selected && "the selection changes only through Select");
    return Commit(action, edited.Entries(), std::nullopt);
}

bool CPaletteDocument::Replace(PaletteAction action, const PaletteEntries& entries) {
    return Commit(action, entries, std::nullopt);
}

// The entries come already rearranged, and `moved` says where each went, so that the art and the
// selection can follow the same move.
bool CPaletteDocument::Rearrange(PaletteAction action, const PaletteEntries& entries, const Permutation& moved) {
    assert(IsPermutation(moved));
    return Commit(action, entries, moved);
}

// A move of equal colours changes no entry but still moves what refers to them.
bool CPaletteDocument::Commit(PaletteAction action, const PaletteEntries& asMade,
                              const std::optional<Permutation>& moved) {
    const PaletteEntries before = m_palette.Entries();
    // The baseline is the old entries, moved by the permutation when there is one; SnapChanges
    // reconciles asMade with that baseline at the current depth.
    const PaletteEntries entries = SnapChanges(moved ? ApplyPermutation(before, *moved) : before, asMade, m_depth);
    // No step is pushed when the entries are unchanged and there is either no move or an identity
    // move.
    if (entries == before && (!moved || IsIdentity(*moved))) return false;
    PaletteStep step;
    step.action = action;
    step.after = entries;
    step.moved = moved;
    Push(std::move(step));
    return true;
}

bool CPaletteDocument::RemapArt(PaletteAction action, const PixelMap& mapped) {
    // Nothing happens unless some open image keeps its look; the step's after is the current
    // entries, because only the art changes.
    if (!m_art.AnyKeepsLook()) return false;
    PaletteStep step;
    step.action = action;
    step.after = m_palette.Entries();
    step.rewrite = ArtRewrite::Merge;
    step.map = mapped;
    Push(std::move(step));
    return true;
}

bool CPaletteDocument::MapArt(PaletteAction action, ArtId id, const PixelMap& map, std::vector<Rgba> table) {
    if (!m_art.Contains(id) || m_art.IsTrueColour(id)) return false;
    const UseCounts uses = CountUses(m_art.Indices(id));
    bool changes = false;
    // Only an index the image uses and the map sends elsewhere counts: if the image uses only
    // index 3 and map[3] is 3, no step is pushed even when map[5] is 7.
    for (std::size_t i = 0; i < kEntryCount && !changes; ++i) changes = uses[i] != 0 && map[i] != i;
    if (!changes) return false;
    PaletteStep step;
    step.action = action;
    step.after = m_palette.Entries();
    step.rewrite = ArtRewrite::Match;
    step.map = map;
    step.image = id;
    step.table = std::move(table);
    Push(std::move(step));
    return true;
}

void CPaletteDocument::Push(PaletteStep step) {
    // Taken at push time, so undo returns to the entries just before this step; each step's number
    // is one more than the last.
    step.before = m_palette.Entries();
    step.number = ++m_lastStep;
    // The command's first redo does the work.
    m_undo.push(new CPaletteChange(*this, std::move(step)));
}

ArtEdit CPaletteDocument::RewriteArt(const PaletteStep& step) {
    switch (step.rewrite) {
        // A plain edit rewrites no art unless it moves entries, and then the images' indices are
        // permuted the same way.
        case ArtRewrite::None: return step.moved ? m_art.Permute(*step.moved) : ArtEdit{};
        case ArtRewrite::Merge: return m_art.Merge(step.map);
        case ArtRewrite::Match:
            // The image may have closed since the step was made; the art is then left unchanged.
            return m_art.Contains(step.image) ? m_art.Map(step.image, step.map, step.table) : ArtEdit{};
    }
    return {};
}

void CPaletteDocument::RedoStep(const PaletteStep& step, ArtEdit& art, bool again) {
    // The first run computes the rewrite and stores it in `art`; later redos replay that stored
    // edit rather than computing it again.
    if (again) {
        m_art.Redo(art);
    } else {
        art = RewriteArt(step);
    }
    Restore({step.action, again ? ChangeCause::Redo : ChangeCause::Action, step.after, step.moved, art.Images(),
             step.number});
}

void CPaletteDocument::UndoStep(const PaletteStep& step, const ArtEdit& art) {
    m_art.Undo(art);
    // Undo reports the inverse move, so listeners and the selection move back to where they were.
    Restore({step.action, ChangeCause::Undo, step.before,
             step.moved ? std::optional<Permutation>(Inverse(*step.moved)) : std::nullopt, art.Images(), step.number});
}

void CPaletteDocument::Restore(const PaletteChange& change) {
    // Palette and art both take the entries before any signal, and Changed comes before
    // SelectionChanged, which is emitted only when the move actually changed the selection.
    m_palette.SetEntries(change.entries);
    m_art.SetEntries(change.entries);
    const Selection before = m_selection;
    if (change.moved) SetSelection(m_selection.Permuted(*change.moved));
    emit Changed(change);
    if (m_selection != before) emit SelectionChanged(before);
}

bool CPaletteDocument::Select(const Selection& selection) {
    // Selecting what is already selected emits nothing and returns false.
    if (selection == m_selection) return false;
    const Selection before = m_selection;
    SetSelection(selection);
    emit SelectionChanged(before);
    return true;
}

void CPaletteDocument::SetDepth(ColourDepth depth) {
    if (depth == m_depth) return;
    m_depth = depth;
    emit DepthChanged(depth);
}

// Emits nothing; Select and Restore emit SelectionChanged themselves.
void CPaletteDocument::SetSelection(const Selection& selection) {
    m_selection = selection;
    m_palette.SelectEntry(selection.Current());
    // A true-colour image shows the entries the selection picks out, as long as it is several.
    m_art.SetAmong(selection.Many() ? selection.Set() : EntrySet{});
}

ArtId CPaletteDocument::OpenImage(PreviewImage image) {
    const ArtId id = image.IsTrueColour()
                         ? m_art.AddTrueColour(std::move(image.colours), m_palette.Entries(),
                                               m_selection.Many() ? m_selection.Set() : EntrySet{})
                         : m_art.AddIndexed(std::move(image.indexed));
    // The path and format are kept per id; MarkImageSaved later updates the path.
    m_files[id] = {image.path, image.format};
    emit ImagesChanged();
    return id;
}

void CPaletteDocument::CloseImage(ArtId id) {
    // An unknown id is ignored with no signal.
    if (!m_art.Contains(id)) return;
    m_art.Remove(id);
    m_files.erase(id);
    emit ImagesChanged();
}

void CPaletteDocument::SetKeepLook(ArtId id, bool keep) { m_art.SetKeepLook(id, keep); }

std::vector<ArtId> CPaletteDocument::UnsavedImages() const {
    std::vector<ArtId> unsaved;
    for (const ArtId id : m_art.Ids()) {
        if (m_art.IsUnsaved(id)) unsaved.push_back(id);
    }
    return unsaved;
}

void CPaletteDocument::MarkImageSaved(ArtId id, const QString& path) {
    m_art.MarkSaved(id);
    m_files.at(id).path = path;
    emit ImagesChanged();
}

std::size_t CPaletteDocument::ArtHistoryBytes() const {
    std::size_t bytes = 0;
    for (int i = 0; i < m_undo.count(); ++i) {
        // Commands of any other type add nothing to the sum.
        if (const auto* change = dynamic_cast<const CPaletteChange*>(m_undo.command(i))) bytes += change->ArtBytes();
    }
    return bytes;
}

// By content, not by the undo stack's clean mark: steps that lead back to the saved colours and
// flags (an undo, or Add then Remove) leave nothing unsaved either.
bool CPaletteDocument::HasUnsavedChanges() const { return m_palette.Entries() != m_savedEntries; }

// Covers the palette's entries only; images are marked saved one by one through MarkImageSaved.
void CPaletteDocument::MarkSaved() { m_savedEntries = m_palette.Entries(); }

// Drops every step, so undo cannot go back past this point; the saved entries are left as they
// are.
void CPaletteDocument::BeginHistory() { m_undo.clear(); }

}  // namespace zendrix
