#pragma once
// A real redis-server for the queue tests: on a free port, its files in a folder of the test's
// own, stopped with the test. Restartable on the same port and folder, as an operator restarts one.
#include <string>
#include <vector>

#include "app/redis_link.h"

namespace kestrava::testing {

class RedisServer {
 public:
  // `append_only`: every write is in the append-only file before it is answered, so a restart
  // keeps the streams. `password`: the server asks every client for it (its URL stays without).
  RedisServer(const std::string& folder, bool append_only = false, std::string password = "");
  ~RedisServer();
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
  // Asks the server to shut down (writing its files) and waits until it is gone.
  void stop();
  void start();

  // One command on a connection of the test's own; fails the test when Redis does not answer.
  app::RedisReply command(const std::vector<std::string>& args);

 private:
  app::RedisAddress address() const;

  std::string folder_;
  bool append_only_;
  std::string password_;
  int port_ = 0;
  int pid_ = -1;
};

// A port nobody listens on now.
int free_port();

// A stream's entries as maps of their fields, oldest first.
struct StreamEntry {
  std::string id;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string operator[](const std::string& name) const;
};
std::vector<StreamEntry> stream_entries(RedisServer& redis, const std::string& stream);

}  // namespace kestrava::testing
