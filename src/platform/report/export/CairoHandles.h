/*
 * Ties each C library object to the function that frees or unreferences it, so a handle gives up
 * its one reference when it goes out of scope.
 */
#pragma once
// Owning handles for the cairo, pango and GLib objects the exports use.
#include <cairo.h>
#include <glib-object.h>
#include <pango/pango.h>

#include <memory>

namespace report::render {

// The release function is a template argument, so the deleter holds no state; unique_ptr does not
// call it for null.
template <auto Release>
struct Releaser {
    template <typename T>
    void operator()(T* handle) const noexcept { Release(handle); }
};

using CairoPtr = std::unique_ptr<cairo_t, Releaser<cairo_destroy>>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, Releaser<cairo_surface_destroy>>;
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, Releaser<cairo_font_options_destroy>>;
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, Releaser<pango_font_description_free>>;
using AttrListPtr = std::unique_ptr<PangoAttrList, Releaser<pango_attr_list_unref>>;
// g_object_unref takes an untyped pointer, so this one alias serves any GObject type.
template <typename T>
using GObjectPtr = std::unique_ptr<T, Releaser<g_object_unref>>;

}  // namespace report::render
