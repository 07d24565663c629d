// The control inside falkrin.so as a container meets it: dispatch by DISPID,
// the modified flag, saved properties, the ready state and its event, the
// about box and the property page through the container's seam, the drawing,
// when the library may be unloaded, and falkrin-container's window hosting it.

#include "platform/gui/ScriptedUi.h"
#include "platform/diag/Registry.h"
#include "remoteadmin/control/ContainerWindow.h"
#include "remoteadmin/control/tests/FalkrinLibrary.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ostrane::falkrin::testing {
namespace {

using com::InvokeKind;
using com::Variant;

// An event sink that counts the events it is called with.
class CountingSink final : public com::IDispatch {
 public:
  // Only IUnknown and IDispatch requests succeed, both yielding the same IDispatch view; any other
  // iid is refused without writing to out. Each success adds a reference, so a control that
  // queries the sink and never releases it shows up in the final refs check.
  com::HRESULT QueryInterface(const com::Guid& iid, void** out) override {
    if (!(iid == com::IID_IUnknown) && !(iid == com::IID_IDispatch)) return com::E_NOINTERFACE;
    AddRef();
    *out = static_cast<com::IDispatch*>(this);
    return com::S_OK;
  }
  // AddRef and Release only move the counter. The sink lives on the test's stack, so reaching zero
  // deletes nothing.
  std::uint32_t AddRef() override { return ++refs; }
  std::uint32_t Release() override { return --refs; }
  com::HRESULT GetIDOfName(const std::string&, com::DISPID*) override { return com::DISP_E_UNKNOWNNAME; }
  // Each fired DISPID is recorded in order, whatever the kind and arguments, so a test can compare
  // the whole event sequence at once.
  com::HRESULT Invoke(com::DISPID id, InvokeKind, const std::vector<Variant>&, Variant*) override {
    events.push_back(id);
    return com::S_OK;
  }
  // Starts at 1 for the test's own hold. Back at 1 after Unadvise means the control released every
  // reference it took.
  std::uint32_t refs = 1;
  std::vector<com::DISPID> events;
};

// Any result other than S_OK fails the test without stopping it, tagged with the DISPID. The
// possibly empty Variant is still returned, so the caller's comparison also runs.
Variant Get(const com::ComPtr<com::IDispatch>& control, com::DISPID id) {
  Variant value;
  EXPECT_EQ(control->Invoke(id, InvokeKind::PropertyGet, {}, &value), com::S_OK) << id;
  return value;
}

// The HRESULT is returned unchecked so callers can assert refusals. The value travels as the
// single argument and no result is asked for.
com::HRESULT Put(const com::ComPtr<com::IDispatch>& control, com::DISPID id, const Variant& value) {
  return control->Invoke(id, InvokeKind::PropertyPut, {value}, nullptr);
}

// Members are built in declaration order, so the isolated environment exists before the library is
// loaded and is torn down after it.
class FalkrinControlTest : public ::testing::Test {
 protected:
  ostrane::testing::IsolatedRunEnvironment env_;
  com::ControlLibrary library_{FalkrinLibraryPath()};
  gui::ScriptedUi ui_;
};

TEST_F(FalkrinControlTest, PropertiesByNumberAndTheModifiedFlag) {
  ASSERT_TRUE(library_.Loaded()) << library_.Error();
  auto control = CreateControl(library_);
  auto persist = As<com::IPersistPropertyBag>(control, com::IID_IPersistPropertyBag);
  ASSERT_EQ(persist->InitNew(), com::S_OK);

  // The expected id 0 for the unknown name equals the starting value set below. A refused lookup
  // must therefore leave id alone or write 0.
  struct Name {
    const char* name;
    com::HRESULT hr;
    com::DISPID id;
  };
  // Names match regardless of case ("IPAddr" and "ipaddr" both give 1). The stock members answer
  // with their negative DISPIDs, while the event name ReadyStateChange is not a dispatchable
  // member.
  for (const Name& n : {Name{"IPAddr", com::S_OK, 1}, Name{"ipaddr", com::S_OK, 1},
                        Name{"ReadyState", com::S_OK, -525}, Name{"AboutBox", com::S_OK, -552},
                        Name{"ReadyStateChange", com::DISP_E_UNKNOWNNAME, 0}}) {
    com::DISPID id = 0;
    EXPECT_EQ(control->GetIDOfName(n.name, &id), n.hr) << n.name;
    EXPECT_EQ(id, n.id) << n.name;
  }

  // After InitNew the address holds its default and the control is clean; only the successful put
  // below marks it dirty.
  EXPECT_EQ(Get(control, DISPID_IPADDR), Variant(std::string("127.0.0.1")));
  EXPECT_EQ(persist->IsDirty(), com::S_FALSE);
  EXPECT_EQ(Put(control, DISPID_IPADDR, std::string("admin.example")), com::S_OK);
  EXPECT_EQ(Get(control, DISPID_IPADDR), Variant(std::string("admin.example")));
  EXPECT_EQ(persist->IsDirty(), com::S_OK);

  // What cannot be done is refused and changes nothing.
  EXPECT_EQ(Put(control, DISPID_IPADDR, 7), com::DISP_E_TYPEMISMATCH);
  // ReadyState can be read but not written, and DISPID 2 names no member at all.
  EXPECT_EQ(Put(control, com::DISPID_READYSTATE, 1), com::DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Put(control, 2, std::string("x")), com::DISP_E_MEMBERNOTFOUND);
  // A put with no argument is rejected by count, before any type check.
  EXPECT_EQ(control->Invoke(DISPID_IPADDR, InvokeKind::PropertyPut, {}, nullptr), com::DISP_E_BADPARAMCOUNT);
  // None of the refusals above replaced the last accepted value.
  EXPECT_EQ(Get(control, DISPID_IPADDR), Variant(std::string("admin.example")));
  EXPECT_EQ(Get(control, com::DISPID_READYSTATE), Variant(com::READYSTATE_COMPLETE));
}

TEST_F(FalkrinControlTest, SavedPropertiesCarryTheVersionFirstAndComeBack) {
  ASSERT_TRUE(library_.Loaded()) << library_.Error();
  auto first = CreateControl(library_);
  auto persist = As<com::IPersistPropertyBag>(first, com::IID_IPersistPropertyBag);
  persist->InitNew();
  Put(first, DISPID_IPADDR, std::string("10.1.2.3"));
  com::PropertyBag bag;
  // Passing true clears the modified flag once saving succeeds, which the next check relies on.
  ASSERT_EQ(persist->Save(bag, true), com::S_OK);
  EXPECT_EQ(persist->IsDirty(), com::S_FALSE);
  // Each entry is name=type:value, with i for an integer and s for a string, and the version entry
  // always precedes the address.
  EXPECT_EQ(bag.ToText(), "_Version=i:65542\nIPAddr=s:10.1.2.3\n");  // 0x00010006

  auto second = CreateControl(library_);
  auto loaded = As<com::IPersistPropertyBag>(second, com::IID_IPersistPropertyBag);
  // The bag goes through its text form, so what was saved is exactly what is read back; loading
  // leaves the control clean.
  ASSERT_EQ(loaded->Load(com::PropertyBag::FromText(bag.ToText())), com::S_OK);
  EXPECT_EQ(Get(second, DISPID_IPADDR), Variant(std::string("10.1.2.3")));
  EXPECT_EQ(loaded->IsDirty(), com::S_FALSE);

  // A bag without the address gives the default.
  ASSERT_EQ(loaded->Load(com::PropertyBag::FromText("_Version=i:65542\n")), com::S_OK);
  EXPECT_EQ(Get(second, DISPID_IPADDR), Variant(std::string("127.0.0.1")));
}

TEST_F(FalkrinControlTest, ReadyOnceLoadedWithOneEvent) {
  ASSERT_TRUE(library_.Loaded()) << library_.Error();
  auto control = CreateControl(library_);
  // Before any Load or InitNew the control is not yet complete.
  EXPECT_NE(Get(control, com::DISPID_READYSTATE), Variant(com::READYSTATE_COMPLETE));
  CountingSink sink;
  auto events = As<com::IEventSource>(control, com::IID_IEventSource);
  std::uint32_t cookie = 0;
  // The sink is advised before initialization so it can see the transition to complete.
  ASSERT_EQ(events->Advise(&sink, &cookie), com::S_OK);

  auto persist = As<com::IPersistPropertyBag>(control, com::IID_IPersistPropertyBag);
  // Both Load and InitNew initialize, but the expected list holds one event. The change event
  // therefore fires on the first transition to complete only.
  persist->Load(com::PropertyBag{});
  persist->InitNew();
  EXPECT_EQ(Get(control, com::DISPID_READYSTATE), Variant(com::READYSTATE_COMPLETE));
  EXPECT_EQ(sink.events, std::vector<com::DISPID>{com::DISPID_READYSTATECHANGE});

  EXPECT_EQ(events->Unadvise(cookie), com::S_OK);
  // The cookie is valid only once; a second Unadvise finds no connection.
  EXPECT_EQ(events->Unadvise(cookie), com::CONNECT_E_NOCONNECTION);
  EXPECT_EQ(sink.refs, 1u);  // the control let go of the sink
}

TEST_F(FalkrinControlTest, AboutBoxAndPropertyPageRunThroughTheContainersSeam) {
  ASSERT_TRUE(library_.Loaded()) << library_.Error();
  auto control = CreateControl(library_);
  auto widget = As<com::IControlWidget>(control, com::IID_IControlWidget);
  As<com::IPersistPropertyBag>(control, com::IID_IPersistPropertyBag)->InitNew();
  // Durations are null here, because neither the about box nor the page waits on a link.
  ASSERT_EQ(widget->SetHost(&ui_, nullptr), com::S_OK);

  QString aboutText;
  ui_.AnswerModal([&](QDialog& d) {
    aboutText = d.findChild<QLabel*>("version")->text();
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(control->Invoke(com::DISPID_ABOUTBOX, InvokeKind::Method, {}, nullptr), com::S_OK);
  // Only the about dialog went through the seam, one modal call whose caption is checked next.
  ASSERT_EQ(ui_.Calls().size(), 1u);
  EXPECT_EQ(ui_.Calls()[0].caption, "About Falkrin Control");
  EXPECT_EQ(aboutText, "Falkrin Control, Version 0.95");

  // The Properties verb: the page "General" shows the address and writes it back on OK.
  QString shown;
  QString tab;
  ui_.AnswerModal([&](QDialog& d) {
    auto* edit = d.findChild<QLineEdit*>("ipAddress");
    shown = edit->text();
    tab = d.findChild<QTabWidget*>()->tabText(0);
    edit->setText("admin.example");
    d.accept();
  });
  // OK on the page writes the edited address back into the control and marks it dirty.
  EXPECT_EQ(widget->DoVerb(com::OLEIVERB_PROPERTIES), com::S_OK);
  EXPECT_EQ(shown, "127.0.0.1");
  EXPECT_EQ(tab, "General");
  EXPECT_EQ(Get(control, DISPID_IPADDR), Variant(std::string("admin.example")));
  EXPECT_EQ(As<com::IPersistPropertyBag>(control, com::IID_IPersistPropertyBag)->IsDirty(), com::S_OK);

  // Cancelled, the page changes nothing.
  ui_.AnswerModal([](QDialog& d) {
    d.findChild<QLineEdit*>("ipAddress")->setText("other.example");
    d.reject();
  });
  // The rejected dialog had typed "other.example", yet the address stays "admin.example".
  widget->DoVerb(com::OLEIVERB_PROPERTIES);
  EXPECT_EQ(Get(control, DISPID_IPADDR), Variant(std::string("admin.example")));
}

TEST_F(FalkrinControlTest, DrawingStretchesThePictureOverTheBoundsPixelForPixel) {
  ASSERT_TRUE(library_.Loaded()) << library_.Error();
  auto control = CreateControl(library_);
  auto widget = As<com::IControlWidget>(control, com::IID_IControlWidget);
  QWidget* window = nullptr;
  ASSERT_EQ(widget->CreateWidget(nullptr, &window), com::S_OK);
  ASSERT_NE(window, nullptr);
  // A new widget takes its picture's size, 88 by 31.
  EXPECT_EQ(window->size(), QSize(88, 31));
  const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  window->resize(176, 62);
  const QImage stretched = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(stretched.size(), QSize(176, 62));
  // A uniform picture would make the pixel comparison below pass trivially.
  ASSERT_NE(picture.pixel(0, 0), picture.pixel(40, 15));  // there is a picture to compare
  int differing = 0;
  for (int y = 0; y < 62; ++y) {
    // At exactly twice the size, every target pixel must equal the source pixel at half its
    // coordinates. For example, (101, 37) is compared with (50, 18), which requires
    // nearest-neighbour stretching.
    for (int x = 0; x < 176; ++x) differing += stretched.pixel(x, y) != picture.pixel(x / 2, y / 2);
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(FalkrinControlTest, TheLibraryMayBeUnloadedOnlyAfterTheLastRelease) {
  ASSERT_TRUE(library_.Loaded()) << library_.Error();
  // With no object or factory held, the library reports it may be unloaded.
  EXPECT_EQ(library_.CanUnloadNow(), com::S_OK);
  auto control = CreateControl(library_);
  EXPECT_EQ(library_.CanUnloadNow(), com::S_FALSE);
  auto persist = As<com::IPersistPropertyBag>(control, com::IID_IPersistPropertyBag);
  control.Reset();
  // Releasing the dispatch pointer is not enough, since the IPersistPropertyBag reference still
  // keeps the object alive.
  EXPECT_EQ(library_.CanUnloadNow(), com::S_FALSE);  // one interface still held

  com::ComPtr<com::IClassFactory> factory;
  ASSERT_EQ(library_.GetClassObject(CLSID_FalkrinPropPage, com::IID_IClassFactory, factory.Receive()), com::S_OK);
  persist.Reset();
  EXPECT_EQ(library_.CanUnloadNow(), com::S_FALSE);  // a factory is held
  factory.Reset();
  EXPECT_EQ(library_.CanUnloadNow(), com::S_OK);

  com::ComPtr<com::IUnknown> none;
  // DIID_DFalkrin identifies the event interface, not a creatable class, so no factory is handed
  // out for it.
  EXPECT_EQ(library_.GetClassObject(DIID_DFalkrin, com::IID_IClassFactory, none.Receive()),
            com::CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(FalkrinControlTest, TheContainerHostsTheRegisteredControlAndKeepsItsProperties) {
  {
    ContainerWindow unregistered(&ui_);
    EXPECT_EQ(unregistered.Control(), nullptr);
    // Without registration the window hosts no control and explains why in its notice label.
    EXPECT_TRUE(unregistered.findChild<QLabel*>("notice")->text().contains("not registered"));
  }
  ASSERT_EQ(library_.Register(), com::S_OK);
  {
    ContainerWindow container(&ui_);
    ASSERT_NE(container.Control(), nullptr) << container.findChild<QLabel*>("notice")->text().toStdString();
    ASSERT_NE(container.ControlWidget(), nullptr);
    EXPECT_EQ(container.ControlWidget()->objectName(), "falkrinControl");
    // The control is laid out at its picture's extent, and a double click on
    // the window there reaches it: the login dialog opens.
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    QWidget* shown = container.ControlWidget();
    EXPECT_EQ(shown->size(), QSize(88, 31));
    EXPECT_TRUE(shown->isVisible());
    // The centre of the control is mapped into container coordinates. childAt then confirms no
    // other child covers that point, so the click reaches the control.
    const QPoint middle = shown->mapTo(&container, shown->rect().center());
    EXPECT_EQ(container.childAt(middle), shown);
    ui_.AnswerModal([](QDialog& d) { d.reject(); });
    // The click goes to the native window rather than the widget, so it passes through Qt's normal
    // event routing.
    QTest::mouseDClick(container.windowHandle(), Qt::LeftButton, {}, middle);
    ASSERT_EQ(ui_.CallsOf(gui::UiCallKind::Modal).size(), 1u);
    EXPECT_EQ(ui_.CallsOf(gui::UiCallKind::Modal)[0].caption, "Login Validation");
    auto control = com::ComPtr<com::IDispatch>::Query(container.Control(), com::IID_IDispatch);
    EXPECT_EQ(Get(control, DISPID_IPADDR), Variant(std::string("127.0.0.1")));
    EXPECT_EQ(Put(control, DISPID_IPADDR, std::string("127.9.8.7")), com::S_OK);
    // The test drops its own reference before closing. After close the container holds no control.
    control.Reset();
    container.close();
    EXPECT_EQ(container.Control(), nullptr);
  }
  // Closing the window wrote the control's properties to the container's file.
  EXPECT_TRUE(std::filesystem::exists(ContainerPropertiesFile()));
  ContainerWindow again(&ui_);
  ASSERT_NE(again.Control(), nullptr);
  auto control = com::ComPtr<com::IDispatch>::Query(again.Control(), com::IID_IDispatch);
  // A new container loads the address saved by the previous one rather than the default.
  EXPECT_EQ(Get(control, DISPID_IPADDR), Variant(std::string("127.9.8.7")));
}

TEST_F(FalkrinControlTest, APropertyTheContainerCannotSaveIsReportedWithTheReason) {
  ASSERT_EQ(library_.Register(), com::S_OK);
  // A file where the container's profile directory belongs: nothing can be written there.
  const auto blocked = ContainerPropertiesFile().parent_path();
  std::filesystem::create_directories(blocked.parent_path());
  // A regular file where the profile directory belongs makes any write of the properties file
  // fail. The grandparent directory is created first so this file can be made.
  std::ofstream(blocked) << "not a directory";
  const QString cannotSave =
      "The control's properties cannot be saved to " + QString::fromStdString(ContainerPropertiesFile().string()) + ": ";

  ContainerWindow container(&ui_);
  ASSERT_NE(container.Control(), nullptr);
  // Changed under Control > Properties: said at once.
  ui_.AnswerModal([](QDialog& d) {
    d.findChild<QLineEdit*>("ipAddress")->setText("127.9.8.7");
    d.accept();
  });
  ui_.AnswerMessageBox(gui::IDOK);
  // The action runs the property page and then saves at once, so one warning box follows the
  // accepted page.
  container.findChild<QAction*>("properties")->trigger();
  auto boxes = ui_.CallsOf(gui::UiCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Falkrin Container");
  EXPECT_TRUE(boxes[0].text.startsWith(cannotSave)) << boxes[0].text.toStdString();
  // The reason after the ": " of the prefix must be longer than two characters.
  EXPECT_GT(boxes[0].text.size(), cannotSave.size() + 2) << "no reason given";
  EXPECT_EQ(boxes[0].flags, gui::MB_ICONWARNING);

  // Still unsaved, it is said again when the window closes ...
  ui_.AnswerMessageBox(gui::IDOK);
  // Saving still fails and warns again, giving two boxes in all.
  EXPECT_FALSE(container.SaveProperties());
  EXPECT_EQ(ui_.CallsOf(gui::UiCallKind::MessageBox).size(), 2u);
  // ... and saved once the profile can be written.
  std::filesystem::remove(blocked);
  container.close();
  // The close saved without another warning, and the file now holds the address set on the page.
  EXPECT_EQ(ui_.CallsOf(gui::UiCallKind::MessageBox).size(), 2u);
  std::ifstream saved(ContainerPropertiesFile());
  std::stringstream content;
  content << saved.rdbuf();
  const std::string text = content.str();
  EXPECT_NE(text.find("IPAddr=s:127.9.8.7"), std::string::npos) << text;
}

}  // namespace
}  // namespace ostrane::falkrin::testing
