/* libkestrava: the Kestrava core as a library a host application links.
 *
 * The API is the host contract of docs/host-protocol.md in C: a host creates one core, sends it
 * host messages and answers, runs its frames (or lets it run them on its own thread), receives the
 * host calls the core makes and its log lines through one callback, reads the frame it drew, and
 * destroys it. docs/embedding.md walks through one video from C, Java and Python.
 *
 * Errors: every function that can fail returns a kestrava_status; KESTRAVA_OK is 0. The reason of
 * the last failure of a call with a live core is kestrava_last_error(core); the reason of one with
 * no core (NULL, destroyed, or kestrava_create failing) is kestrava_last_error(NULL), kept per
 * thread.
 *
 * Threads: one core lives at a time in a process. Every function taking a core may be called from
 * any thread; calls on one core run one at a time (each waits for the one running). The callback
 * runs on the thread whose call made the event (kestrava_frames, kestrava_message, ...) or on the
 * core's own thread after kestrava_start. From inside the callback only kestrava_last_error,
 * kestrava_version and kestrava_abi_version may be called: any other call on that core returns
 * KESTRAVA_ERROR_WRONG_THREAD (it would wait for itself).
 */
#ifndef KESTRAVA_H
#define KESTRAVA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define KESTRAVA_API __declspec(dllimport)
#else
#define KESTRAVA_API __attribute__((visibility("default")))
#endif

/* Changes when a struct's layout or a function's meaning changes. 2: kestrava_options grew (a
 * struct_size of version 1 is still taken, the new fields at their defaults), kestrava_handle_line. */
#define KESTRAVA_ABI_VERSION 2

typedef enum kestrava_status {
  KESTRAVA_OK = 0,
  KESTRAVA_ERROR_INVALID_HANDLE = 1,   /* NULL, destroyed or never made by this library */
  KESTRAVA_ERROR_INVALID_ARGUMENT = 2, /* a NULL or out-of-range argument; the message names it */
  KESTRAVA_ERROR_BUSY = 3,             /* a core already lives, or the core runs on its own thread */
  KESTRAVA_ERROR_REFUSED = 4,          /* the core refused the command ({"ok": false}) */
  KESTRAVA_ERROR_CALLBACK = 5,         /* the callback threw; the call's work was done */
  KESTRAVA_ERROR_WRONG_THREAD = 6,     /* called from inside this core's callback */
  KESTRAVA_ERROR_FAILED = 7,           /* the core could not start, or failed inside */
  KESTRAVA_ERROR_BUFFER_TOO_SMALL = 8, /* the frame does not fit: its size was written */
  KESTRAVA_ERROR_NO_FRAME = 9          /* no frame has been drawn yet */
} kestrava_status;

typedef struct kestrava_core kestrava_core; /* opaque */

typedef enum kestrava_platform { KESTRAVA_PLATFORM_DESKTOP = 0, KESTRAVA_PLATFORM_ANDROID = 1 } kestrava_platform;

typedef enum kestrava_event_kind {
  KESTRAVA_EVENT_LOG = 0,       /* a log line: `text` */
  KESTRAVA_EVENT_HOST_CALL = 1, /* a host call: `call` */
  KESTRAVA_EVENT_OTHER = 2,     /* every other event of the contract ("scene", "toast", "error", ...) */
  KESTRAVA_EVENT_LINE = 3       /* options.raw_lines: any event, as `json` only (the exact line) */
} kestrava_event_kind;

typedef enum kestrava_arg_kind {
  KESTRAVA_ARG_OBJECT = 0, /* an Android object by its description: `text` ("<activity>") */
  KESTRAVA_ARG_TEXT = 1,   /* one string: `text` */
  KESTRAVA_ARG_TEXTS = 2   /* an array of strings: `texts`, `text_count` */
} kestrava_arg_kind;

typedef struct kestrava_arg {
  kestrava_arg_kind kind;
  const char* text;
  const char* const* texts;
  size_t text_count;
} kestrava_arg;

typedef struct kestrava_host_call {
  const char* method;  /* "videoComplete" */
  const char* variant; /* the call variant that made it ("CallStaticAndroidMethod") */
  int instance;        /* 1: an instance method, 0: a static one */
  int ui_thread;       /* 1: made on the host UI thread, 0: on the caller's */
  const kestrava_arg* args;
  size_t arg_count;
  int delivered;     /* 1 only when an Android host received it */
  const char* error; /* the host method failed with this, or NULL */
} kestrava_host_call;

/* Everything in an event is lent for the callback's run only: copy what you keep. */
typedef struct kestrava_event {
  kestrava_event_kind kind;
  const char* name;                   /* the contract's event name: "log", "hostcall", "scene", ... */
  const char* json;                   /* the event as the JSON line `kestrava host` writes */
  const char* text;                   /* KESTRAVA_EVENT_LOG: the line; otherwise NULL */
  const kestrava_host_call* call;     /* KESTRAVA_EVENT_HOST_CALL: the call; otherwise NULL */
} kestrava_event;

/* Must not throw or unwind (a C++ callback that throws is caught and reported as
 * KESTRAVA_ERROR_CALLBACK by the call that ran it). */
typedef void (*kestrava_event_fn)(void* user, const kestrava_event* event);

typedef struct kestrava_options {
  size_t struct_size;          /* sizeof(kestrava_options): set by kestrava_options_init */
  kestrava_platform platform;  /* default desktop */
  const char* data_dir;        /* stored settings and the engine's files; NULL: a temporary folder */
  const char* videos_dir;      /* the desktop's video folder; NULL: "videos" in the data folder */
  const char* scenes_dir;      /* the scene list; NULL: the installed scenes */
  int screen_width;            /* default 720 */
  int screen_height;           /* default 1280 */
  int realtime;                /* 0: fixed steps of 1/fps (default); 1: paced by the clock */
  double fps;                  /* default 30, 0.1 to 1000 */
  uint64_t seed;               /* of every random choice; default 1 */
  const char* now;             /* the device's time at the first frame, "2022-03-05T14:07:09.042"; NULL: the clock */
  int log_enabled;             /* the app settings' log switch; default 0 */
  kestrava_event_fn on_event;  /* may be NULL */
  void* user;                  /* handed to on_event */
  /* Since ABI version 2. */
  const char* app_id;          /* the application identifier; NULL: "com.kestrava.app" */
  const char* app_version;     /* NULL: "1.0" */
  int sdk_int;                 /* the Android API level the device reports; default 33 */
  const char* locale;          /* the device's language and region ("fr-FR"); NULL: "en-US" */
  const char* recordings_dir;  /* where the recorder writes first; NULL: "recordings" in the data folder */
  const char* video_size;      /* exported videos' size, "1080x1920" or "screen"; NULL: 720x1280 */
  int64_t bit_rate;            /* exported videos' bits per second, 100k to 240M; 0: the recorder's */
  int raw_lines;               /* 1: every event comes as KESTRAVA_EVENT_LINE, its `json` the line
                                  `kestrava host` writes for it, byte for byte (a host call's line
                                  names its Android object); no typed host calls. Default 0 */
} kestrava_options;

/* Any thread. The library's version ("0.1.0"), a static string. */
KESTRAVA_API const char* kestrava_version(void);
/* Any thread. KESTRAVA_ABI_VERSION of the library loaded, to compare with the header's. */
KESTRAVA_API int kestrava_abi_version(void);
/* Any thread. Fills the defaults; call before setting fields. */
KESTRAVA_API void kestrava_options_init(kestrava_options* options);

/* Any thread. Starts the core; *out receives it. Refused with KESTRAVA_ERROR_BUSY while another
 * core lives. Nothing runs until the first kestrava_frames (or kestrava_start). */
KESTRAVA_API kestrava_status kestrava_create(const kestrava_options* options, kestrava_core** out);
/* Any thread but the callback's. Stops its own thread, destroys the scenes and the engine. A video
 * being recorded is abandoned: no file of it is left. The handle is invalid afterwards (calls with
 * it return KESTRAVA_ERROR_INVALID_HANDLE). Destroy the core before the process exits: the
 * engine's own statics go at exit, and a core still alive then would outlive them. The Java and
 * Python bindings destroy a live core as their runtime shuts down. */
KESTRAVA_API kestrava_status kestrava_destroy(kestrava_core* core);

/* A host message: operation `op` of the scene object `object`, with a string argument or NULL
 * for none. Runs at once, between frames. */
KESTRAVA_API kestrava_status kestrava_message(kestrava_core* core, const char* object, const char* op, const char* arg);
/* What the host returns from now on for the host method `method` (a string result); NULL for no
 * string. */
KESTRAVA_API kestrava_status kestrava_answer(kestrava_core* core, const char* method, const char* value);
/* Runs `count` frames (0 to 1,000,000) on the calling thread. KESTRAVA_ERROR_BUSY while the core
 * runs on its own thread. */
KESTRAVA_API kestrava_status kestrava_frames(kestrava_core* core, int64_t count);
/* Any command of the host protocol as one JSON object ({"cmd": "get", ...}). *reply (may be NULL)
 * receives the reply's JSON, freed with kestrava_free; a reply with "ok": false returns
 * KESTRAVA_ERROR_REFUSED and still fills *reply. */
KESTRAVA_API kestrava_status kestrava_command(kestrava_core* core, const char* json, char** reply);
/* One line of the host protocol (docs/host-protocol.md), `size` bytes, no newline: run as
 * `kestrava host` runs a line of its input. Its events reach the callback first; *reply (may be
 * NULL) receives the reply line, freed with kestrava_free, also when the core refused the line
 * (KESTRAVA_ERROR_REFUSED). A line above 16 MB is refused unread; a reader that dropped such a line
 * as it came may pass NULL with its size. */
KESTRAVA_API kestrava_status kestrava_handle_line(kestrava_core* core, const char* line, size_t size, char** reply);
/* Any thread, no core needed. The templates a theme package holds, as a JSON array of names
 * ("[\"CardTheme\"]"), into *json (freed with kestrava_free): the prefabName a LoadDownloadTheme
 * description may give. A file that is not a readable theme package: KESTRAVA_ERROR_INVALID_ARGUMENT,
 * the reason in kestrava_last_error(NULL). */
KESTRAVA_API kestrava_status kestrava_package_templates(const char* package, char** json);
/* Frees a string the library handed out. NULL is ignored. */
KESTRAVA_API void kestrava_free(char* text);

/* Runs frames on a thread of the core's own until kestrava_stop (paced by the clock when the core
 * is realtime). Events then arrive on that thread. */
KESTRAVA_API kestrava_status kestrava_start(kestrava_core* core);
/* Waits for the core's thread to end. Not running is not an error. */
KESTRAVA_API kestrava_status kestrava_stop(kestrava_core* core);

/* Copies the last frame drawn as premultiplied RGBA8, rows top first, width*4 bytes each, into
 * `pixels` (`size` bytes). *width and *height (may be NULL) receive its size, also when
 * KESTRAVA_ERROR_BUFFER_TOO_SMALL says `pixels` is NULL or too small. */
KESTRAVA_API kestrava_status kestrava_read_frame(kestrava_core* core, uint8_t* pixels, size_t size, int* width,
                                                 int* height);

/* The reason of the last failed call on `core` (or, with NULL, of this thread's last call that had
 * no live core); "" when none. Valid on the calling thread until its next kestrava_last_error. */
KESTRAVA_API const char* kestrava_last_error(const kestrava_core* core);

#ifdef __cplusplus
}
#endif

#endif /* KESTRAVA_H */
