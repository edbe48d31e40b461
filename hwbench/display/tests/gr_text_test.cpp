/*
 * Checks text drawing through what reaches the screen, the journal and the log, and checks the
 * UTF-8 decoder directly. The drawing tests run a lambda on the phone that calls gr_init, then
 * freetype_setsize, then gr_text, and ends with gr_flip, which produces the frame and the journal
 * entry examined afterwards. The decoder test needs no phone and walks a table of byte sequences.
 */
#include "display/gr_text.h"

#include <cstring>
#include <string>

#include "display/graphics.h"
#include "testing/program_fixture.h"

namespace {

using GrTextTest = ProgramTest;

constexpr int kFontSize = 36;  // the unit of a 720-pixel-wide screen

// Pixels of the latest frame inside [x1, x2) x [y1, y2) that are not black.
int LitPixels(const host::RgbImage& image, int x1, int y1, int x2, int y2) {
  int lit = 0;
  for (int y = y1; y < y2; y++) {
    for (int x = x1; x < x2; x++) lit += image.Pixel(x, y) != Rgb{0, 0, 0};
  }
  return lit;
}

TEST_F(GrTextTest, TextLandsOnItsBaselineAndInTheJournal) {
  for (int width : {720, 480}) {
    harness::PhoneDescription phone;
    phone.width = width;
    phone.height = width * 2;
    StartPhone(phone);
    ASSERT_EQ(RunOnPhone([] {
                if (gr_init() != 0) return 1;
                freetype_setsize(kFontSize);
                gr_color(235, 214, 228, 255);
                RecordFact("rest", gr_text(100, 200, "Test Pass!") == nullptr ? "none" : "some");
                RecordFact("room", get_string_room_size("Test Pass!"));
                gr_flip();
                return 0;
              }),
              0);
    EXPECT_EQ(Fact("rest"), "none");
    int room = std::stoi(Fact("room"));
    // The ten characters must take between 108 and 288 pixels, loose bounds that leave room for
    // the font's real metrics.
    EXPECT_GT(room, kFontSize * 3);
    EXPECT_LT(room, kFontSize * 8);
    host::RgbImage image = Frame(1);
    // The y given to gr_text is the baseline, so the glyphs are looked for from 200 - 36 = 164
    // down to 207. The checks below want rows 0 to 159 and 218 to 399 black.
    EXPECT_GT(LitPixels(image, 100, 200 - kFontSize, 100 + room + kFontSize, 200 + 8), 100);
    EXPECT_EQ(LitPixels(image, 0, 0, width, 200 - kFontSize - 4), 0);  // nothing above
    EXPECT_EQ(LitPixels(image, 0, 200 + kFontSize / 2, width, 400), 0);  // nothing far below
    std::vector<harness::JournalFrame> journal = Journal();
    ASSERT_EQ(journal.size(), 1u);
    const harness::JournalEntry* entry = journal[0].FindText("Test Pass!");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->x, 100);
    EXPECT_EQ(entry->y, 200);
    // The colour is packed with red in the highest byte: 235, 214, 228, 255 are EB, D6, E4, FF.
    EXPECT_EQ(entry->rgba, 0xEBD6E4FFu);
  }
}

TEST_F(GrTextTest, TextWiderThanTheScreenReturnsTheRestFromTheFirstGlyphThatDoesNotFit) {
  ASSERT_EQ(RunOnPhone([] {
              gr_init();
              freetype_setsize(kFontSize);
              const char* text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
              const char* rest = gr_text(0, 100, text);
              // The returned pointer lies inside the text, so the difference is the number of
              // characters drawn. A null return, meaning nothing was left over, is recorded as -1
              // and fails the bounds below.
              RecordFact("drawn", rest ? static_cast<long>(rest - text) : -1);
              gr_flip();
              return 0;
            }),
            0);
  int drawn = std::stoi(Fact("drawn"));
  EXPECT_GT(drawn, 10);
  EXPECT_LT(drawn, 36);
  // The journal has to hold just the part that was drawn: with 20 characters drawn, it would be A
  // to T.
  std::string expected = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").substr(0, drawn);
  EXPECT_NE(Journal()[0].FindText(expected), nullptr);
}

TEST_F(GrTextTest, InvalidAndTruncatedSequencesEndTheDrawing) {
  ASSERT_EQ(RunOnPhone([] {
              gr_init();
              freetype_setsize(kFontSize);
              // The space after \xff ends the hex escape, which would otherwise take in following
              // hex digits. A null return shows that an invalid byte stops the drawing without
              // handing back a rest.
              RecordFact("invalid", gr_text(0, 100, "OK\xff and more") == nullptr ? 1 : 0);
              // 0xE4 opens a three-byte sequence, but one continuation byte follows before the
              // text ends.
              RecordFact("truncated", gr_text(0, 200, "AB\xe4\xb8") == nullptr ? 1 : 0);
              gr_flip();
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("invalid"), "1");
  EXPECT_EQ(Fact("truncated"), "1");
  EXPECT_NE(Journal()[0].FindText("OK"), nullptr);
  EXPECT_NE(Journal()[0].FindText("AB"), nullptr);
  // bytes=0 belongs to the truncated text, since utf8towc returns 0 for a sequence that is cut
  // short and -1 for an invalid one.
  EXPECT_NE(root().LogText().find("gr_text: utf8towc error, bytes=0"), std::string::npos);
}

TEST_F(GrTextTest, GlyphsReachingPastAnEdgeAreCutAtTheEdge) {
  harness::PhoneDescription phone;
  phone.width = 200;
  phone.height = 100;
  StartPhone(phone);
  ASSERT_EQ(RunOnPhone([] {
              gr_init();
              freetype_setsize(kFontSize);
              // The surface is 200 x 100, so this baseline lies 10 rows below the last edge and
              // the pen starts 10 pixels left of the first column. Just the upper parts of the
              // glyphs can show.
              gr_text(-10, 110, "Wg");  // left of and below the surface
              // With the baseline at row 10, the 36-pixel glyphs lose their tops and leave their
              // lowest rows visible.
              gr_text(20, 10, "Wg");    // above the surface
              gr_flip();
              return 0;
            }),
            0);
  host::RgbImage image = Frame(1);
  EXPECT_GT(LitPixels(image, 0, 80, 40, 100), 0);  // the visible part of the glyphs
  EXPECT_GT(LitPixels(image, 20, 0, 80, 12), 0);
  EXPECT_NE(root().LogText().find("gr_text: char position:"), std::string::npos);
}

TEST_F(GrTextTest, WithoutAFontFillsStillWork) {
  harness::PhoneDescription phone;
  phone.fonts = false;
  StartPhone(phone);
  ASSERT_EQ(RunOnPhone([] {
              gr_init();
              freetype_setsize(kFontSize);
              gr_text(0, 100, "invisible");
              gr_color(0, 255, 0, 255);
              // A fill needs no glyphs, so it must still work after the font library failed to
              // load and gr_text had nothing to draw with.
              gr_fill(0, 0, 4, 4);
              gr_flip();
              return 0;
            }),
            0);
  // The parentheses around Rgb{...} are needed: braces do not stop the preprocessor from splitting
  // macro arguments at the commas.
  EXPECT_EQ(Frame(1).Pixel(1, 1), (Rgb{0, 255, 0}));
  EXPECT_NE(root().LogText().find("freetype_init: fail dlopen /system/lib/libft2.so"),
            std::string::npos);
}

TEST(Utf8ToWcTest, DecodesAndRejectsByTheRules) {
  const struct {
    const char* bytes;
    // The number of bytes used, 0 for a sequence that ends too early, or -1 for an invalid one.
    // For E4 B8 AD the payload bits 4, 0x38 and 0x2D join into 0x4E2D, with result 3.
    int result;
    unsigned wc;
  } cases[] = {
      {"A", 1, 'A'},
      {"\xc3\xa9", 2, 0xE9},
      {"\xe4\xb8\xad", 3, 0x4E2D},
      {"\xf0\x9f\x98\x80", 4, 0x1F600},
      {"\xf8\x88\x80\x80\x80", 5, 0x200000},
      {"\xfc\x84\x80\x80\x80\x80", 6, 0x4000000},
      {"\x80", -1, 0},               // stray continuation byte
      {"\xc0\xaf", -1, 0},           // overlong "/"
      {"\xe0\x80\xaf", -1, 0},       // overlong "/"
      {"\xc3\x41", -1, 0},           // not a continuation byte
      {"\xe4\xb8", 0, 0},            // truncated
      {"\xfe", -1, 0},
  };
  for (const auto& c : cases) {
    unsigned wc = 0;
    // strlen gives the right length because no sequence in the table contains a zero byte.
    EXPECT_EQ(utf8towc(&wc, c.bytes, static_cast<int>(std::strlen(c.bytes))), c.result)
        << c.bytes;
    // The decoded value is compared only after a success. What a failed call leaves in wc is not
    // checked.
    if (c.result > 0) {
      EXPECT_EQ(wc, c.wc);
    }
  }
}

}  // namespace
