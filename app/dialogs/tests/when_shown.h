#pragma once
// Acts on a modal dialog from inside its own loop: a task posted to the GUI
// thread looks for the dialog as the active window and posts itself again
// until it is there.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/ui/ui.h"

namespace dialogtest {

// Runs act on the modal dialog of type T once it is the active window (the
// task posts itself again until then, for up to 30 seconds).
template <class T>
void WhenShown(std::function<void(T&)> act,
               std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                                std::chrono::seconds(30)) {
  ui::PostTask([act = std::move(act), deadline]() mutable {
    if (auto* dialog = dynamic_cast<T*>(ui::GetActiveWindow())) {
      act(*dialog);
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the dialog did not show";
      return;
    }
    std::this_thread::yield();
    WhenShown<T>(std::move(act), deadline);
  });
}

}  // namespace dialogtest
