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
bool CPaletteDocument::Commit(PaletteAction action, const PaletteEntries& entries,
                              const std::optional<Permutation>& moved) {
    if (entries == m_palette.Entries() && (!moved || IsIdentity(*moved))) return false;
    const PaletteEntries before = m_palette.Entries();
    m_undo.push(new CPaletteChange(action, before, entries, moved,
                                   [this](const PaletteChange& change) { Restore(change); }));
    Restore({action, ChangeCause::Action, entries, moved});
    return true;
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
