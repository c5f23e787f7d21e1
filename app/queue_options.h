#pragma once
// The options naming a render queue, the same for the workers and `kestrava submit`: --redis URL,
// --redis-password-file FILE and --stream NAME.
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "app/queue_names.h"
#include "app/redis_link.h"

namespace kestrava::app {

struct QueueWords {
  std::string redis, password_file, stream = kDefaultJobStream;
};

struct QueueChoice {
  RedisAddress address;  // with its password settled
  std::string stream;
  std::optional<std::string> password_warning;  // to show: the password is in the URL
};

void add_queue_options(CLI::App& app, QueueWords& words);
// After parsing: the queue the words name. Throws cli::UsageError saying which option is wrong.
QueueChoice read_queue_options(const CLI::App& app, const QueueWords& words);

}  // namespace kestrava::app
