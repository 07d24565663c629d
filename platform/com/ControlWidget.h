#pragma once

// The widget side of a control: the control draws in a widget under the
// container's parent, runs its verbs, names its property pages, and uses the
// container's user-interface seam and durations while it lives (a library
// linked statically holds its own copies of both, which the container's tests
// could not reach otherwise). Only forward declarations: no Qt here.

#include "platform/com/Com.h"

#include <string>
#include <vector>

class QWidget;

namespace ostrane::gui {
class UiSeam;
struct Durations;
}  // namespace ostrane::gui

namespace ostrane::com {

// Verbs a container may ask for.
constexpr int OLEIVERB_PRIMARY = 0;
constexpr int OLEIVERB_PROPERTIES = -7;

class IDispatch;

constexpr Guid IID_IControlWidget{"{5B319C8B-52B3-4FCD-B34B-97C29F07B386}"};

class IControlWidget : public IUnknown {
 public:
  // The container's seam and durations (either may be null: the control's own
  // then), in force inside the control until it is destroyed. Call before CreateWidget.
  virtual HRESULT SetHost(gui::UiSeam* ui, const gui::Durations* durations) = 0;
  // The control's widget, created once under `parent`; the control owns it.
  virtual HRESULT CreateWidget(QWidget* parent, QWidget** widget) = 0;
  virtual HRESULT DoVerb(int verb) = 0;
  // The class ids of the control's property pages.
  virtual HRESULT GetPages(std::vector<Guid>* pages) = 0;
};

constexpr Guid IID_IPropertyPageWidget{"{555D14CB-D18D-4DEB-9B5A-CA64C7C0A68C}"};

// A property page: it shows the properties of `object` and writes them back on Apply.
class IPropertyPageWidget : public IUnknown {
 public:
  virtual HRESULT SetObject(IDispatch* object) = 0;
  virtual HRESULT CreateWidget(QWidget* parent, QWidget** widget) = 0;
  // The page's caption ("General").
  virtual HRESULT GetTitle(std::string* title) = 0;
  virtual HRESULT Apply() = 0;
};

}  // namespace ostrane::com
