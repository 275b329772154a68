/*
 * Decodes PNG and JPEG bytes held in memory into cairo surfaces. DecodeImage picks the decoder by
 * the leading bytes; PNG goes through cairo's own reader fed by a callback, JPEG through libjpeg
 * straight into the surface's pixels. Failures in either decoder come back as a null surface, not
 * as an exception.
 */
#include "platform/report/export/ImageDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace report::render {

namespace {

struct PngReader {
    // Borrowed; the string must outlive the decoding. `position` never passes its size.
    const std::string* bytes;
    std::size_t position;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    // A read past the end is refused whole, so a cut-off PNG fails instead of using missing bytes.
    if (reader->bytes->size() - reader->position < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes->data() + reader->position, length);
    reader->position += length;
    return CAIRO_STATUS_SUCCESS;
}

SurfacePtr DecodePng(const std::string& encoded) {
    PngReader reader{&encoded, 0};
    SurfacePtr surface(cairo_image_surface_create_from_png_stream(ReadPng, &reader));
    // On failure cairo returns a surface in an error state, not null, so the status has to be
    // asked.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

struct JpegError {
    // Must stay the first member: OnJpegError casts libjpeg's pointer to it back to the whole
    // struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's default handler ends the process, and this one must not return either, so it jumps
// back into DecodeJpegInto.
[[noreturn]] void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void IgnoreJpegMessage(j_common_ptr) {}

// Kept free of C++ objects with destructors: libjpeg reports errors by longjmp.
bool DecodeJpegInto(const std::string& encoded, jpeg_decompress_struct& info, JpegError& error,
                    cairo_surface_t** out) {
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = IgnoreJpegMessage;
    // Volatile because it is set after setjmp and read after a longjmp; otherwise its value would
    // be indeterminate there and the surface could leak.
    cairo_surface_t* volatile surface = nullptr;
    // Zero on the direct call; an error in the libjpeg calls below arrives here a second time with
    // 1.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(encoded.data()),
                 static_cast<unsigned long>(encoded.size()));
    jpeg_read_header(&info, TRUE);
    // Has to stand between reading the header, which sets the default colour space, and starting
    // the decompression, which uses it. It also fixes the output size read next.
    info.out_color_space = JCS_EXT_BGRX;  // cairo's RGB24 byte order on little-endian machines
    jpeg_start_decompress(&info);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(info.output_width),
                                         static_cast<int>(info.output_height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        jpeg_destroy_decompress(&info);
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    while (info.output_scanline < info.output_height) {
        // Rows are cairo's stride apart, which may be more than the pixels need; the wide type
        // keeps the offset from overflowing an int.
        JSAMPROW row = data + static_cast<std::ptrdiff_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Tells cairo that the pixels were changed behind its back, as the flush before did for
    // pending drawing.
    cairo_surface_mark_dirty(surface);
    *out = surface;
    return true;
}

void FreeBytes(void* bytes) { delete static_cast<std::string*>(bytes); }

SurfacePtr DecodeJpeg(const std::string& encoded) {
    jpeg_decompress_struct info;
    JpegError error;
    cairo_surface_t* raw = nullptr;
    if (!DecodeJpegInto(encoded, info, error, &raw)) return nullptr;
    SurfacePtr surface(raw);
    // The surface may outlive `encoded`, so it gets its own copy of the JPEG. With it attached,
    // cairo's PDF surface can embed the original data instead of recompressing pixels.
    auto* copy = new std::string(encoded);
    if (cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG,
                                    reinterpret_cast<const unsigned char*>(copy->data()), copy->size(), FreeBytes,
                                    copy) != CAIRO_STATUS_SUCCESS)
        delete copy;
    return surface;
}

}  // namespace

SurfacePtr DecodeImage(const std::string& encoded) {
    static constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G'};
    // The size is checked first, so the comparison stays inside the string; short or unknown data
    // ends in null.
    if (encoded.size() > 8 && std::memcmp(encoded.data(), kPng, 4) == 0) return DecodePng(encoded);
    if (encoded.size() > 3 && static_cast<unsigned char>(encoded[0]) == 0xFF &&
        static_cast<unsigned char>(encoded[1]) == 0xD8)
        return DecodeJpeg(encoded);
    return nullptr;
}

}  // namespace report::render
