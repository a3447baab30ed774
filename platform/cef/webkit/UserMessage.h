#pragma once

// Process messages as WebKitUserMessages: the message's name, and its arguments as a GVariant
// array of variants (a string, an int32, a boolean, or an empty tuple for null). Shared by the
// browser process and the web-process extension.

#include "cef/CefValues.h"

#include <glib.h>

namespace Kavro::Cef::detail
{

/// A floating GVariant of the arguments.
inline GVariant* ArgumentsToVariant(const CefRefPtr<CefListValue>& list)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
    const std::size_t size = list ? list->GetSize() : 0;
    for (std::size_t index = 0; index < size; ++index)
    {
        GVariant* value = nullptr;
        switch (list->GetType(index))
        {
        case VTYPE_BOOL:
            value = g_variant_new_boolean(list->GetBool(index));
            break;
        case VTYPE_INT:
            value = g_variant_new_int32(list->GetInt(index));
            break;
        case VTYPE_STRING:
            value = g_variant_new_string(list->GetString(index).ToString().c_str());
            break;
        default:
            value = g_variant_new_tuple(nullptr, 0);
            break;
        }
        g_variant_builder_add(&builder, "v", value);
    }
    return g_variant_builder_end(&builder);
}

/// The message of a name and arguments; arguments of another shape are left out.
inline CefRefPtr<CefProcessMessage> MessageFromVariant(const char* name, GVariant* arguments)
{
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name ? name : "");
    if (!arguments || !g_variant_is_of_type(arguments, G_VARIANT_TYPE("av")))
        return message;
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    const gsize count = g_variant_n_children(arguments);
    for (gsize index = 0; index < count; ++index)
    {
        GVariant* boxed = g_variant_get_child_value(arguments, index);
        GVariant* value = g_variant_get_variant(boxed);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
            list->SetBool(index, g_variant_get_boolean(value));
        else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
            list->SetInt(index, g_variant_get_int32(value));
        else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
            list->SetString(index, CefString(g_variant_get_string(value, nullptr)));
        else
            list->SetNull(index);
        g_variant_unref(value);
        g_variant_unref(boxed);
    }
    return message;
}

} // namespace Kavro::Cef::detail
