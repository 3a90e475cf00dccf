// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/interrupted_save.h"

#include <QFile>
#include <cctype>
#include <optional>
#include <string>

#include "files/quoted_name.h"
#include "files/safe_save.h"
#include "ui/modal_services.h"

namespace zendrix {

bool OfferToRestore(IModalServices& services, QWidget& owner, const std::filesystem::path& path) {
    // Without a kept copy there was no interrupted save, and the load goes on without a question.
    const std::optional<std::filesystem::path> copy = InterruptedSaveCopy(path);
    if (!copy) return true;
    std::string kept = KeptCopyText(*copy);
    // The kept-copy text begins its own line under the quoted name, so its first letter is raised
    // to upper case.
    kept.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(kept.front())));
    const QString detail =
        QFile::decodeName(QByteArray::fromStdString(QuotedName(path.native()) + '\n' + kept + '.'));
    switch (services.AskRestoreInterruptedSave(owner, detail)) {
        case RestoreAnswer::Cancel: return false;
        case RestoreAnswer::OpenAsItIs: return true;
        case RestoreAnswer::Restore: break;
    }
    const FileResult restored = RestoreInterruptedSave(path);
    if (restored.status == FileStatus::Ok) return true;
    // A copy that could not be read is named in the message; otherwise the file itself is; either
    // way the load stops.
    ShowFileMessage(services, owner, restored.status == FileStatus::CannotOpenForReading ? *copy : path, restored);
    return false;
}

}  // namespace zendrix
