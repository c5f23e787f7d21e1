/*
 * Settles which password a Redis address uses, and asks the server once whether it accepts it. The
 * URL comes before the file, and the file before the environment.
 */
#include "app/redis_password.h"

#include <cstdlib>
#include <stdexcept>

#include "engine/files/regular_file.h"

namespace kestrava::app {

std::optional<std::string> settle_redis_password(RedisAddress& address, const std::optional<std::string>& file) {
  if (!address.password.empty())
    return std::string("the Redis password is in the URL, visible to other users of this machine (ps); give it in ") +
           kRedisPasswordVariables[0] + " or --redis-password-file FILE instead";
  if (file) {
    if (file->empty()) throw std::invalid_argument("--redis-password-file: the file name is empty");
    const auto text = files::read_text_file(*file, kMaxRedisPasswordBytes);
    if (!text) throw std::invalid_argument("--redis-password-file " + *file + ": " + text.problem.reason);
    std::string password = *text.value;
    // Without a newline, find gives npos, which erase would reject with an exception; min turns it
    // into the size, erasing nothing.
    password.erase(std::min(password.find('\n'), password.size()));
    // A file with Windows line ends leaves "pw\r" after the cut.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) throw std::invalid_argument("--redis-password-file " + *file + ": its first line is empty");
    address.password = std::move(password);
    return std::nullopt;
  }
  for (const char* name : kRedisPasswordVariables) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so the next one is looked at.
    if (value == nullptr || *value == 0) continue;
    const std::string password(value);
    if (password.size() > kMaxRedisPasswordBytes)
      throw std::invalid_argument(std::string(name) + ": longer than " + std::to_string(kMaxRedisPasswordBytes) + " bytes");
    address.password = password;
    break;
  }
  return std::nullopt;
}

std::optional<std::string> redis_login_refusal(RedisLink& link) {
  // The reply itself is not needed: a refused AUTH while connecting and a NOAUTH answer to PING
  // both set login_refused().
  link.try_call({"PING"});
  if (!link.login_refused()) return std::nullopt;
  return link.last_problem();
}

}  // namespace kestrava::app
