// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialog_template.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <qdrawutil.h>
#include <algorithm>
#include <array>
#include <cmath>

namespace zendrix {

namespace {

// These are the styles shared by the three colour edits: framed, centred and scrolling, with no
// tab stop.
constexpr unsigned kEditStyles = kBorder | kGroup | kCentred | kAutoHScroll;

// Each entry gives an identifier, kind, text, position and size in dialog units, styles and
// tooltip. The order fixes the tab order and matches the widget list that CreateControls returns.
constexpr std::array kControls155 = {
    ControlTemplate{kIdOk, ControlKind::DefaultButton, "OK", 258, 225, 35, 14, kTabStop, nullptr},
    ControlTemplate{kIdRed, ControlKind::Edit, "", 252, 14, 23, 12, kEditStyles, "R"},
    ControlTemplate{kIdGreen, ControlKind::Edit, "", 252, 29, 23, 12, kEditStyles, "G"},
    ControlTemplate{kIdBlue, ControlKind::Edit, "", 252, 43, 23, 12, kEditStyles, "B"},
    ControlTemplate{kIdAdd, ControlKind::Button, "Add", 239, 85, 19, 14, kTabStop,
                    "Ramps are calculated from node to node"},
    ControlTemplate{kIdRemove, ControlKind::Button, "Remove", 259, 85, 33, 14, kTabStop, "Delete selected node"},
    ControlTemplate{kNoId, ControlKind::Label, "Entry#", 184, 224, 25, 12, kGroup | kCentred | kVCentred, nullptr},
    ControlTemplate{kIdEntry, ControlKind::Edit, "", 208, 224, 24, 12,
                    kBorder | kTabStop | kReadOnly | kCentred | kAutoHScroll, "Entry selected in the ramp"},
    ControlTemplate{kNoId, ControlKind::Label, "R", 277, 16, 10, 8, kGroup | kCentred, nullptr},
    ControlTemplate{kNoId, ControlKind::Label, "G", 277, 31, 10, 8, kGroup | kCentred, nullptr},
    ControlTemplate{kNoId, ControlKind::Label, "B", 277, 45, 10, 8, kGroup | kCentred, nullptr},
    ControlTemplate{kNoId, ControlKind::GroupBox, "Nodes", 238, 63, 55, 39, 0, nullptr},
    ControlTemplate{kNoId, ControlKind::GroupBox, "Color", 244, 3, 49, 55, kGroup | kLeftText, nullptr},
    ControlTemplate{kIdKillNodes, ControlKind::Button, "Kill Nodes", 239, 70, 52, 14, kTabStop,
                    "Delete every node between first and last"},
    ControlTemplate{kNoId, ControlKind::GroupBox, "Files", 238, 113, 55, 97, 0, nullptr},
    ControlTemplate{kIdLoad, ControlKind::Button, "Load Palette", 239, 121, 52, 14, kTabStop, nullptr},
    ControlTemplate{kIdSaveRgb24, ControlKind::Button, "Save RGB 24", 239, 152, 52, 14, kTabStop, nullptr},
    ControlTemplate{kIdSaveBgr15, ControlKind::Button, "Save BGR 15", 239, 166, 52, 14, kTabStop, nullptr},
    ControlTemplate{kIdSaveJasc, ControlKind::Button, "Save JASC", 239, 180, 52, 14, kTabStop, nullptr},
    ControlTemplate{kIdSaveRiff, ControlKind::Button, "Save RIFF", 239, 194, 52, 14, kTabStop, nullptr},
};

// This is the dialog itself: its caption, font, point size and size in dialog units, plus the
// controls above.
constexpr DialogTemplate kDialog155{"Zendrix", "Lucida Sans Unicode", 8, 294, 239, kControls155};

// Width of the etched frame's line: a dark and a light pixel.
constexpr int kGroupLine = 2;

// A group box drawn as the template's rectangles expect: the frame's top line through the middle
// of the title and the title over it. Qt's styles put the frame below the title's whole line,
// where the template's first controls already sit.
class TemplateGroupBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

    // Where the title shows, over the frame's line.
    static QRect TitleRect(const QFontMetrics& metrics, const QString& title) {
        constexpr int kPad = 2;
        // The title starts one average character in from the frame's left edge, is padded on both
        // sides and is one line high.
        return {metrics.averageCharWidth(), 0, metrics.horizontalAdvance(title) + 2 * kPad, metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        // The frame starts half a line down, so its top line runs through the middle of the title.
        // It is drawn sunken, with one pixel each of dark and light.
        qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette(), true, kGroupLine / 2, 0);
        if (title().isEmpty()) return;
        const QRect text = TitleRect(metrics, title());
        // The title's background covers the frame's line behind the text.
        painter.fillRect(text, palette().window());
        style()->drawItemText(&painter, text, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), title(),
                              QPalette::WindowText);
    }
};

Qt::Alignment TextAlignment(unsigned styles) {
    // kCentred selects horizontal centring, else left alignment. kVCentred selects vertical
    // centring, else top alignment.
    Qt::Alignment a = (styles & kCentred) ? Qt::AlignHCenter : Qt::AlignLeft;
    return a | ((styles & kVCentred) ? Qt::AlignVCenter : Qt::AlignTop);
}

QWidget* CreateControl(const ControlTemplate& c, QWidget& parent) {
    const QString text = QString::fromUtf8(c.text);
    QWidget* widget = nullptr;
    // Every widget is created with `parent` as its Qt parent, which owns it. The four kinds are
    // the only ones that set `widget`.
    switch (c.kind) {
    case ControlKind::DefaultButton:
    case ControlKind::Button: {
        auto* button = new QPushButton(text, &parent);
        button->setDefault(c.kind == ControlKind::DefaultButton);
        widget = button;
        break;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(&parent);
        edit->setFrame((c.styles & kBorder) != 0);
        edit->setReadOnly((c.styles & kReadOnly) != 0);
        // A centred edit is centred both ways; otherwise the text is left-aligned and vertically
        // centred.
        edit->setAlignment((c.styles & kCentred) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        widget = edit;
        break;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(text, &parent);
        label->setAlignment(TextAlignment(c.styles));
        widget = label;
        break;
    }
    case ControlKind::GroupBox: {
        auto* box = new TemplateGroupBox(text, &parent);
        box->setAlignment(Qt::AlignLeft);
        widget = box;
        break;
    }
    }
    // Labels and frames are decoration: clicks on them belong to the dialog.
    if (c.kind == ControlKind::Label || c.kind == ControlKind::GroupBox) {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget->setFocusPolicy(Qt::NoFocus);
    } else {
        // A tab stop allows focus by both Tab and click; without one, focus comes only by click.
        // Only Tab-focus widgets join the chain in CreateControls.
        widget->setFocusPolicy((c.styles & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    }
    // Controls with an identifier get the object name "control" plus their id. Every widget,
    // including those without an id, gets its id as the controlId property.
    if (c.id != kNoId) widget->setObjectName(QStringLiteral("control%1").arg(c.id));
    if (c.toolTip != nullptr) widget->setToolTip(QString::fromUtf8(c.toolTip));
    widget->setProperty("controlId", c.id);
    return widget;
}

QRect Scaled(const ControlTemplate& c, const DialogUnits& units) {
    return units.ToPixels(c.x, c.y, c.width, c.height);
}

bool Inside(const ControlTemplate& inner, const ControlTemplate& outer) {
    // This tests rectangles in dialog units, edges included: inner lies wholly within outer.
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The pixels a control needs to show its text whole in the parent's font and style: the text
// plus the frame and margins Qt draws around it. Edit boxes hold numbers up to 255.
QSize NeededSize(const ControlTemplate& c, const QWidget& parent) {
    const QFontMetrics metrics(parent.font());
    const QStyle& style = *parent.style();
    const int frame = style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &parent);
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
    case ControlKind::DefaultButton:
    case ControlKind::Button:
        // The button's need is its text plus the frame on both sides and the style's button margin
        // across, and the frame on both sides vertically.
        return metrics.size(Qt::TextShowMnemonic, text) +
               QSize(2 * frame + style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, &parent), 2 * frame);
    case ControlKind::Edit:
        // QLineEdit keeps 2 pixels beside its text and 1 above and below.
        return metrics.size(0, QStringLiteral("255")) + QSize(2 * frame + 4, 2 * frame + 2);
    case ControlKind::Label:
        return metrics.size(Qt::TextShowMnemonic, text);
    case ControlKind::GroupBox:
        // The width reaches the title's right edge (+1 because QRect's right is inclusive) plus
        // the frame's line. A height of 0 sets no vertical need.
        return {TemplateGroupBox::TitleRect(metrics, text).right() + 1 + kGroupLine, 0};
    }
    return {};
}

}  // namespace

const DialogTemplate& PaletteDialogTemplate() { return kDialog155; }

QRect DialogUnits::ToPixels(int left, int top, int width, int height) const {
    // Edges are scaled, not sizes, so neighbouring controls stay flush.
    const auto l = static_cast<int>(std::lround(left * x));
    const auto t = static_cast<int>(std::lround(top * y));
    const auto r = static_cast<int>(std::lround((left + width) * x));
    const auto b = static_cast<int>(std::lround((top + height) * y));
    // QRect's corner constructor is inclusive, hence the −1 on the exclusive right and bottom
    // edges.
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

DialogUnits LayoutUnits(const DialogTemplate& dialog, const QWidget& parent, QRect picture) {
    const QFontMetrics metrics(parent.font());
    // The starting units are a quarter of the average character width across and an eighth of the
    // line height down, and they are then only ever raised.
    DialogUnits units{metrics.averageCharWidth() / 4.0, metrics.height() / 8.0};

    // A scaled size can come out a pixel short of size × units, since each edge is rounded.
    const auto raise = [](double& unit, int pixels, int dialogUnits) {
        // The rule keeps unit × dialogUnits at or above pixels + 1, so edge rounding still leaves
        // the pixels needed. For example, 30 pixels over 14 units needs at least 31 / 14 ≈ 2.214.
        // Zero-size entries are skipped.
        if (dialogUnits > 0) unit = std::max(unit, (pixels + 1.0) / dialogUnits);
    };
    for (const ControlTemplate& c : dialog.controls) {
        const QSize needed = NeededSize(c, parent);
        raise(units.x, needed.width(), c.width);
        raise(units.y, needed.height(), c.height);
        if (c.kind != ControlKind::GroupBox) continue;
        // The title's letters end at the baseline; the controls inside start below it.
        for (const ControlTemplate& inside : dialog.controls) {
            // The gap from a group box's top down to each control inside it must hold the title's
            // ascent plus one pixel.
            if (&inside != &c && Inside(inside, c)) raise(units.y, metrics.ascent() + 1, inside.y - c.y);
        }
    }

    // The picture's left offset is reused as the margin on its right and below it.
    const int margin = picture.left();
    const int pictureRight = picture.left() + picture.width();
    const int pictureBottom = picture.top() + picture.height();
    units.y = std::max(units.y, static_cast<double>(pictureBottom + margin) / dialog.height);
    // While any scaled control overlaps the picture, x is raised so the leftmost overlapping
    // control starts at pictureRight + margin. The ×1.0001 factor makes x grow on every pass, so
    // the loop moves on even when rounding leaves the overlap.
    for (;;) {
        int leftmost = -1;
        for (const ControlTemplate& c : dialog.controls) {
            if (Scaled(c, units).intersects(picture) && (leftmost < 0 || c.x < leftmost)) leftmost = c.x;
        }
        if (leftmost < 0) break;
        // A control at x = 0 could never clear the picture; the template has none.
        if (leftmost == 0) break;
        units.x = std::max(units.x * 1.0001, static_cast<double>(pictureRight + margin) / leftmost);
    }
    return units;
}

QList<QWidget*> CreateControls(const DialogTemplate& dialog, const DialogUnits& units, QWidget& parent) {
    QList<QWidget*> widgets;
    QWidget* previousTab = nullptr;
    for (const ControlTemplate& c : dialog.controls) {
        QWidget* widget = CreateControl(c, parent);
        // Each widget's index in the template is stored as its templateIndex property.
        widget->setProperty("templateIndex", widgets.size());
        widget->setGeometry(Scaled(c, units));
        if (widget->focusPolicy() & Qt::TabFocus) {
            // Tab order is chained in template order through the widgets that accept Tab focus.
            // Click-only widgets are left out.
            if (previousTab != nullptr) QWidget::setTabOrder(previousTab, widget);
            previousTab = widget;
        }
        widgets.append(widget);
    }
    // Frames and labels sit behind the controls they frame.
    for (QWidget* widget : widgets) {
        const auto kind = dialog.controls[static_cast<std::size_t>(widgets.indexOf(widget))].kind;
        // Each label and frame is lowered to the bottom of its siblings, so the controls they
        // surround stay on top.
        if (kind == ControlKind::Label || kind == ControlKind::GroupBox) widget->lower();
    }
    return widgets;
}

}  // namespace zendrix
