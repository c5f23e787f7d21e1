// platform/failure_report.h: the listeners of the core's failure reports, process-wide like the
// error sink they come from.
#include "common/listener_list.h"
#include "platform/failure_report.h"

namespace kestrava::failure_report {
namespace {
ListenerList<Report>& listeners() {
  static ListenerList<Report> l;
  return l;
}
}  // namespace

int add_listener(Listener listener) { return listeners().add(std::move(listener)); }
void remove_listener(int handle) { listeners().remove(handle); }
void report(const Report& r) { listeners().send(r); }

}  // namespace kestrava::failure_report
