// Runs test items on the simulated phone as an operator does, for the tests of
// the items and the menus: from a test list of the root menu, which writes its
// result image when it is left, or in an automatic sequence, which ends with its
// report. Every wait has the common real-time limit, harness::kPatience.
#pragma once

#include <string>

#include "harness/screen_reader.h"
#include "testing/bench_phone.h"

namespace bench {

// Opens the list of root row `list_row` (kPhoneSingle, kBoardSingle or
// kProposed) and waits until it is shown, with the row `row` when one is named.
bool OpenList(Phone& phone, int list_row, const std::string& row = "");
// Starts row `row` of the list shown, of `rows` rows, and waits until it began.
bool RunRow(Phone& phone, int row, int rows);
// Opens the list and starts its first row: its only item when the support
// table lists only that one.
bool RunOnlyItem(Phone& phone, int list_row = kPhoneSingle);

// Waits until the item titled `title` has logged its time.
bool WaitForItemEnd(Phone& phone, const std::string& title);
// Waits until the items started from the list shown have logged their times
// and the list is drawn again behind them. The single-test lists empty the key
// queue in between, so a key sent before that is lost.
bool WaitForListAgain(Phone& phone);
// Waits until the item last started from the list shown has begun a button
// wait, which empties the key queue first, and presses `key`.
bool Answer(Phone& phone, int key);

// Once the items run from the list have ended: leaves the list when it is
// drawn again and waits until it has written the image that keeps its items'
// results (the board image for the proposed list, which writes both).
bool LeaveList(Phone& phone);
// LeaveList for a phone without a usable screen, where the list cannot be seen
// being drawn again: presses back (power) until the phone's single-test list is
// left, since keys pressed while it empties its queue are lost, and waits until
// it has written the phone image.
bool LeavePhoneListWithoutScreen(Phone& phone);
// The result byte of case `id` in `image_file`, or -1 when it holds no image.
int ResultOf(const Phone& phone, int id, const char* image_file = kPhoneFile);
// Leaves the list and returns the result byte of case `id` in the image that
// keeps its items' results, or -1 when the image was not written.
int ResultAfterLeaving(Phone& phone, int id);

// Starts hwbench with no headset plugged in and runs the phone's automatic
// sequence, whose FM item waits for the operator while the pre-tests run in
// the background. Once the log holds `pretest_end` the operator fails FM;
// returns the report that follows, or null when it was not shown.
const harness::JournalFrame* ReportAfterFailingFm(Phone& phone, const std::string& pretest_end);
// Once the report of the automatic sequence is shown: answers "Back" when its
// button wait has begun (it empties the key queue first) and waits until the
// sequence's image is written.
bool LeaveReport(Phone& phone);

}  // namespace bench
