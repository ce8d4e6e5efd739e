/*
 * Puts a notification on the desktop, replaces it and withdraws it through blocking GIO calls on
 * the session bus. show() has the helpers pack the content and picture into the arguments of
 * Notify and keeps the id from the reply in id_. The next show() sends that id along, so the
 * service replaces the notification instead of adding another; close() uses the id up. A failed
 * call is not reported beyond a false result, and close() drops even that.
 */
#include "ui/desktop/DesktopNotification.h"

#include <gio/gio.h>

#include <memory>
#include <string_view>

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// A desktop answers within milliseconds; a hung one must not hold the window for long.
constexpr int kCallTimeoutMs = 2000;

// Neither unref function accepts null. unique_ptr skips its deleter for a null pointer, so a
// missing bus or reply needs no extra check.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Connection = std::unique_ptr<GDBusConnection, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The session bus, or none. GIO shares one connection per process; this holds a reference.
Connection sessionBus() {
    GError* error = nullptr;
    Connection bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (error != nullptr) {
        g_error_free(error);
    }
    return bus;
}

// The picture as the "image-data" hint: width, height, row stride, alpha, bits per sample,
// channels and the pixels, row by row.
GVariant* imageData(const wxImage& image) {
    // Needs a valid image. wxImage keeps alpha apart from the colours, so the two are interleaved
    // here. A 2 x 2 image with alpha takes 16 bytes at a stride of 8; its pixel 1 reads rgb[3] to
    // rgb[5] and a[1] and fills data[4] to data[7].
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const bool alpha = image.HasAlpha();
    const int channels = alpha ? 4 : 3;
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto* data = static_cast<guchar*>(g_malloc(pixels * static_cast<std::size_t>(channels)));
    const unsigned char* rgb = image.GetData();
    const unsigned char* a = alpha ? image.GetAlpha() : nullptr;
    for (std::size_t i = 0; i < pixels; ++i) {
        guchar* out = data + i * static_cast<std::size_t>(channels);
        out[0] = rgb[i * 3];
        out[1] = rgb[i * 3 + 1];
        out[2] = rgb[i * 3 + 2];
        if (a != nullptr) {
            out[3] = a[i];
        }
    }
    // The value takes over the buffer and releases it with g_free, so the buffer must come from
    // g_malloc and is not freed here.
    GVariant* bytes = g_variant_new_from_data(
        G_VARIANT_TYPE("ay"), data, pixels * static_cast<std::size_t>(channels), TRUE, g_free, data);
    return g_variant_new("(iiibii@ay)", width, height, width * channels, alpha ? TRUE : FALSE, 8, channels,
                         bytes);
}

GVariant* hints(const DesktopNotification::Content& content, const wxImage& image) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "urgency",
                          g_variant_new_byte(static_cast<guchar>(content.urgency)));
    g_variant_builder_add(&builder, "{sv}", "desktop-entry",
                          g_variant_new_string(DesktopNotification::kDesktopEntry));
    if (!content.category.empty()) {
        g_variant_builder_add(&builder, "{sv}", "category", g_variant_new_string(content.category.c_str()));
    }
    // An invalid image has no pixels to read, so the hint is left out.
    if (image.IsOk()) {
        g_variant_builder_add(&builder, "{sv}", "image-data", imageData(image));
    }
    return g_variant_builder_end(&builder);
}

// The buttons as the protocol lists them: key and label, one after the other.
GVariant* actionList(const std::vector<DesktopNotification::Action>& actions) {
    // Two actions give four strings. Without actions the result is an empty array, which the type
    // given at the start makes valid.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const DesktopNotification::Action& action : actions) {
        g_variant_builder_add(&builder, "s", action.key.c_str());
        g_variant_builder_add(&builder, "s", action.label.utf8_str().data());
    }
    return g_variant_builder_end(&builder);
}

} // namespace

// False also stands for no bus, an error or a timeout, not just for a service without buttons.
bool DesktopNotification::offersActions() {
    const Connection bus = sessionBus();
    if (!bus) {
        return false;
    }
    GError* error = nullptr;
    const Variant reply(g_dbus_connection_call_sync(bus.get(), kService, kPath, kInterface, "GetCapabilities",
                                                    nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                    kCallTimeoutMs, nullptr, &error));
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    GVariantIter* capabilities = nullptr;
    g_variant_get(reply.get(), "(as)", &capabilities);
    bool actions = false;
    const char* capability = nullptr;
    // "&s" lends strings that belong to the reply, so they are not freed; the iterator itself is,
    // below.
    while (g_variant_iter_next(capabilities, "&s", &capability)) {
        actions = actions || std::string_view(capability) == "actions";
    }
    g_variant_iter_free(capabilities);
    return actions;
}

DesktopNotification::~DesktopNotification() {
    close();
}

bool DesktopNotification::show(const Content& content, const wxImage& image) {
    const Connection bus = sessionBus();
    if (!bus) {
        return false;
    }
    // These buffers must live until g_variant_new has copied the text.
    const wxScopedCharBuffer title = content.title.utf8_str();
    const wxScopedCharBuffer body = content.body.utf8_str();
    // The nested values and the arguments are floating references: g_variant_new takes over the
    // former and the call the latter, so none is released here.
    GVariant* arguments =
        g_variant_new("(susss@as@a{sv}i)", kApplicationName, id_, kIconName, title.data(), body.data(),
                      actionList(content.actions), hints(content, image), content.timeoutMs);
    GError* error = nullptr;
    const Variant reply(g_dbus_connection_call_sync(bus.get(), kService, kPath, kInterface, "Notify",
                                                    arguments, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                    kCallTimeoutMs, nullptr, &error));
    if (error != nullptr) {
        g_error_free(error);
        // id_ keeps its old value, so an earlier notification can still be replaced or closed.
        return false;
    }
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    id_ = id;
    return id_ != 0;
}

void DesktopNotification::close() {
    if (id_ == 0) {
        return;
    }
    // Cleared before the call, so a second close(), such as the destructor's, does nothing even
    // when this one fails.
    const std::uint32_t id = id_;
    id_ = 0;
    const Connection bus = sessionBus();
    if (!bus) {
        return;
    }
    GError* error = nullptr;
    const Variant reply(g_dbus_connection_call_sync(bus.get(), kService, kPath, kInterface,
                                                    "CloseNotification", g_variant_new("(u)", id), nullptr,
                                                    G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error));
    if (error != nullptr) {
        g_error_free(error); // already gone: nothing to withdraw
    }
}
