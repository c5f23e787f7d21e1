/*
 * Turns the queue options of a command line into a checked QueueChoice: add_queue_options before
 * parsing, read_queue_options after it, on the same app and words.
 */
#include "app/queue_options.h"

#include <stdexcept>

#include "app/cli.h"
#include "app/redis_password.h"

namespace kestrava::app {

// CLI11 writes into `w` while parsing, so it must outlive that.
void add_queue_options(CLI::App& app, QueueWords& w) {
  app.add_option("--redis", w.redis);
  app.add_option("--redis-password-file", w.password_file);
  app.add_option("--stream", w.stream);
}

QueueChoice read_queue_options(const CLI::App& app, const QueueWords& w) {
  if (!app.count("--redis")) throw cli::UsageError("--redis URL: name the queue (redis://HOST:PORT)");
  QueueChoice q;
  try {
    q.address = parse_redis_url(w.redis);
  } catch (const std::invalid_argument& e) {
    throw cli::UsageError(std::string("--redis: ") + e.what());
  }
  try {
    // Counting the option keeps an empty file name apart from none: the former is refused, the
    // latter falls back to the environment.
    q.password_warning = settle_redis_password(q.address, app.count("--redis-password-file") ? std::optional(w.password_file) : std::nullopt);
  } catch (const std::invalid_argument& e) {
    throw cli::UsageError(e.what());
  }
  if (w.stream.empty() || w.stream.size() > 200) throw cli::UsageError("--stream: a name of 1 to 200 characters");
  q.stream = w.stream;
  return q;
}

}  // namespace kestrava::app
