// The console as an administrator uses it, under a real X server: vyn started
// as a program, its System page's domain list clicked and its buttons and the
// domain dialog worked with the keyboard through the X server, the database
// read back. On a database holding two domains of one name, Delete removes the
// row chosen; the dialog refuses a taken name, a relative directory and a
// directory another domain uses, and stores ".." parts resolved; a new
// auto-responder's text file outside its domain's directory is refused.

#include "records/Database.h"
#include "records/OdbcStatement.h"
#include "testing/TestDatabase.h"
#include "testing/TestEnvironment.h"
#include "testing/xuser/UserProgram.h"
#include "testing/xuser/XUserSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace ostrane::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

constexpr char kConsoleTitle[] = "Vyn Server";  // also the title of the console's message boxes
constexpr std::uint32_t kWhite = 0xFFFFFF;

std::vector<std::string> Rows(const std::string& sql) {
  CDatabase database;
  database.OpenEx("DSN=Ostrane");
  OdbcStatement statement(database);
  statement.ExecuteDirect(sql);
  std::vector<std::string> rows;
  while (statement.Fetch()) rows.push_back(statement.GetText(1).value_or("NULL"));
  return rows;
}

struct Spot {
  int x = 0;
  int y = 0;
};

// The top of the window's tallest white area: the domain list (the page's
// edit fields are one line high).
std::optional<Spot> ListTop(const XPicture& picture) {
  int bestRun = 0;
  Spot best;
  for (int x = 0; x < picture.width; ++x) {
    for (int y = 0, run = 0; y < picture.height; ++y) {
      run = picture.At(x, y) == kWhite ? run + 1 : 0;
      if (run > bestRun) {
        bestRun = run;
        best = {x, y - run + 1};
      }
    }
  }
  if (bestRun < 40) return std::nullopt;
  // The middle of the list's width, measured low in it where no row is shown.
  const int y = best.y + bestRun - 4;
  int left = best.x;
  int right = best.x;
  while (left > 0 && picture.At(left - 1, y) == kWhite) --left;
  while (right + 1 < picture.width && picture.At(right + 1, y) == kWhite) ++right;
  return Spot{(left + right) / 2, best.y};
}

// A point inside the top-most edit field: the first long run of white right of
// the labels (the page's tab, also white, stands at the left edge).
std::optional<Spot> FirstField(const XPicture& picture) {
  constexpr int kMinimumRun = 40;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0, run = 0; x < picture.width; ++x) {
      run = picture.At(x, y) == kWhite ? run + 1 : 0;
      if (run >= kMinimumRun && x - run + 1 > picture.width / 5) return Spot{x - run / 2, y + 8};
    }
  }
  return std::nullopt;
}

// A point inside the lowest edit field (the last long run of white right of the labels).
std::optional<Spot> LastField(const XPicture& picture) {
  constexpr int kMinimumRun = 40;
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0, run = 0; x < picture.width; ++x) {
      run = picture.At(x, y) == kWhite ? run + 1 : 0;
      if (run >= kMinimumRun && x - run + 1 > picture.width / 5) return Spot{x - run / 2, y - 8};
    }
  }
  return std::nullopt;
}

// The middle of the fourth of the main window's six page tabs ("Users"): the
// first row above `below` crossed by exactly seven tab borders, grey lines
// darker than the pixels beside them.
std::optional<Spot> UsersTab(const XPicture& picture, int below) {
  auto grey = [&](int x, int y) {
    const std::uint32_t c = picture.At(x, y);
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r == g && g == b ? r : -1;
  };
  for (int y = 0; y < below; ++y) {
    std::vector<int> borders;
    for (int x = 1; x + 1 < picture.width; ++x) {
      const int v = grey(x, y);
      if (v >= 150 && v <= 200 && grey(x - 1, y) > v + 10 && grey(x + 1, y) > v + 10) borders.push_back(x);
    }
    if (borders.size() == 7) return Spot{(borders[3] + borders[4]) / 2, y};
  }
  return std::nullopt;
}

class ConsoleUserPath : public ::testing::Test {
 protected:
  ConsoleUserPath() {
    db_.SeedFirstInstallation();
    // No server is started with the console, and no tray icon is wanted.
    db_.RunScript("UPDATE [System] SET [AutoSMTP] = 0, [AutoPOP3] = 0, [AutoAdmin] = 0, [Tray] = 0;\n");
  }

  // Waits until `count` windows of the console carry its title (the main
  // window, and a message box while one is shown).
  bool ConsoleWindows(std::size_t count) {
    return xuser::WaitFor([&] { return xuser::WindowsTitled(kConsoleTitle, program_->Pid()).size() == count; }, 20s);
  }
  // Answers the message box shown with its default button (Yes, or OK).
  void AnswerBox() {
    ASSERT_TRUE(ConsoleWindows(2)) << "no message box";
    ASSERT_TRUE(xuser::Key("Return"));
    ASSERT_TRUE(ConsoleWindows(1)) << "the message box stayed";
  }
  // Clicks `spot` of `window` until the pixel there shows a selection (no longer white).
  bool SelectAt(XWindowId window, Spot spot) {
    return xuser::WaitFor([&] {
      if (!xuser::Click(window, spot.x, spot.y)) return false;
      const auto picture = xuser::Grab(window);
      return picture && picture->At(spot.x, spot.y) != kWhite;
    });
  }
  // Waits for the window of `title` and finds the point `find` picks in it.
  template <class Find>
  std::optional<Spot> FindIn(XWindowId window, Find find) {
    std::optional<Spot> spot;
    xuser::WaitFor([&] {
      const auto picture = xuser::Grab(window);
      if (picture) spot = find(*picture);
      return spot.has_value();
    });
    return spot;
  }
  // Replaces the text of the focused field.
  void Retype(const std::string& text) {
    ASSERT_TRUE(xuser::Key("ctrl+a"));
    ASSERT_TRUE(xuser::Type(text));
  }

  XServerConnection x_;
  IsolatedRunEnvironment run_;
  TestDatabase db_;
  ScopedTempDir cwd_;
  std::unique_ptr<UserProgram> program_;
};

TEST_F(ConsoleUserPath, DomainsAsAnAdministratorChangesThem) {
  const std::string exampleDir = db_.MailDir("example.test").string();
  // A database from before names were checked: a second "EXAMPLE.test" with an account of its own.
  db_.RunScript(
      "INSERT INTO [Domain] ([Name], [IP], [Dir]) VALUES ('EXAMPLE.test', '127.0.0.8', '/srv/second');\n"
      "INSERT INTO [Users] ([UserName]) VALUES ('second-user');\n"
      "INSERT INTO [DomainList] ([UserID], [DomainID]) VALUES (last_insert_rowid(), 2);\n");
  UserProgramOptions options;
  options.workingDirectory = cwd_.path();
  options.stderrFile = run_.root() / "vyn-stderr.txt";
  program_ = std::make_unique<UserProgram>(BinDir() / "vyn", options);
  const auto window = xuser::WaitForWindow(kConsoleTitle, 30s, program_->Pid());
  ASSERT_TRUE(window) << program_->Stderr();
  // The splash screen goes before the console takes clicks.
  ASSERT_TRUE(xuser::WaitFor([&] { return xuser::WindowsOf(program_->Pid()).size() == 1; }, 30s))
      << "the splash screen stayed";
  ASSERT_TRUE(xuser::Activate(*window));

  std::optional<Spot> list;
  ASSERT_TRUE(xuser::WaitFor([&] {
    const auto picture = xuser::Grab(*window);
    if (picture) list = ListTop(*picture);
    return list.has_value();
  })) << "no domain list on the System page";

  // The second row is clicked (just below the first, whose height the
  // selection shows once it is clicked), then Delete (the button after Add in
  // the tab order) and Yes.
  int secondRow = 0;
  ASSERT_TRUE(xuser::WaitFor([&] {
    // Clicked again until it shows: the first click may come while the
    // window is still taking the focus.
    if (!xuser::Click(*window, list->x, list->y + 4)) return false;
    const auto picture = xuser::Grab(*window);
    if (!picture || picture->At(list->x, list->y + 4) == kWhite) return false;
    int y = list->y + 4;
    while (y < picture->height && picture->At(list->x, y) != kWhite) ++y;
    secondRow = y + 4;
    return true;
  })) << "the first row shows no selection";
  ASSERT_TRUE(xuser::Click(*window, list->x, secondRow));
  ASSERT_TRUE(xuser::Key("Tab"));
  ASSERT_TRUE(xuser::Key("Tab"));
  ASSERT_TRUE(xuser::Key("space"));
  AnswerBox();
  ASSERT_TRUE(xuser::WaitFor([] { return Rows("SELECT count(*) FROM Domain") == std::vector<std::string>{"1"}; }));
  EXPECT_THAT(Rows("SELECT ID || Name FROM Domain"), ElementsAre("1example.test"));
  EXPECT_THAT(Rows("SELECT UserName FROM Users ORDER BY ID"), ElementsAre("postmaster", "root"));
  EXPECT_THAT(Rows("SELECT count(*) FROM DomainList WHERE DomainID = 1"), ElementsAre("2"));

  // Add: the domain dialog opens on its Name field.
  ASSERT_TRUE(xuser::Click(*window, list->x, list->y + 6));
  ASSERT_TRUE(xuser::Key("Tab"));
  ASSERT_TRUE(xuser::Key("space"));
  const auto dialog = xuser::WaitForWindow("Domain", 20s, program_->Pid());
  ASSERT_TRUE(dialog) << program_->Stderr();
  // Without a window manager the dialog is given the focus as one would, and
  // its first field (the top-most white box) is clicked.
  ASSERT_TRUE(xuser::Activate(*dialog));
  std::optional<Spot> nameField;
  ASSERT_TRUE(xuser::WaitFor([&] {
    const auto picture = xuser::Grab(*dialog);
    if (picture) nameField = FirstField(*picture);
    return nameField.has_value();
  }));
  ASSERT_TRUE(xuser::Click(*dialog, nameField->x, nameField->y));
  const std::string fresh = (run_.root() / "fresh.test").string();
  ASSERT_TRUE(xuser::Type("Example.TEST"));
  ASSERT_TRUE(xuser::Key("Tab"));
  ASSERT_TRUE(xuser::Type("127.0.0.9"));
  ASSERT_TRUE(xuser::Key("Tab"));
  ASSERT_TRUE(xuser::Type(fresh + "/x/../"));
  ASSERT_TRUE(xuser::Key("Return"));
  AnswerBox();  // the name is taken; the focus is back on the name
  ASSERT_FALSE(xuser::WindowsTitled("Domain", program_->Pid()).empty()) << "the dialog closed";
  Retype("fresh.test");
  ASSERT_TRUE(xuser::Key("Tab"));
  ASSERT_TRUE(xuser::Key("Tab"));
  // Relative, another domain's, and one inside another domain's: refused,
  // and no directory is made.
  for (const std::string& refused : {std::string("relmail"), exampleDir + "/", exampleDir + "/inner"}) {
    SCOPED_TRACE(refused);
    Retype(refused);
    ASSERT_TRUE(xuser::Key("Return"));
    AnswerBox();  // the focus is back on the directory
    ASSERT_FALSE(xuser::WindowsTitled("Domain", program_->Pid()).empty()) << "the dialog closed";
    EXPECT_THAT(Rows("SELECT count(*) FROM Domain"), ElementsAre("1"));
  }
  EXPECT_FALSE(fs::exists(exampleDir + "/inner"));
  Retype(fresh + "/x/../");
  ASSERT_TRUE(xuser::Key("Return"));
  ASSERT_TRUE(xuser::WaitFor([&] { return xuser::WindowsTitled("Domain", program_->Pid()).empty(); }))
      << "the dialog stayed";
  ASSERT_TRUE(xuser::WaitFor([] { return Rows("SELECT count(*) FROM Domain") == std::vector<std::string>{"2"}; }));
  EXPECT_THAT(Rows("SELECT Name || '|' || IP || '|' || Dir FROM Domain WHERE ID > 1"),
              ElementsAre("fresh.test|127.0.0.9|" + fresh));
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_FALSE(fs::exists(cwd_.path() / "relmail"));
  EXPECT_THAT(Rows("SELECT count(*) FROM Domain WHERE Name = 'example.test'"), ElementsAre("1"));

  // The Users page (the fourth tab), its tree's first domain, its context
  // menu's Add and then New Auto Responder, by their underlined letters.
  ASSERT_TRUE(xuser::Activate(*window));
  const auto usersTab = FindIn(*window, [&](const XPicture& picture) { return UsersTab(picture, list->y); });
  ASSERT_TRUE(usersTab) << "no page tabs";
  ASSERT_TRUE(xuser::Click(*window, usersTab->x, usersTab->y));
  std::optional<Spot> tree;
  ASSERT_TRUE(xuser::WaitFor([&] {
    const auto picture = xuser::Grab(*window);
    if (picture) tree = ListTop(*picture);
    return tree && tree->y != list->y;
  })) << "no tree on the Users page";
  const Spot domainItem{tree->x, tree->y + 4};
  ASSERT_TRUE(SelectAt(*window, domainItem));
  ASSERT_TRUE(xuser::Click(*window, domainItem.x, domainItem.y, 3));
  ASSERT_TRUE(xuser::WaitFor([&] { return xuser::WindowsOf(program_->Pid()).size() == 2; })) << "no context menu";
  ASSERT_TRUE(xuser::Key("a"));
  ASSERT_TRUE(xuser::WaitFor([&] { return xuser::WindowsOf(program_->Pid()).size() == 2; })) << "no New menu";
  ASSERT_TRUE(xuser::Key("a"));
  const auto sheet = xuser::WaitForWindow("Auto Responder", 20s, program_->Pid());
  ASSERT_TRUE(sheet) << program_->Stderr();
  ASSERT_TRUE(xuser::Activate(*sheet));
  const auto name = FindIn(*sheet, FirstField);
  ASSERT_TRUE(name);
  ASSERT_TRUE(xuser::Click(*sheet, name->x, name->y));
  ASSERT_TRUE(xuser::Type("away"));
  const auto message = FindIn(*sheet, LastField);
  ASSERT_TRUE(message);
  ASSERT_TRUE(xuser::Click(*sheet, message->x, message->y));
  ASSERT_TRUE(xuser::Type("/etc/passwd"));
  // OK is refused with a box (titled as the sheet), closed with Return; the
  // sheet stays open and no account is added.
  auto expectRefused = [&](const char* what) {
    ASSERT_TRUE(xuser::Key("Return"));
    ASSERT_TRUE(xuser::WaitFor([&] { return xuser::WindowsTitled("Auto Responder", program_->Pid()).size() == 2; }))
        << what;
    ASSERT_TRUE(xuser::Key("Return"));
    ASSERT_TRUE(xuser::WaitFor([&] { return xuser::WindowsTitled("Auto Responder", program_->Pid()).size() == 1; }));
    EXPECT_THAT(Rows("SELECT count(*) FROM Users WHERE UserName = 'away'"), ElementsAre("0"));
  };
  ASSERT_NO_FATAL_FAILURE(expectRefused("no refusal"));
  // An account's mailbox in the domain's own directory is refused too.
  std::ofstream(exampleDir + "/root.box") << "From someone\n";
  ASSERT_TRUE(xuser::Click(*sheet, message->x, message->y));
  Retype(exampleDir + "/root.box");
  ASSERT_NO_FATAL_FAILURE(expectRefused("a mailbox taken as the message"));
  // Only the path changes: a file of the domain's directory is taken.
  const std::string away = exampleDir + "/away.txt";
  std::ofstream(away) << "Back on Monday.\n";
  ASSERT_TRUE(xuser::Click(*sheet, message->x, message->y));
  Retype(away);
  ASSERT_TRUE(xuser::Key("Return"));
  ASSERT_TRUE(xuser::WaitFor([&] { return xuser::WindowsTitled("Auto Responder", program_->Pid()).empty(); }))
      << "the sheet stayed";
  EXPECT_THAT(Rows("SELECT Type || '|' || [Address 2] FROM Users WHERE UserName = 'away'"), ElementsAre("2|" + away));
}

}  // namespace
}  // namespace ostrane::testing
