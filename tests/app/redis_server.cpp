/*
 * Runs a real redis-server as a child process and lets tests talk to it. The constructor picks a
 * port once and calls start, which forks the server and pings it until it answers; stop followed
 * by start then restarts it with the same port, folder and password. Each command opens a link of
 * its own, so no connection has to survive a restart. stream_entries builds on command to turn a
 * stream's reply into StreamEntry values.
 */
#include "tests/app/redis_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kestrava::testing {
// Binds to port 0, which has the kernel choose an unused port, and reads the choice back with
// getsockname. The port is not held after the close, so take one just before using it. 0 means
// failure, which start asserts against.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return 0;
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

RedisServer::RedisServer(const std::string& folder, bool append_only, std::string password)
    : folder_(folder), append_only_(append_only), password_(std::move(password)) {
  port_ = free_port();
  start();
}

RedisServer::~RedisServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// The fatal assertions need a function returning void, so they are here and not in the
// constructor.
void RedisServer::start() {
  ASSERT_GT(port_, 0);
  // The empty --save turns snapshots off, so only the append-only file can carry data over a
  // restart.
  std::vector<std::string> args = {"redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1", "--dir", folder_,
                                   "--save", "", "--logfile", folder_ + "/redis.log"};
  if (append_only_) args.insert(args.end(), {"--appendonly", "yes", "--appendfsync", "always"});
  else args.insert(args.end(), {"--appendonly", "no"});
  if (!password_.empty()) args.insert(args.end(), {"--requirepass", password_});
  std::vector<char*> argv;
  // These pointers reach into the strings of args, which must stay unchanged until the exec.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::execvp("redis-server", argv.data());
    ::_exit(127);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  app::RedisLink link(address(), std::chrono::seconds(1));
  while (std::chrono::steady_clock::now() < until) {
    // No answer is expected at first, while the server is still opening its port.
    if (auto r = link.try_call({"PING"}); r && r->text == "PONG") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  FAIL() << "redis-server did not answer on port " << port_;
}

// url() carries no password, so it is added here for the helper's own links.
app::RedisAddress RedisServer::address() const {
  app::RedisAddress a = app::parse_redis_url(url());
  a.password = password_;
  return a;
}

void RedisServer::stop() {
  app::RedisLink link(address(), std::chrono::seconds(2));
  link.try_call({"SHUTDOWN"});
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Keeps the destructor from signalling a process that is already reaped.
  pid_ = -1;
}

app::RedisReply RedisServer::command(const std::vector<std::string>& args) {
  app::RedisLink link(address(), std::chrono::seconds(5));
  auto r = link.try_call(args);
  EXPECT_TRUE(r.has_value()) << args[0] << ": " << link.last_problem();
  return r ? *r : app::RedisReply{};
}

std::string StreamEntry::operator[](const std::string& name) const {
  for (const auto& [k, v] : fields)
    if (k == name) return v;
  return "";
}

std::vector<StreamEntry> stream_entries(RedisServer& redis, const std::string& stream) {
  std::vector<StreamEntry> out;
  const app::RedisReply r = redis.command({"XRANGE", stream, "-", "+"});
  for (const app::RedisReply& e : r.items) {
    StreamEntry s;
    s.id = e.at(0).text;
    // An XRANGE entry is its id followed by one flat list of names and values.
    for (std::size_t i = 0; i + 1 < e.at(1).items.size(); i += 2) s.fields.emplace_back(e.at(1).items[i].text, e.at(1).items[i + 1].text);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace kestrava::testing
