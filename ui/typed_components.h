// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace zendrix {

class CDialogPalette;
class IModalServices;

// A whole number 0..255, spaces around it allowed; nothing for any other text.
std::optional<int> ParseComponent(const QString& text);

// The R, G and B fields apply what is typed in them. On Enter there, or when the focus leaves
// the field (Tab, a click on a control, a click anywhere else in the window, the picture
// included), a whole number 0..255 gives the current entry that component as the colour chooser
// would: one undo step, the ramps recalculated. Enter there applies and does not press OK. Any
// other text beeps, and the field shows the entry's value again. The focus leaving for another
// window or a menu applies nothing: it comes back to the field.
class CTypedComponents final : public QObject {
    Q_OBJECT

public:
    CTypedComponents(CDialogPalette& dialog, IModalServices& services);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The component field `watched` is, or 0.
    int FieldId(const QObject* watched) const;
    void Apply(int id);

    CDialogPalette& m_dialog;
    IModalServices& m_services;
};

}  // namespace zendrix
