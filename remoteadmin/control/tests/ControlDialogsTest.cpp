// The control's dialogs: their OK checks as a table, and through the widgets
// the checks that keep a dialog open with its values, the confirmations, the
// forward list's ADDIT and DELIT, the edit modes and the unused disk limit.

#include "platform/gui/EditorWidgets.h"
#include "platform/gui/ScriptedUi.h"
#include "remoteadmin/control/AccountDialogs.h"
#include "remoteadmin/control/ControlArt.h"
#include "remoteadmin/control/DomainDialogs.h"
#include "remoteadmin/control/LoginDialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrane::falkrin {
namespace {

using gui::IDNO;
using gui::IDOK;
using gui::IDYES;
using gui::UiCallKind;
using ::testing::ElementsAre;

// Throws with the field's name, so a misnamed widget fails the test by name.
QLineEdit& Edit(QDialog& d, const char* name) {
  auto* edit = d.findChild<QLineEdit*>(name);
  if (!edit) throw std::runtime_error(std::string("no edit ") + name);
  return *edit;
}
void Fill(QDialog& d, const char* name, const QString& text) { Edit(d, name).setText(text); }
// click() runs the button's handler before returning, so the dialog's reaction can be checked on
// the next line.
void Click(QDialog& d, const char* name) { d.findChild<QPushButton*>(name)->click(); }

// One character more than the 244 the server takes after a command word.
const std::string k245(245, 'x');

// Each check returns no notice when the values are accepted. Otherwise it returns the text,
// caption and icon of the box to show. Values refused for the link's reasons share one caption and
// the warning icon.
TEST(ControlDialogChecks, RefuseWhatTheDialogsAndTheLinkRefuse) {
  const auto none = std::optional<DialogNotice>();
  auto notice = [](const char* text, const char* title, BoxIcon icon) {
    return std::optional<DialogNotice>(DialogNotice{text, title, icon});
  };
  const auto refused = [](const std::string& text) {
    return std::optional<DialogNotice>(DialogNotice{text, "Falkrin - Value Not Accepted", BoxIcon::Warning});
  };
  struct Case {
    const char* what;
    DialogCheck got;
    DialogCheck expected;
  };
  const auto missingLogin = notice("You must fill in your username and password to log on to the remote admin server.",
                                   "Field(s) missing!", BoxIcon::Warning);
  const auto missingUser = notice("Please ensure you fill in the username and password.",
                                  "Falkrin - Fields not completed", BoxIcon::Information);
  const auto missingDomain = notice("Please ensure all fields are complete for the domain to be added.",
                                    "Falkrin - Field(s) Missing", BoxIcon::Error);
  // The same message is used whichever field makes the values too long.
  const auto tooLong = refused("The values are too long: the server takes at most 244 characters after the command "
                               "word.");
  // Lengths count the whole argument part of the line. "user of 245 characters" is 240 + 1 + 2 for
  // the password + 1 + 1 for the flag. With 239 the total is 244, which fits. The login name and
  // password each go on a line of their own, so each may be 244 characters.
  const Case cases[] = {
      {"login without password", CheckLoginFields("admin", ""), missingLogin},
      {"login without name", CheckLoginFields("", "pw"), missingLogin},
      {"login", CheckLoginFields("admin", "pw"), none},
      {"login password with e-acute", CheckLoginFields("admin", "caf\xC3\xA9"),
       refused("Password may hold only plain printable ASCII characters.")},
      {"user without password", CheckUserInfoFields("bob", ""), missingUser},
      {"user name with a blank", CheckUserInfoFields("bo b", "pw"), refused("User name must not hold blanks.")},
      {"user of 245 characters in all", CheckUserInfoFields(std::string(240, 'u'), "pw"), tooLong},
      {"user of 244 characters in all", CheckUserInfoFields(std::string(239, 'u'), "pw"), none},
      // dunmere keeps the whole rest of the PASS line but skips the blanks before it.
      {"login password with inner and trailing blanks", CheckLoginFields("admin", "open sesame "), none},
      {"login password with a leading blank", CheckLoginFields("admin", " sesame"),
       refused("Password must not begin with a blank.")},
      {"login name with a blank", CheckLoginFields("ad min", "pw"), refused("User name must not hold blanks.")},
      {"login password of 244 characters", CheckLoginFields(std::string(244, 'u'), std::string(244, 'p')), none},
      {"login password of 245 characters", CheckLoginFields("admin", k245), tooLong},
      {"empty name server", CheckNameServerField(""),
       notice("Please ensure you fill in a value for the Name server field.", "Falkrin - Invalid Field",
              BoxIcon::Warning)},
      {"name server", CheckNameServerField("127.0.0.53"), none},
      {"name server of 245 characters", CheckNameServerField(k245), tooLong},
      {"administrator without password", CheckAdminLoginFields("chief", ""),
       notice("Please ensure you fill in your username and password for admin rights.", "Invalid format",
              BoxIcon::Warning)},
      {"domain without directory", CheckAddDomainFields("a.test", "127.0.0.2", ""), missingDomain},
      {"domain directory with a blank", CheckAddDomainFields("a.test", "127.0.0.2", "/var/my mail"),
       notice("Please ensure that there are NO SPACES in the domain directory.", "Falkrin - Path Invalid",
              BoxIcon::Error)},
      {"domain name with e-acute", CheckAddDomainFields("\xC3\xA9.test", "127.0.0.2", "/var/mail"),
       refused("Domain name may hold only plain printable ASCII characters.")},
      {"domain", CheckAddDomainFields("a.test", "127.0.0.2", "/var/mail/a"), none},
      {"forward without address", CheckForwardFields("fwd", "pw", {}),
       refused("Please add at least one address to the forward list.")},
      {"forward address of 245 characters", CheckForwardFields("fwd", "pw", {"a@b.test", k245}), tooLong},
      {"forward without name", CheckForwardFields("", "pw", {"a@b.test"}), refused("User name must not be empty.")},
      {"forward", CheckForwardFields("fwd", "pw", {"a@b.test"}), none},
      {"auto responder without subject", CheckAutoResponderFields("away", {"", "intro", "/m"}),
       refused("Subject must not be empty.")},
      {"auto responder introduction with a leading blank", CheckAutoResponderFields("away", {"s", " intro", "/m"}),
       refused("Introduction must not begin with a blank.")},
      {"auto responder with two fields", CheckAutoResponderFields("away", {"s", "intro"}),
       refused("Message file must not be empty.")},
      {"auto responder message of 245 characters", CheckAutoResponderFields("away", {"s", "i", k245}), tooLong},
      {"auto responder with inner blanks", CheckAutoResponderFields("away", {"Away", "I am away", "/m"}), none},
  };
  // The whole optional is compared: presence, text, caption and icon.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  // Both confirmations must end in the same non-ASCII character. Reading them as UTF-8 must yield
  // it as one character.
  for (const char* text : {kConfirmAddDomain, kConfirmDeleteDomain}) {
    EXPECT_EQ(QString::fromUtf8(text).back(), QChar(0xBF)) << text;
  }
  // The confirmations must keep this exact wording.
  EXPECT_THAT(kConfirmAddDomain, ::testing::HasSubstr("Do you wish to coninute?"));
  EXPECT_THAT(kConfirmDeleteDomain, ::testing::HasSubstr("all its dependancies."));
}

// The modal answer runs while the dialog is open, and message boxes take the queued answers in
// order. The first OK, without a password, shows the missing-fields box and leaves the dialog open
// with the name still filled in.
TEST(ControlDialogs, AFailedCheckKeepsTheLoginOpenWithItsValues) {
  gui::ScriptedUi ui;
  CLoginDlg dialog;
  ui.AnswerModal([](QDialog& d) {
    Fill(d, "userName", "postmaster");
    Click(d, "ok");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Edit(d, "userName").text(), "postmaster");
    Fill(d, "password", "lorvex");
    Click(d, "ok");
  });
  ui.AnswerMessageBox(IDOK);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.windowTitle(), "Login Validation");
  EXPECT_EQ(dialog.User(), "postmaster");
  EXPECT_EQ(dialog.Password(), "lorvex");
  // Only the first OK, the one that failed its check, showed a box.
  const auto boxes = ui.CallsOf(UiCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Field(s) missing!");
  EXPECT_EQ(boxes[0].flags, gui::MB_ICONWARNING);
}

// The blank in the directory is refused before any confirmation is asked. Three boxes then take
// the three queued answers: the path error, the confirmation answered No (the dialog stays open),
// and the confirmation answered Yes.
TEST(ControlDialogs, AddDomainRefusesABlankBeforeItsConfirmationAndNoKeepsItOpen) {
  gui::ScriptedUi ui;
  CAddDomainDlg dialog;
  ui.AnswerModal([](QDialog& d) {
    EXPECT_EQ(d.findChild<QPushButton*>("ok")->text(), "Add");
    Fill(d, "domainName", "second.test");
    Fill(d, "domainAddress", "127.0.0.2");
    Fill(d, "domainDirectory", "/var/mail/second test");
    Click(d, "ok");  // refused: no confirmation asked
    Fill(d, "domainDirectory", "/var/mail/second");
    Click(d, "ok");  // No
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Edit(d, "domainName").text(), "second.test");
    Click(d, "ok");  // Yes
  });
  ui.AnswerMessageBox(IDOK);
  ui.AnswerMessageBox(IDNO);
  ui.AnswerMessageBox(IDYES);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // The directory is the one entered after the refusal.
  EXPECT_EQ(dialog.Directory(), "/var/mail/second");
  const auto boxes = ui.CallsOf(UiCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Falkrin - Path Invalid");
  EXPECT_EQ(boxes[0].flags, gui::MB_ICONERROR);
  EXPECT_EQ(boxes[1].caption, "Falkrin - Confirm Addition");
  EXPECT_EQ(boxes[1].text, QString::fromUtf8(kConfirmAddDomain));
  EXPECT_EQ(boxes[1].flags, gui::MB_YESNO | gui::MB_ICONQUESTION);
}

// OK with no row selected shows a box. With a row selected, it asks for confirmation: No keeps the
// dialog open, Yes closes it and Chosen returns that row's text.
TEST(ControlDialogs, DeleteDomainNeedsASelectionAndAYes) {
  gui::ScriptedUi ui;
  CDeleteDomainDlg dialog({"example.test", "second.test"});
  ui.AnswerModal([](QDialog& d) {
    auto* list = d.findChild<QListWidget*>("domains");
    EXPECT_THAT(gui::ListTexts(*list), ElementsAre("example.test", "second.test"));
    Click(d, "ok");
    list->setCurrentRow(1);
    Click(d, "ok");  // No
    EXPECT_TRUE(d.isVisible());
    Click(d, "ok");
  });
  ui.AnswerMessageBox(IDOK);
  ui.AnswerMessageBox(IDNO);
  ui.AnswerMessageBox(IDYES);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.Chosen(), "second.test");
  EXPECT_EQ(ui.MessageTexts()[0], "You must first select a domain before you can delete it.");
  EXPECT_EQ(ui.MessageTexts()[1], QString::fromUtf8(kConfirmDeleteDomain));
}

// In edit mode the name is locked. Each ADDIT clears the field. A new address goes after the ones
// already listed. An address differing only in case beeps instead of being added. An empty address
// adds nothing and records no call.
TEST(ControlDialogs, ForwardListAddsEachAddressOnceAndKeepsItsOrder) {
  gui::ScriptedUi ui;
  CForwardsDlg dialog(true, {"c@three.test"});
  dialog.SetAccount("fwd", "pw");
  ui.AnswerModal([](QDialog& d) {
    EXPECT_FALSE(Edit(d, "userName").isEnabled());
    Click(d, "delIt");  // nothing selected
    for (const char* address : {"a@one.test", "A@ONE.test", "", "b@two.test"}) {
      Fill(d, "forwardAddress", address);
      Click(d, "addIt");
      EXPECT_EQ(Edit(d, "forwardAddress").text(), "") << address;
    }
    auto* list = d.findChild<QListWidget*>("forwards");
    EXPECT_THAT(gui::ListTexts(*list), ElementsAre("c@three.test", "a@one.test", "b@two.test"));
    list->setCurrentRow(0);
    Click(d, "delIt");
    Click(d, "ok");
  });
  ui.AnswerMessageBox(IDOK);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.User(), "fwd");
  EXPECT_THAT(dialog.Addresses(), ElementsAre("a@one.test", "b@two.test"));
  // The delete box sits right after the first call and the beep after it. With three calls in all,
  // the empty address produced none.
  ASSERT_EQ(ui.Calls().size(), 3u);
  EXPECT_EQ(ui.Calls()[1].text, "You must select an entry for the list before trying to delete it!");
  EXPECT_EQ(ui.Calls()[1].flags, gui::MB_ICONEXCLAMATION);
  EXPECT_EQ(ui.Calls()[2].kind, UiCallKind::Beep);  // the address that differs only in case
}

// In edit mode the name is locked and the password is filled in. The disk limit is never filled,
// even after OK. A dialog for adding leaves the name editable.
TEST(ControlDialogs, UserInfoInEditModeLocksTheNameAndLeavesTheDiskLimitEmpty) {
  gui::ScriptedUi ui;
  CUserInfoDlg dialog(true);
  dialog.SetAccount("bob", "builder", false);
  ui.AnswerModal([](QDialog& d) {
    EXPECT_FALSE(Edit(d, "userName").isEnabled());
    EXPECT_EQ(Edit(d, "password").text(), "builder");
    EXPECT_EQ(Edit(d, "diskLimit").text(), "");
    Fill(d, "password", "mason");
    d.findChild<QCheckBox*>("disableAccount")->setChecked(true);
    Click(d, "ok");
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.User(), "bob");
  EXPECT_EQ(dialog.Password(), "mason");
  EXPECT_TRUE(dialog.Disabled());
  EXPECT_EQ(dialog.findChild<QLineEdit*>("diskLimit")->text(), "");

  CUserInfoDlg adding(false);
  EXPECT_TRUE(adding.findChild<QLineEdit*>("userName")->isEnabled());
}

// The dialog was given only the subject, so the other two fields start empty. Each of the three
// refused OKs shows a box taking one queued IDOK, in the order of its problem.
TEST(ControlDialogs, AutoResponderShowsTheLinesItGotAndRefusesWhatTheServerCannotKeep) {
  gui::ScriptedUi ui;
  CAutoResponderDlg dialog(true, "away", {"Away"});
  ui.AnswerModal([](QDialog& d) {
    EXPECT_FALSE(Edit(d, "userName").isEnabled());
    EXPECT_EQ(Edit(d, "subject").text(), "Away");
    EXPECT_EQ(Edit(d, "introduction").text(), "");
    EXPECT_EQ(Edit(d, "messagePath").text(), "");
    Click(d, "ok");  // empty introduction
    Fill(d, "introduction", "Caf\u00e9");
    Fill(d, "messagePath", "/m");
    Click(d, "ok");  // not ASCII
    Fill(d, "introduction", QString(245, 'i'));
    // 245 characters in this field alone already pass the 244-character limit.
    Click(d, "ok");  // too long
    EXPECT_TRUE(d.isVisible());
    Fill(d, "introduction", "I am away");
    Click(d, "ok");
  });
  for (int i = 0; i < 3; ++i) ui.AnswerMessageBox(IDOK);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_THAT(dialog.Fields(), ElementsAre("Away", "I am away", "/m"));
  EXPECT_THAT(ui.MessageTexts(),
              ElementsAre("Introduction must not be empty.",
                          "Introduction may hold only plain printable ASCII characters.",
                          "The values are too long: the server takes at most 244 characters after the command word."));
}

// Account pictures are 16 x 16. No opaque pure-green pixel remains, and the top-right corner is
// transparent. The forward and auto-responder pictures differ. Each button's picture differs
// between its two flag values, and AddUser's differs from EditUser's.
TEST(ControlArt, ListImagesAreSmallWithTheirGreenTransparentAndButtonsHaveTwoPictures) {
  for (int image : {kUserImage, kAutoResponderImage, kForwardImage}) {
    // Converted so that each pixel's alpha can be read.
    const QImage picture = AccountPicture(image).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(picture.size(), QSize(16, 16)) << image;
    int green = 0, opaque = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const QColor pixel = picture.pixelColor(x, y);
        // Green is counted only among opaque pixels. A transparent pixel's colour does not matter.
        if (pixel.alpha() == 0) continue;
        ++opaque;
        if (pixel.red() == 0 && pixel.green() == 255 && pixel.blue() == 0) ++green;
      }
    }
    EXPECT_EQ(green, 0) << image;
    EXPECT_GT(opaque, 0) << image;
    EXPECT_EQ(picture.pixelColor(15, 0).alpha(), 0) << image;
  }
  EXPECT_NE(AccountPicture(kForwardImage).toImage(), AccountPicture(kAutoResponderImage).toImage());
  for (ButtonArt art : {ButtonArt::AddUser, ButtonArt::DeleteUser, ButtonArt::ListUser, ButtonArt::LookupUser,
                        ButtonArt::EditUser, ButtonArt::AddIt, ButtonArt::DelIt}) {
    EXPECT_NE(ButtonPicture(art, false).toImage(), ButtonPicture(art, true).toImage());
  }
  EXPECT_NE(ButtonPicture(ButtonArt::AddUser, false).toImage(), ButtonPicture(ButtonArt::EditUser, false).toImage());
}

}  // namespace
}  // namespace ostrane::falkrin
