// `kestrava host`: the host protocol over standard input and output (docs/host-protocol.md), a thin
// loop over the C API's protocol lines, so that a pipe host and a linked one take the same road.
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "api/kestrava_embed.h"
#include "app/cli.h"
#include "app/command.h"
#include "app/host_classes.h"
#include "engine/host_driver/host_session.h"
#include "engine/host_driver/protocol_lines.h"
#include "kestrava.h"

namespace kestrava::app {
namespace {

// Gives CLI11 somewhere to store what it parses. The options share one string because nobody reads
// it: run_host takes the values from the parser through canonical_args.
struct HostWords {
  std::string value;  // each option's value is checked by the host's own reader
  bool flag = false;
};

// The parser keeps references into w, so w has to outlive it.
std::unique_ptr<CLI::App> host_parser(HostWords& w) {
  auto app = cli::new_parser("host", nullptr);
  for (const char* name : {"--platform", "--data", "--now", "--seed", "--fps", "--screen", "--app-id", "--app-version",
                           "--sdk-int", "--locale", "--scenes", "--videos", "--video-size", "--bitrate"})
    app->add_option(name, w.value);
  // May stand alone or carry one value, unlike the options above, which need one.
  app->add_option("--log-enabled", w.value)->expected(0, 1);
  app->add_flag("--realtime", w.flag);
  return app;
}
std::unique_ptr<CLI::App> host_parser_for_listing() {
  // Static because the returned parser still refers to it after this function ends.
  static HostWords unused;
  return host_parser(unused);
}
const bool host_parser_registered = cli::register_parser("host", host_parser_for_listing);

// The strings the options point at, kept while the core starts.
struct OptionTexts {
  std::string data, videos, scenes, recordings, now, app_id, app_version, locale, video_size;
};

// The result holds raw pointers into t, so t must stay in place and unchanged while the options
// are in use. The init call comes first: a field that h leaves unset keeps the value from there.
kestrava_options api_options(const host_driver::HostOptions& h, OptionTexts& t) {
  kestrava_options o;
  kestrava_options_init(&o);
  auto text = [](std::string& keep, std::string value) {
    // The value is stored before its pointer is taken; a pointer into the parameter would dangle
    // on return.
    keep = std::move(value);
    return keep.c_str();
  };
  o.platform = h.platform == application::Platform::android ? KESTRAVA_PLATFORM_ANDROID : KESTRAVA_PLATFORM_DESKTOP;
  if (h.data_dir) o.data_dir = text(t.data, h.data_dir->string());
  if (h.videos_dir) o.videos_dir = text(t.videos, h.videos_dir->string());
  if (!h.scenes_dir.empty()) o.scenes_dir = text(t.scenes, h.scenes_dir.string());
  if (h.recordings_dir) o.recordings_dir = text(t.recordings, h.recordings_dir->string());
  if (h.now) o.now = text(t.now, *h.now);
  o.screen_width = h.screen_width;
  o.screen_height = h.screen_height;
  o.realtime = h.realtime;
  o.fps = h.fps;
  o.seed = h.seed;
  o.log_enabled = h.log_enabled;
  o.app_id = text(t.app_id, h.app_id);
  o.app_version = text(t.app_version, h.app_version);
  o.sdk_int = h.sdk_int;
  o.locale = text(t.locale, h.locale);
  // "screen" wins over a fixed size; otherwise width 1080 and height 1920 become "1080x1920".
  if (h.video_size_of_screen)
    o.video_size = text(t.video_size, "screen");
  else if (h.video_size)
    o.video_size = text(t.video_size, std::to_string(h.video_size->width) + "x" + std::to_string(h.video_size->height));
  if (h.video_bit_rate) o.bit_rate = *h.video_bit_rate;
  o.raw_lines = 1;
  return o;
}

// Flushes after each line, since the program at the other end of the pipe would otherwise wait for
// a reply still sitting in the buffer.
void write_line(std::ostream& out, const char* line) {
  out << line << '\n';
  out.flush();
}

// Reads lines until end of input; 0 then, 2 when the core does not start.
int run_pipe(const host_driver::HostOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  OptionTexts texts;
  kestrava_options o = api_options(options, texts);
  o.user = &out;
  // A C callback cannot capture, so the output stream travels in o.user. Events and replies share
  // that stream, one line each.
  o.on_event = [](void* user, const kestrava_event* event) { write_line(*static_cast<std::ostream*>(user), event->json); };
  api::Embedding how;
  how.classes = host_class_registrations();
  how.scenes_beside_library = false;
  kestrava_core* core = nullptr;
  std::string reason;
  if (api::create_core(&o, how, &core, &reason) != KESTRAVA_OK) {
    // With no core to ask, the fallback message comes from the error kept for a null core.
    err << "kestrava host: " << (reason.empty() ? std::string(kestrava_last_error(nullptr)) : reason) << "\n";
    return 2;
  }
  int status = 0;
  for (;;) {
    const host_driver::ProtocolLine line = host_driver::read_protocol_line(in);
    if (line.kind == host_driver::ProtocolLine::Kind::end) break;
    char* reply = nullptr;
    // An over-long line has no text to pass on, so the call gets null and a length one above the
    // limit. The C API, not this loop, then decides the answer.
    const kestrava_status s =
        line.kind == host_driver::ProtocolLine::Kind::too_long
            ? kestrava_handle_line(core, nullptr, host_driver::kMaxLineBytes + 1, &reply)
            : kestrava_handle_line(core, line.text.data(), line.text.size(), &reply);
    // The reply is written whatever the status, so a refusal reaches the host too, and is freed
    // only afterwards.
    if (reply) write_line(out, reply);
    kestrava_free(reply);
    // A refused line is the host's mistake and the loop goes on. Any other failure ends it with
    // status 1, still passing through the destroy below.
    if (s != KESTRAVA_OK && s != KESTRAVA_ERROR_REFUSED) {
      err << "kestrava host: " << kestrava_last_error(core) << "\n";
      status = 1;
      break;
    }
  }
  kestrava_destroy(core);
  return status;
}

// Reads the command line in two stages: CLI11 settles its form, then the host's own reader checks
// the values in their canonical form. A failure in either returns 2 before a core is created.
int run_host(const std::vector<std::string>& args) {
  HostWords w;
  auto app = host_parser(w);
  try {
    cli::parse(*app, args);
  } catch (const cli::UsageError& e) {
    std::cerr << "kestrava host: " << e.what() << "\n(kestrava host --help explains every option)\n";
    return cli::kBadUsage;
  }
  host_driver::HostOptions options;
  try {
    options = host_driver::parse_host_options(cli::canonical_args(*app));
  } catch (const std::invalid_argument& e) {
    std::cerr << "kestrava host: " << e.what() << "\n(kestrava host --help lists the options)\n";
    return cli::kBadUsage;
  }
  // Has to come before the first use of cin or cout. From here on, printf output would no longer
  // keep its order with cout.
  std::ios::sync_with_stdio(false);
  return run_pipe(options, std::cin, std::cout, std::cerr);
}

}  // namespace
}  // namespace kestrava::app

KESTRAVA_COMMAND(host, "host", "run the core for a host over JSON lines on stdin/stdout",
                 kestrava::host_driver::kHostUsage, kestrava::app::run_host);
