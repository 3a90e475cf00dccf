// SPDX-License-Identifier: GPL-3.0-or-later
// PNG through libpng, fed from the stream as it decodes.
//
// libpng reports a failure by a long jump back to the frame that set the jump point: that frame
// (Decode) holds nothing that needs destroying, and the stream's callback catches every exception
// before libpng's own frames could see it; the failure is raised again once libpng has returned.

#include "files/png_image.h"

#include <png.h>

#include <array>
#include <cstring>
#include <exception>
#include <new>
#include <span>

namespace zendrix {

namespace {

class PngReader {
public:
    explicit PngReader(IByteStream& stream) : m_stream(stream) {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
        if (m_png != nullptr) m_info = png_create_info_struct(m_png);
        if (m_info == nullptr) {
            png_destroy_read_struct(&m_png, nullptr, nullptr);
            throw std::bad_alloc();
        }
        png_set_read_fn(m_png, this, OnRead);
        // The ceiling on decoded bytes decides how large an image may be, not libpng's default
        // of a million pixels across.
        png_set_user_limits(m_png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        // libpng allocates and clears a buffer of the length a text, profile or other ancillary
        // chunk claims (1.5 GB for 91 bytes of file) before it reads the chunk; none of them
        // matters to the pixels, so they are skipped unread. tRNS is kept: it holds the alpha.
        static constexpr png_byte kSkipped[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
                                               "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
        png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, kSkipped, sizeof(kSkipped) / 5);
    }
    ~PngReader() { png_destroy_read_struct(&m_png, &m_info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_structp Png() const { return m_png; }
    png_infop Info() const { return m_info; }

    // After libpng gave up: the stream's own failure, or libpng's reason.
    [[noreturn]] void Raise() const {
        if (m_failure) std::rethrow_exception(m_failure);
        if (m_ended) throw FileError("file ends early");
        throw FileError(m_message.data());
    }

private:
    static void OnRead(png_structp png, png_bytep data, png_size_t length) {
        if (!static_cast<PngReader*>(png_get_io_ptr(png))->Fill(data, length)) png_error(png, "read failed");
    }

    bool Fill(png_bytep data, std::size_t length) noexcept {
        try {
            if (m_stream.Read(std::span(data, length)) == length) return true;
            m_ended = true;
        } catch (...) {
            m_failure = std::current_exception();
        }
        return false;
    }

    static void OnError(png_structp png, png_const_charp message) {
        auto& reader = *static_cast<PngReader*>(png_get_error_ptr(png));
        std::strncpy(reader.m_message.data(), message, reader.m_message.size() - 1);
        png_longjmp(png, 1);
    }

    static void OnWarning(png_structp, png_const_charp) {}

    IByteStream& m_stream;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    std::exception_ptr m_failure;
    bool m_ended = false;
    std::array<char, 256> m_message{};
};

// Returns false after libpng's long jump. Only plain values live in this frame.
bool Decode(const PngReader& reader, DecodedImage& image, std::uint64_t maxBytes) {
    const png_structp png = reader.Png();
    const png_infop info = reader.Info();
    if (setjmp(png_jmpbuf(png))) return false;

    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const bool indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    const unsigned bytesPerPixel = indexed ? 1 : 4;
    CheckImageSize(width, height, bytesPerPixel, maxBytes);
    if (indexed) {
        png_set_packing(png);
    } else {
        png_set_expand(png);
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = std::size_t{width} * bytesPerPixel;
    if (png_get_rowbytes(png, info) != rowBytes) throw FileError("unexpected row layout");

    png_bytep pixels = nullptr;
    if (indexed) {
        png_colorp palette = nullptr;
        int colours = 0;
        if (png_get_PLTE(png, info, &palette, &colours) == 0 || colours <= 0) {
            throw FileError("indexed image without PLTE");
        }
        png_bytep alpha = nullptr;
        int alphas = 0;
        png_get_tRNS(png, info, &alpha, &alphas, nullptr);
        IndexedImage& out = image.emplace<IndexedImage>();
        out.width = static_cast<int>(width);
        out.height = static_cast<int>(height);
        for (int i = 0; i < colours && i < 256; ++i) {
            out.table.push_back({palette[i].red, palette[i].green, palette[i].blue,
                                 i < alphas ? alpha[i] : std::uint8_t{255}});
        }
        out.indices.resize(std::size_t{width} * height);
        pixels = out.indices.data();
    } else {
        RgbaImage& out = image.emplace<RgbaImage>();
        out.width = static_cast<int>(width);
        out.height = static_cast<int>(height);
        out.pixels.resize(std::size_t{width} * height);
        static_assert(sizeof(Rgba) == 4);
        pixels = reinterpret_cast<png_bytep>(out.pixels.data());
    }
    // An interlaced image fills each row over several passes, in place.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, pixels + y * rowBytes, nullptr);
    }
    return true;
}

}  // namespace

DecodedImage ReadPngImage(IByteStream& stream, std::uint64_t maxBytes) {
    const PngReader reader(stream);
    DecodedImage image;
    if (!Decode(reader, image, maxBytes)) reader.Raise();
    return image;
}

}  // namespace zendrix
