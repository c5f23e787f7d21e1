// What a worker makes of a queued entry: the render's words for a good job, and for each way an
// entry can be wrong the reason it is set aside with.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/queue_job.h"

namespace kestrava::testing {
namespace {

using app::read_queue_job;
using Json = nlohmann::json;
using Fields = std::map<std::string, std::string>;

// Feeds field maps to read_queue_job and checks the QueueJob that comes back: a good entry fills
// the words, output, tries and reason and leaves problem empty, while a bad one fills problem and
// leaves the words empty. The bad job texts for a relative photo, a missing output and an unknown
// field are parsed copies of this valid one with a single thing spoiled, so the refusal can be
// about nothing else.
const std::string kJob = Json{{"theme", "/srv/themes/text.pkg"}, {"photos", {"/srv/in/a.jpg"}}, {"names", {"Ada"}},
                              {"output", "/srv/out/a.mp4"}}
                             .dump();

TEST(QueueJob, AGoodEntryBecomesTheRendersWordsItsOutputAndItsTries) {
  const app::QueueJob q = read_queue_job("1-0", {{"id", "card-7"}, {"job", kJob}, {"tries", "2"}, {"reason", "photo x: bad"}});
  EXPECT_EQ(q.problem, "");
  EXPECT_EQ(q.entry, "1-0");
  EXPECT_EQ(q.id, "card-7");
  EXPECT_EQ(q.output, "/srv/out/a.mp4");
  EXPECT_EQ(q.words, (std::vector<std::string>{"/srv/themes/text.pkg", "/srv/in/a.jpg", "--name", "Ada", "--output", "/srv/out/a.mp4"}));
  EXPECT_EQ(q.tries, 2);
  EXPECT_EQ(q.reason, "photo x: bad");
  // The fields a retry writes read back the same.
  const auto f = app::queue_job_fields(q.id, q.text, q.tries, q.reason);
  Fields again;
  // The fields come as a flat list of name, value, name, value; stepping by two pairs them up.
  for (std::size_t i = 0; i + 1 < f.size(); i += 2) again[f[i]] = f[i + 1];
  // Another entry id, as a retry is a new entry in the stream; the words must not depend on it.
  const app::QueueJob back = read_queue_job("2-0", again);
  EXPECT_EQ(back.words, q.words);
  EXPECT_EQ(back.tries, 2);
}

TEST(QueueJob, EachBadEntryIsRefusedWithWhatIsWrong) {
  Json relative = Json::parse(kJob);
  relative["photos"][0] = "in/a.jpg";
  Json no_output = Json::parse(kJob);
  no_output.erase("output");
  Json unknown = Json::parse(kJob);
  unknown["songs"] = "x";
  // 10001 open brackets and no closing one: a parser that recursed for each could run out of
  // stack, yet this must end as a plain refusal.
  std::string deep = "[";
  for (int i = 0; i < 10000; ++i) deep += "[";
  struct Case {
    Fields fields;
    std::string problem;  // its start
  } cases[] = {
      {{{"job", kJob}}, "entry 1-0: no id field"},
      {{{"id", "../etc"}, {"job", kJob}}, "entry 1-0: the id is not 1 to 128 letters"},
      {{{"id", std::string(129, 'a')}, {"job", kJob}}, "entry 1-0: the id is not 1 to 128 letters"},
      {{{"id", "a"}}, "job a: no job field"},
      {{{"id", "a"}, {"job", std::string(app::kMaxQueueJobBytes + 1, ' ')}}, "job a: the job is larger than a megabyte"},
      {{{"id", "a"}, {"job", "{\"theme\":"}}, "job a: is not JSON"},
      {{{"id", "a"}, {"job", deep}}, "job a: is not JSON"},
      {{{"id", "a"}, {"job", "[1]"}}, "job a: /: expected an object"},
      {{{"id", "a"}, {"job", relative.dump()}}, "job a: /photos/0: \"in/a.jpg\" is relative"},
      {{{"id", "a"}, {"job", no_output.dump()}}, "job a: /output: missing"},
      {{{"id", "a"}, {"job", unknown.dump()}}, "job a: /songs: no such field (did you mean song?)"},
      {{{"id", "a"}, {"job", kJob}, {"tries", "-1"}}, "job a: tries \"-1\" is not a small whole number"},
      {{{"id", "a"}, {"job", kJob}, {"tries", "99999999999999999999"}}, "job a: tries "},
  };
  for (const Case& c : cases) {
    const app::QueueJob q = read_queue_job("1-0", c.fields);
    // Compared by prefix, so a case pins as much of the message as it spells out; the last one
    // stops right after "tries ".
    EXPECT_TRUE(q.problem.starts_with(c.problem)) << q.problem << "\n  expected: " << c.problem;
    EXPECT_TRUE(q.words.empty());
    // The case one byte over the limit must not hand its whole text back either.
    EXPECT_LE(q.text.size(), app::kMaxQueueJobBytes);
  }
}

}  // namespace
}  // namespace kestrava::testing
