/*
 * Supplies the records and numeric constants that the application and the engine exchange. Records
 * with a size field are wrapped by CefStructBase, which calls CefPlainStructTraits to reset the
 * fields and stamp size on construction, to copy on assignment and to clear on destruction.
 * Records without size, such as key events, times and cookies, rely on their member initialisers
 * and are used directly. Some enumerations number alternatives and others give each value its own
 * bit, so check the kind before combining values with OR.
 */
#pragma once

// Plain records and enumerations of the engine: settings, window information, geometry, events,
// cookies, error codes and the kinds used by the handler interfaces.

#include "include/cef_string.h"

#include <cstddef>
#include <cstdint>

// An integer rather than a pointer, so a native window id fits and 0 can stand for no window.
typedef unsigned long long cef_window_handle_t;
typedef cef_window_handle_t CefWindowHandle;
// The Qt event behind a keyboard callback (a QKeyEvent), or null.
typedef void *cef_event_handle_t;
typedef cef_event_handle_t CefEventHandle;
typedef uint32_t cef_color_t;

// A record with init/clear/set traits. CefStructBase<Traits> zero-fills the record on
// construction, copies field by field, and Reset() brings it back to zero.
template<class Traits> class CefStructBase : public Traits::struct_type
{
public:
    typedef typename Traits::struct_type struct_type;

    // The traits take a struct_type pointer, so they touch only the record part of this object; a
    // field added in a derived class needs its own initialiser.
    CefStructBase() { Traits::init(this); }
    // The base is default-constructed first and filled by set afterwards, so the copy ends up with
    // the source's size value, not the one init stamped.
    CefStructBase(const CefStructBase &other) : struct_type()
    {
        Traits::init(this);
        Traits::set(&other, this);
    }
    // Lets a bare record be passed where the wrapper is expected. A bare record's size is 0 unless
    // its owner filled it, and that 0 is copied too.
    CefStructBase(const struct_type &other) : struct_type()
    {
        Traits::init(this);
        Traits::set(&other, this);
    }
    // No init is needed first, because set overwrites every field; assigning an object to itself
    // is caught inside set.
    CefStructBase &operator=(const CefStructBase &other)
    {
        Traits::set(&other, this);
        return *this;
    }
    CefStructBase &operator=(const struct_type &other)
    {
        Traits::set(&other, this);
        return *this;
    }
    ~CefStructBase() { Traits::clear(this); }

    // Both steps matter for the end state: clear leaves size at 0, and init stamps it again, so a
    // reset record matches a newly constructed one.
    void Reset()
    {
        Traits::clear(this);
        Traits::init(this);
    }
};

// Value-initialising traits shared by the records below (their string fields are CefString).
template<class T> struct CefPlainStructTraits
{
    // T must be default-constructible, copy-assignable and have a size member, or init will not
    // compile for it.
    typedef T struct_type;
    static void init(struct_type *s)
    {
        *s = struct_type();
        // Has to follow the assignment above, which sets size back to its initial 0.
        s->size = sizeof(struct_type);
    }
    // Assigning a fresh record drops the string contents and, unlike init, leaves size at 0.
    static void clear(struct_type *s) { *s = struct_type(); }
    static void set(const struct_type *src, struct_type *target)
    {
        if (src != target)
            *target = *src;
    }
};

// LOGSEVERITY_DEBUG and LOGSEVERITY_VERBOSE are both 1, so a switch cannot have a case for each.
typedef enum {
    LOGSEVERITY_DEFAULT = 0,
    LOGSEVERITY_VERBOSE = 1,
    LOGSEVERITY_DEBUG = LOGSEVERITY_VERBOSE,
    LOGSEVERITY_INFO = 2,
    LOGSEVERITY_WARNING = 3,
    LOGSEVERITY_ERROR = 4,
    // Lies above the other severities, so it also works as a threshold that none of them reaches.
    LOGSEVERITY_DISABLE = 99,
} cef_log_severity_t;

// Three states, not a boolean: STATE_DISABLED is 2 and therefore true in a condition, so compare
// with the named values.
typedef enum {
    STATE_DEFAULT = 0,
    STATE_ENABLED = 1,
    STATE_DISABLED = 2,
} cef_state_t;

// Engine start settings. String fields are CefString: assign them directly.
struct cef_settings_t
{
    // Stays 0 in a bare cef_settings_t; CefSettings stamps it with the record's byte size.
    size_t size = 0;
    // This and the other int switches are C-style booleans, with 0 for off.
    int single_process = 0;
    int no_sandbox = 0;
    CefString browser_subprocess_path;
    CefString framework_dir_path;
    int multi_threaded_message_loop = 0;
    int external_message_pump = 0;
    int windowless_rendering_enabled = 0;
    int command_line_args_disabled = 0;
    CefString cache_path;
    CefString user_data_path;
    int persist_session_cookies = 0;
    int persist_user_preferences = 0;
    CefString user_agent;
    CefString product_version;
    CefString locale;
    CefString log_file;
    cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
    CefString javascript_flags;
    CefString resources_dir_path;
    CefString locales_dir_path;
    int pack_loading_disabled = 0;
    int remote_debugging_port = 0;
    int uncaught_exception_stack_size = 0;
    int ignore_certificate_errors = 0;
    int enable_net_security_expiration = 0;
    cef_color_t background_color = 0;
    CefString accept_language_list;
};
typedef CefPlainStructTraits<cef_settings_t> CefSettingsTraits;
typedef CefStructBase<CefSettingsTraits> CefSettings;

// Per-browser settings; the cef_state_t fields map to the page's web settings.
struct cef_browser_settings_t
{
    size_t size = 0;
    int windowless_frame_rate = 0;
    CefString standard_font_family;
    CefString fixed_font_family;
    CefString serif_font_family;
    CefString sans_serif_font_family;
    CefString cursive_font_family;
    CefString fantasy_font_family;
    int default_font_size = 0;
    int default_fixed_font_size = 0;
    int minimum_font_size = 0;
    int minimum_logical_font_size = 0;
    CefString default_encoding;
    // The switches from here to webgl start at STATE_DEFAULT, so a field nobody touched can be
    // told from one that was explicitly disabled.
    cef_state_t remote_fonts = STATE_DEFAULT;
    cef_state_t javascript = STATE_DEFAULT;
    cef_state_t javascript_close_windows = STATE_DEFAULT;
    cef_state_t javascript_access_clipboard = STATE_DEFAULT;
    cef_state_t javascript_dom_paste = STATE_DEFAULT;
    cef_state_t plugins = STATE_DEFAULT;
    cef_state_t universal_access_from_file_urls = STATE_DEFAULT;
    cef_state_t file_access_from_file_urls = STATE_DEFAULT;
    cef_state_t web_security = STATE_DEFAULT;
    cef_state_t image_loading = STATE_DEFAULT;
    cef_state_t image_shrink_standalone_to_fit = STATE_DEFAULT;
    cef_state_t text_area_resize = STATE_DEFAULT;
    cef_state_t tab_to_links = STATE_DEFAULT;
    cef_state_t local_storage = STATE_DEFAULT;
    cef_state_t databases = STATE_DEFAULT;
    cef_state_t application_cache = STATE_DEFAULT;
    cef_state_t webgl = STATE_DEFAULT;
    cef_color_t background_color = 0;
    CefString accept_language_list;
};
typedef CefPlainStructTraits<cef_browser_settings_t> CefBrowserSettingsTraits;
typedef CefStructBase<CefBrowserSettingsTraits> CefBrowserSettings;

// Where a browser lives. parent_view is the native id (QWindow::winId()) of a Qt window of this
// application; the browser fills that window and follows its size. All zero: a top-level window.
struct cef_window_info_t
{
    size_t size = 0;
    CefString window_name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int hidden = 0;
    cef_window_handle_t parent_view = 0;
    int windowless_rendering_enabled = 0;
    cef_window_handle_t view = 0; // filled by the engine: the browser's own window id
};
typedef CefPlainStructTraits<cef_window_info_t> CefWindowInfoTraits;
// A class instead of a typedef so that SetAsChild can be added; copying and size handling still
// come from CefStructBase.
class CefWindowInfo : public CefStructBase<CefWindowInfoTraits>
{
public:
    CefWindowInfo() = default;

    // Fills the parent, the rectangle and the hidden flag only. On a reused object window_name,
    // windowless_rendering_enabled and view keep their earlier values.
    void SetAsChild(CefWindowHandle parent, int x_, int y_, int width_, int height_)
    {
        parent_view = parent;
        x = x_;
        y = y_;
        width = width_;
        height = height_;
        // Undoes a hidden flag left from earlier use, so code that wants a hidden child must set
        // it after this call.
        hidden = 0;
    }
};

struct CefPoint
{
    int x = 0;
    int y = 0;
    CefPoint() = default;
    CefPoint(int x_, int y_) : x(x_), y(y_) { }
    bool operator==(const CefPoint &o) const { return x == o.x && y == o.y; }
};

// Position plus extent, not two corners: CefRect(10, 20, 100, 50) ends at x 110 and y 70. Negative
// extents are stored as given.
struct CefRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    CefRect() = default;
    CefRect(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) { }
};

struct CefSize
{
    int width = 0;
    int height = 0;
    CefSize() = default;
    CefSize(int w, int h) : width(w), height(h) { }
};

// Program arguments handed to CefInitialize and CefExecuteProcess.
struct CefMainArgs
{
    int argc = 0;
    // Only the pointer is copied, so the caller's argument array must outlive this object.
    char **argv = nullptr;
    CefMainArgs() = default;
    CefMainArgs(int argc_, char **argv_) : argc(argc_), argv(argv_) { }
};

// Placeholder for platform sandbox information (always null here).
typedef void *CefSandboxInfo;

// The two ids served by the Qt main thread, TID_UI and TID_RENDERER, are the first and last
// values, so test for them by name and not by a range.
typedef enum {
    TID_UI = 0,
    TID_DB,
    TID_FILE,
    TID_FILE_USER_BLOCKING,
    TID_PROCESS_LAUNCHER,
    TID_CACHE,
    TID_IO,
    TID_RENDERER,
} cef_thread_id_t;
typedef cef_thread_id_t CefThreadId;

// Network error codes (Chromium's numbers) as reported to OnLoadError.
typedef enum {
    // Failures are negative and 0 means no error. The sequence continues at -2, so -1 matches no
    // name here.
    ERR_NONE = 0,
    ERR_FAILED = -2,
    // Also reported when OnBeforeBrowse cancels a navigation, so an error handler may see it
    // although nothing went wrong on the network.
    ERR_ABORTED = -3,
    ERR_INVALID_ARGUMENT = -4,
    ERR_INVALID_HANDLE = -5,
    ERR_FILE_NOT_FOUND = -6,
    ERR_TIMED_OUT = -7,
    ERR_FILE_TOO_BIG = -8,
    ERR_UNEXPECTED = -9,
    ERR_ACCESS_DENIED = -10,
    ERR_NOT_IMPLEMENTED = -11,
    ERR_CONNECTION_CLOSED = -100,
    ERR_CONNECTION_RESET = -101,
    ERR_CONNECTION_REFUSED = -102,
    ERR_CONNECTION_ABORTED = -103,
    ERR_CONNECTION_FAILED = -104,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_INTERNET_DISCONNECTED = -106,
    ERR_SSL_PROTOCOL_ERROR = -107,
    ERR_ADDRESS_INVALID = -108,
    ERR_ADDRESS_UNREACHABLE = -109,
    ERR_SSL_CLIENT_AUTH_CERT_NEEDED = -110,
    ERR_TUNNEL_CONNECTION_FAILED = -111,
    ERR_NO_SSL_VERSIONS_ENABLED = -112,
    ERR_SSL_VERSION_OR_CIPHER_MISMATCH = -113,
    ERR_SSL_RENEGOTIATION_REQUESTED = -114,
    ERR_CERT_COMMON_NAME_INVALID = -200,
    ERR_CERT_DATE_INVALID = -201,
    ERR_CERT_AUTHORITY_INVALID = -202,
    ERR_CERT_CONTAINS_ERRORS = -203,
    ERR_CERT_NO_REVOCATION_MECHANISM = -204,
    ERR_CERT_UNABLE_TO_CHECK_REVOCATION = -205,
    ERR_CERT_REVOKED = -206,
    ERR_CERT_INVALID = -207,
    // An end marker one step past the last certificate code. A range test is code <= -200 && code
    // > -208, which accepts ERR_CERT_INVALID (-207) and rejects the marker.
    ERR_CERT_END = -208,
    ERR_INVALID_URL = -300,
    ERR_DISALLOWED_URL_SCHEME = -301,
    ERR_UNKNOWN_URL_SCHEME = -302,
    ERR_TOO_MANY_REDIRECTS = -310,
    ERR_UNSAFE_REDIRECT = -311,
    ERR_UNSAFE_PORT = -312,
    ERR_INVALID_RESPONSE = -320,
    ERR_INVALID_CHUNKED_ENCODING = -321,
    ERR_METHOD_NOT_SUPPORTED = -322,
    ERR_UNEXPECTED_PROXY_AUTH = -323,
    ERR_EMPTY_RESPONSE = -324,
    ERR_RESPONSE_HEADERS_TOO_BIG = -325,
    ERR_CACHE_MISS = -400,
    ERR_INSECURE_RESPONSE = -501,
} cef_errorcode_t;

// There is no value for a normal exit; zero already means an abnormal one.
typedef enum {
    TS_ABNORMAL_TERMINATION = 0,
    TS_PROCESS_WAS_KILLED,
    TS_PROCESS_CRASHED,
    TS_PROCESS_OOM,
} cef_termination_status_t;

// Packs two things into 32 bits: a source number in the low 8 and qualifier flags in the upper 24.
// For example 0x01000008 masked with TT_SOURCE_MASK gives 8, TT_RELOAD, and its
// TT_FORWARD_BACK_FLAG bit is set as well. Sources are numbers, not bits, so mask first and then
// compare for equality.
typedef enum {
    TT_LINK = 0,
    TT_EXPLICIT = 1,
    TT_AUTO_SUBFRAME = 3,
    TT_MANUAL_SUBFRAME = 4,
    TT_FORM_SUBMIT = 7,
    TT_RELOAD = 8,
    TT_SOURCE_MASK = 0xFF,
    TT_BLOCKED_FLAG = 0x00800000,
    TT_FORWARD_BACK_FLAG = 0x01000000,
    TT_CHAIN_START_FLAG = 0x10000000,
    TT_CHAIN_END_FLAG = 0x20000000,
    TT_CLIENT_REDIRECT_FLAG = 0x40000000,
    // Uses the top bit of 32, so keep combined values in an unsigned type; in a signed int they
    // turn negative.
    TT_SERVER_REDIRECT_FLAG = 0x80000000,
    // The union of the client and server redirect flags (0x40000000 | 0x80000000); a nonzero AND
    // with it means either kind.
    TT_IS_REDIRECT_MASK = 0xC0000000,
    TT_QUALIFIER_MASK = 0xFFFFFF00,
} cef_transition_type_t;

typedef enum {
    WOD_UNKNOWN = 0,
    WOD_CURRENT_TAB,
    WOD_SINGLETON_TAB,
    WOD_NEW_FOREGROUND_TAB,
    WOD_NEW_BACKGROUND_TAB,
    WOD_NEW_POPUP,
    WOD_NEW_WINDOW,
    WOD_SAVE_TO_DISK,
    WOD_OFF_THE_RECORD,
    WOD_IGNORE_ACTION,
} cef_window_open_disposition_t;

typedef enum {
    // Being 0, this is what a value-initialised result holds, so a handler has to return
    // RV_CONTINUE explicitly to let a request through.
    RV_CANCEL = 0,
    RV_CONTINUE,
    RV_CONTINUE_ASYNC,
} cef_return_value_t;

// One bit per key or button, combined with OR and tested with AND: Shift plus Control is 2 | 4 =
// 6, which equals no single name.
typedef enum {
    EVENTFLAG_NONE = 0,
    EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
    EVENTFLAG_SHIFT_DOWN = 1 << 1,
    EVENTFLAG_CONTROL_DOWN = 1 << 2,
    EVENTFLAG_ALT_DOWN = 1 << 3,
    EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
    EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
    EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
    EVENTFLAG_COMMAND_DOWN = 1 << 7,
    EVENTFLAG_NUM_LOCK_ON = 1 << 8,
    EVENTFLAG_IS_KEY_PAD = 1 << 9,
    EVENTFLAG_IS_LEFT = 1 << 10,
    EVENTFLAG_IS_RIGHT = 1 << 11,
} cef_event_flags_t;

typedef enum {
    KEYEVENT_RAWKEYDOWN = 0,
    KEYEVENT_KEYDOWN,
    KEYEVENT_KEYUP,
    KEYEVENT_CHAR,
} cef_key_event_type_t;

struct cef_key_event_t
{
    cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
    // An OR of EVENTFLAG_ values, kept as an integer because a combination is usually not one of
    // the enumerators.
    uint32_t modifiers = 0;
    int windows_key_code = 0;
    int native_key_code = 0;
    int is_system_key = 0;
    // Holds one UTF-16 code unit, so a character outside the basic plane does not fit in a single
    // event.
    char16_t character = 0;
    char16_t unmodified_character = 0;
    int focus_on_editable_field = 0;
};
typedef cef_key_event_t CefKeyEvent;

typedef enum {
    FOCUS_SOURCE_NAVIGATION = 0,
    FOCUS_SOURCE_SYSTEM,
} cef_focus_source_t;

// A default value has day_of_month 0, which no calendar date has, so it can be recognised as
// unset.
struct cef_time_t
{
    int year = 0;
    int month = 0;
    int day_of_week = 0;
    int day_of_month = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};
typedef cef_time_t CefTime;

struct cef_cookie_t
{
    CefString name;
    CefString value;
    CefString domain;
    CefString path;
    int secure = 0;
    int httponly = 0;
    cef_time_t creation;
    cef_time_t last_access;
    // Says whether expires counts. When it is 0 the cookie has no expiry date and the content of
    // expires is to be ignored.
    int has_expires = 0;
    cef_time_t expires;
};
typedef cef_cookie_t CefCookie;

struct cef_popup_features_t
{
    int x = 0;
    // Each Set flag tells a requested 0 from no request: a popup asked to open at the left edge
    // has x 0 and xSet 1, an unspecified one has x 0 and xSet 0.
    int xSet = 0;
    int y = 0;
    int ySet = 0;
    int width = 0;
    int widthSet = 0;
    int height = 0;
    int heightSet = 0;
    // The four visibility fields start at 1, so zero-filling this record does not give its default
    // state.
    int menuBarVisible = 1;
    int statusBarVisible = 1;
    int toolBarVisible = 1;
    int scrollbarsVisible = 1;
};
typedef cef_popup_features_t CefPopupFeatures;

// Bits, because one click can hit several things: a linked image is CM_TYPEFLAG_LINK |
// CM_TYPEFLAG_MEDIA, 4 | 8 = 12.
typedef enum {
    CM_TYPEFLAG_NONE = 0,
    CM_TYPEFLAG_PAGE = 1 << 0,
    CM_TYPEFLAG_FRAME = 1 << 1,
    CM_TYPEFLAG_LINK = 1 << 2,
    CM_TYPEFLAG_MEDIA = 1 << 3,
    CM_TYPEFLAG_SELECTION = 1 << 4,
    CM_TYPEFLAG_EDITABLE = 1 << 5,
} cef_context_menu_type_flags_t;

// Plain numbers, unlike the type flags above: exactly one media kind applies, so compare for
// equality.
typedef enum {
    CM_MEDIATYPE_NONE = 0,
    CM_MEDIATYPE_IMAGE,
    CM_MEDIATYPE_VIDEO,
    CM_MEDIATYPE_AUDIO,
    CM_MEDIATYPE_FILE,
    CM_MEDIATYPE_PLUGIN,
} cef_context_menu_media_type_t;

// Combinable bits; cut, copy and paste together give 4 | 8 | 16 = 28.
typedef enum {
    CM_EDITFLAG_NONE = 0,
    CM_EDITFLAG_CAN_UNDO = 1 << 0,
    CM_EDITFLAG_CAN_REDO = 1 << 1,
    CM_EDITFLAG_CAN_CUT = 1 << 2,
    CM_EDITFLAG_CAN_COPY = 1 << 3,
    CM_EDITFLAG_CAN_PASTE = 1 << 4,
    CM_EDITFLAG_CAN_DELETE = 1 << 5,
    CM_EDITFLAG_CAN_SELECT_ALL = 1 << 6,
} cef_context_menu_edit_state_flags_t;

typedef enum {
    MENUITEMTYPE_NONE = 0,
    MENUITEMTYPE_COMMAND,
    MENUITEMTYPE_CHECK,
    MENUITEMTYPE_RADIO,
    MENUITEMTYPE_SEPARATOR,
    MENUITEMTYPE_SUBMENU,
} cef_menu_item_type_t;

// Command ids of the engine's own menu entries; ids from MENU_ID_USER_FIRST to
// MENU_ID_USER_LAST belong to the application.
typedef enum {
    MENU_ID_BACK = 100,
    MENU_ID_FORWARD = 101,
    MENU_ID_RELOAD = 102,
    MENU_ID_RELOAD_NOCACHE = 103,
    MENU_ID_STOPLOAD = 104,
    MENU_ID_UNDO = 110,
    MENU_ID_REDO = 111,
    MENU_ID_CUT = 112,
    MENU_ID_COPY = 113,
    MENU_ID_PASTE = 114,
    MENU_ID_DELETE = 115,
    MENU_ID_SELECT_ALL = 116,
    MENU_ID_FIND = 130,
    MENU_ID_PRINT = 131,
    MENU_ID_VIEW_SOURCE = 132,
    // Both ends are usable, which leaves 2001 ids: MENU_ID_USER_FIRST + n for n from 0 to 2000.
    MENU_ID_USER_FIRST = 26500,
    MENU_ID_USER_LAST = 28500,
} cef_menu_id_t;
