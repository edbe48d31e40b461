// Tests of the zone-info source chain without an embedded provider: the name
// mapping, the fallback, the critical table with its warning, the sources'
// reads and skips, and the time library loading through the chain.
#include "base/time/zone_info_source.h"

#include <cstring>
#include <string>
#include <vector>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "base/logging.h"
#include "base/testing/read_zone_source.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Drives ZoneInfoSourceFactory with no provider linked in, so a name goes from the "Etc/Unknown"
// mapping to the fallback and then to the critical table. The ZoneChainTest cases pass a recording
// fallback or an empty one, and judge the steps by the names recorded, the bytes read back and the
// captured stderr. CriticalZoneDataTest checks the generated table itself, and the
// LoadTimeZoneTest cases go through absl::LoadTimeZone, where the offsets show that the data
// parses.
constexpr char kCriticalZone[] = "America/Los_Angeles";

// A source over a fixed text, handed out by the stub fallback.
class TextSource : public ZoneInfoSource {
 public:
  explicit TextSource(std::string text) : text_(std::move(text)) {}
  size_t Read(void* buffer, size_t size) override {
    // position_ never passes the end of text_, so the subtraction cannot wrap; once the text is
    // used up, count is 0.
    size_t count = std::min(size, text_.size() - position_);
    std::memcpy(buffer, text_.data() + position_, count);
    position_ += count;
    return count;
  }
  int Skip(size_t count) override {
    position_ += std::min(count, text_.size() - position_);
    return 0;
  }

 private:
  std::string text_;
  size_t position_ = 0;
};

// The time library's fallback stand-in: knows one zone, records every name asked.
class ZoneChainTest : public ::testing::Test {
 protected:
  void SetUp() override { base_logging::InstallLogHooks(); }

  // The fallback's source has as its text the very name asked for, so reading it shows which name
  // reached this step. The name is recorded even when the answer is null.
  std::unique_ptr<ZoneInfoSource> Load(const std::string& name) {
    return ZoneInfoSourceFactory(name, [this](const std::string& asked) {
      asked_.push_back(asked);
      return asked == "Etc/GMT" || asked == "Known/Zone" ? std::make_unique<TextSource>(asked)
                                                        : nullptr;
    });
  }

  // Names in the order the fallback got them, after the "Etc/Unknown" mapping but with any prefix
  // still on.
  std::vector<std::string> asked_;
};

TEST_F(ZoneChainTest, FallbackAnswersZonesItKnows) {
  auto source = Load("Known/Zone");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(base_testing::ReadAll(*source), "Known/Zone");
  EXPECT_THAT(asked_, ElementsAre("Known/Zone"));
}

// The mapping comes before the first step, so the fallback is asked for "Etc/GMT" and does not see
// the requested name.
TEST_F(ZoneChainTest, UnknownZoneIsAnsweredAsGmt) {
  auto source = Load("Etc/Unknown");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(base_testing::ReadAll(*source), "Etc/GMT");
  EXPECT_THAT(asked_, ElementsAre("Etc/GMT"));
}

TEST_F(ZoneChainTest, CriticalZoneAnswersWithWarningWhenFallbackHasNone) {
  for (const std::string& name : {std::string(kCriticalZone), "crit:" + std::string(kCriticalZone),
                                 "crit:crit:" + std::string(kCriticalZone)}) {
    // One fixture serves the whole loop, so a name left from the previous round would break the
    // exact match below.
    asked_.clear();
    ::testing::internal::CaptureStderr();
    auto source = Load(name);
    std::string raw = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(source, nullptr) << name;
    // The fallback gets the prefixed name unchanged; only the critical step strips "crit:",
    // however often it repeats.
    EXPECT_THAT(asked_, ElementsAre(name));
    // The 132 is a constant handed to the raw log, not the position of the call. The zone name
    // printed is the table entry's, so it shows no prefix in any round.
    EXPECT_THAT(raw, MatchesRegex("W0000 00:00:[0-9]+\\.[0-9]{6} +[0-9]+ zone_info_source:132\\] "
                                  "RAW: Falling back to critical America/Los_Angeles zoneinfo "
                                  "data\n"));
    EXPECT_EQ(base_testing::ReadAll(*source).substr(0, 4), "TZif");
  }
}

TEST_F(ZoneChainTest, NamesNoStepKnowsGiveNothing) {
  ::testing::internal::CaptureStderr();
  // Without a provider "mem:" is stripped nowhere.
  EXPECT_EQ(Load(std::string("mem:") + kCriticalZone), nullptr);
  EXPECT_EQ(Load("Mars/Olympus_Mons"), nullptr);
  // This strips to "Europe/Paris", which the one-entry table lacks. The prefix does not select a
  // step: the fallback is still asked first.
  EXPECT_EQ(Load("crit:Europe/Paris"), nullptr);
  // The critical warning is written only after a table match, so three misses leave stderr empty.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_THAT(asked_, ElementsAre(std::string("mem:") + kCriticalZone, "Mars/Olympus_Mons",
                                  "crit:Europe/Paris"));
}

// Without a fallback the critical zone still gets its answer, and a name outside the table gets
// null.
TEST_F(ZoneChainTest, EmptyFallbackIsSkipped) {
  ::testing::internal::CaptureStderr();
  EXPECT_NE(ZoneInfoSourceFactory(kCriticalZone, ZoneInfoFactory()), nullptr);
  EXPECT_EQ(ZoneInfoSourceFactory("Known/Zone", ZoneInfoFactory()), nullptr);
  ::testing::internal::GetCapturedStderr();
}

TEST_F(ZoneChainTest, CriticalSourceReadsSkipsAndHasNoVersion) {
  ::testing::internal::CaptureStderr();
  auto source = ZoneInfoSourceFactory(kCriticalZone, ZoneInfoFactory());
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(source, nullptr);
  const ZoneInfoEntry& entry = CriticalZoneInfoEntries()[0];
  char header[5];
  ASSERT_EQ(source->Read(header, sizeof(header)), sizeof(header));
  EXPECT_EQ(std::string(header, 5), std::string(entry.data, 5));
  EXPECT_EQ(source->Skip(10), 0);
  char next;
  // 5 bytes read and 10 skipped put the position at 15.
  ASSERT_EQ(source->Read(&next, 1), 1u);
  EXPECT_EQ(next, entry.data[15]);
  // Skipping past the end stops at the end; reads then give only what is left.
  EXPECT_EQ(source->Skip(entry.size - 20), 0);
  std::vector<char> rest(100);
  // 16 bytes were consumed before the last skip, and 16 + (size - 20) is size - 4, so a request
  // for 100 bytes gets 4.
  EXPECT_EQ(source->Read(rest.data(), rest.size()), 4u);
  EXPECT_EQ(std::string(rest.data(), 4), std::string(entry.data + entry.size - 4, 4));
  EXPECT_EQ(source->Read(rest.data(), rest.size()), 0u);
  EXPECT_EQ(source->Skip(1000), 0);
  EXPECT_EQ(source->Read(rest.data(), rest.size()), 0u);
  // A critical source takes its version from the provider, and none is linked here.
  EXPECT_EQ(source->Version(), "");
}

TEST(CriticalZoneDataTest, IsTzifVersion2WithLosAngelesRules) {
  ASSERT_EQ(CriticalZoneInfoCount(), 1u);
  const ZoneInfoEntry& entry = CriticalZoneInfoEntries()[0];
  EXPECT_STREQ(entry.name, kCriticalZone);
  // Must stop the test on failure, since data[4] is read below.
  ASSERT_GT(entry.size, 44u);
  std::string data(entry.data, entry.size);
  EXPECT_EQ(data.substr(0, 4), "TZif");
  // The byte after the magic is the format version as an ASCII digit; from '2' on, a second data
  // block and a footer follow.
  EXPECT_GE(data[4], '2');
  // The version 2 data follows the version 1 block and begins with its own header.
  EXPECT_NE(data.find("TZif", 4), std::string::npos);
  // The footer is a POSIX TZ rule: 8 hours west of UTC, with daylight time from the second Sunday
  // of March to the first Sunday of November.
  EXPECT_THAT(data, ::testing::EndsWith("\nPST8PDT,M3.2.0,M11.1.0\n"));
}

TEST(LoadTimeZoneTest, CriticalDataGivesLosAngelesOffsets) {
  base_logging::InstallLogHooks();
  ::testing::internal::CaptureStderr();
  absl::TimeZone zone;
  // The "crit:" name keeps the machine's own "America/Los_Angeles" data from answering first, so
  // the offsets below come from the critical table; the captured warning confirms it.
  ASSERT_TRUE(absl::LoadTimeZone(std::string("crit:") + kCriticalZone, &zone));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Falling back to critical America/Los_Angeles zoneinfo data"));

  absl::TimeZone::CivilInfo winter =
      zone.At(absl::FromCivil(absl::CivilSecond(2024, 1, 15, 20, 0, 0), absl::UTCTimeZone()));
  // 20:00 UTC less 8 hours is 12:00 local time, the value expected in winter.cs.
  EXPECT_EQ(winter.offset, -8 * 3600);
  EXPECT_FALSE(winter.is_dst);
  EXPECT_STREQ(winter.zone_abbr, "PST");
  EXPECT_EQ(winter.cs, absl::CivilSecond(2024, 1, 15, 12, 0, 0));

  absl::TimeZone::CivilInfo summer =
      zone.At(absl::FromCivil(absl::CivilSecond(2024, 7, 15, 20, 0, 0), absl::UTCTimeZone()));
  EXPECT_EQ(summer.offset, -7 * 3600);
  EXPECT_TRUE(summer.is_dst);
  EXPECT_STREQ(summer.zone_abbr, "PDT");

  // Far beyond the explicit transitions the footer's rule still applies.
  absl::TimeZone::CivilInfo future =
      zone.At(absl::FromCivil(absl::CivilSecond(2100, 7, 1, 0, 0, 0), absl::UTCTimeZone()));
  // Midnight UTC on 1 July 2100 is 17:00 on 30 June in Los Angeles, which is daylight time.
  EXPECT_EQ(future.offset, -7 * 3600);
}

TEST(LoadTimeZoneTest, UnknownNamesFail) {
  absl::TimeZone zone;
  // The zone exists in the critical table, but that step strips only "crit:", so the "mem:" name
  // matches nothing.
  EXPECT_FALSE(absl::LoadTimeZone("mem:America/Los_Angeles", &zone));
  EXPECT_FALSE(absl::LoadTimeZone("Nowhere/Nothing", &zone));
}

}  // namespace
}  // namespace base
