// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/typed_components.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "ui/dialog_palette.h"
#include "ui/dialog_template.h"
#include "ui/modal_services.h"

namespace zendrix {

namespace {

// The three watched fields. FieldId returns 0 for anything that is not one of these, so none of
// these ids may be 0.
constexpr int kFields[] = {kIdRed, kIdGreen, kIdBlue};

}  // namespace

// The text is trimmed, then limited to at most three ASCII digits before toInt, so signs, inner
// spaces and "1000" are rejected. For example, " 042 " gives 42, while "256" passes the digit
// check and fails the range check.
std::optional<int> ParseComponent(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 3) return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
    }
    const int value = digits.toInt();
    if (value > 255) return std::nullopt;
    return value;
}

CTypedComponents::CTypedComponents(CDialogPalette& dialog, IModalServices& services)
    : m_dialog(dialog), m_services(services) {
    // Each field's key and focus events pass through eventFilter. The dialog itself is watched
    // too, so presses outside every control are seen.
    for (const int id : kFields) m_dialog.Control(id)->installEventFilter(this);
    m_dialog.installEventFilter(this);
}

int CTypedComponents::FieldId(const QObject* watched) const {
    for (const int id : kFields) {
        if (m_dialog.Control(id) == watched) return id;
    }
    return 0;
}

bool CTypedComponents::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_dialog) {
        // A press in the window outside every control leaves the field, before it selects.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            QWidget* focus = QApplication::focusWidget();
            // clearFocus makes the field receive a FocusOut, which the branch below turns into
            // Apply.
            if (FieldId(focus) != 0) focus->clearFocus();
        }
        // Returning false lets the dialog handle the press as usual.
        return false;
    }
    const int id = FieldId(watched);
    if (id == 0) return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Apply(id);
            // The Enter is consumed here, so it never reaches the dialog as a press of its default
            // button.
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to another window or to a popup comes back to the field, so nothing is
        // applied then. Tab, a mouse click and clearFocus all arrive with other reasons, and those
        // apply the text.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) Apply(id);
    }
    return false;
}

void CTypedComponents::Apply(int id) {
    auto* field = static_cast<QLineEdit*>(m_dialog.Control(id));
    // The component is read from the document rather than kept in a variable, so the call after
    // ApplyColour sees what was actually stored.
    const auto component = [&] {
        const CPalette& palette = m_dialog.Document().Palette();
        const ColorRef colour = palette.ColorOf(palette.m_selected);
        return id == kIdRed ? RedOf(colour) : id == kIdGreen ? GreenOf(colour) : BlueOf(colour);
    };
    const std::optional<int> value = ParseComponent(field->text());
    if (!value) {
        m_services.Beep();
    } else if (*value != component()) {
        const CPalette& palette = m_dialog.Document().Palette();
        const ColorRef colour = palette.ColorOf(palette.m_selected);
        const auto v = static_cast<std::uint8_t>(*value);
        // Only the edited component changes; the other two come from the selected entry. For
        // example, typing 200 in green on (10, 20, 30) applies (10, 200, 30).
        m_dialog.ApplyColour(id == kIdRed     ? MakeColorRef(v, GreenOf(colour), BlueOf(colour))
                             : id == kIdGreen ? MakeColorRef(RedOf(colour), v, BlueOf(colour))
                                              : MakeColorRef(RedOf(colour), GreenOf(colour), v),
                             PaletteAction::Colour);
    }
    // What the entry holds now: the value as applied (snapped to the depth), or as it was.
    field->setText(QString::number(component()));
}

}  // namespace zendrix
