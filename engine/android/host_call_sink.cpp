// platform/host_call.h: the sinks of host calls, process-wide like the bridge itself.
#include "common/listener_list.h"
#include "platform/host_call.h"

namespace kestrava::host_call {
namespace {
ListenerList<Call>& listeners() {
  static ListenerList<Call> l;
  return l;
}
}  // namespace

int add_sink(Sink sink) { return listeners().add(std::move(sink)); }
void remove_sink(int handle) { listeners().remove(handle); }
void hand_over(const Call& call) { listeners().send(call); }

}  // namespace kestrava::host_call
