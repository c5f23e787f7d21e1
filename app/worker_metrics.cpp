#include "app/worker_metrics.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace kestrava::app {
namespace {

void metric(std::string& out, const char* name, const char* type, const char* help, const std::string& value) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " + value + "\n";
}

// A request is read for at most 2 s and 8 KB; the answer does not depend on it.
void answer(int fd, const WorkerCounters& counters) {
  std::string request;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (request.find("\r\n\r\n") == std::string::npos && request.find("\n\n") == std::string::npos && request.size() < 8192) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[1024];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  const bool get = request.starts_with("GET ");
  const std::string body = get ? metrics_text(counters) : "only GET\n";
  const std::string head = std::string(get ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 405 Method Not Allowed\r\n") +
                           "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n";
  const std::string all = head + body;
  for (std::size_t sent = 0; sent < all.size();) {
    const ssize_t n = ::send(fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string metrics_text(const WorkerCounters& c) {
  std::string out;
  const auto n = [](const std::atomic<std::int64_t>& v) { return std::to_string(v.load()); };
  metric(out, "kestrava_worker_jobs_done_total", "counter", "Videos completed by this worker.", n(c.done));
  metric(out, "kestrava_worker_jobs_failed_total", "counter", "Failed render tries.", n(c.failed));
  metric(out, "kestrava_worker_jobs_dead_lettered_total", "counter", "Jobs set aside in the dead-letter stream.", n(c.dead));
  metric(out, "kestrava_worker_jobs_duplicate_total", "counter", "Deliveries of jobs already completed, not rendered again.",
         n(c.duplicates));
  metric(out, "kestrava_worker_jobs_running", "gauge", "Renders running now.", n(c.running));
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(c.video_millis.load()) / 1000.0);
  out +=
      "# HELP kestrava_worker_video_seconds Render time of the completed videos.\n"
      "# TYPE kestrava_worker_video_seconds summary\n"
      "kestrava_worker_video_seconds_sum " + std::string(seconds) + "\n"
      "kestrava_worker_video_seconds_count " + n(c.done) + "\n";
  if (c.queue_lag.load() >= 0)
    metric(out, "kestrava_worker_queue_lag", "gauge", "Jobs in the stream not yet read by the group.", n(c.queue_lag));
  if (c.queue_pending.load() >= 0)
    metric(out, "kestrava_worker_queue_pending", "gauge", "Jobs read by the group, not yet acknowledged.", n(c.queue_pending));
  metric(out, "kestrava_worker_redis_up", "gauge", "1 while Redis answers.", n(c.redis_up));
  return out;
}

struct MetricsServer::State {
  int listener = -1;
  std::atomic<bool> stop{false};
  std::thread thread;
};

MetricsServer::MetricsServer(int port, const WorkerCounters& counters) : state_(std::make_unique<State>()) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("--metrics-port: no socket (" + std::string(std::strerror(errno)) + ")");
  const int on = 1, off = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_any;
  a.sin6_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    throw std::runtime_error("--metrics-port " + std::to_string(port) + ": cannot be taken (" + why + ")");
  }
  state_->listener = fd;
  State* s = state_.get();
  s->thread = std::thread([s, &counters] {
    while (!s->stop) {
      pollfd p{s->listener, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      const int client = ::accept4(s->listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client, counters);
      ::close(client);
    }
  });
}

MetricsServer::~MetricsServer() {
  state_->stop = true;
  if (state_->thread.joinable()) state_->thread.join();
  ::close(state_->listener);
}

}  // namespace kestrava::app
