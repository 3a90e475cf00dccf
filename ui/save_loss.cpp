// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/save_loss.h"

#include <QStringList>

namespace zendrix {

// A value outside the cases listed gets an empty title.
QString KindTitle(FileKind kind) {
    switch (kind) {
        case FileKind::Rgb24: return QStringLiteral("RGB 24");
        case FileKind::Bgr15: return QStringLiteral("BGR 15");
        case FileKind::Jasc: return QStringLiteral("JASC-PAL");
        case FileKind::Riff: return QStringLiteral("RIFF palette");
        case FileKind::Gpl: return QStringLiteral("GIMP palette");
        case FileKind::Hex: return QStringLiteral("hex list");
        case FileKind::Act: return QStringLiteral("Photoshop colour table");
    }
    return {};
}

QString LossQuestion(FileKind kind, const SaveLoss& loss) {
    QStringList parts;
    // Zero or fewer dropped nodes add nothing.
    if (loss.nodesDropped == 1) parts << QStringLiteral("drops the node");
    if (loss.nodesDropped > 1) parts << QStringLiteral("drops the %1 nodes").arg(loss.nodesDropped);
    QString how;
    if (loss.coloursChanged > 0) {
        parts << QStringLiteral("changes %1 %2")
                     .arg(loss.coloursChanged)
                     .arg(loss.coloursChanged == 1 ? QStringLiteral("colour") : QStringLiteral("colours"));
        // The kind cuts the lower bits off: 7 becomes 0, not the nearer 8.
        how = QStringLiteral(": it keeps the top %1 bits of each component").arg(InfoOf(kind).capacity.componentBits);
    }
    // Nothing lost gives an empty question.
    if (parts.isEmpty()) return {};
    // With 2 nodes dropped and 1 colour changed, the result reads "Saving as <title> drops the 2
    // nodes and changes 1 colour: it keeps the top N bits of each component."
    return QStringLiteral("Saving as %1 %2%3.").arg(KindTitle(kind), parts.join(QStringLiteral(" and ")), how);
}

}  // namespace zendrix
