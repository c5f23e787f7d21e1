#pragma once
// The Redis password of the workers and `kestrava submit`, kept off the command line where `ps`
// shows it to every user of the machine: from a file or the environment, unless the URL has one.
#include <optional>
#include <string>

#include "app/redis_link.h"

namespace kestrava::app {

// The variables looked at, in this order: ours, then the one redis-cli reads.
inline constexpr const char* kRedisPasswordVariables[] = {"KESTRAVA_REDIS_PASSWORD", "REDISCLI_AUTH"};
inline constexpr std::size_t kMaxRedisPasswordBytes = 4096;

// Gives `address` its password when its URL had none: `file`'s first line if a file is named,
// else the first variable set. Returns a warning to show when the password is in the URL.
// Throws std::invalid_argument naming the file and what is wrong with it.
std::optional<std::string> settle_redis_password(RedisAddress& address, const std::optional<std::string>& file);

// One try at Redis: why it will not let us in (a wrong password, or none where one is asked for),
// or nothing when it does or cannot be reached (a worker waits for that).
std::optional<std::string> redis_login_refusal(RedisLink& link);

}  // namespace kestrava::app
