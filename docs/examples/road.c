/* One video through the C API: launch, theme, photos, song, names, watermark, export.
 *   road THEME.pkg TEMPLATE SONG VIDEO_FOLDER PHOTO...
 * Prints the finished video's path. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kestrava.h>

/* Filled by the event callback and polled by main: an empty string means that no video has been
   reported yet. */
static char video[4096];

static void on_event(void* user, const kestrava_event* e) {
  (void)user;
  /* The kind is tested before `call` is read, and the argument count before the first argument.
     The path is copied, so main can still print it after the core is destroyed. */
  if (e->kind == KESTRAVA_EVENT_HOST_CALL && strcmp(e->call->method, "videoComplete") == 0 && e->call->arg_count == 1)
    snprintf(video, sizeof video, "%s", e->call->args[0].text);
}

static void check(kestrava_core* core, kestrava_status s, const char* step) {
  if (s == KESTRAVA_OK) return;
  fprintf(stderr, "%s: %s\n", step, kestrava_last_error(core));
  exit(1);
}

/* `text` as a JSON string into `out`. */
static void quoted(char* out, size_t size, const char* text) {
  size_t n = 0;
  out[n++] = '"';
  for (; *text && n + 8 < size; ++text) {
    if (*text == '"' || *text == '\\') out[n++] = '\\';
    if ((unsigned char)*text < 0x20) { n += (size_t)snprintf(out + n, size - n, "\\u%04x", *text); continue; }
    out[n++] = *text;
  }
  out[n++] = '"';
  out[n] = '\0';
}

/* The match is a plain substring search in the reply, so `expected` must be spelled as the JSON
   spells it. No reply counts as no match, and the reply is released here. */
static int shown(kestrava_core* core, const char* get, const char* expected) {
  char* reply = NULL;
  kestrava_command(core, get, &reply);
  int yes = reply && strstr(reply, expected) != NULL;
  kestrava_free(reply);
  return yes;
}

/* A few frames, then until the loading panel is down and the preview is there. */
static void settle(kestrava_core* core, const char* step) {
  check(core, kestrava_frames(core, 2), step);
  /* Gives up after 1800 frames, one minute of video time at 30 frames a second. */
  for (int i = 0; i < 1800; ++i) {
    if (shown(core, "{\"cmd\":\"get\",\"object\":\"Canvas/ImageSelectLoading\",\"field\":\"activeInHierarchy\"}", "false") &&
        !shown(core, "{\"cmd\":\"get\",\"object\":\"ThemePrepare\",\"component\":\"ThemePrepare\",\"field\":\"DownloadPreview\"}",
               "\"value\":null")) {
      check(core, kestrava_frames(core, 3), step);
      return;
    }
    check(core, kestrava_frames(core, 1), step);
  }
  fprintf(stderr, "%s did not settle\n", step);
  exit(1);
}

int main(int argc, char** argv) {
  /* The program name, four fixed arguments and at least one photo make six. */
  if (argc < 6) {
    fprintf(stderr, "usage: road THEME.pkg TEMPLATE SONG VIDEO_FOLDER PHOTO...\n");
    return 2;
  }
  kestrava_options options;
  kestrava_options_init(&options);
  options.videos_dir = argv[4];
  options.on_event = on_event;
  kestrava_core* core = NULL;
  /* No core exists to ask for an error if this fails, so NULL is passed. C also leaves the order
     of argument evaluation open, so `core` could be read here before the call sets it. */
  check(NULL, kestrava_create(&options, &core), "starting the core");

  check(core, kestrava_command(core, "{\"cmd\":\"run_until\",\"scene\":\"Preview\",\"max_frames\":900}", NULL), "launch");
  check(core, kestrava_frames(core, 1), "launch");

  /* `description` has room for the quoted bundle path and prefab name at their full lengths plus
     the fixed keys, so the JSON cannot be cut. */
  static char bundle[8192], prefab[512], description[16384], photos[16384], song[8192];
  quoted(bundle, sizeof bundle, argv[1]);
  quoted(prefab, sizeof prefab, argv[2]);
  snprintf(description, sizeof description, "{\"bundlePath\":%s,\"prefabName\":%s,\"imagesPath\":\"\",\"musicPath\":\"\"}",
           bundle, prefab);
  check(core, kestrava_message(core, "ThemeController", "LoadDownloadTheme", description), "loading the theme");
  settle(core, "loading the theme");

  photos[0] = '\0';
  for (int i = 5; i < argc; ++i) {
    if (i > 5) strncat(photos, "?", sizeof photos - strlen(photos) - 1);
    /* strncat's limit counts the characters added, not the buffer size, so the text already there
       and the terminator are subtracted. Two photos become "a.jpg?b.jpg". */
    strncat(photos, argv[i], sizeof photos - strlen(photos) - 1);
  }
  check(core, kestrava_message(core, "ThemePrepare", "GetSelectedImgPath", photos), "choosing the photos");
  settle(core, "loading the photos");
  snprintf(song, sizeof song, "%s", argv[3]);
  check(core, kestrava_message(core, "ThemePrepare", "GetSelectedMusicPath", song), "choosing the song");
  settle(core, "loading the song");
  check(core, kestrava_message(core, "ThemePrepare", "EditText", "{\"Bdate\":\"5\",\"Bmonth\":\"June\",\"data\":[\"Asha\",\"Ravi\"]}"),
        "writing the names");
  settle(core, "writing the names");

  check(core, kestrava_command(core, "{\"cmd\":\"set\",\"object\":\"Canvas/WatermarkPanel\",\"field\":\"active\",\"value\":true}", NULL),
        "the watermark dialog");
  check(core, kestrava_command(core, "{\"cmd\":\"input\",\"object\":\"Canvas/WatermarkPanel/Name\",\"text\":\"Asha\"}", NULL),
        "the watermark name");
  check(core, kestrava_message(core, "ThemePrepare", "DoneWatermark", NULL), "the watermark dialog");

  /* 30 * 600 is 18,000 frames, ten minutes at 30 frames a second; the loop ends early once the
     callback has stored a path. Nothing else asks for the export after DoneWatermark. */
  for (int i = 0; i < 30 * 600 && video[0] == '\0'; ++i) check(core, kestrava_frames(core, 1), "exporting");
  check(core, kestrava_destroy(core), "closing the core");
  if (video[0] == '\0') {
    fprintf(stderr, "no video within ten minutes of video time\n");
    return 1;
  }
  printf("%s\n", video);
  return 0;
}
