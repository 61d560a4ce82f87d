// A reference to something callable, for a parameter that is called before
// the function that takes it returns and is never kept: two pointers, no
// allocation, and no type-erasure code per callable type beyond the call
// itself (std::function adds a manager function and its construction and
// destruction at every call site). The callable must outlive the call, as a
// lambda written in the argument list does.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace palisade {

template <class Signature>
class FunctionRef;

template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
 public:
  template <class Callable,
            class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<Callable>, FunctionRef> &&
                                     std::is_invocable_r_v<Result, Callable&, Args...>>>
  FunctionRef(Callable&& callable) {  // NOLINT: converts like std::function
    using Target = std::remove_reference_t<Callable>;
    if constexpr (std::is_function_v<Target>) {
      object_ = reinterpret_cast<void*>(&callable);
    } else {
      object_ = const_cast<void*>(static_cast<const void*>(std::addressof(callable)));
    }
    call_ = [](void* object, Args... args) -> Result {
      if constexpr (std::is_function_v<Target>)
        return (*reinterpret_cast<Target*>(object))(std::forward<Args>(args)...);
      else
        return (*static_cast<Target*>(object))(std::forward<Args>(args)...);
    };
  }

  Result operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;  // the callable, or the function itself
  Result (*call_)(void*, Args...);
};

}  // namespace palisade
