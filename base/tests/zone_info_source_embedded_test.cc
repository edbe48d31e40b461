// Tests of the zone-info source chain with an embedded-data provider linked in
// (a stub defined here): its lookups, "mem:" names, its version, and the
// provider answering nothing.
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/testing/read_zone_source.h"
#include "base/time/zone_info_source.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

constexpr char kGmtData[] = "gmt-data";
constexpr char kTestZoneData[] = "test-zone-data";

// Sorted by name, as the provider's table must be.
const base::ZoneInfoEntry kStubZones[] = {
    {"Etc/GMT", kGmtData, sizeof(kGmtData) - 1, {}},
    {"Test/Zone", kTestZoneData, sizeof(kTestZoneData) - 1, {}},
};

// Knobs of the stub provider.
const base::ZoneInfoEntry* stub_entries = kStubZones;
size_t stub_count = 2;
const char* stub_version = "2099z";

}  // namespace

namespace orbanetdata_third_party_tz {
const base::ZoneInfoEntry* zoneinfo_embedded_create() { return stub_entries; }
size_t zoneinfo_embedded_size() { return stub_count; }
const char* zoneinfo_embedded_version() { return stub_version; }
}  // namespace orbanetdata_third_party_tz

namespace base {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class EmbeddedZoneChainTest : public ::testing::Test {
 protected:
  void SetUp() override { base_logging::InstallLogHooks(); }
  void TearDown() override {
    stub_entries = kStubZones;
    stub_count = 2;
    stub_version = "2099z";
  }

  std::unique_ptr<ZoneInfoSource> Load(const std::string& name) {
    return ZoneInfoSourceFactory(name, [this](const std::string& asked) {
      asked_.push_back(asked);
      return nullptr;
    });
  }

  std::vector<std::string> asked_;
};

// Runs first (tests run in the order they are defined): the announcement is
// written once per process.
TEST_F(EmbeddedZoneChainTest, AnnouncesEmbeddedDataOnFirstUseOnly) {
  ::testing::internal::CaptureStderr();
  Load("Test/Zone");
  Load("Test/Zone");
  std::string raw = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(raw, ::testing::MatchesRegex("I0000 00:00:[0-9]+\\.[0-9]{6} +[0-9]+ "
                                           "zone_info_source:76\\] RAW: Using embedded zoneinfo "
                                           "data\n"));
}

TEST_F(EmbeddedZoneChainTest, ProviderAnswersByNameWithOrWithoutMemPrefix) {
  for (const char* name : {"Test/Zone", "mem:Test/Zone", "mem:mem:Test/Zone"}) {
    auto source = Load(name);
    ASSERT_NE(source, nullptr) << name;
    EXPECT_EQ(base_testing::ReadAll(*source), kTestZoneData);
    EXPECT_EQ(source->Version(), "2099z");
  }
  EXPECT_THAT(asked_, IsEmpty());
}

TEST_F(EmbeddedZoneChainTest, UnknownZoneIsLookedUpAsGmt) {
  auto source = Load("Etc/Unknown");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(base_testing::ReadAll(*source), kGmtData);
}

TEST_F(EmbeddedZoneChainTest, MissingNamesGoToFallbackThenCriticalTable) {
  EXPECT_EQ(Load("Aaa/First"), nullptr);
  EXPECT_EQ(Load("Zzz/Last"), nullptr);
  EXPECT_EQ(Load("Test/Zon"), nullptr);
  ::testing::internal::CaptureStderr();
  auto critical = Load("America/Los_Angeles");
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(critical, nullptr);
  // Both in-memory sources report the provider's version.
  EXPECT_EQ(critical->Version(), "2099z");
  EXPECT_THAT(asked_, ElementsAre("Aaa/First", "Zzz/Last", "Test/Zon", "America/Los_Angeles"));
}

TEST_F(EmbeddedZoneChainTest, ProviderWithoutVersionGivesEmptyVersion) {
  stub_version = nullptr;
  auto source = Load("Test/Zone");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Version(), "");
}

TEST_F(EmbeddedZoneChainTest, ProviderAnsweringNothingIsSkipped) {
  stub_count = 0;
  EXPECT_EQ(Load("Test/Zone"), nullptr);
  stub_count = 2;
  stub_entries = nullptr;
  EXPECT_EQ(Load("Test/Zone"), nullptr);
  EXPECT_THAT(asked_, ElementsAre("Test/Zone", "Test/Zone"));
}

}  // namespace
}  // namespace base
