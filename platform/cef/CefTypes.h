#pragma once

// Plain values of the browser-engine layer: the start-up structures, the window and browser
// settings, the PDF settings and the enumerations the browser host uses, with the engine's own
// numbers. Fields the host never sets are left out.

#include "cef/CefBase.h"
#include "mfc/WinTypes.h"

#include <cstdint>
#include <vector>

enum cef_return_value_t
{
    RV_CANCEL = 0,
    RV_CONTINUE = 1,
    RV_CONTINUE_ASYNC = 2,
};

enum cef_errorcode_t
{
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_INVALID_ARGUMENT = -4,
    ERR_FILE_NOT_FOUND = -6,
    ERR_ACCESS_DENIED = -10,
    ERR_BLOCKED_BY_CLIENT = -20,
    ERR_INVALID_URL = -300,
    ERR_UNKNOWN_URL_SCHEME = -302,
};

enum cef_event_flags_t
{
    EVENTFLAG_NONE = 0,
    EVENTFLAG_SHIFT_DOWN = 1 << 1,
    EVENTFLAG_CONTROL_DOWN = 1 << 2,
    EVENTFLAG_ALT_DOWN = 1 << 3,
    EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
    EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
};

enum cef_resource_type_t
{
    RT_MAIN_FRAME = 0,
    RT_SUB_FRAME,
    RT_STYLESHEET,
    RT_SCRIPT,
    RT_IMAGE,
    RT_FONT_RESOURCE,
    RT_SUB_RESOURCE,
    RT_OBJECT,
    RT_MEDIA,
    RT_WORKER,
    RT_SHARED_WORKER,
    RT_PREFETCH,
    RT_FAVICON,
    RT_XHR,
    RT_PING,
    RT_SERVICE_WORKER,
    RT_CSP_REPORT,
    RT_PLUGIN_RESOURCE,
    RT_NAVIGATION_PRELOAD_MAIN_FRAME = 19,
    RT_NAVIGATION_PRELOAD_SUB_FRAME,
};

enum cef_process_id_t
{
    PID_BROWSER = 0,
    PID_RENDERER = 1,
};
using CefProcessId = cef_process_id_t;

enum cef_scheme_options_t
{
    CEF_SCHEME_OPTION_NONE = 0,
    CEF_SCHEME_OPTION_STANDARD = 1 << 0,
    CEF_SCHEME_OPTION_LOCAL = 1 << 1,
    CEF_SCHEME_OPTION_DISPLAY_ISOLATED = 1 << 2,
    CEF_SCHEME_OPTION_SECURE = 1 << 3,
    CEF_SCHEME_OPTION_CORS_ENABLED = 1 << 4,
    CEF_SCHEME_OPTION_CSP_BYPASSING = 1 << 5,
    CEF_SCHEME_OPTION_FETCH_ENABLED = 1 << 6,
};

enum cef_runtime_style_t
{
    CEF_RUNTIME_STYLE_DEFAULT = 0,
    CEF_RUNTIME_STYLE_CHROME = 1,
    CEF_RUNTIME_STYLE_ALLOY = 2,
};

enum cef_log_severity_t
{
    LOGSEVERITY_DEFAULT = 0,
    LOGSEVERITY_VERBOSE = 1,
    LOGSEVERITY_INFO = 2,
    LOGSEVERITY_WARNING = 3,
    LOGSEVERITY_ERROR = 4,
    LOGSEVERITY_FATAL = 5,
    LOGSEVERITY_DISABLE = 99,
};

/// Rules of CefURIDecode; combine with |.
enum cef_uri_unescape_rule_t
{
    UU_NONE = 0,
    /// Percent-decoding of everything except blanks, path separators, URL-special characters
    /// and control characters.
    UU_NORMAL = 1 << 0,
    /// Also %20 to a blank.
    UU_SPACES = 1 << 1,
    /// Also %2F and %5C (any case) to "/" and "\".
    UU_PATH_SEPARATORS = 1 << 2,
    /// Also the URL-special characters other than the separators ("#", "?", "%", ...).
    UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS = 1 << 3,
    UU_REPLACE_PLUS_WITH_SPACE = 1 << 4,
};

enum cef_v8_propertyattribute_t
{
    V8_PROPERTY_ATTRIBUTE_NONE = 0,
    V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
    V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,
    V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2,
};

enum cef_value_type_t
{
    VTYPE_INVALID = 0,
    VTYPE_NULL,
    VTYPE_BOOL,
    VTYPE_INT,
    VTYPE_DOUBLE,
    VTYPE_STRING,
    VTYPE_BINARY,
    VTYPE_DICTIONARY,
    VTYPE_LIST,
};

enum cef_transition_type_t
{
    TT_LINK = 0,
    TT_EXPLICIT = 1,
    TT_RELOAD = 8,
};

enum cef_context_menu_type_flags_t
{
    CM_TYPEFLAG_NONE = 0,
    CM_TYPEFLAG_PAGE = 1 << 0,
    CM_TYPEFLAG_FRAME = 1 << 1,
    CM_TYPEFLAG_LINK = 1 << 2,
    CM_TYPEFLAG_SELECTION = 1 << 4,
    CM_TYPEFLAG_EDITABLE = 1 << 5,
};

/// The process's arguments; on this system argc and argv of main (both may be empty).
struct CefMainArgs
{
    CefMainArgs() = default;
    CefMainArgs(int count, char** values) : argc(count), argv(values) {}
    /// The Windows form: the instance handle; the arguments come from the process.
    explicit CefMainArgs(HINSTANCE handle) : instance(handle) {}

    int argc = 0;
    char** argv = nullptr;
    HINSTANCE instance = nullptr;
};

/// Engine-wide settings given to CefInitialize. Every field starts at zero or empty.
struct CefSettings
{
    std::size_t size = sizeof(CefSettings);
    int no_sandbox = 0;
    CefString browser_subprocess_path;
    int multi_threaded_message_loop = 0;
    int external_message_pump = 0;
    int windowless_rendering_enabled = 0;
    int command_line_args_disabled = 0;
    CefString cache_path;
    CefString root_cache_path;
    CefString user_agent;
    CefString locale;
    CefString log_file;
    int log_severity = LOGSEVERITY_DEFAULT;
    /// 0: off. The engines of this layer serve the debugging protocol on the loopback interface
    /// only (127.0.0.1), never on another address.
    int remote_debugging_port = 0;
    CefString accept_language_list;
};

struct CefRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct CefPoint
{
    int x = 0;
    int y = 0;
};

/// Where and how a browser's window is made.
struct CefWindowInfo
{
    std::size_t size = sizeof(CefWindowInfo);
    DWORD ex_style = 0;
    CefString window_name;
    DWORD style = 0;
    CefRect bounds;
    HWND parent_window = nullptr;
    HMENU menu = nullptr;
    int windowless_rendering_enabled = 0;
    int shared_texture_enabled = 0;
    int external_begin_frame_enabled = 0;
    HWND window = nullptr;
    cef_runtime_style_t runtime_style = CEF_RUNTIME_STYLE_DEFAULT;
};

struct CefBrowserSettings
{
    std::size_t size = sizeof(CefBrowserSettings);
    int windowless_frame_rate = 0;
};

struct CefPdfPrintSettings
{
    std::size_t size = sizeof(CefPdfPrintSettings);
    int landscape = 0;
    int print_background = 0;
    /// 0: the default scale (1.0).
    double scale = 0.0;
    /// Inches; 0: the default paper (US letter).
    double paper_width = 0.0;
    double paper_height = 0.0;
    int prefer_css_page_size = 0;
    int margin_type = 0;
    double margin_top = 0.0;
    double margin_right = 0.0;
    double margin_bottom = 0.0;
    double margin_left = 0.0;
    CefString page_ranges;
    int display_header_footer = 0;
    CefString header_template;
    CefString footer_template;
    int generate_tagged_pdf = 0;
    int generate_document_outline = 0;
};

/// The parts of a URL as CefParseURL gives them.
struct CefURLParts
{
    CefString spec;
    CefString scheme;
    CefString username;
    CefString password;
    CefString host;
    CefString port;
    CefString origin;
    CefString path;
    CefString query;
    CefString fragment;
};
