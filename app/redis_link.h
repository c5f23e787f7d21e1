#pragma once
// A connection to Redis for the render workers and `kestrava submit`: one command at a time, its
// reply as plain data. A lost connection is made again with growing pauses until the caller's
// `stop` says otherwise, so a Redis restart is something a worker waits out, never exits on.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct redisContext;

namespace kestrava::app {

struct RedisAddress {
  std::string host = "127.0.0.1";
  int port = 6379;
  std::string user;  // empty: the default user (Redis before 6 knows no other)
  std::string password;
  int db = 0;
};

// redis://[[USER]:PASSWORD@]HOST[:PORT][/DB]; throws std::invalid_argument saying what is wrong.
RedisAddress parse_redis_url(const std::string& url);

struct RedisReply {
  enum class Kind { nil, text, integer, array, status, error };
  Kind kind = Kind::nil;
  std::string text;  // text, status and error
  long long integer = 0;
  std::vector<RedisReply> items;

  bool is_error() const { return kind == Kind::error; }
  // The n-th item, or a nil reply when there is none: replies are read without trusting their shape.
  const RedisReply& at(std::size_t n) const;
};

class RedisLink {
 public:
  // `timeout` bounds connecting and each reply (a blocking read's own wait comes on top of it).
  explicit RedisLink(RedisAddress address, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~RedisLink();
  RedisLink(const RedisLink&) = delete;
  RedisLink& operator=(const RedisLink&) = delete;

  // Sends `args` and returns the reply. While Redis cannot be reached it tries again, pausing 0.1 s
  // at first and up to 5 s, and returns nothing once `stop` returns true (never, without one).
  // A command whose reply was lost may have run: what is sent this way must bear running twice.
  std::optional<RedisReply> call(const std::vector<std::string>& args, const std::function<bool()>& stop = {},
                                 std::chrono::milliseconds extra_wait = {});
  // One try, no waiting: nothing when Redis cannot be reached.
  std::optional<RedisReply> try_call(const std::vector<std::string>& args, std::chrono::milliseconds extra_wait = {});

  const std::string& last_problem() const { return problem_; }
  // The last try was turned away for its password (a wrong one, or none where one is asked for):
  // waiting does not mend that.
  bool login_refused() const { return login_refused_; }
  int reconnects() const { return reconnects_; }

 private:
  bool connect();
  void drop();
  std::string where() const;

  RedisAddress address_;
  std::chrono::milliseconds timeout_;
  redisContext* context_ = nullptr;
  std::string problem_;
  int reconnects_ = 0;
  bool ever_connected_ = false;
  bool login_refused_ = false;
};

}  // namespace kestrava::app
