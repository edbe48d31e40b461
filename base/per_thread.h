// Per-thread slots of the base library: a thread-specific key whose value is a
// block of pointer-sized slots from the low-level allocator. When a thread ends,
// the key's destructor runs the slots' destructors and frees the block.
#ifndef BASE_PER_THREAD_H_
#define BASE_PER_THREAD_H_

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace base {

inline constexpr int kPerThreadSlotCount = 512;
inline constexpr int kPerThreadOwnerCount = 4096;

using PerThreadSlotDestructor = void (*)(void* value);

// One owner-table entry: a block that some code has marked as its owner.
struct PerThreadOwnerEntry {
  std::atomic<intptr_t> busy{0};
  std::atomic<void**> owner{nullptr};
};

struct PerThreadOwnerTable {
  PerThreadOwnerEntry entries[kPerThreadOwnerCount];
  // Reset to 0 whenever a block is freed.
  std::atomic<intptr_t> trailing_word{0};
};

// Creates the key if it does not exist yet; a failure ends the process.
void CreatePerThreadKey();

// The key; 0 until it is created.
pthread_key_t PerThreadKey();

// The key's destructor, run at thread exit with the thread's block.
void PerThreadKeyDestructor(void* block);

// The destructor that runs for slot `index` (0 to kPerThreadSlotCount - 1) at
// thread exit; null for none.
void SetPerThreadSlotDestructor(int index, PerThreadSlotDestructor destructor);

// This thread's block of kPerThreadSlotCount slots, created zeroed on first use
// (and the key with it, if needed).
void** PerThreadSlots();

PerThreadOwnerTable& PerThreadOwners();

}  // namespace base

#endif  // BASE_PER_THREAD_H_
