/*
 * Parses Redis addresses and runs commands over one hiredis connection, opened by the first
 * command that needs it. call() repeats try_call(), which connects when there is no context,
 * sends, and copies the reply into a RedisReply before freeing hiredis's own. A lost connection
 * drops the context, so the next try logs in and selects the database afresh. The reason for a
 * failure stays in problem_, and login_refused_ marks one the password caused.
 */
#include "app/redis_link.h"

#include "app/cli.h"

#include <hiredis/hiredis.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace kestrava::app {
namespace {

// Our commands' replies are at most five deep; anything deeper is refused, not recursed into.
constexpr int kMaxReplyDepth = 8;

// The copy outlives freeReplyObject. The outermost reply has depth 0, so an array at depth 8
// becomes an error item while the arrays around it stay arrays. A null pointer and the types not
// listed come out as nil.
RedisReply convert(const redisReply* r, int depth) {
  RedisReply out;
  if (r == nullptr) return out;
  switch (r->type) {
    case REDIS_REPLY_STRING: out.kind = RedisReply::Kind::text; out.text.assign(r->str, r->len); break;
    case REDIS_REPLY_STATUS: out.kind = RedisReply::Kind::status; out.text.assign(r->str, r->len); break;
    case REDIS_REPLY_ERROR: out.kind = RedisReply::Kind::error; out.text.assign(r->str, r->len); break;
    case REDIS_REPLY_INTEGER: out.kind = RedisReply::Kind::integer; out.integer = r->integer; break;
    case REDIS_REPLY_ARRAY:
      if (depth >= kMaxReplyDepth) {
        out.kind = RedisReply::Kind::error;
        out.text = "a reply nested deeper than " + std::to_string(kMaxReplyDepth);
        break;
      }
      out.kind = RedisReply::Kind::array;
      out.items.reserve(r->elements);
      for (std::size_t i = 0; i < r->elements; ++i) out.items.push_back(convert(r->element[i], depth + 1));
      break;
    default: break;
  }
  return out;
}

// Callers of parse_redis_url catch std::invalid_argument; the part is named without a colon.
int whole(const std::string& text, const std::string& what, int lo, int hi) {
  if (const auto v = cli::whole_number_in(text, lo, hi)) return *v;
  throw std::invalid_argument(what + " \"" + text + "\" is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
}

// The microseconds hold only what is left of a second: 5250 ms becomes 5 s and 250000 µs.
timeval to_timeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>(ms.count() % 1000 * 1000);
  return tv;
}

}  // namespace

// The nil reply is static, so the reference stays valid and lookups chain: at(0).at(1) on a nil
// reply is nil again.
const RedisReply& RedisReply::at(std::size_t n) const {
  static const RedisReply none;
  return kind == Kind::array && n < items.size() ? items[n] : none;
}

RedisAddress parse_redis_url(const std::string& url) {
  const std::string scheme = "redis://";
  if (!url.starts_with(scheme)) throw std::invalid_argument("\"" + url + "\" is no Redis address (redis://HOST[:PORT][/DB])");
  std::string rest = url.substr(scheme.size());
  RedisAddress a;
  // The last @ ends the login and the first colon splits it, so a password may hold both: in
  // u:p@s:s@h:6380/2 the user is u and the password p@s:s.
  if (const auto at = rest.rfind('@'); at != std::string::npos) {
    std::string user = rest.substr(0, at);
    rest.erase(0, at + 1);
    if (const auto colon = user.find(':'); colon != std::string::npos) {
      a.user = user.substr(0, colon);
      a.password = user.substr(colon + 1);
    } else {
      a.password = user;
    }
  }
  // The database is cut off before the port is read, which would otherwise be the text 6380/2 and
  // be refused.
  if (const auto slash = rest.find('/'); slash != std::string::npos) {
    const std::string db = rest.substr(slash + 1);
    rest.erase(slash);
    if (!db.empty()) a.db = whole(db, "the database", 0, 1000000);
  }
  if (const auto colon = rest.rfind(':'); colon != std::string::npos) {
    a.port = whole(rest.substr(colon + 1), "the port", 1, 65535);
    rest.erase(colon);
  }
  if (!rest.empty()) a.host = rest;
  return a;
}

RedisLink::RedisLink(RedisAddress address, std::chrono::milliseconds timeout) : address_(std::move(address)), timeout_(timeout) {}

RedisLink::~RedisLink() { drop(); }

std::string RedisLink::where() const { return "Redis at " + address_.host + ":" + std::to_string(address_.port); }

void RedisLink::drop() {
  if (context_) redisFree(context_);
  context_ = nullptr;
}

// On true, context_ is connected, logged in and on the right database; on false it is null and
// problem_ says why.
bool RedisLink::connect() {
  drop();
  context_ = redisConnectWithTimeout(address_.host.c_str(), address_.port, to_timeval(timeout_));
  // hiredis gives null when out of memory, else a context with err set, which still has to be
  // freed once its errstr is read.
  if (context_ == nullptr || context_->err) {
    problem_ = where() + " cannot be reached (" +
               (context_ ? std::string(context_->errstr) : std::string("out of memory")) + ")";
    drop();
    return false;
  }
  redisSetTimeout(context_, to_timeval(timeout_));
  auto plain = [&](std::vector<std::string> args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    // Passing lengths sends each argument byte for byte, spaces included. The pointers lead into
    // `args`, which must stay unchanged until the command returns.
    for (const std::string& s : args) argv.push_back(s.data()), lens.push_back(s.size());
    auto* r = static_cast<redisReply*>(redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lens.data()));
    const RedisReply reply = convert(r, 0);
    if (r) freeReplyObject(r);
    if (!r) problem_ = "Redis closed the connection (" + std::string(context_->errstr) + ")";
    else if (reply.is_error()) problem_ = "Redis refused " + args[0] + ": " + reply.text;
    return r != nullptr && !reply.is_error();
  };
  login_refused_ = false;
  if (!address_.password.empty() && !plain(address_.user.empty() ? std::vector<std::string>{"AUTH", address_.password}
                                                                  : std::vector<std::string>{"AUTH", address_.user, address_.password})) {
    // This prefix, built in `plain`, tells a refusal from a connection lost during AUTH. Both
    // texts must change together.
    if (problem_.starts_with("Redis refused AUTH: ")) {
      login_refused_ = true;
      problem_ = where() + " refused the password (" + problem_.substr(std::strlen("Redis refused AUTH: ")) + ")";
    }
    return drop(), false;
  }
  if (address_.db != 0 && !plain({"SELECT", std::to_string(address_.db)})) return drop(), false;
  // Adds 0 on the first success and 1 on each later one; a try that fails at AUTH or SELECT does
  // not count.
  reconnects_ += ever_connected_;
  ever_connected_ = true;
  return true;
}

std::optional<RedisReply> RedisLink::try_call(const std::vector<std::string>& args, std::chrono::milliseconds extra_wait) {
  if (!context_ && !connect()) return std::nullopt;
  // A blocking read may rightly stay silent for `extra_wait`; with the plain timeout that silence
  // would pass for a lost connection. 5 s and a 2 s block make 7 s.
  if (extra_wait.count() > 0) redisSetTimeout(context_, to_timeval(timeout_ + extra_wait));
  std::vector<const char*> argv;
  std::vector<std::size_t> lens;
  for (const std::string& s : args) argv.push_back(s.data()), lens.push_back(s.size());
  auto* r = static_cast<redisReply*>(redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lens.data()));
  if (r == nullptr) {
    // hiredis cannot go on with a context after an error. errstr belongs to it, so it is read
    // before drop().
    problem_ = "the connection to Redis was lost (" + std::string(context_->errstr) + ")";
    drop();
    return std::nullopt;
  }
  RedisReply reply = convert(r, 0);
  freeReplyObject(r);
  if (extra_wait.count() > 0) redisSetTimeout(context_, to_timeval(timeout_));
  // A NOAUTH reply is still returned to the caller, with the flag set; the next reply of another
  // kind clears it.
  login_refused_ = reply.is_error() && reply.text.starts_with("NOAUTH");
  if (login_refused_)
    problem_ = where() + " asks for a password (" + reply.text + "); give it in KESTRAVA_REDIS_PASSWORD or --redis-password-file FILE";
  // A server still loading its append-only file answers LOADING: as good as not there yet.
  if (reply.is_error() && reply.text.starts_with("LOADING")) {
    // The connection stays open, so the next try sends on it without a new login.
    problem_ = reply.text;
    return std::nullopt;
  }
  return reply;
}

// `stop` is asked only after a failed try, so a command is tried at least once and a try under way
// is not cut short.
std::optional<RedisReply> RedisLink::call(const std::vector<std::string>& args, const std::function<bool()>& stop,
                                          std::chrono::milliseconds extra_wait) {
  auto pause = std::chrono::milliseconds(100);
  for (;;) {
    if (auto reply = try_call(args, extra_wait)) return reply;
    // Sleeping in 50 ms slices lets `stop` end even a 5 s pause early.
    for (auto slept = std::chrono::milliseconds(0); slept < pause; slept += std::chrono::milliseconds(50)) {
      if (stop && stop()) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The pauses run 100, 200, 400 ms and so on to 3200, then stay at 5000.
    pause = std::min<std::chrono::milliseconds>(pause * 2, std::chrono::seconds(5));
  }
}

}  // namespace kestrava::app
