// The in-memory result images: which bytes save_result may change, the
// support lookup past the table, and read_bin with files short or whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/parse_config.h"
#include "results/result.h"
#include "tests/layer_fixture.h"

namespace {

class ResultImageTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    memset(pcba_result_image, 0, RESULT_IMAGE_SIZE);
    memset(phone_result_image, 0, RESULT_IMAGE_SIZE);
    pcba_phone = 0;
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
  std::string whole(RESULT_IMAGE_SIZE, '\x01');
  root().WriteFile(PHONE_RESULT_FILE, whole);
  root().WriteFile(PCBA_RESULT_FILE, std::string(200, '\x02'));
  pcba_result_image[7] = 9;
  read_bin();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(phone_result_image), RESULT_IMAGE_SIZE), whole);
  EXPECT_EQ(pcba_result_image[7], 9);  // the short file left it
  EXPECT_NE(root().LogText().find("read_bin: read /productinfo/PCBAtest.txt failed, len = 200"),
            std::string::npos);
  // The lock is free again on every path.
  EXPECT_EQ(pthread_mutex_trylock(&result_image_lock), 0);
  pthread_mutex_unlock(&result_image_lock);
}

}  // namespace
