/*
 * Keeps the CAP, NUM and SCRL status-bar panes in step with a lock-state source. The constructor
 * adds the three panes, starts a timer that calls Poll on each status refresh, and polls once so
 * the panes are right at once. SetSource swaps the source and polls again. Each pane keeps its own
 * name as a property, and Show either writes that name or clears the text.
 */
#include "monitor/LockIndicators.h"

#include "platform/gui/Durations.h"
#include "platform/gui/SlotGuard.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <utility>

namespace ostrane::monitor {
namespace {

QLabel* AddPane(QStatusBar* statusBar, const QString& name) {
  auto* pane = new QLabel(statusBar);
  pane->setObjectName(QStringLiteral("Indicator") + name);
  pane->setAlignment(Qt::AlignCenter);
  pane->setFrameShape(QFrame::Panel);
  pane->setFrameShadow(QFrame::Sunken);
  // As wide as its name, shown or not, so the panes never move.
  pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(name) + 8);
  // Show reads the name back from this property, so a pane needs no separate lookup to restore its
  // text.
  pane->setProperty("indicatorName", name);
  statusBar->addPermanentWidget(pane);
  return pane;
}

void Show(QLabel* pane, bool on) { pane->setText(on ? pane->property("indicatorName").toString() : QString()); }

}  // namespace

LockIndicators::LockIndicators(QStatusBar* statusBar, LockStateSource source)
    : QObject(statusBar),
      source_(std::move(source)),
      caps_(AddPane(statusBar, QStringLiteral("CAP"))),
      num_(AddPane(statusBar, QStringLiteral("NUM"))),
      scroll_(AddPane(statusBar, QStringLiteral("SCRL"))),
      timer_(new QTimer(this)) {
  // The tick runs through gui::Guarded, like the frame's other slots.
  connect(timer_, &QTimer::timeout, this, gui::Guarded([this] { Poll(); }));
  timer_->start(gui::CurrentDurations().statusRefresh);
  Poll();
}

void LockIndicators::SetSource(LockStateSource source) {
  source_ = std::move(source);
  Poll();
}

void LockIndicators::Poll() {
  // An empty source function and a source that returns nothing both blank all three panes.
  const std::optional<LockKeys> keys = source_ ? source_() : std::nullopt;
  Show(caps_, keys && keys->caps);
  Show(num_, keys && keys->num);
  Show(scroll_, keys && keys->scroll);
}

}  // namespace ostrane::monitor
