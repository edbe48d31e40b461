// The in-memory result images: which bytes save_result may change, the
// support lookup past the table, and read_bin with files whole, short,
// unreadable or holding bytes that are not result records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "config/parse_config.h"
#include "results/result.h"
#include "testing/bench_phone.h"
#include "tests/layer_fixture.h"

namespace {

using bench::ResultImage;

class ResultImageTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    memset(pcba_result_image, 0, RESULT_IMAGE_SIZE);
    memset(phone_result_image, 0, RESULT_IMAGE_SIZE);
    pcba_phone = 0;
    pcba_image_ready = phone_image_ready = false;
  }
  void TearDown() override {
    memset(case_support, 0, sizeof case_support);
    LayerTest::TearDown();
  }
};

struct SaveCase {
  const char* name;
  int board;  // pcba_phone
  int id;
  int result;
  int phone_byte;  // the byte that changes in the phone image, -1 none
  int board_byte;  // and in the board image
};

class SaveResultTest : public ResultImageTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveResultTest, ChangesOnlyTheResultByteOfItsRecord) {
  const SaveCase& c = GetParam();
  pcba_phone = static_cast<uint8_t>(c.board);
  save_result(static_cast<uint8_t>(c.id), static_cast<char>(c.result));
  for (int i = 0; i < RESULT_IMAGE_SIZE; ++i) {
    EXPECT_EQ(phone_result_image[i], i == c.phone_byte ? c.result : 0) << "phone byte " << i;
    EXPECT_EQ(pcba_result_image[i], i == c.board_byte ? c.result : 0) << "board byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ids, SaveResultTest,
    testing::Values(SaveCase{"PhoneItem", 0, 5, 1, 23, -1},
                    SaveCase{"BoardItem", 1, 5, 2, -1, 23},
                    SaveCase{"SuggestionGoesToTheBoardToo", 0, 26, 2, 107, 107},
                    SaveCase{"LastRecordWithAResult", 0, 62, 1, 251, -1},
                    // Record 63's result byte is the overall byte.
                    SaveCase{"OverallByteIsNotARecord", 0, 63, 1, -1, -1},
                    SaveCase{"PastTheImage", 1, 64, 2, -1, -1},
                    SaveCase{"FarPastTheImage", 0, 255, 1, -1, -1},
                    SaveCase{"NeitherPassNorFail", 0, 5, 3, -1, -1},
                    SaveCase{"NothingToSave", 0, 5, 0, -1, -1}),
    [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

TEST_F(ResultImageTest, SupportPastTheTableIsNone) {
  for (support_pair& pair : case_support) pair = {0, 1};
  EXPECT_EQ(test_case_support(63), 1);
  EXPECT_EQ(test_case_support(64), 0);
  EXPECT_EQ(test_case_support(255), 0);
  memset(case_support, 0, sizeof case_support);
}

TEST_F(ResultImageTest, ReadBinTakesOnlyWholeImages) {
  std::string whole = ResultImage(RESULT_KIND_PHONE, {{5, 1}, {9, 2}}, {{5, 2}, {9, 3}}, 2);
  root().WriteFile(PHONE_RESULT_FILE, whole);
  root().WriteFile(PCBA_RESULT_FILE, std::string(200, '\x02'));
  pcba_result_image[7] = 9;
  pcba_image_ready = true;  // loaded before
  read_bin();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(phone_result_image), RESULT_IMAGE_SIZE), whole);
  EXPECT_EQ(pcba_result_image[7], 9);  // the short file left it
  EXPECT_NE(root().LogText().find("read_bin: read /productinfo/PCBAtest.txt failed, len = 200"),
            std::string::npos);
  // The lock is free again on every path.
  EXPECT_EQ(pthread_mutex_trylock(&result_image_lock), 0);
  pthread_mutex_unlock(&result_image_lock);
}

std::string Bytes(const uint8_t* image) {
  return std::string(reinterpret_cast<const char*>(image), RESULT_IMAGE_SIZE);
}

// Support of Lcd, Key, Sdcard and Soundtrigger; what the files stored earlier.
const std::map<int, int> kSupport = {{0, 1}, {3, 1}, {14, 1}, {46, 1}};
const std::string kStoredPhone =
    ResultImage(RESULT_KIND_PHONE, kSupport, {{0, 1}, {3, 1}, {14, 2}}, RESULT_FAIL);
const std::string kStoredBoard =
    ResultImage(RESULT_KIND_PCBA, {{3, 1}, {14, 1}}, {{14, 2}}, RESULT_FAIL);
// The images of new files: the board's record 0 is not supported.
const std::string kNewPhone = ResultImage(RESULT_KIND_PHONE, kSupport);
const std::string kNewBoard = ResultImage(RESULT_KIND_PCBA, {{3, 1}, {14, 1}, {46, 1}});

constexpr int kMissing = -1;
constexpr int kFolder = -2;
// 256 bytes that are not result records of the file's kind.
constexpr int kErased = -3;        // erased storage: every byte 0xFF
constexpr int kOtherKind = -4;     // the other file's records
constexpr int kLastIdOff = -5;     // the stored records, the last one's case id wrong
constexpr int kFirstKindOff = -6;  // the stored records, the first one's kind wrong

struct DamagedCase {
  const char* name;
  bool board;           // the board file is damaged, else the phone file
  int damage;           // kMissing, kFolder, a foreign image above or the bytes held
  const char* failure;  // the failure logged: before the file's path
  const char* after;    // and after it
};

// What the damaged file holds, for a damage that leaves a file.
std::string DamagedBytes(const DamagedCase& c) {
  std::string stored = c.board ? kStoredBoard : kStoredPhone;
  switch (c.damage) {
    case kErased:
      return std::string(RESULT_IMAGE_SIZE, '\xFF');
    case kOtherKind:
      return c.board ? kStoredPhone : kStoredBoard;
    case kLastIdOff:
      stored[(RESULT_RECORDS - 1) * RECORD_SIZE + RECORD_ID] = RESULT_RECORDS;
      return stored;
    case kFirstKindOff:
      stored[RECORD_KIND] = c.board ? RESULT_KIND_PHONE : RESULT_KIND_PCBA;
      return stored;
    default:
      return stored.substr(0, static_cast<size_t>(c.damage));
  }
}

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

const char kNoRecords[] = " holds no result records";

class DamagedFileTest : public ResultImageTest, public testing::WithParamInterface<DamagedCase> {
 protected:
  void SetUp() override {
    ResultImageTest::SetUp();
    for (const auto& s : kSupport)
      case_support[s.first] = {static_cast<uint8_t>(s.first), static_cast<uint8_t>(s.second)};
    const DamagedCase& c = GetParam();
    const char* damaged = c.board ? PCBA_RESULT_FILE : PHONE_RESULT_FILE;
    root().WriteFile(c.board ? PHONE_RESULT_FILE : PCBA_RESULT_FILE,
                     c.board ? kStoredPhone : kStoredBoard);
    if (c.damage == kFolder) {
      std::filesystem::create_directories(root().HostPath(damaged));
    } else if (c.damage != kMissing) {
      root().WriteFile(damaged, DamagedBytes(c));
    }
  }
  int LogCount(const std::string& text) const {
    std::string log = root().LogText();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
  }
};

// The file that reads is loaded whatever the other does; the image of the one
// that does not is set up as a new file's, once: this run's results in it stay
// through later reads that fail too.
TEST_P(DamagedFileTest, TheOtherFileIsReadAndTheDamagedImageIsSetUpNew) {
  const DamagedCase& c = GetParam();
  const char* damaged = c.board ? PCBA_RESULT_FILE : PHONE_RESULT_FILE;
  uint8_t* damaged_image = c.board ? pcba_result_image : phone_result_image;
  const std::string set_up =
      std::string("read_bin: mmitest ") + damaged + " not read, set up as a new image";
  read_bin();
  EXPECT_EQ(Bytes(c.board ? phone_result_image : pcba_result_image),
            c.board ? kStoredPhone : kStoredBoard);
  EXPECT_EQ(Bytes(damaged_image), c.board ? kNewBoard : kNewPhone);
  EXPECT_TRUE(pcba_image_ready && phone_image_ready);
  EXPECT_EQ(LogCount(std::string("read_bin: ") + c.failure + damaged + c.after), 1);
  EXPECT_EQ(LogCount(set_up), 1);
  EXPECT_EQ(LogCount("set up as a new image"), 1);

  pcba_phone = c.board ? 1 : 0;
  save_result(46, RESULT_FAIL);
  read_bin();
  EXPECT_EQ(damaged_image[46 * RECORD_SIZE + RECORD_RESULT], RESULT_FAIL);
  EXPECT_EQ(LogCount(set_up), 1);
  EXPECT_EQ(pthread_mutex_trylock(&result_image_lock), 0);
  pthread_mutex_unlock(&result_image_lock);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    testing::Values(DamagedCase{"PhoneMissing", false, kMissing, "mmitest open ", ""},
                    DamagedCase{"PhoneFolder", false, kFolder, "read ", ""},
                    DamagedCase{"PhoneEmpty", false, 0, "read ", ""},
                    DamagedCase{"PhoneShort", false, 100, "read ", ""},
                    DamagedCase{"PhoneOneByteShort", false, 255, "read ", ""},
                    DamagedCase{"PhoneErased", false, kErased, "mmitest ", kNoRecords},
                    DamagedCase{"PhoneHoldsBoardRecords", false, kOtherKind, "mmitest ",
                                kNoRecords},
                    DamagedCase{"PhoneLastIdOff", false, kLastIdOff, "mmitest ", kNoRecords},
                    DamagedCase{"PhoneFirstKindOff", false, kFirstKindOff, "mmitest ", kNoRecords},
                    DamagedCase{"BoardMissing", true, kMissing, "mmitest open ", ""},
                    DamagedCase{"BoardEmpty", true, 0, "read ", ""},
                    DamagedCase{"BoardShort", true, 100, "read ", ""},
                    DamagedCase{"BoardOneByteShort", true, 255, "read ", ""},
                    DamagedCase{"BoardErased", true, kErased, "mmitest ", kNoRecords},
                    DamagedCase{"BoardHoldsPhoneRecords", true, kOtherKind, "mmitest ",
                                kNoRecords},
                    DamagedCase{"BoardLastIdOff", true, kLastIdOff, "mmitest ", kNoRecords},
                    DamagedCase{"BoardFirstKindOff", true, kFirstKindOff, "mmitest ", kNoRecords}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

// An image read whole once keeps this run's results when its file is later
// damaged or gone.
TEST_F(ResultImageTest, ALoadedImageStaysWhenItsFileCannotBeReadLater) {
  root().WriteFile(PHONE_RESULT_FILE, kStoredPhone);
  root().WriteFile(PCBA_RESULT_FILE, kStoredBoard);
  read_bin();
  save_result(3, RESULT_FAIL);
  std::string phone = Bytes(phone_result_image);
  root().WriteFile(PHONE_RESULT_FILE, kStoredPhone.substr(0, 100));
  std::filesystem::remove(root().HostPath(PCBA_RESULT_FILE));
  read_bin();
  EXPECT_EQ(Bytes(phone_result_image), phone);
  EXPECT_EQ(phone_result_image[3 * RECORD_SIZE + RECORD_RESULT], RESULT_FAIL);
  EXPECT_EQ(Bytes(pcba_result_image), kStoredBoard);
  EXPECT_EQ(root().LogText().find("set up as a new image"), std::string::npos);
}

}  // namespace
