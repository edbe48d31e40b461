// Per-thread key, destructor table and owner table.
#include "base/per_thread.h"

#include <cstring>

#include "base/absl_internal.h"

namespace base {
namespace {

// Gives each thread a zeroed block of pointer slots, held as the thread's value of one
// process-wide pthread key. PerThreadSlots makes the key and the block on first use. At thread
// exit pthread calls PerThreadKeyDestructor, which runs the slot destructors, clears the owner
// entries that name the block and then frees it. The destructor table is guarded by
// destructor_lock, while the owner table is reached through atomics.
constexpr char kLogFile[] = "base/per_thread";
constexpr int kKeyCreateLine = 163;
constexpr char kKeyCreateExpression[] =
    "pthread_key_create(&per_thread_key, [](void* v) { "
    "PerThread::KeyDest(reinterpret_cast<void **>(v)); }) == 0";

// Slot destructors may store new values; a few passes let them settle.
constexpr int kDestructorPasses = 4;

pthread_key_t per_thread_key = 0;

BASE_GLOBAL_SPIN_LOCK(destructor_lock);
PerThreadSlotDestructor slot_destructors[kPerThreadSlotCount];

PerThreadOwnerTable owner_table;

// Runs each set slot's destructor once; false when none ran.
bool RunSlotDestructors(void** slots, const PerThreadSlotDestructor* destructors) {
  bool any_ran = false;
  for (int i = 0; i < kPerThreadSlotCount; ++i) {
    void* value = slots[i];
    if (value == nullptr || destructors[i] == nullptr) continue;
    // Cleared before the call, so that a value the destructor stores back into this slot survives
    // for the next pass.
    slots[i] = nullptr;
    destructors[i](value);
    any_ran = true;
  }
  return any_ran;
}

void ReleaseOwnerEntries(void** block) {
  for (PerThreadOwnerEntry& entry : owner_table.entries) {
    if (entry.owner.load(std::memory_order_relaxed) != block) continue;
    // The fences keep the three relaxed stores in order: busy goes to 1, owner to null, busy back
    // to 0.
    entry.busy.store(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    entry.owner.store(nullptr, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    entry.busy.store(0, std::memory_order_relaxed);
  }
}

}  // namespace

void CreatePerThreadKey() {
  // Key 0 is what "not created" looks like, so a key of 0 is not kept.
  while (per_thread_key == 0) {
    if (pthread_key_create(&per_thread_key, &PerThreadKeyDestructor) != 0) {
      BASE_RAW_LOG(absl::LogSeverity::kFatal, kLogFile, kKeyCreateLine, "Check %s failed: %s",
                   kKeyCreateExpression, "");
    }
  }
}

pthread_key_t PerThreadKey() { return per_thread_key; }

void PerThreadKeyDestructor(void* block) {
  void** slots = static_cast<void**>(block);
  PerThreadSlotDestructor destructors[kPerThreadSlotCount];
  {
    // Copying the table lets the destructors run without the lock, so one of them may call
    // SetPerThreadSlotDestructor without waiting on its own thread.
    SpinLockHolder hold(&destructor_lock);
    std::memcpy(destructors, slot_destructors, sizeof(destructors));
  }
  // The slot destructors may still look the block up.
  pthread_setspecific(per_thread_key, slots);
  for (int pass = 0; pass < kDestructorPasses; ++pass) {
    if (!RunSlotDestructors(slots, destructors)) break;
  }
  // Must be null on return: pthread calls a key's destructor again for a value that is still set,
  // and this block is about to be freed.
  pthread_setspecific(per_thread_key, nullptr);
  ReleaseOwnerEntries(slots);
  LowLevelAlloc::Free(slots);
  owner_table.trailing_word.store(0, std::memory_order_relaxed);
}

void SetPerThreadSlotDestructor(int index, PerThreadSlotDestructor destructor) {
  if (index < 0 || index >= kPerThreadSlotCount) return;
  SpinLockHolder hold(&destructor_lock);
  slot_destructors[index] = destructor;
}

void** PerThreadSlots() {
  CreatePerThreadKey();
  auto* slots = static_cast<void**>(pthread_getspecific(per_thread_key));
  if (slots != nullptr) return slots;
  constexpr size_t kBlockSize = sizeof(void*) * kPerThreadSlotCount;
  slots = static_cast<void**>(LowLevelAlloc::Alloc(kBlockSize));
  // A null slot means "not set" to RunSlotDestructors, so the block must not start with leftover
  // bytes.
  std::memset(slots, 0, kBlockSize);
  pthread_setspecific(per_thread_key, slots);
  return slots;
}

PerThreadOwnerTable& PerThreadOwners() { return owner_table; }

}  // namespace base
