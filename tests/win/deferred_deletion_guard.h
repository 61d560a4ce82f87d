// The file layer's deferred deletion (the restart layer, or a test's own
// handler) as a test found it: whatever the test installs goes again when the
// guard's scope ends, so that no later test depends on the order of tests.
#pragma once

#include "lib/file_ops.h"

namespace testsupport {

class SavedDeferredDeletion {
 public:
  SavedDeferredDeletion() : saved_(palisade::deferredDeletion()) {}
  ~SavedDeferredDeletion() { palisade::setDeferredDeletion(saved_); }
  SavedDeferredDeletion(const SavedDeferredDeletion&) = delete;
  SavedDeferredDeletion& operator=(const SavedDeferredDeletion&) = delete;

 private:
  palisade::DeferredDeletion saved_;
};

}  // namespace testsupport
