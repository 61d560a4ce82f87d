// A value of each thread (a pointer or a small integer), kept in a slot of
// the system's thread storage, so the runtime needs no thread library for
// it. Every thread starts with zero.
#pragma once

#include <windows.h>

#include <cstdint>
#include <type_traits>

namespace palisade {

class ThreadSlotStorage {
 public:
  constexpr ThreadSlotStorage() = default;
  ThreadSlotStorage(const ThreadSlotStorage&) = delete;
  ThreadSlotStorage& operator=(const ThreadSlotStorage&) = delete;

  // Neither call changes the thread's last-error value.
  void* get();
  void set(void* value);

 private:
  DWORD index();

  INIT_ONCE once_ = INIT_ONCE_STATIC_INIT;
  DWORD index_ = TLS_OUT_OF_INDEXES;
};

template <typename T>
class ThreadSlot {
  static_assert((std::is_pointer_v<T> || std::is_integral_v<T>) && sizeof(T) <= sizeof(void*),
                "a slot holds a pointer or an integer of at most a pointer's size");

 public:
  constexpr ThreadSlot() = default;

  // Read and written like the variable it stands for.
  operator T() { return get(); }
  ThreadSlot& operator=(T value) {
    set(value);
    return *this;
  }

  T get() {
    void* value = storage_.get();
    if constexpr (std::is_pointer_v<T>)
      return static_cast<T>(value);
    else
      return static_cast<T>(reinterpret_cast<intptr_t>(value));
  }
  void set(T value) {
    if constexpr (std::is_pointer_v<T>)
      storage_.set(const_cast<void*>(static_cast<const void*>(value)));
    else
      storage_.set(reinterpret_cast<void*>(static_cast<intptr_t>(value)));
  }

 private:
  ThreadSlotStorage storage_;
};

}  // namespace palisade
