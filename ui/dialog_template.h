// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <span>

class QWidget;

namespace zendrix {

enum class ControlKind { DefaultButton, Button, Edit, Label, GroupBox };

enum ControlStyle : unsigned {
    kTabStop = 1u << 0,
    kGroup = 1u << 1,
    kBorder = 1u << 2,
    kReadOnly = 1u << 3,
    kCentred = 1u << 4,
    kVCentred = 1u << 5,
    kAutoHScroll = 1u << 6,
    kLeftText = 1u << 7,
};

inline constexpr int kNoId = -1;

// Identifiers of template 155's controls.
enum ControlId : int {
    kIdOk = 1,
    kIdRed = 1049,
    kIdGreen = 1050,
    kIdBlue = 1051,
    kIdAdd = 1059,
    kIdRemove = 1030,
    kIdEntry = 1054,
    kIdKillNodes = 1031,
    kIdLoad = 1064,
    kIdSaveRgb24 = 1066,
    kIdSaveBgr15 = 1068,
    kIdSaveJasc = 1069,
    kIdSaveRiff = 1070,
};

// One control of a dialog template; the rectangle is in dialog units.
struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int x;
    int y;
    int width;
    int height;
    unsigned styles;
    const char* toolTip;
};

struct DialogTemplate {
    const char* caption;
    const char* fontFamily;
    int fontPointSize;
    int width;
    int height;
    std::span<const ControlTemplate> controls;  // in tab order
};

// Template 155: the editor's only window.
const DialogTemplate& PaletteDialogTemplate();

// Pixels per dialog unit, horizontally and vertically.
struct DialogUnits {
    double x = 1.5;
    double y = 1.625;

    QRect ToPixels(int x, int y, int width, int height) const;
    QSize ToPixels(int width, int height) const { return ToPixels(0, 0, width, height).size(); }
};

// Dialog units from the parent's font (average character width / 4, character height / 8),
// raised so that every control's text fits it whole in the parent's font and style, the
// controls inside a group box start below its title's letters, and a picture at `picture`
// (client pixels) is not covered by any control and fits in the client area with the same
// margin it has at the top left; one scale per axis, so every control keeps its place
// relative to the others.
DialogUnits LayoutUnits(const DialogTemplate& dialog, const QWidget& parent, QRect picture);

// Creates the template's controls as children of `parent`, in tab order, and returns them
// in the template's order.
QList<QWidget*> CreateControls(const DialogTemplate& dialog, const DialogUnits& units, QWidget& parent);

}  // namespace zendrix
