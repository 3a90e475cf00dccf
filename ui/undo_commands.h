// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUndoCommand>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "art/art_set.h"
#include "model/palette.h"
#include "model/permutation.h"

namespace zendrix {

// The user actions that change colours or node flags, each one undo step.
enum class PaletteAction {
    Colour,
    AddNode,
    RemoveNode,
    KillNodes,
    Load,
    PasteColour,
    PastePalette,
    TakePalette,
    SnapToDepth,
    // Arranging the selection.
    Move,
    Swap,
    CopyColours,
    Reverse,
    SortByLightness,
    SortByHue,
    SortBySaturation,
    SortByUse,
    Spread,
    MergeDuplicates,
    GatherUnused,
    PasteColours,
    // The art's indices alone.
    MatchArt,
    MakePalette,
};

QString ActionName(PaletteAction action);

enum class ChangeCause { Action, Undo, Redo };

// What one change did, as every listener needs it.
struct PaletteChange {
    PaletteAction action = PaletteAction::Colour;
    ChangeCause cause = ChangeCause::Action;
    // The colours and flags after the change.
    PaletteEntries entries;
    // Where each entry went (old index -> new index) when the change moved entries; on undo, the
    // way back.
    std::optional<Permutation> moved;
    // The open images whose indices or own table the change rewrote.
    std::vector<ArtId> art;
    // The undo step, the same number for its action, its undo and its redo.
    std::uint64_t step = 0;
};

// How a step rewrites the open images' indices besides any move of entries, which takes the
// pixels of every image that keeps its look along.
enum class ArtRewrite {
    None,
    // A merge: in each image that keeps its look, index i becomes `map[i]` where its alphas allow.
    Merge,
    // One image's indices mapped by `map`, its own table replaced by `table`.
    Match,
};

// What one undo step does: the colours and flags before and after, where entries went, and how
// the art follows.
struct PaletteStep {
    PaletteAction action = PaletteAction::Colour;
    PaletteEntries before;
    PaletteEntries after;
    std::optional<Permutation> moved;
    ArtRewrite rewrite = ArtRewrite::None;
    PixelMap map{};
    ArtId image = 0;
    std::vector<Rgba> table;
    std::uint64_t number = 0;
};

class CPaletteDocument;

// One step of the document's history. It does its work in redo(), the first time too: the
// first redo rewrites the images' indices and keeps the edit, later ones redo that edit, and
// undo puts back exactly what was, with nothing recalculated.
class CPaletteChange final : public QUndoCommand {
public:
    CPaletteChange(CPaletteDocument& document, PaletteStep step);

    void undo() override;
    void redo() override;
    // The memory the images' edits hold, in bytes.
    std::size_t ArtBytes() const { return m_art.Bytes(); }

private:
    CPaletteDocument& m_document;
    PaletteStep m_step;
    ArtEdit m_art;
    bool m_done = false;
};

}  // namespace zendrix
