// Tests of the per-thread key: creation, the destructor passes at thread exit,
// the owner-table release, and the fatal raw line when no key can be made.
#include "base/per_thread.h"

#include <pthread.h>

#include <thread>
#include <vector>

#include "base/logging.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// What the slot destructors saw, filled by the exiting thread.
struct DestructorRecord {
  std::vector<int> calls;  // slot values destroyed, in order
  bool block_visible = true;
  int self_renewing_calls = 0;
};
DestructorRecord* record = nullptr;

constexpr int kPlainSlot = 3;
constexpr int kRenewingSlot = 7;
constexpr int kEarlierSlot = 1;
constexpr int kStubbornSlot = 511;

int ValueOf(void* value) { return static_cast<int>(reinterpret_cast<intptr_t>(value)); }
void* AsValue(int value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

void RecordDestroy(void* value) {
  record->calls.push_back(ValueOf(value));
  if (pthread_getspecific(PerThreadKey()) == nullptr) record->block_visible = false;
}

// Stores a value in an earlier slot while being destroyed: a second pass runs it.
void DestroyAndFillEarlierSlot(void* value) {
  RecordDestroy(value);
  static_cast<void**>(pthread_getspecific(PerThreadKey()))[kEarlierSlot] = AsValue(99);
}

// Stores itself again every time: the passes stop after four.
void DestroyAndRenew(void* value) {
  ++record->self_renewing_calls;
  static_cast<void**>(pthread_getspecific(PerThreadKey()))[kStubbornSlot] = value;
}

TEST(PerThreadKeyTest, CreatedOnceAndNonzero) {
  CreatePerThreadKey();
  pthread_key_t key = PerThreadKey();
  EXPECT_NE(key, 0u);
  CreatePerThreadKey();
  EXPECT_EQ(PerThreadKey(), key);
}

TEST(PerThreadKeyTest, ThreadExitRunsSlotDestructorsAndReleasesOwners) {
  DestructorRecord seen;
  record = &seen;
  SetPerThreadSlotDestructor(kPlainSlot, &RecordDestroy);
  SetPerThreadSlotDestructor(kRenewingSlot, &DestroyAndFillEarlierSlot);
  SetPerThreadSlotDestructor(kEarlierSlot, &RecordDestroy);
  SetPerThreadSlotDestructor(kStubbornSlot, &DestroyAndRenew);
  PerThreadOwnerTable& owners = PerThreadOwners();
  void** thread_block = nullptr;
  static int other_block = 0;

  std::thread([&] {
    void** slots = PerThreadSlots();
    EXPECT_EQ(PerThreadSlots(), slots);
    thread_block = slots;
    slots[kPlainSlot] = AsValue(1);
    slots[kRenewingSlot] = AsValue(2);
    slots[kStubbornSlot] = AsValue(3);
    slots[10] = AsValue(4);  // no destructor: left alone
    owners.entries[5].owner = slots;
    owners.entries[6].owner = reinterpret_cast<void**>(&other_block);
    owners.entries[4095].owner = slots;
    owners.trailing_word = 1;
  }).join();

  EXPECT_EQ(seen.calls, (std::vector<int>{1, 2, 99}));
  EXPECT_TRUE(seen.block_visible);
  EXPECT_EQ(seen.self_renewing_calls, 4);
  EXPECT_EQ(owners.entries[5].owner.load(), nullptr);
  EXPECT_EQ(owners.entries[5].busy.load(), 0);
  EXPECT_EQ(owners.entries[4095].owner.load(), nullptr);
  EXPECT_EQ(owners.entries[6].owner.load(), reinterpret_cast<void**>(&other_block));
  EXPECT_EQ(owners.trailing_word.load(), 0);
  EXPECT_NE(thread_block, nullptr);
  for (int slot : {kPlainSlot, kRenewingSlot, kEarlierSlot, kStubbornSlot}) {
    SetPerThreadSlotDestructor(slot, nullptr);
  }
  owners.entries[6].owner = nullptr;
  record = nullptr;
}

TEST(PerThreadKeyTest, ThreadWithoutBlockRunsNothing) {
  DestructorRecord seen;
  record = &seen;
  SetPerThreadSlotDestructor(kPlainSlot, &RecordDestroy);
  std::thread([] {}).join();
  EXPECT_TRUE(seen.calls.empty());
  SetPerThreadSlotDestructor(kPlainSlot, nullptr);
  record = nullptr;
}

TEST(PerThreadKeyDeathTest, FailedKeyCreationIsFatal) {
  // A fresh process, where the key is not created yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto exhaust_keys_then_create = [] {
    base_logging::InstallLogHooks();
    pthread_key_t spare;
    while (pthread_key_create(&spare, nullptr) == 0) {
    }
    CreatePerThreadKey();
  };
  EXPECT_DEATH(exhaust_keys_then_create(),
               "^F0000 00:00:[0-9]+\\.[0-9]{6} +[0-9]+ per_thread:163\\] RAW: Check "
               "pthread_key_create\\(&per_thread_key, \\[\\]\\(void\\* v\\) \\{ "
               "PerThread::KeyDest\\(reinterpret_cast<void \\*\\*>\\(v\\)\\); \\}\\) == 0 "
               "failed: \n");
}

}  // namespace
}  // namespace base
