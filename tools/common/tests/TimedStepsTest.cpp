// The stepped procedure: steps run in order with their pauses on the event
// loop, a step that returns false or throws ends the chain, and the end runs once.

#include "platform/gui/ScriptedUi.h"
#include "tools/common/TimedSteps.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace ostrane::tools {
namespace {

using namespace std::chrono_literals;

struct Case {
  const char* name;
  int endingStep;  // the step that ends the chain: -1 none, else its index
  bool throws;
  std::string expected;
};

TEST(TimedStepsTest, StepsRunInOrderUntilOneEndsTheChain) {
  for (const Case& c : {Case{"all run", -1, false, "0123E"}, Case{"second refuses", 1, false, "01E"},
                        Case{"third throws", 2, true, "012E"}}) {
    SCOPED_TRACE(c.name);
    gui::ScriptedUi ui;
    if (c.throws) ui.AnswerMessageBox(gui::IDOK);
    QObject context;
    CTimedSteps steps(&context);
    std::string trail;
    auto step = [&](int i) {
      return [&, i] {
        trail += std::to_string(i);
        if (i == c.endingStep && c.throws) throw std::runtime_error("step failed");
        return i != c.endingStep;
      };
    };
    steps.Then(step(0)).Then(5ms, step(1)).Then(step(2)).Then(5ms, step(3));
    int ends = 0;
    steps.Start([&] {
      trail += 'E';
      ++ends;
    });
    EXPECT_EQ(trail, "0") << "the first paused step waits for the event loop";
    EXPECT_TRUE(steps.Running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !steps.Running(); }, 20000));
    QTest::qWait(20);
    EXPECT_EQ(trail, c.expected);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(ui.MessageTexts().size(), c.throws ? 1 : 0);
  }
}

TEST(TimedStepsTest, NothingRunsOnceTheContextIsGone) {
  std::string trail;
  {
    QObject context;
    CTimedSteps steps(&context);
    steps.Then(5ms, [&] {
      trail += "ran";
      return true;
    });
    steps.Start([&] { trail += "end"; });
  }
  QTest::qWait(30);
  EXPECT_EQ(trail, "");
}

}  // namespace
}  // namespace ostrane::tools
