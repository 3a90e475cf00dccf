#include <QImage>
#include <QSaveFile>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "files/file_commands.h"
#include "model/palette.h"
#include "tools/pal_commands.h"
#include "view/palette_view.h"

namespace zendrix::tool {

namespace {

struct RenderArgs {
    std::string input;
    std::string output;
    int dpi = 0;
};

// FILE OUT.png, with "--cell 25|27" anywhere among them, at most once.
std::optional<RenderArgs> ParseRenderArgs(std::span<const std::string> args) {
    RenderArgs parsed;
    std::vector<std::string> positional;
    bool cellGiven = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (args[k] != "--cell") {
            positional.push_back(args[k]);
            continue;
        }
        if (cellGiven || k + 1 >= args.size()) return std::nullopt;
        cellGiven = true;
        const std::string& size = args[++k];
        if (size == "25") parsed.dpi = 0;
        else if (size == "27") parsed.dpi = 100;
        else return std::nullopt;
    }
    if (positional.size() != 2) return std::nullopt;
    parsed.input = positional[0];
    parsed.output = positional[1];
    return parsed;
}

// Through a temporary file, so a failed write leaves an existing picture as it was.
bool WritePng(const CImage& image, const std::string& path) {
    const QImage picture(reinterpret_cast<const uchar*>(image.Bits()), image.Width(), image.Height(),
                         static_cast<qsizetype>(image.Width()) * 4, QImage::Format_RGB32);
    QSaveFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

int RunRender(std::span<const std::string> args, std::ostream&, std::ostream& err) {
    const auto parsed = ParseRenderArgs(args);
    if (!parsed) return kExitUsage;

    CPalette palette;
    const CellGeometry geometry = CellGeometry::ForDpi(parsed->dpi);
    if (const FileResult result = LoadPaletteFile(parsed->input, palette); result.status != FileStatus::Ok) {
        return ReportFailure(err, parsed->input, result);
    }

    CImage image;
    CreateImage(image, geometry, kDefaultButtonFace);
    DrawAll(image, palette, geometry, kDefaultButtonFace);
    const bool written = WritePng(image, parsed->output);
    ReleaseImage(image);
    if (!written) return ReportFailure(err, parsed->output, {FileStatus::WriteError});
    return kExitOk;
}

}  // namespace zendrix::tool
