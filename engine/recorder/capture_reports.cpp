// platform/capture_report.h: the listeners of capture reports, process-wide like the recorder.
#include "common/listener_list.h"
#include "platform/capture_report.h"

namespace kestrava::capture_report {
namespace {
// Built on the first call, so a listener added while another file's statics are being initialised
// still finds a live list.
ListenerList<Report>& listeners() {
  static ListenerList<Report> l;
  return l;
}
}  // namespace

int add_listener(Listener listener) { return listeners().add(std::move(listener)); }
void remove_listener(int handle) { listeners().remove(handle); }
void report(const Report& r) { listeners().send(r); }

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::start_failed:
      return "start";
    case Kind::stop_failed:
      return "stop";
    case Kind::kept_elsewhere:
      return "kept elsewhere";
  }
  // Reached only by a value that matches no case above; callers still get a printable name.
  return "stop";
}

}  // namespace kestrava::capture_report
