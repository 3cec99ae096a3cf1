// The storage interface, the same cases against SQLite and PostgreSQL.

#include "server/storage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "server/picture_check.h"
#include "tests/server_storage/databases.h"

namespace storage_test {
namespace {

using namespace snowy::server;

NewEntry new_entry(const std::string& name, const std::string& picture,
                   EntryState state = EntryState::published) {
  NewEntry entry;
  entry.texts = {name, "first.png", "介绍", "王小雪", "雪山小学", "8岁"};
  entry.picture = picture;
  entry.picture_hash = content_hash(picture);
  entry.picture_type = "image/png";
  entry.map = std::string(kMapNames[0]);
  entry.state = state;
  return entry;
}

// Draws the numbers given, in turn.
std::function<std::int64_t()> numbers(std::vector<std::int64_t> list) {
  auto next = std::make_shared<std::size_t>(0);
  return [list, next] { return list[std::min(list.size() - 1, (*next)++)]; };
}

class StorageTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    database_ = std::make_unique<FreshDatabase>(GetParam());
    storage_ = open_storage(database_->url());
    storage_->migrate();
  }
  std::unique_ptr<FreshDatabase> database_;
  std::unique_ptr<Storage> storage_;
};

TEST_P(StorageTest, MigratesOnceToTheNewestVersion) {
  EXPECT_EQ(storage_->schema_version(), 2);
  storage_->add_entry(new_entry("一", "picture"), numbers({12345}));
  storage_->migrate();  // again, as every start does: nothing changes
  auto again = open_storage(database_->url());
  again->migrate();
  EXPECT_EQ(again->schema_version(), 2);
  EXPECT_EQ(again->entry_count(), 1);
}

TEST_P(StorageTest, StoresEntriesWithTheirPictureOncePerContent) {
  const std::int64_t a = storage_->add_entry(new_entry("一", "same bytes"), numbers({12345}));
  const std::int64_t b = storage_->add_entry(new_entry("二", "same bytes"), numbers({67890}));
  EXPECT_EQ(a, 12345);
  EXPECT_EQ(b, 67890);
  std::optional<Entry> entry = storage_->entry(a);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->texts.name, "一");
  EXPECT_EQ(entry->texts.school, "雪山小学");
  EXPECT_EQ(entry->picture_hash, content_hash("same bytes"));
  EXPECT_GT(entry->created_at, 1600000000);
  EXPECT_FALSE(storage_->entry(11111));
  std::string binary("\x89PNG\0\r\n\xff", 8);
  const std::int64_t c = storage_->add_entry(new_entry("三", binary), numbers({22222}));
  EXPECT_EQ(storage_->picture(storage_->entry(c)->picture_hash, false)->bytes, binary)
      << "bytes come back exactly, zero bytes included";
}

TEST_P(StorageTest, ANumberAlreadyTakenIsDrawnAgain) {
  storage_->add_entry(new_entry("一", "p"), numbers({12345}));
  EXPECT_EQ(storage_->add_entry(new_entry("二", "q"), numbers({12345, 12345, 54321})), 54321);
  EXPECT_EQ(storage_->entry(12345)->texts.name, "一") << "the first entry is untouched";
  EXPECT_THROW(storage_->add_entry(new_entry("三", "r"), numbers({12345})), StorageError);
  EXPECT_EQ(storage_->entry_count(), 2) << "a failed upload leaves nothing";
  EXPECT_FALSE(storage_->picture(content_hash("r"), true)) << "not even its picture";
}

TEST_P(StorageTest, RandomPublishedPicksByIndexAmongTheOthers) {
  auto pick = [](std::int64_t index) {
    return [index](std::int64_t count) { return std::min(index, count - 1); };
  };
  EXPECT_FALSE(storage_->random_published(0, pick(0)));
  storage_->add_entry(new_entry("一", "a"), numbers({20000}));
  storage_->add_entry(new_entry("二", "b"), numbers({40000}));
  storage_->add_entry(new_entry("三", "c"), numbers({60000}));
  storage_->add_entry(new_entry("待", "d", EntryState::pending), numbers({30000}));
  struct Case {
    std::int64_t avoid, index, expected;
  } cases[] = {
      {0, 0, 20000},     {0, 1, 40000},     {0, 2, 60000},
      {20000, 0, 40000}, {20000, 1, 60000}, {40000, 1, 60000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(storage_->random_published(c.avoid, pick(c.index))->number, c.expected)
        << c.index << " avoiding " << c.avoid;
  std::int64_t counted = 0;
  storage_->random_published(20000, [&](std::int64_t count) {
    counted = count;
    return 0;
  });
  EXPECT_EQ(counted, 2) << "pending entries and the avoided one are not counted";
  ASSERT_TRUE(storage_->set_state(40000, EntryState::hidden, "moderator"));
  ASSERT_TRUE(storage_->set_state(60000, EntryState::refused, "moderator"));
  EXPECT_EQ(storage_->random_published(20000, pick(0))->number, 20000) << "the only one left";
}

TEST_P(StorageTest, PicturesOfRefusedEntriesAreShownToModeratorsOnly) {
  const std::int64_t n = storage_->add_entry(new_entry("一", "pic"), numbers({12345}));
  const std::string hash = content_hash("pic");
  EXPECT_TRUE(storage_->picture(hash, false));
  ASSERT_TRUE(storage_->set_state(n, EntryState::refused, "moderator"));
  EXPECT_FALSE(storage_->picture(hash, false));
  EXPECT_TRUE(storage_->picture(hash, true));
  EXPECT_FALSE(storage_->thumbnail(hash));
  storage_->store_thumbnail(hash, "thumb");
  storage_->store_thumbnail(hash, "other");  // made once: the first one stays
  EXPECT_EQ(storage_->thumbnail(hash), "thumb");
}

TEST_P(StorageTest, ModerationChangesAreAudited) {
  storage_->add_entry(new_entry("一", "a"), numbers({12345}));
  EXPECT_TRUE(storage_->set_state(12345, EntryState::refused, "alice"));
  EXPECT_TRUE(storage_->set_map(12345, kMapNames[2], "bob"));
  EXPECT_FALSE(storage_->set_state(99999, EntryState::published, "alice"));
  EXPECT_EQ(storage_->entry(12345)->state, EntryState::refused);
  EXPECT_EQ(storage_->entry(12345)->map, kMapNames[2]);
  std::vector<AuditRecord> log = storage_->audit_log(10);
  ASSERT_EQ(log.size(), 2u) << "nothing for an unknown number";
  EXPECT_EQ(log[0].actor, "bob");
  EXPECT_EQ(log[0].action, "map");
  EXPECT_EQ(log[0].detail, kMapNames[2]);
  EXPECT_EQ(log[1].actor, "alice");
  EXPECT_EQ(log[1].detail, "refused");
  EXPECT_EQ(log[1].number, 12345);
}

TEST_P(StorageTest, FindsEntriesByNumberNameOrSchoolNewestFirst) {
  storage_->add_entry(new_entry("雪花号", "a"), numbers({12345}));
  NewEntry other = new_entry("星星号", "b", EntryState::pending);
  other.texts.school = "海边小学";
  other.texts.user_name = "李%_明";
  storage_->add_entry(other, numbers({67890}));
  auto numbers_of = [this](std::string text, std::optional<EntryState> state = std::nullopt,
                           int limit = 100) {
    EntryQuery query;
    query.text = std::move(text);
    query.state = state;
    query.limit = limit;
    std::vector<std::int64_t> found;
    for (const Entry& e : storage_->find_entries(query)) found.push_back(e.number);
    return found;
  };
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(numbers_of(""), (V{67890, 12345}));
  EXPECT_EQ(numbers_of("12345"), (V{12345}));
  EXPECT_EQ(numbers_of("雪花"), (V{12345}));
  EXPECT_EQ(numbers_of("海边"), (V{67890}));
  EXPECT_EQ(numbers_of("%"), (V{67890})) << "search text is matched as it is, not as a pattern";
  EXPECT_EQ(numbers_of("_"), (V{67890}));
  EXPECT_EQ(numbers_of("' OR 1=1 --"), V{});
  EXPECT_EQ(numbers_of("", EntryState::pending), (V{67890}));
  EXPECT_EQ(numbers_of("", std::nullopt, 1), (V{67890}));
}

TEST_P(StorageTest, ConcurrentUploadsAllGetTheirOwnNumber) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  std::vector<std::vector<std::int64_t>> got(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        try {
          got[t].push_back(
              storage_->add_entry(new_entry("并发", std::to_string(t * 100 + i).append("p")), [] {
                static std::atomic<std::int64_t> next{50000};
                return next++ / 2;  // every number is drawn twice: half the draws collide
              }));
        } catch (const StorageError&) {
          ++failures;
        }
      }
    });
  for (std::thread& t : threads) t.join();
  std::set<std::int64_t> all;
  for (auto& list : got) all.insert(list.begin(), list.end());
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(all.size(), 40u);
  EXPECT_EQ(storage_->entry_count(), 40);
}

TEST_P(StorageTest, SessionsAreSharedUntilTheyExpireOrClose) {
  auto other = open_storage(database_->url());  // another server process on the database
  storage_->save_session("hash-a", {"token-a", 2000}, 1000);
  storage_->save_session("hash-b", {"token-b", 1500}, 1000);
  EXPECT_EQ(other->session("hash-a", 1200)->csrf_token, "token-a");
  EXPECT_FALSE(other->session("hash-b", 1500)) << "expired";
  EXPECT_FALSE(other->session("unknown", 1200));
  other->delete_session("hash-a");
  EXPECT_FALSE(storage_->session("hash-a", 1200));
  storage_->save_session("hash-c", {"token-c", 5000}, 1600);  // drops hash-b, which expired
  EXPECT_FALSE(storage_->session("hash-b", 0));
}

TEST_P(StorageTest, AnswersWhetherItIsHealthy) { EXPECT_TRUE(storage_->healthy()); }

INSTANTIATE_TEST_SUITE_P(Databases, StorageTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

TEST(StorageUrl, NamesTheDatabaseKind) {
  std::string why;
  EXPECT_TRUE(is_database_url("sqlite:/tmp/x.db", why));
  EXPECT_TRUE(is_database_url("postgresql://u@h/db", why));
  EXPECT_FALSE(is_database_url("sqlite:", why));
  EXPECT_FALSE(is_database_url("mysql://h/db", why));
  EXPECT_THROW(open_storage("postgresql://nobody@127.0.0.1:1/none?connect_timeout=2"),
               StorageError);
  try {
    open_storage("postgresql://user:sekrit@127.0.0.1:1/none?connect_timeout=2");
  } catch (const StorageError& e) {
    EXPECT_EQ(std::string(e.what()).find("sekrit"), std::string::npos) << "no password in errors";
  }
}

}  // namespace
}  // namespace storage_test
