// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/save_loss.h"

#include <QStringList>

namespace zendrix {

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
    if (loss.nodesDropped == 1) parts << QStringLiteral("drops the node");
    if (loss.nodesDropped > 1) parts << QStringLiteral("drops the %1 nodes").arg(loss.nodesDropped);
    if (loss.coloursChanged > 0) {
        const int bits = 3 * InfoOf(kind).capacity.componentBits;
        parts << QStringLiteral("changes %1 %2 to the nearest %3-bit colour")
                     .arg(loss.coloursChanged)
                     .arg(loss.coloursChanged == 1 ? QStringLiteral("colour") : QStringLiteral("colours"))
                     .arg(bits);
    }
    if (parts.isEmpty()) return {};
    return QStringLiteral("Saving as %1 %2.").arg(KindTitle(kind), parts.join(QStringLiteral(" and ")));
}

}  // namespace zendrix
