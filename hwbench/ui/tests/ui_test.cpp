// The screen UI on a simulated phone: geometry and where titles, rows, buttons
// and menus land for two screen sizes, the button waits with keys and touches,
// pass_disabled, the key queue and its time-out, and the menu actions.
#include "ui/ui.h"

#include <linux/input.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/gr_text.h"
#include "display/graphics.h"
#include "input_device.h"
#include "testing/ui_fixture.h"
#include "ui/key_queue.h"
#include "ui/menu_types.h"

namespace {

// Colours are packed as 0xRRGGBBAA, the form of a journal entry's rgba. Checks on the finished
// image use the same values as byte triples: 0x21101CFF is the pixel (33, 16, 28), 0x3E0A33FF is
// (62, 10, 51).
const unsigned kBackground = 0x21101CFF;
const unsigned kTitleBand = 0x3E0A33FF;
const unsigned kTitleText = 0xEBD6E4FF;
const unsigned kHighlight = 0xC98FB6FF;
const unsigned kWhite = 0xFFFFFFFF;
const unsigned kGreen = 0x00FF00FF;
const unsigned kRed = 0xFF0000FF;
const unsigned kBlue = 0x0000FFFF;

// Sizes in pixels for one screen, then two counts. u is compared with text_size, row with
// row_height, item with item_height, title with title_height, bw and bh with the button's width
// and height, items with max_items and rows with max_rows.
struct Screen {
  int width, height;
  // Fractions are cut, not rounded: u = 36 gives 46 for 46.8, 79 for 79.2 and 118 for 118.8.
  // Buttons measure 5 u by 4 u. The counts match the whole rows that fit between title band and
  // button bar: (1440 - 118 - 144) / 79 is 14.9, so 14, and the same height over 46 is 25.6, so
  // 25.
  int u, row, item, title, bw, bh, items, rows;
};

// Expected geometry: u = short side / 20, rows 1.3 u, menu rows 2.2 u, title 3.3 u.
const Screen kScreens[] = {
    {720, 1440, 36, 46, 79, 118, 180, 144, 14, 25},
    {480, 854, 24, 31, 52, 79, 120, 96, 13, 21},
};

// Overrides just the size; the other properties of the description keep their defaults.
harness::PhoneDescription PhoneOf(const Screen& s) {
  harness::PhoneDescription phone;
  phone.width = s.width;
  phone.height = s.height;
  return phone;
}

// Finds a fill by its exact rectangle, with x2 and y2 exclusive, so the whole screen is (0, 0, W,
// H). Colour is not compared: callers check it on the result, and of several fills of one
// rectangle the first is returned. The pointer leads into frame.entries, so the journal must stay
// alive and unchanged while it is used.
const harness::JournalEntry* FindFill(const harness::JournalFrame& frame, int x1, int y1, int x2,
                                      int y2) {
  for (const harness::JournalEntry& e : frame.entries) {
    if (e.kind == "fill" && e.x == x1 && e.y == y1 && e.x2 == x2 && e.y2 == y2) return &e;
  }
  return nullptr;
}

using UiDrawTest = UiTest;

// Values computed on the phone reach the checks as text through RecordFact and Fact, here as one
// string whose order of numbers must match the format string that builds want.
TEST_F(UiDrawTest, GeometryFollowsTheScreenSize) {
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.width);
    StartPhone(PhoneOf(s));
    ASSERT_EQ(RunOnPhone([] {
                ui_init();
                RecordFact("geometry", std::to_string(text_size) + " " +
                                           std::to_string(row_height) + " " +
                                           std::to_string(item_height) + " " +
                                           std::to_string(title_height) + " " +
                                           std::to_string(button_width) + " " +
                                           std::to_string(button_height) + " " +
                                           std::to_string(max_items) + " " +
                                           std::to_string(max_rows));
                return 0;
              }),
              0);
    // Room to spare: eight ints of at most 11 characters, seven blanks and the terminator need 96
    // bytes.
    char want[128];
    snprintf(want, sizeof want, "%d %d %d %d %d %d %d %d", s.u, s.row, s.item, s.title, s.bw,
             s.bh, s.items, s.rows);
    EXPECT_EQ(Fact("geometry"), want);
    std::string log = root().LogText();
    EXPECT_NE(log.find("ui_init: mmitest ui_init!!"), std::string::npos);
    EXPECT_NE(log.find("ui_init: mmitest lcd_size=" + std::to_string(s.width) + "*" +
                       std::to_string(s.height)),
              std::string::npos);
    EXPECT_NE(log.find("ui_init: mmitest max_rows=" + std::to_string(s.rows) +
                       ",max_items=" + std::to_string(s.items)),
              std::string::npos);
  }
}

// Without a screen the font unit is one pixel and a page holds one row, so the
// menus still move by keys; drawing a menu or any screen part shows nothing.
TEST_F(UiDrawTest, WithoutAScreenAPageHoldsOneRowAndDrawingShowsNothing) {
  // The expected geometry is the usual factors applied to a unit of 1 and cut: 1.3 gives 1, 2.2
  // gives 2 and 3.3 gives 3. Both row counts are 1 here.
  harness::PhoneDescription phone;
  phone.display = harness::DisplayKind::kNone;
  StartPhone(phone);
  const menu_info rows[] = {{0, "> One", nullptr}, {0, "> Two", nullptr}, {0, "> Three", nullptr}};
  ASSERT_EQ(RunOnPhone([&] {
              ui_init();
              RecordFact("geometry", std::to_string(text_size) + " " + std::to_string(row_height) +
                                         " " + std::to_string(item_height) + " " +
                                         std::to_string(title_height) + " " +
                                         std::to_string(max_items) + " " +
                                         std::to_string(max_rows));
              // Three rows on three pages, the first shown.
              menu m = {"> Three Rows", 3, 0, 0, 1, 3, 1, rows, 0, 0, MENU_PCBA_TEST};
              // These calls are made to show that they return without a display; the empty journal
              // checked at the end proves that none of them, nor the flip, produced a frame.
              draw_menu(&m);
              ui_show_page(1, 3);
              ui_show_text(2, 0, "Some text that would wrap onto the next rows of a screen");
              ui_clear_rows(2, 3);
              ui_show_button("Pass", "Next", "Fail");
              ui_draw_line_mid(0, 0, 30, 40);
              gr_flip();
              // Item 0 is the whole first page, so moving down leaves it: item 1 becomes current
              // and page 2 covers items 1 up to, but not including, 2. Hence the expected "1 1 2
              // 2".
              menu_change(&m, device_handle_key(KEY_VOLUMEDOWN));
              RecordFact("after down", std::to_string(m.cur_item) + " " +
                                           std::to_string(m.page_start) + " " +
                                           std::to_string(m.page_end) + " " +
                                           std::to_string(m.cur_page));
              // Volume up selects, and menu_change then returns the index of the current item, 1
              // after the move above.
              RecordFact("selected", menu_change(&m, device_handle_key(KEY_VOLUMEUP)));
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("geometry"), "1 1 2 3 1 1");
  EXPECT_EQ(Fact("after down"), "1 1 2 2");
  EXPECT_EQ(Fact("selected"), "1");
  EXPECT_TRUE(Journal().empty());
  std::string log = root().LogText();
  for (const char* line : {"ui_init: mmitest no display, nothing can be shown",
                           "ui_init: mmitest lcd_size=0*0", "ui_init: mmitest max_rows=1,max_items=1"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

// Draws each kind of screen part once, then compares the journal with positions worked out from
// the table, and finally samples pixels of the finished image, which also catches one part
// painting over another.
TEST_F(UiDrawTest, TitleTextRowsAndButtonsLandWhereTheGeometrySays) {
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.width);
    StartPhone(PhoneOf(s));
    ASSERT_EQ(RunOnPhone([] {
                ui_init();
                // Paints the whole screen in the background colour, so it has to come before
                // everything else that is drawn.
                ui_fill_locked();
                ui_show_title("> Board Test");
                ui_set_color(CL_YELLOW);
                // ui_show_text returns the row below the text it drew, which lets callers chain
                // rows: one row of text at row 2 gives 3.
                RecordFact("after row 2", ui_show_text(2, 0, "row two"));
                ui_set_color(CL_GREEN);
                RecordFact("after row 5", ui_show_text(5, 1, "row five"));
                // A null text takes no row: 7 goes in and 7 comes back.
                RecordFact("null", ui_show_text(7, 0, nullptr));
                ui_show_button("Pass", "Next", "Fail");
                // Label widths depend on the font, so they are measured on the phone at the same
                // font size as the buttons and used later to work out the centred positions.
                RecordFact("pass width", get_string_room_size("Pass"));
                RecordFact("next width", get_string_room_size("Next"));
                RecordFact("fail width", get_string_room_size("Fail"));
                gr_flip();
                return 0;
              }),
              0);
    std::vector<harness::JournalFrame> journal = Journal();
    // One flip makes one journal frame. This must be an assertion that stops the test, since
    // journal[0] is used right after.
    ASSERT_EQ(journal.size(), 1u);
    const harness::JournalFrame& f = journal[0];
    int W = s.width, H = s.height;

    const harness::JournalEntry* bg = FindFill(f, 0, 0, W, H);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->rgba, kBackground);
    const harness::JournalEntry* band = FindFill(f, 0, 0, W, s.title);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->rgba, kTitleBand);
    const harness::JournalEntry* title = f.FindText("> Board Test");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x, 0);
    // Text y is the baseline. For the title on the 720 wide screen it is (118 + 36) / 2 = 77.
    EXPECT_EQ(title->y, (s.title + s.u) / 2);
    EXPECT_EQ(title->rgba, kTitleText);

    // Row r has its baseline at title + row * (r - 2) + (row + u) / 2.
    const harness::JournalEntry* two = f.FindText("row two");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->x, 0);
    // Row 2 is the first row under the title band: 118 + (46 + 36) / 2 = 159.
    EXPECT_EQ(two->y, s.title + (s.row + s.u) / 2);
    EXPECT_EQ(two->rgba, 0xFFFF00FFu);
    const harness::JournalEntry* five = f.FindText("row five");
    ASSERT_NE(five, nullptr);
    // A column is one font unit wide, so column 1 starts at x = 36 on the 720 wide screen,
    // although glyphs have widths of their own.
    EXPECT_EQ(five->x, s.u);
    // Three rows below row 2: 118 + 138 + 41 = 297.
    EXPECT_EQ(five->y, s.title + s.row * 3 + (s.row + s.u) / 2);
    EXPECT_EQ(Fact("after row 2"), "3");
    EXPECT_EQ(Fact("after row 5"), "6");
    EXPECT_EQ(Fact("null"), "7");

    // Left edge, colour, label and the fact holding the label's width. Pass sits at the left edge,
    // Fail at the right and Next in the middle: on 720 pixels they start at 0, 540 and 270.
    struct {
      int x1;
      unsigned colour;
      const char* label;
      const char* width_fact;
    } buttons[] = {{0, kGreen, "Pass", "pass width"},
                   {W - s.bw, kRed, "Fail", "fail width"},
                   {(W - s.bw) / 2, kBlue, "Next", "next width"}};
    for (const auto& b : buttons) {
      SCOPED_TRACE(b.label);
      const harness::JournalEntry* rect = FindFill(f, b.x1, H - s.bh, b.x1 + s.bw, H);
      ASSERT_NE(rect, nullptr);
      EXPECT_EQ(rect->rgba, b.colour);
      const harness::JournalEntry* label = f.FindText(b.label);
      ASSERT_NE(label, nullptr);
      // The label is centred by the width measured on the phone; the integer division puts an odd
      // spare pixel on the right.
      EXPECT_EQ(label->x, b.x1 + (s.bw - std::stoi(Fact(b.width_fact))) / 2);
      // Leaves equal room above and below one font unit: 1440 - (144 - 36) / 2 = 1386.
      EXPECT_EQ(label->y, H - (s.bh - s.u) / 2);
      EXPECT_EQ(label->rgba, kWhite);
    }

    host::RgbImage frame = Frame();
    // The two samples straddle the lower edge of the title band, whose last line is title - 1.
    // They are taken at the right edge because the title text starts at x = 0.
    EXPECT_EQ(frame.Pixel(W - 1, s.title - 1), (Rgb{62, 10, 51}));
    EXPECT_EQ(frame.Pixel(W - 1, s.title), (Rgb{33, 16, 28}));
    EXPECT_EQ(frame.Pixel(1, H - 1), (Rgb{0, 255, 0}));
    EXPECT_EQ(frame.Pixel(W / 2, H - 1), (Rgb{0, 0, 255}));
    EXPECT_EQ(frame.Pixel(W - 1, H - 1), (Rgb{255, 0, 0}));
    // With W = 720 this is x = 539, one pixel left of the Fail button and well past the Next
    // button, which ends at 450.
    EXPECT_EQ(frame.Pixel(W - s.bw - 1, H - 1), (Rgb{33, 16, 28}));  // between buttons
  }
}

// Sixty wide letters do not fit on one row of 720 pixels, so the text must be split. The test does
// not fix where the splits fall, as that depends on the font; it checks that nothing is lost and
// that the rows are evenly spaced.
TEST_F(UiDrawTest, LongTextWrapsOntoTheNextRows) {
  StartPhone(PhoneOf(kScreens[0]));
  std::string word(60, 'W');
  ASSERT_EQ(RunOnPhone([&] {
              ui_init();
              // The returned row tells how many rows the wrapped text took; the checks below count
              // from it.
              RecordFact("next row", ui_show_text(2, 0, word.c_str()));
              // Not one glyph fits from this column: drawn nowhere, and no loop.
              RecordFact("far column", ui_show_text(10, 20, "W"));
              gr_flip();
              return 0;
            }),
            0);
  std::vector<harness::JournalFrame> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  std::string drawn;
  int last_y = 0;
  for (const harness::JournalEntry& e : journal[0].entries) {
    if (e.kind != "text") continue;
    // Pieces must come in order from top to bottom, each on a lower baseline than the one before.
    EXPECT_GT(e.y, last_y);
    last_y = e.y;
    drawn += e.text;
  }
  // Joined together the pieces must be the original word, so no letter is dropped or repeated at a
  // split. It also proves that the extra W for the far column was not drawn.
  EXPECT_EQ(drawn, word);
  // The text began at row 2, so a returned row of 4 would mean two rows used.
  int rows_used = std::stoi(Fact("next row")) - 2;
  EXPECT_GE(rows_used, 2);
  // Baseline of the last row used, with the 720 x 1440 values written out: two rows would end at
  // 118 + 46 + 41 = 205.
  EXPECT_EQ(last_y, 118 + 46 * (rows_used - 1) + (46 + 36) / 2);
  // Column 20 starts at 20 * 36 = 720, just past the right edge. The call still moves on by one
  // row, from 10 to 11.
  EXPECT_EQ(Fact("far column"), "11");
}

// Draws one row of text per code and reads the colour back from the journal. The known codes run
// from 0 to 11; 12 and -1 stand for values on either side of them, and both give opaque black.
TEST_F(UiDrawTest, ColourCodes) {
  StartPhone(PhoneOf(kScreens[0]));
  const struct {
    int code;
    unsigned rgba;
  } codes[] = {{0, kWhite},        {1, 0x000000FF},  {2, kRed},       {3, kBlue},
               {4, kGreen},        {5, 0xFFFF00FF},  {6, kBackground}, {7, kWhite},
               {8, kTitleBand},    {9, kTitleText},  {10, kHighlight}, {11, 0x11090EFF},
               {12, 0x000000FF},   {-1, 0x000000FF}};
  ASSERT_EQ(RunOnPhone([&] {
              ui_init();
              int row = 2;
              for (const auto& c : codes) {
                ui_set_color(c.code);
                // Each text starts at the row the last one returned. The 14 codes fill rows 2 to
                // 15, all above the button bar on this screen, which holds 25 rows.
                row = ui_show_text(row, 0, ("code " + std::to_string(c.code)).c_str());
              }
              gr_flip();
              return 0;
            }),
            0);
  std::vector<harness::JournalFrame> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  for (const auto& c : codes) {
    const harness::JournalEntry* e = journal[0].FindText("code " + std::to_string(c.code));
    ASSERT_NE(e, nullptr) << c.code;
    EXPECT_EQ(e->rgba, c.rgba) << c.code;
  }
}

// A menu row with nothing but a title, for tests that draw rows without running them.
menu_info Row(const char* title) { return {0, title, nullptr}; }

// Clearing rows fills them with the background but leaves the drawing colour:
// the text that takes a cleared row keeps the colour set before.
TEST_F(UiDrawTest, ClearedRowsKeepTheDrawingColour) {
  StartPhone(PhoneOf(kScreens[0]));
  ASSERT_EQ(RunOnPhone([] {
              ui_init();
              ui_set_color(CL_GREEN);
              // The arguments are the first row and a count, so this clears rows 3 and 4.
              ui_clear_rows(3, 2);
              ui_show_text(3, 0, "after the clear");
              gr_flip();
              return 0;
            }),
            0);
  std::vector<harness::JournalFrame> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  const Screen& s = kScreens[0];
  // Row 3's band, moved down to start one unit above the row's baseline.
  const int top = s.title + s.row + (s.row + s.u) / 2 - s.u;
  // With the table's numbers the band starts at 118 + 46 + 41 - 36 = 169 and covers two rows of
  // 46, ending at 261.
  const harness::JournalEntry* band = FindFill(journal[0], 0, top, s.width, top + 2 * s.row);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->rgba, kBackground);
  const harness::JournalEntry* text = journal[0].FindText("after the clear");
  ASSERT_NE(text, nullptr);
  // Had the clear left its own fill colour selected, this text would be drawn in the background
  // colour and could not be seen.
  EXPECT_EQ(text->rgba, kGreen);
}

// Rows of text with descenders and tall glyphs, the middle one drawn and
// cleared, against the same rows where the middle one never was: the clear takes
// every pixel of its text and none of the rows around it.
TEST_F(UiDrawTest, ClearedRowsLeaveNothingOfTheirTextAndKeepTheirNeighbours) {
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.width);
    // Index 0 holds the screen where the middle row was drawn and cleared, index 1 the one where
    // it never was. Both runs start a new phone, so neither inherits pixels from the other.
    host::RgbImage frames[2];
    for (bool draw_middle : {true, false}) {
      StartPhone(PhoneOf(s));
      ASSERT_EQ(RunOnPhone([draw_middle] {
                  ui_init();
                  ui_fill_locked();
                  ui_set_color(CL_WHITE);
                  // Rows 3 and 5 are drawn first and enclose row 4, so a clear that reached too
                  // far up or down would cut into their glyphs.
                  ui_show_text(3, 0, "Accelerometer Testing (gjpqy)");
                  ui_show_text(5, 0, "Hold [Ag|by] steady, Tjq");
                  if (draw_middle) {
                    ui_set_color(CL_GREEN);
                    ui_show_text(4, 0, "Sensor is Opening, Please Wait...");
                    // Part of the row is drawn in the other render mode, to show that the clear
                    // takes such text too. Mode 0 is set again afterwards.
                    set_render_mode(1);
                    ui_show_text(4, 14, "Bg(|)");
                    set_render_mode(0);
                    // Shows the text in a frame of its own before it is cleared, as an item does
                    // on the screen; the image compared later is the one after the clear.
                    gr_flip();
                    ui_clear_rows(4, 1);
                  }
                  gr_flip();
                  return 0;
                }),
                0);
      frames[draw_middle ? 0 : 1] = Frame();
    }
    // The images must agree in size before their pixels can be compared one by one.
    ASSERT_EQ(frames[0].width, frames[1].width);
    harness::PixelDifference difference =
        harness::ComparePixels(frames[0], frames[1], 0, 0, s.width, s.height);
    EXPECT_EQ(difference.count, 0) << "first difference at (" << difference.x << ", "
                                   << difference.y << ")";
  }
}

// Screens on which the band of the last text row, started one unit above its
// baseline, passes the top of the button bar.
struct BarScreen {
  // Rows are counted from 2, directly below the title, so max_rows rows end at row max_rows + 1.
  int width, height;
  int last_row;  // max_rows + 1
  int bar_top;   // height - button_height
  int band_top;  // where the band of row 5 starts
};
// First line worked through: u is 36, the title 118 and a row 46. The bar starts at 1600 - 144 =
// 1456. Row 5's band starts at 118 + 3 * 46 + 41 - 36 = 261, and that of row 30 at 1411, so a full
// 46 pixels would end at 1457, one pixel inside the bar.
const BarScreen kBarScreens[] = {
    {720, 1600, 30, 1456, 261},  // the last band would end at 1457
    {800, 1280, 20, 1120, 294},  // ... at 1126
};

// An item that fills every row from row 5 down with descenders and tall
// glyphs (as the GPS item fills them with satellites) and clears them all
// while its PASS and FAIL buttons are up: the bar stays as it was drawn, and
// above it the screen is as if the rows had never been drawn.
TEST_F(UiDrawTest, ClearedRowsStopAtTheButtonBar) {
  constexpr int kFirstRow = 5;
  for (const BarScreen& s : kBarScreens) {
    SCOPED_TRACE(s.width);
    harness::PhoneDescription phone;
    phone.width = s.width;
    phone.height = s.height;
    // Builds the function to run on the phone, so that both runs share the same steps and differ
    // just in the rows. The inner lambda takes rows by value because it is used after the outer
    // call has returned.
    auto draw = [](bool rows) {
      return [rows] {
        ui_init();
        ui_fill_locked();
        if (rows) {
          ui_set_color(CL_WHITE);
          // max_rows is read after ui_init, which sets it for this screen.
          for (int row = kFirstRow; row <= max_rows + 1; row++) {
            ui_show_text(row, 0, "GPS SNR: 30 gjpqy [Tg|]");
          }
        }
        // The bar is drawn after the rows, so glyphs that reach down into it are covered before
        // the first frame is shown. The null label leaves out the centre button.
        ui_show_button("PASS", nullptr, "FAIL");
        gr_flip();
        if (rows) {
          RecordFact("last row", max_rows + 1);
          // The count covers row 5 up to and including row max_rows + 1: with max_rows = 29 that
          // is 26 rows, 5 to 30.
          ui_clear_rows(kFirstRow, max_rows + 2 - kFirstRow);
          gr_flip();
        }
        return 0;
      };
    };
    StartPhone(phone);
    // First run, without rows: its single frame is what the area above the bar must look like
    // again after the clear.
    ASSERT_EQ(RunOnPhone(draw(false)), 0);
    host::RgbImage never_drawn = Frame();
    StartPhone(phone);
    ASSERT_EQ(RunOnPhone(draw(true)), 0);
    EXPECT_EQ(Fact("last row"), std::to_string(s.last_row));
    // Frames are numbered from 1: the first has rows and bar, the second is taken after the clear.
    host::RgbImage before = Frame(1), after = Frame(2);
    ASSERT_EQ(after.width, s.width);

    std::vector<harness::JournalFrame> journal = Journal();
    ASSERT_EQ(journal.size(), 2u);
    // The band keeps its start and ends at the bar.
    const harness::JournalEntry* band = FindFill(journal[1], 0, s.band_top, s.width, s.bar_top);
    // A missing band is reported without ending the test, so the pixel comparisons below still run
    // and show what the clear did. That is why the colour check needs its own null test.
    EXPECT_NE(band, nullptr);
    if (band != nullptr) {
      EXPECT_EQ(band->rgba, kBackground);
    }
    // Two comparisons that meet at bar_top: below it the clear must change nothing, above it
    // nothing of the rows may remain.
    harness::PixelDifference bar =
        harness::ComparePixels(before, after, 0, s.bar_top, s.width, s.height);
    EXPECT_EQ(bar.count, 0) << "bar changed first at (" << bar.x << ", " << bar.y << ")";
    harness::PixelDifference rows =
        harness::ComparePixels(never_drawn, after, 0, 0, s.width, s.bar_top);
    EXPECT_EQ(rows.count, 0) << "text left first at (" << rows.x << ", " << rows.y << ")";
  }
}

TEST_F(UiDrawTest, MenuPageWithHighlightPageMarkRowColoursAndButtons) {
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.width);
    StartPhone(PhoneOf(s));
    std::vector<menu_info> rows;
    std::vector<std::string> titles;
    // Two rows more than a page holds, so the menu has one full page and a second page with two
    // rows.
    for (int i = 0; i < s.items + 2; i++) titles.push_back("> Item " + std::to_string(i));
    // Titles ending in PASS and FAIL, to be drawn in green and red. They are put at rows 0 and 2,
    // on either side of the highlighted row 1.
    titles[0] = "-Test Lcd:PASS";
    titles[2] = "-Test TP:FAIL";
    // The pointers are taken only once titles has its final size and text, since a later push_back
    // or assignment could leave them dangling.
    for (const std::string& t : titles) rows.push_back(Row(t.c_str()));
    ASSERT_EQ(RunOnPhone([&] {
                ui_init();
                menu m{};
                m.title = "> Board Single Test Item";
                m.rows = rows.data();
                m.item_total = static_cast<uint8_t>(rows.size());
                // Counted over the whole menu from 0, so the second row is highlighted. page_end
                // is exclusive, while cur_page counts from 1.
                m.cur_item = 1;
                m.page_start = 0;
                m.page_end = static_cast<uint8_t>(max_items);
                m.page_total = 2;
                m.cur_page = 1;
                m.menu_id = MENU_PCBA_TEST;
                // draw_menu shows the frame itself: there is no gr_flip here, yet two calls give
                // two journal frames.
                draw_menu(&m);
                // The second page has two rows; the root menu has no back button.
                menu_change(&m, ACTION_NEXT_PAGE);
                m.menu_id = MENU_ROOT;
                // With a single page declared, neither the page mark nor the Next button is drawn,
                // even though the bounds still point at the second page.
                m.page_total = 1;
                draw_menu(&m);
                return 0;
              }),
              0);
    std::vector<harness::JournalFrame> journal = Journal();
    ASSERT_EQ(journal.size(), 2u);
    const harness::JournalFrame& f = journal[0];
    int W = s.width, H = s.height;

    ASSERT_NE(f.FindText("> Board Single Test Item"), nullptr);
    const harness::JournalEntry* mark = f.FindText("1/2P ");
    ASSERT_NE(mark, nullptr);
    // The mark sits near the bottom of the title band, a quarter unit above its edge: 118 - 9 =
    // 109.
    EXPECT_EQ(mark->y, s.title - s.u / 4);
    EXPECT_EQ(mark->rgba, kTitleText);
    EXPECT_GT(mark->x, W / 2);

    // The highlight lies behind row 1 and is one pixel taller than the row: from 118 + 79 = 197 to
    // 277 on the larger screen.
    const harness::JournalEntry* band = FindFill(f, 0, s.title + s.item, W, s.title + 2 * s.item + 1);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->rgba, kHighlight);
    for (int d = 0; d < s.items; d++) {
      const harness::JournalEntry* e = f.FindText(titles[d]);
      ASSERT_NE(e, nullptr) << d;
      EXPECT_EQ(e->x, 0);
      // The bracket is negative, and integer division cuts toward zero: (36 - 79) / 2 is -21, not
      // -22. The first row's baseline is therefore 118 + 79 - 21 = 176.
      EXPECT_EQ(e->y, s.title + (d + 1) * s.item + (s.u - s.item) / 2) << d;
      // The colour depends on the title's result, not on the highlight: row 1 keeps the normal
      // text colour on its band.
      EXPECT_EQ(e->rgba, d == 0 ? kGreen : d == 2 ? kRed : kTitleText) << d;
    }
    EXPECT_EQ(f.FindText(titles[s.items]), nullptr);  // on the next page
    // A line two pixels high, starting two pixels below the last row: 118 + 14 * 79 + 2 = 1226 to
    // 1228.
    const harness::JournalEntry* separator =
        FindFill(f, 0, s.title + s.items * s.item + 2, W, s.title + s.items * s.item + 4);
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator->rgba, kWhite);
    EXPECT_NE(f.FindText("Next"), nullptr);
    EXPECT_NE(f.FindText("Back"), nullptr);
    EXPECT_EQ(FindFill(f, 0, H - s.bh, s.bw, H), nullptr);  // no pass button

    const harness::JournalFrame& second = journal[1];
    EXPECT_EQ(second.FindText("1/2P "), nullptr);
    EXPECT_NE(second.FindText(titles[s.items + 1]), nullptr);
    // The separator follows the rows actually on the page: after two of them it starts at 118 + 2
    // * 79 + 2 = 278.
    EXPECT_NE(FindFill(second, 0, s.title + 2 * s.item + 2, W, s.title + 2 * s.item + 4), nullptr);
    EXPECT_EQ(second.FindText("Back"), nullptr);
    EXPECT_EQ(second.FindText("Next"), nullptr);
  }
}

// A mark is drawn when both numbers have one digit. 10 of 12 and 2 of 10 draw nothing, the second
// because of its total alone.
TEST_F(UiDrawTest, PageMarkOnlyForSingleDigits) {
  StartPhone(PhoneOf(kScreens[0]));
  ASSERT_EQ(RunOnPhone([] {
              ui_init();
              ui_show_page(3, 9);
              ui_show_page(10, 12);
              ui_show_page(2, 10);
              ui_show_text(2, 0, "after");  // the font is back at full size
              gr_flip();
              return 0;
            }),
            0);
  std::vector<harness::JournalFrame> journal = Journal();
  ASSERT_EQ(journal.size(), 1u);
  int texts = 0;
  for (const harness::JournalEntry& e : journal[0].entries) texts += e.kind == "text";
  // The two texts are the mark "3/9P " and the word drawn afterwards.
  EXPECT_EQ(texts, 2);
  EXPECT_NE(journal[0].FindText("3/9P "), nullptr);
  std::string log = root().LogText();
  // Half of this screen's font unit of 36.
  EXPECT_NE(log.find("set font size = 18"), std::string::npos);
  // The last font change in the log must be the one back to 36; a mark that left the small size
  // behind would shrink all later text. The check before it makes sure that there is such a line
  // at all, as two failed searches would compare equal.
  EXPECT_EQ(log.rfind("set font size = 36"), log.rfind("set font size ="));
}

// The page mark is drawn at half size and right-aligned by its width, in which
// the blank counts half the font unit (not half the half size).
TEST_F(UiDrawTest, PageMarkEndsAtTheRightEdgeWithBlanksInFontUnits) {
  // On 320 pixels the unit is 16, so the blank counts 8 and the four glyphs take the other 17 of
  // the 25 pixels right of the mark's start. On 720 pixels the blank counts 18 and the glyphs 35.
  // With a blank of half the half size the marks would start at 299 and 676 instead.
  const struct {
    int width, height;
    int mark_x;
  } kCases[] = {
      {320, 480, 295},
      {720, 1440, 667},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.width);
    harness::PhoneDescription phone;
    phone.width = c.width;
    phone.height = c.height;
    StartPhone(phone);
    ASSERT_EQ(RunOnPhone([] {
                ui_init();
                ui_show_page(1, 2);
                gr_flip();
                return 0;
              }),
              0);
    std::vector<harness::JournalFrame> journal = Journal();
    ASSERT_EQ(journal.size(), 1u);
    const harness::JournalEntry* mark = journal[0].FindText("1/2P ");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->x, c.mark_x);
  }
}

// One button wait: the labels, whether pass is refused, what the operator does
// and what the wait answers.
struct ButtonCase {
  // A null label means that the button is not there. Every case is run through both waits:
  // handle_result is the answer of ui_handle_button, wait_result that of ui_wait_button for the
  // same input.
  const char* what;
  const char* pass;
  const char* next;
  const char* fail;
  bool pass_disabled;
  std::function<void(const UiTest&)> operate;
  int handle_result;
  int wait_result;
};

class UiButtonTest : public UiTest {
 protected:
  // Runs every case twice, first through ui_handle_button and then through ui_wait_button, with a
  // second thread playing the operator because both calls block until they have an answer. Results
  // are recorded under the case's name, so names must differ.
  void RunButtonCases(const std::vector<ButtonCase>& cases) {
    ASSERT_EQ(RunOnPhone([&] {
                ui_init();
                for (size_t i = 0; i < cases.size(); i++) {
                  const ButtonCase& c = cases[i];
                  for (int wait = 0; wait < 2; wait++) {
                    int waits = static_cast<int>(2 * i) + wait + 1;
                    std::thread hands([&] {
                      // Input is held back until the log shows that this wait has begun, so it
                      // cannot land in the one before.
                      if (WaitForLogLines("mmitest waite key", waits)) c.operate(*this);
                    });
                    // Set again for each wait, because a wait leaves the flag at 0 whatever it was
                    // before, as the "flag after" check requires.
                    pass_disabled = c.pass_disabled;
                    int result = wait == 0 ? ui_handle_button(c.pass, c.next, c.fail)
                                           : ui_wait_button(c.pass, c.next, c.fail);
                    // The thread uses c and other locals by reference and must have ended before
                    // they go; destroying a std::thread that is still joinable would end the
                    // program.
                    hands.join();
                    RecordFact(std::string(c.what) + (wait == 0 ? " handle" : " wait"), result);
                    RecordFact(std::string(c.what) + " flag after", pass_disabled);
                  }
                }
                return 0;
              }),
              0);
    for (const ButtonCase& c : cases) {
      EXPECT_EQ(Fact(std::string(c.what) + " handle"), std::to_string(c.handle_result))
          << c.what;
      EXPECT_EQ(Fact(std::string(c.what) + " wait"), std::to_string(c.wait_result)) << c.what;
      EXPECT_EQ(Fact(std::string(c.what) + " flag after"), "0") << c.what;
    }
  }
};

// Screen centres of the buttons on 720 x 1440 (180 x 144 buttons).
const int kPassX = 90, kNextX = 360, kFailX = 630, kButtonY = 1440 - 72;

TEST_F(UiButtonTest, KeysAndTouchesAnswerTheButtonWaits) {
  // keys and taps build the operator's part of a case. The lists are captured by value because the
  // functions are stored in the table and run later, on another thread. Device 0 sends the keys,
  // device 1 is the touch panel.
  auto keys = [](std::vector<int> codes) {
    return [codes](const UiTest& t) {
      for (int code : codes) t.Press(0, code);
    };
  };
  auto taps = [](std::vector<std::pair<int, int>> points) {
    return [points](const UiTest& t) {
      for (auto [x, y] : points) t.Tap(1, x, y);
    };
  };
  // ui_handle_button answers 1 for pass, 2 for fail, 0 for the back key, 4 for the touched centre
  // button and 5 for volume up. ui_wait_button returns the key itself, 114 to 116 and 158 being
  // Linux key codes, or 105, 106 and 107 for touches on pass, fail and next. Where a case sends
  // several inputs, the earlier ones must be ignored and the last one ends the wait.
  std::vector<ButtonCase> cases = {
      {"volume down passes", "Pass", nullptr, "Fail", false, keys({KEY_VOLUMEDOWN}), 1, 114},
      {"power fails", "Pass", nullptr, "Fail", false, keys({KEY_POWER}), 2, 116},
      {"back", "Pass", nullptr, "Fail", false, keys({KEY_BACK}), 0, 158},
      {"volume up needs a next label", "Pass", nullptr, "Fail", false,
       keys({KEY_VOLUMEUP, KEY_HOME, KEY_POWER}), 2, 116},
      {"volume up with next", nullptr, "Retest Fail", "Back", false, keys({KEY_VOLUMEUP}), 5, 115},
      {"pass button touched", "Pass", "Next", "Fail", false, taps({{kPassX, kButtonY}}), 1, 105},
      {"fail button touched", "Pass", "Next", "Fail", false, taps({{kFailX, kButtonY}}), 2, 106},
      {"next button touched", "Pass", "Next", "Fail", false, taps({{kNextX, kButtonY}}), 4, 107},
      // The sequence's retest question: only the centre button answers 4.
      {"retest: the pass area is no button, Back fails", nullptr, "Retest Fail", "Back", false,
       taps({{kPassX, kButtonY}, {kFailX, kButtonY}}), 2, 106},
      {"retest: centre", nullptr, "Retest Fail", "Back", false, taps({{kNextX, kButtonY}}), 4,
       107},
      {"no fail label: fail area ignored", "Pass", nullptr, nullptr, false,
       taps({{kFailX, kButtonY}, {kPassX, kButtonY}}), 1, 105},
      {"pass disabled: volume down and pass ignored", "Pass", nullptr, "Fail", true,
       nullptr, 0, 0},
  };
  // The disabled case ends with the back key after the refused ones. Its keys come
  // from the touch panel too: events of one device keep their order, and a touch
  // release empties the queue.
  cases.back().operate = [](const UiTest& t) {
    t.Tap(1, kPassX, kButtonY);
    t.Press(1, KEY_VOLUMEDOWN);
    t.Press(1, KEY_BACK);
  };
  // 158 is KEY_BACK. If the touch on pass or volume down were accepted, the answer would be 105 or
  // 114.
  cases.back().wait_result = 158;
  RunButtonCases(cases);
  std::string log = root().LogText();
  for (const char* line :
       {"ui_handle_button: mmitest keyVD solved", "ui_handle_button: mmitest keyP solved",
        "ui_handle_button: mmitest keybk solved", "ui_handle_button: mmitest keyVU solved",
        "ui_handle_button: mmitest vir pass solved", "ui_handle_button: mmitest key vir fail solved",
        "ui_handle_button: mmitest key vir next page solved", "ui_wait_button: mmitest VIR_PASS solved",
        "ui_wait_button: mmitest KEY_VOLUMEDOWN solved", "ui_wait_button: mmitest KEY_BACK solved",
        "ui_handle_button: mmitest waite key", "ui_wait_button: mmitest waite key"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

TEST_F(UiButtonTest, PassDisabledHidesThePassButton) {
  StartPhone(PhoneOf(kScreens[0]));
  ASSERT_EQ(RunOnPhone([&] {
              ui_init();
              ui_fill_locked();
              // The first frame holds the bare background, so the bar drawn by the wait is the
              // second one.
              gr_flip();
              std::thread hands([&] {
                // With pass refused, the power key still answers, as a fail.
                if (WaitForLogLines("mmitest waite key", 1)) Press(0, KEY_POWER);
              });
              pass_disabled = 1;
              RecordFact("result", ui_handle_button("Pass", nullptr, "Fail"));
              hands.join();
              RecordFact("flag", pass_disabled);
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("result"), "2");
  EXPECT_EQ(Fact("flag"), "0");
  std::vector<harness::JournalFrame> journal = Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].FindText("Pass"), nullptr);
  EXPECT_NE(journal[1].FindText("Fail"), nullptr);
  // The place of the pass button is filled with the background and not just skipped, so a button
  // shown there earlier would disappear.
  const harness::JournalEntry* hidden = FindFill(journal[1], 0, 1440 - 144, 180, 1440);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->rgba, kBackground);
}

// ui_handle_button must not take the end of a single key wait for an answer; it goes on until a
// key or touch comes.
TEST_F(UiButtonTest, ButtonWaitsSitOutKeyTimeOuts) {
  StartPhone(PhoneOf(kScreens[0]));
  ASSERT_EQ(RunOnPhone([&] {
              // At 400 times real speed, the 150 real milliseconds below are 60 seconds of program
              // time.
              host::SetClockRate(400);
              ui_init();
              std::thread hands([&] {
                // A minute of program time: three key waits time out meanwhile.
                if (WaitForLogLines("mmitest waite key", 1)) PauseReal(150);
                // Pressed even if the awaited log line never came, so that the wait can still end.
                Press(0, KEY_VOLUMEDOWN);
              });
              long long start = ProgramMillis();
              RecordFact("result", ui_handle_button("Pass", nullptr, "Fail"));
              RecordFact("waited", (ProgramMillis() - start) / 1000);
              hands.join();
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("result"), "1");
  // Less than the full minute is asked for, but 40 seconds is already two key waits of 20 seconds.
  EXPECT_GE(std::stoi(Fact("waited")), 40);
}

using KeyQueueTest = UiTest;

TEST_F(KeyQueueTest, WaitTimesOutAfterTwentySeconds) {
  StartPhone(PhoneOf(kScreens[0]));
  ASSERT_EQ(RunOnPhone([&] {
              // At 20x the 20 s wait takes a second: a stall of the machine far
              // shorter than that cannot move the wait past its bounds below.
              host::SetClockRate(20);
              ui_init();
              long long start = ProgramMillis();
              // Nothing is pressed during this wait, so it runs its full length and returns 110,
              // the answer for a time-out.
              RecordFact("key", ui_wait_key());
              RecordFact("waited", ProgramMillis() - start);
              // A key that arrives during the wait ends it at once.
              std::thread hands([&] {
                PauseReal(20);  // 0.4 s of program time
                Press(0, KEY_VOLUMEUP);
              });
              start = ProgramMillis();
              RecordFact("late key", ui_wait_key());
              RecordFact("pressed after", ProgramMillis() - start);
              hands.join();
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("key"), "110");
  EXPECT_GE(std::stoll(Fact("waited")), 20000);
  // The upper bound is two full waits, so a wait that silently started over would be noticed.
  EXPECT_LT(std::stoll(Fact("waited")), 40000);
  EXPECT_EQ(Fact("late key"), "115");
  // Below 20 seconds the answer must have come from the key and not from the time-out.
  EXPECT_LT(std::stoll(Fact("pressed after")), 20000);
}

TEST_F(KeyQueueTest, HoldsTwoHundredFiftySixKeysInOrderWithRepeats) {
  StartPhone(PhoneOf(kScreens[0]));
  ASSERT_EQ(RunOnPhone([&] {
              host::SetClockRate(200);
              ui_init();
              // 300 presses of changing keys; one key held down repeats.
              for (int i = 0; i < 300; i++) {
                // The codes stay within 2 to 101, clear of 110, which would look like a time-out
                // and end the count below too early. Press number 1 is volume up sent with value
                // 2, the input system's value for a key repeat.
                int code = i == 1 ? KEY_VOLUMEUP : KEY_1 + i % 100;
                Send(0, EV_KEY, code, i == 1 ? 2 : 1);
                // Releases have value 0 and are not queued: the 300 of them do not show in the
                // count.
                Send(0, EV_KEY, code, 0);
              }
              Send(0, EV_KEY, KEY_F24, 1);  // queued no more
              // The input thread reads this report only after it handled every key.
              Send(0, EV_SYN, SYN_REPORT, 0);
              // 300 presses with their releases, the F24 press and the closing report make 602
              // events. Waiting for them means that the queue is read only after the input thread
              // has filled it.
              const long sent = 300 * 2 + 2;
              for (int i = 0; i < kPatienceMs && host::InputEventsRead(0) < sent; i++) PauseReal(1);
              std::string keys;
              int count = 0;
              // Empties the queue one key at a time; the wait that finds it empty times out, which
              // takes 100 real milliseconds at this clock rate.
              for (int key = ui_wait_key(); key != KEY_WAIT_TIMEOUT; key = ui_wait_key()) {
                if (count < 3) keys += std::to_string(key) + " ";
                count++;
              }
              RecordFact("first", keys);
              RecordFact("count", count);
              return 0;
            }),
            0);
  // KEY_1 is 2, then the repeated volume up, then KEY_1 + 2 = 4. The oldest keys are kept in
  // order, and what arrives at a full queue is dropped: 44 of the 300 presses and F24.
  EXPECT_EQ(Fact("first"), "2 115 4 ");
  EXPECT_EQ(Fact("count"), "256");
}

TEST_F(KeyQueueTest, PushResultAndClear) {
  StartPhone(PhoneOf(kScreens[0]));
  ASSERT_EQ(RunOnPhone([&] {
              host::SetClockRate(200);
              ui_init();
              // Results go into the queue as the keys they stand for: 0 as back (158), 1 as volume
              // down (114) and 2 as power (116). 3 and -1 add nothing, so six calls leave four
              // keys.
              for (int index : {0, 1, 2, 3, -1, 2}) ui_push_result(index);
              std::string keys;
              for (int key = ui_wait_key(); key != KEY_WAIT_TIMEOUT; key = ui_wait_key()) {
                keys += std::to_string(key) + " ";
              }
              RecordFact("keys", keys);
              for (int i = 0; i < 10; i++) ui_push_result(1);
              // Drops all ten results at once, so the next wait finds nothing and returns 110.
              ui_clear_key_queue();
              RecordFact("after clear", ui_wait_key());
              // A worker's result ends the operator's wait.
              std::thread worker([] {
                if (WaitForLogLines("mmitest waite key", 1)) ui_push_result(2);
              });
              // The worker's result 2 arrives as the power key, which this wait answers with 2,
              // just as if the operator had pressed it.
              RecordFact("worker", ui_handle_button("Pass", nullptr, "Fail"));
              worker.join();
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("keys"), "158 114 116 116 ");
  EXPECT_EQ(Fact("after clear"), "110");
  EXPECT_EQ(Fact("worker"), "2");
}

// A worker's verdict against the operator's key: whichever the wait meets
// first decides, and a worker learns whether its verdict did.
TEST_F(KeyQueueTest, TheFirstOfAWorkersVerdictAndTheOperatorsKeyDecides) {
  StartPhone(PhoneOf(kScreens[0]));
  ASSERT_EQ(RunOnPhone([&] {
              host::SetClockRate(200);
              ui_init();
              // Committed before the wait begins: the wait answers at once.
              ui_verdict_open();
              RecordFact("early commit", ui_verdict_commit(1));
              RecordFact("early wait", ui_handle_button("Pass", nullptr, "Fail"));
              // The wait has taken its answer, so the round is closed and a further verdict is
              // refused until the next open.
              RecordFact("commit after the wait", ui_verdict_commit(2));
              // The operator's key first: the worker's later verdict is refused.
              ui_verdict_open();
              std::thread hands([&] {
                // The early wait logged the first line, so the operator acts on the second.
                if (WaitForLogLines("mmitest waite key", 2)) Press(0, KEY_POWER);
              });
              RecordFact("key wait", ui_handle_button("Pass", nullptr, "Fail"));
              hands.join();
              RecordFact("late commit", ui_verdict_commit(1));
              // A key queued before the commit but not taken yet: the verdict
              // that is already on the screen decides.
              ui_clear_key_queue();
              ui_verdict_open();
              // Puts the key straight into the queue from this thread, so it is certain to be
              // there before the commit.
              key_queue_push(KEY_POWER);
              RecordFact("commit over a queued key", ui_verdict_commit(1));
              // The callback accepts whatever key it is given, so the order of verdict and key
              // alone decides. The answer is 114, the key for pass, and not the queued 116.
              RecordFact("answer", key_queue_wait_answer([](int, const void*) { return true; },
                                                          nullptr));
              // No pass while pass is refused; a fail still decides.
              ui_clear_key_queue();
              ui_verdict_open();
              pass_disabled = 1;
              // The refused pass returns 0 but does not use up the round: the fail right after it
              // is still taken, and the wait answers 2.
              RecordFact("refused pass", ui_verdict_commit(1));
              RecordFact("fail", ui_verdict_commit(2));
              RecordFact("refused wait", ui_handle_button("Pass", nullptr, "Fail"));
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("early commit"), "1");
  EXPECT_EQ(Fact("early wait"), "1");
  EXPECT_EQ(Fact("commit after the wait"), "0");
  EXPECT_EQ(Fact("key wait"), "2");
  EXPECT_EQ(Fact("late commit"), "0");
  EXPECT_EQ(Fact("commit over a queued key"), "1");
  EXPECT_EQ(Fact("answer"), "114");
  EXPECT_EQ(Fact("refused pass"), "0");
  EXPECT_EQ(Fact("fail"), "1");
  EXPECT_EQ(Fact("refused wait"), "2");
}

// A worker that allows or refuses pass while the wait runs redraws the bar with
// it: a pass key is taken exactly while the pass button is shown.
TEST_F(UiButtonTest, AWorkersPassDisabledChangesTheBarWithTheKeys) {
  StartPhone(PhoneOf(kScreens[0]));
  ASSERT_EQ(RunOnPhone([&] {
              host::SetClockRate(200);
              ui_init();
              ui_fill_locked();
              gr_flip();
              // The first wait begins with pass refused, so its bar has no pass button until the
              // worker allows it.
              pass_disabled = 1;
              std::thread worker([&] {
                if (!WaitForLogLines("mmitest waite key", 1)) return;
                ui_set_pass_disabled(0, "Pass", nullptr, "Fail");
                // Pressed after ui_set_pass_disabled has returned, when button and key must both
                // have changed.
                Press(0, KEY_VOLUMEDOWN);
              });
              RecordFact("allowed", ui_handle_button("Pass", nullptr, "Fail"));
              worker.join();
              // Marks where the first wait's frames end, so the checks can find the frames of the
              // second wait behind them.
              RecordFact("frames", Journal().size());
              std::thread refusing([&] {
                if (!WaitForLogLines("mmitest waite key", 2)) return;
                ui_set_pass_disabled(1, "Pass", nullptr, "Fail");
                Press(0, KEY_VOLUMEDOWN);  // refused: its button is gone
                // Ends the wait with 2; had the volume key before it been taken, the answer would
                // be 1.
                Press(0, KEY_POWER);
              });
              RecordFact("refused", ui_handle_button("Pass", nullptr, "Fail"));
              refusing.join();
              return 0;
            }),
            0);
  EXPECT_EQ(Fact("allowed"), "1");
  EXPECT_EQ(Fact("refused"), "2");
  std::vector<harness::JournalFrame> journal = Journal();
  size_t allowed_frames = std::stoul(Fact("frames"));
  // At least the background, the wait's bar and the worker's bar. It also keeps the index two
  // before the end of them in range.
  ASSERT_GE(allowed_frames, 3u);
  ASSERT_EQ(journal.size(), allowed_frames + 2);
  // The wait's bar without pass, the worker's with it; then the second wait's
  // bar with pass and the worker's without it.
  EXPECT_EQ(journal[allowed_frames - 2].FindText("Pass"), nullptr);
  EXPECT_NE(journal[allowed_frames - 1].FindText("Pass"), nullptr);
  EXPECT_NE(journal[allowed_frames].FindText("Pass"), nullptr);
  EXPECT_EQ(journal[allowed_frames + 1].FindText("Pass"), nullptr);
  EXPECT_NE(journal[allowed_frames + 1].FindText("Fail"), nullptr);
}

// menu_change on pages of three rows.
struct MenuState {
  // The part of a menu that a key can move, named as in menu. Items count from 0 over the whole
  // menu, page_end is exclusive and pages count from 1: page 2 of seven rows, three to a page, is
  // {7, 3, 3, 6, 3, 2}.
  int item_total, cur_item, page_start, page_end, page_total, cur_page;
};

struct MenuChangeCase {
  const char* what;
  MenuState before;
  int action;
  int result;
  MenuState after;
};

// Needs no phone: menu_change works on the menu's numbers and max_items alone, so the page size is
// set by hand.
TEST(MenuChangeTest, PageTurnsWrapsAndRows) {
  max_items = 3;
  // Positive actions pick a row of the current page, counted from 1; -7 is next page, -3 down, -4
  // select, -5 back, -6 home and -1 nothing. The result is the index of the chosen item, -1 to
  // stay in the menu or -2 to leave it. Row 1 on page 2 is item 3 + 1 - 1 = 3. A row that the page
  // does not have leaves the menu as it was, like row 2 on the last page, which holds just item 6.
  const MenuChangeCase cases[] = {
      {"row 2 of page 1", {7, 0, 0, 3, 3, 1}, 2, 1, {7, 1, 0, 3, 3, 1}},
      {"row 1 of page 2", {7, 0, 3, 6, 3, 2}, 1, 3, {7, 3, 3, 6, 3, 2}},
      {"row past a short page", {7, 6, 6, 7, 3, 3}, 2, -1, {7, 6, 6, 7, 3, 3}},
      {"fourth row of a three-row page", {3, 1, 0, 3, 1, 1}, 4, -1, {3, 1, 0, 3, 1, 1}},
      {"next page", {7, 1, 0, 3, 3, 1}, -7, -1, {7, 3, 3, 6, 3, 2}},
      {"next page to the short last page", {7, 4, 3, 6, 3, 2}, -7, -1, {7, 6, 6, 7, 3, 3}},
      {"next page wraps to page 1", {7, 6, 6, 7, 3, 3}, -7, -1, {7, 0, 0, 3, 3, 1}},
      {"next page of a one-page menu keeps the row", {2, 1, 0, 2, 1, 1}, -7, -1,
       {2, 1, 0, 2, 1, 1}},
      {"down within the page", {7, 0, 0, 3, 3, 1}, -3, -1, {7, 1, 0, 3, 3, 1}},
      {"down onto the next page", {7, 2, 0, 3, 3, 1}, -3, -1, {7, 3, 3, 6, 3, 2}},
      {"down onto the short last page", {7, 5, 3, 6, 3, 2}, -3, -1, {7, 6, 6, 7, 3, 3}},
      {"down past the last row wraps to page 1", {7, 6, 6, 7, 3, 3}, -3, -1, {7, 0, 0, 3, 3, 1}},
      {"down in a one-page menu wraps", {2, 1, 0, 2, 1, 1}, -3, -1, {2, 0, 0, 2, 1, 1}},
      {"select", {7, 4, 3, 6, 3, 2}, -4, 4, {7, 4, 3, 6, 3, 2}},
      {"back leaves", {7, 4, 3, 6, 3, 2}, -5, -2, {7, 4, 3, 6, 3, 2}},
      {"home leaves", {7, 4, 3, 6, 3, 2}, -6, -2, {7, 4, 3, 6, 3, 2}},
      {"no action", {7, 4, 3, 6, 3, 2}, -1, -1, {7, 4, 3, 6, 3, 2}},
  };
  for (const MenuChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Title and rows stay null, since these moves need no row's contents.
    menu m{};
    m.item_total = static_cast<uint8_t>(c.before.item_total);
    m.cur_item = static_cast<uint8_t>(c.before.cur_item);
    m.page_start = static_cast<uint8_t>(c.before.page_start);
    m.page_end = static_cast<uint8_t>(c.before.page_end);
    m.page_total = static_cast<uint8_t>(c.before.page_total);
    m.cur_page = static_cast<uint8_t>(c.before.cur_page);
    EXPECT_EQ(menu_change(&m, c.action), c.result);
    EXPECT_EQ(m.cur_item, c.after.cur_item);
    EXPECT_EQ(m.page_start, c.after.page_start);
    EXPECT_EQ(m.page_end, c.after.page_end);
    EXPECT_EQ(m.cur_page, c.after.cur_page);
  }
}

// Codes 1 up to max_items are touched rows and become the action of the same number. With 14 rows
// to a page 14 is the last; 15 and 0 give -1, no action. In a menu, power goes back and the back
// key 158 does nothing, unlike in the button waits. 106 and 107, there fail and next, mean home
// and next page here.
TEST_F(KeyQueueTest, KeysBecomeMenuActions) {
  StartPhone(PhoneOf(kScreens[0]));
  const struct {
    int key, action;
  } cases[] = {{1, 1}, {14, 14}, {15, -1}, {0, -1}, {106, -6}, {107, -7}, {114, -3},
               {115, -4}, {116, -5}, {158, -1}, {110, -1}, {105, -1}};
  ASSERT_EQ(RunOnPhone([&] {
              ui_init();  // 14 menu rows
              for (const auto& c : cases) RecordFact(std::to_string(c.key), device_handle_key(c.key));
              return 0;
            }),
            0);
  for (const auto& c : cases) EXPECT_EQ(Fact(std::to_string(c.key)), std::to_string(c.action)) << c.key;
  std::string log = root().LogText();
  EXPECT_NE(log.find("device_handle_key: press item No = 14"), std::string::npos);
  EXPECT_NE(log.find("device_handle_key: press KEY_VOLUMEDOWN, the action: HIGHLIGHT_DOWN"),
            std::string::npos);
}

}  // namespace
