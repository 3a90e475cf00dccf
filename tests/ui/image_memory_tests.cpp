// SPDX-License-Identifier: GPL-3.0-or-later
// The preview's reading of images where memory is short, and where a file holds fewer pixels
// than it claims. scripts/run-tests also builds this without the sanitizers: AddressSanitizer
// reserves more address space than any memory limit allows and cannot see unwritten memory,
// so the limit tests run there natively and the rest under valgrind's memcheck.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <valgrind/memcheck.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/bmp_builder.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_support.h"
#include "ui/preview_image.h"
#include "view/index_render.h"

namespace zendrix {
namespace {

using namespace testing_support;
using Bytes = std::vector<std::uint8_t>;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

void Put(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Message(const FileResult& result) { return std::string(MessageText(result.status)); }

// The data segment and private mappings this process has now: what RLIMIT_DATA counts.
std::uint64_t DataInUse() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmData:") {
            std::uint64_t kib = 0;
            status >> kib;
            return kib << 10;
        }
        std::getline(status, key);
    }
    return 0;
}

// Lets the process take `budget` bytes more than it holds now, for as long as it lives.
class MemoryLimit {
public:
    explicit MemoryLimit(std::uint64_t budget) {
        getrlimit(RLIMIT_DATA, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = DataInUse() + budget;
        m_set = setrlimit(RLIMIT_DATA, &limited) == 0;
    }
    ~MemoryLimit() { setrlimit(RLIMIT_DATA, &m_old); }
    bool Set() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};

#define SKIP_WITHOUT_MEMORY_LIMITS()                                                                  \
    do {                                                                                              \
        if (kSanitized) GTEST_SKIP() << "AddressSanitizer cannot run under a memory limit; "         \
                                        "scripts/run-tests runs this in its build without sanitizers"; \
        if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind keeps its own memory; run natively";      \
    } while (false)

// Files of a few hundred bytes that claim 20,000 × 20,000 pixels: 400 MB of indices, within the
// ceiling but far beyond the 128 MB the process may take.
TEST(MemoryLimit, AnImageLargerThanTheMemoryLeftIsAReadErrorWithTheSystemsReason) {
    SKIP_WITHOUT_MEMORY_LIMITS();
    TempFolder folder("zendrix-memory");
    PngPicture png;
    png.palette = {{1, 2, 3}, {4, 5, 6}};
    png.samples = {1};
    BmpFile bmp;
    bmp.width = bmp.height = 20000;
    bmp.compression = 1;
    bmp.table = {{1, 2, 3}, {4, 5, 6}};
    bmp.used = 2;
    bmp.pixels = {0, 1};  // the end of the image at once
    GifPicture gif;
    gif.width = gif.height = 1;
    gif.indices = {0};
    gif.globalTable = DistinctTable(2);
    gif.minCodeSize = 2;
    gif.screenWidth = gif.screenHeight = 20000;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"huge.png", PngWithSize(EncodePng(png), 20000, 20000)},
        {"huge.bmp", EncodeBmp(bmp)},
        {"huge.gif", EncodeGif(gif)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(folder / c.name, c.bytes);
        OpenedImage opened;
        {
            const MemoryLimit limit(std::uint64_t{128} << 20);
            ASSERT_TRUE(limit.Set());
            opened = ReadIndexedImage(folder / c.name);
        }
        EXPECT_EQ(Message(opened.result), "Error during reading");
        EXPECT_EQ(opened.result.error, ENOMEM);
        EXPECT_EQ(ReasonText(opened.result), "Cannot allocate memory");
        EXPECT_TRUE(opened.image.indexed.indices.empty());
    }
}

// The image is read from the file as it decodes: a 1,000 MB file (sparse: it takes no disk)
// that holds a 4 × 4 image opens with far less memory than the file's size.
TEST(MemoryLimit, AHugeSparseFileOpensWithoutBeingReadWhole) {
    SKIP_WITHOUT_MEMORY_LIMITS();
    TempFolder folder("zendrix-memory");
    PngPicture png;
    png.width = png.height = 4;
    png.palette = {{1, 2, 3}, {4, 5, 6}};
    png.samples.assign(16, 1);
    const std::filesystem::path path = folder / "sparse.png";
    Put(path, EncodePng(png));
    std::filesystem::resize_file(path, std::uint64_t{1000} << 20);
    OpenedImage opened;
    {
        const MemoryLimit limit(std::uint64_t{64} << 20);
        ASSERT_TRUE(limit.Set());
        opened = ReadIndexedImage(path);
    }
    ASSERT_EQ(opened.result.status, FileStatus::Ok) << ReasonText(opened.result);
    EXPECT_EQ(opened.image.indexed.width, 4);
}

// What memcheck sees: every byte the preview would show or save was written from the file.
void ExpectDefined(const void* bytes, std::size_t size, const char* what) {
    EXPECT_EQ(VALGRIND_CHECK_MEM_IS_DEFINED(bytes, size), 0u) << what << " holds unwritten memory";
}

QByteArray Qt(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// Truncated files: each is refused, or every pixel it gives was written, through reading,
// rendering and encoding with the palette.
TEST(Memcheck, EveryPixelShownOrSavedComesFromTheFile) {
    TempFolder folder("zendrix-memcheck");
    BmpFile oneRow;
    oneRow.width = oneRow.height = 256;
    oneRow.used = 256;
    for (int i = 0; i < 256; ++i) oneRow.table.push_back({static_cast<std::uint8_t>(i), 0, 0});
    oneRow.pixels.assign(256, 9);
    BmpFile rleEndsAtOnce = oneRow;
    rleEndsAtOnce.compression = 1;
    rleEndsAtOnce.pixels = {0, 1};
    BmpFile rleCut = rleEndsAtOnce;
    rleCut.pixels = {255, 3, 1, 4};
    QImage icon(32, 32, QImage::Format_Indexed8);
    icon.setColorCount(16);
    for (int i = 0; i < 16; ++i) icon.setColor(i, qRgb(i * 16, 0, 0));
    icon.fill(3);
    const QByteArray ico = Qt(icon, "ico");
    const QByteArray xpm = Qt(icon, "xpm");
    const auto bytesOf = [](const QByteArray& data, qsizetype keep) {
        return Bytes(data.begin(), data.begin() + std::min(keep, data.size()));
    };
    const struct {
        const char* name;
        Bytes bytes;
        bool opens;
    } cases[] = {
        {"one row of 256.bmp", EncodeBmp(oneRow), false},
        {"rle ends at once.bmp", EncodeBmp(rleEndsAtOnce), true},
        {"rle cut.bmp", EncodeBmp(rleCut), false},
        {"half an icon.ico", bytesOf(ico, ico.size() / 2), false},
        {"half a pixmap.xpm", bytesOf(xpm, xpm.size() / 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(folder / c.name, c.bytes);
        const OpenedImage opened = ReadIndexedImage(folder / c.name);
        EXPECT_EQ(opened.result.status == FileStatus::Ok, c.opens) << Message(opened.result);
        if (opened.result.status != FileStatus::Ok) continue;
        const IndexedImage& image = opened.image.indexed;
        ExpectDefined(image.indices.data(), image.indices.size(), "the indices");
        EntryColours colours{};
        std::vector<std::uint32_t> shown(static_cast<std::size_t>(image.width) * 2 * 8);
        RenderIndices(image, colours, 2, {0, 0, image.width * 2, 8}, shown.data(), static_cast<std::size_t>(image.width) * 2);
        ExpectDefined(shown.data(), shown.size() * sizeof(std::uint32_t), "the shown pixels");
        const QByteArray saved = EncodeWithPalette(image, PaletteEntries{}, ImageKind::Png);
        ASSERT_FALSE(saved.isEmpty());
        ExpectDefined(saved.constData(), static_cast<std::size_t>(saved.size()), "the saved file");
    }
}

}  // namespace
}  // namespace zendrix
