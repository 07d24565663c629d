#pragma once

// A procedure of a progress dialog as a chain of steps, each run on the GUI
// thread after its own pause through a single-shot timer: the dialog stays
// responsive between the steps and the GUI thread never waits. A step that
// returns false ends the chain (after a failure it reported); so does one that
// throws, after the exception was reported as a slot's would be. The chain and
// its timers go with the context object.
//
//   steps.Then(pause, [&] { status->setText("..."); return true; })
//        .Then([&] { return DoWork(); });
//   steps.Start([&] { dialog.done(0); });

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

class QObject;

namespace ostrane::tools {

class CTimedSteps {
 public:
  using Step = std::function<bool()>;

  explicit CTimedSteps(QObject* context) : context_(context) {}

  // Appends a step run `pause` after the step before it.
  CTimedSteps& Then(std::chrono::milliseconds pause, Step step);
  // Appends a step run right after the step before it.
  CTimedSteps& Then(Step step) { return Then(std::chrono::milliseconds(0), std::move(step)); }

  // Runs the chain from its first step; `done` runs once at its end, also when a
  // step ended it early.
  void Start(std::function<void()> done);
  bool Running() const { return running_; }

 private:
  void RunFrom(std::size_t index);
  void Finish();

  struct Entry {
    std::chrono::milliseconds pause;
    Step step;
  };
  QObject* context_;
  std::vector<Entry> entries_;
  std::function<void()> done_;
  bool running_ = false;
};

}  // namespace ostrane::tools
