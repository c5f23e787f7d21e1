// The --redis addresses a worker and submit take, and the words for those they refuse.
#include <gtest/gtest.h>

#include "app/redis_link.h"

namespace kestrava::testing {
namespace {

// Runs parse_redis_url over a table of good addresses, comparing each part it returns, and over a
// table of bad ones, comparing the whole refusal text. The good rows also fix the defaults:
// loopback for an empty host, port 6379 and database 0. They settle the credentials too: the last
// @ ends them, so a password may hold one, and a lone word without a colon is the password, not
// the user.
TEST(RedisUrl, HostPortPasswordAndDatabase) {
  struct Case {
    std::string url, host;
    int port;
    std::string user, password;
    int db;
  } cases[] = {
      {"redis://queue.internal:6380", "queue.internal", 6380, "", "", 0},
      {"redis://queue", "queue", 6379, "", "", 0},
      {"redis://", "127.0.0.1", 6379, "", "", 0},
      {"redis://:s3cr@t@10.0.0.5:7000/2", "10.0.0.5", 7000, "", "s3cr@t", 2},
      {"redis://render:pw@h/", "h", 6379, "render", "pw", 0},
      {"redis://pw@h", "h", 6379, "", "pw", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const app::RedisAddress a = app::parse_redis_url(c.url);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.user, c.user);
    EXPECT_EQ(a.password, c.password);
    EXPECT_EQ(a.db, c.db);
  }
}

TEST(RedisUrl, RefusedWithWhatIsWrong) {
  struct Case {
    std::string url, message;
  } cases[] = {
      {"queue:6379", "\"queue:6379\" is no Redis address (redis://HOST[:PORT][/DB])"},
      {"http://queue", "\"http://queue\" is no Redis address (redis://HOST[:PORT][/DB])"},
      {"redis://queue:0", "the port \"0\" is not a whole number from 1 to 65535"},
      {"redis://queue:99999", "the port \"99999\" is not a whole number from 1 to 65535"},
      {"redis://queue:63x", "the port \"63x\" is not a whole number from 1 to 65535"},
      {"redis://queue:6379/x", "the database \"x\" is not a whole number from 0 to 1000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    try {
      app::parse_redis_url(c.url);
      // Reached only when the call returned, so an address wrongly taken fails here instead of
      // passing unnoticed.
      ADD_FAILURE() << "taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace kestrava::testing
