// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/palette_document.h"

#include <cassert>

namespace zendrix {

namespace {

// Each step holds two copies of the entries and at most one permutation, about 4 KiB together.
constexpr int kUndoLimit = 1000;

}  // namespace

CPaletteDocument::CPaletteDocument(QObject* parent) : QObject(parent) {
    m_undo.setUndoLimit(kUndoLimit);
    m_savedEntries = m_palette.Entries();
}

bool CPaletteDocument::Edit(PaletteAction action, const std::function<void(CPalette&)>& edit) {
    CPalette edited = m_palette;
    edit(edited);
    assert(edited.m_selected == m_palette.m_selected && "the selection changes only through Select");
    return Commit(action, edited.Entries(), std::nullopt);
}

bool CPaletteDocument::Replace(PaletteAction action, const PaletteEntries& entries) {
    return Commit(action, entries, std::nullopt);
}

bool CPaletteDocument::Rearrange(PaletteAction action, const PaletteEntries& entries, const Permutation& moved) {
    assert(IsPermutation(moved));
    return Commit(action, entries, moved);
}

// A move of equal colours changes no entry but still moves what refers to them.
bool CPaletteDocument::Commit(PaletteAction action, const PaletteEntries& asMade,
                              const std::optional<Permutation>& moved) {
    const PaletteEntries before = m_palette.Entries();
    const PaletteEntries entries = SnapChanges(moved ? ApplyPermutation(before, *moved) : before, asMade, m_depth);
    if (entries == before && (!moved || IsIdentity(*moved))) return false;
    Push(action, entries, moved, std::nullopt);
    return true;
}

void CPaletteDocument::RemapArt(PaletteAction action, const std::array<std::uint8_t, kEntryCount>& mapped) {
    Push(action, m_palette.Entries(), std::nullopt, mapped);
}

std::uint64_t CPaletteDocument::AddArtStep(PaletteAction action) {
    return Push(action, m_palette.Entries(), std::nullopt, std::nullopt);
}

std::uint64_t CPaletteDocument::Push(PaletteAction action, const PaletteEntries& entries,
                                     const std::optional<Permutation>& moved,
                                     const std::optional<std::array<std::uint8_t, kEntryCount>>& mapped) {
    const PaletteEntries before = m_palette.Entries();
    const std::uint64_t step = ++m_lastStep;
    m_undo.push(new CPaletteChange(action, before, entries, moved, step,
                                   [this](const PaletteChange& change) { Restore(change); }));
    Restore({action, ChangeCause::Action, entries, moved, mapped, step});
    return step;
}

void CPaletteDocument::Restore(const PaletteChange& change) {
    m_palette.SetEntries(change.entries);
    const Selection before = m_selection;
    if (change.moved) SetSelection(m_selection.Permuted(*change.moved));
    emit Changed(change);
    if (m_selection != before) emit SelectionChanged(before);
}

bool CPaletteDocument::Select(const Selection& selection) {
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

void CPaletteDocument::SetSelection(const Selection& selection) {
    m_selection = selection;
    m_palette.SelectEntry(selection.Current());
}

// By content, not by the undo stack's clean mark: steps that lead back to the saved colours and
// flags (an undo, or Add then Remove) leave nothing unsaved either.
bool CPaletteDocument::HasUnsavedChanges() const { return m_palette.Entries() != m_savedEntries; }

void CPaletteDocument::MarkSaved() { m_savedEntries = m_palette.Entries(); }

void CPaletteDocument::BeginHistory() { m_undo.clear(); }

}  // namespace zendrix
