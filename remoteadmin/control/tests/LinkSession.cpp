/*
 * Runs one real CAdminLinkSocket connection inside the Qt event loop for the tests. The socket's
 * sheet factory returns a RecordingSheet that writes into the session's SheetLog, and a
 * connectionDone handler counts endings. The wait helpers spin the event loop until a sheet opens,
 * the connection ends, or a command's reply is complete. sheet_ and done_ are declared before
 * socket_, so they are built before the constructor starts the socket, whose callbacks write into
 * them.
 */
#include "remoteadmin/control/tests/LinkSession.h"

#include <QTest>

#include <gtest/gtest.h>

namespace ostrane::falkrin::testing {
namespace {

class RecordingSheet : public AdminSheetPort {
 public:
  explicit RecordingSheet(SheetLog& log) : log_(log) {}
  // The destructor counts, so a test sees when the link let go of the sheet.
  ~RecordingSheet() override { ++log_.closed; }
  void Deliver(const LinkResult& result) override { log_.results.push_back(Describe(result)); }

 private:
  SheetLog& log_;
};

}  // namespace

LinkSession::LinkSession(const std::string& user, const std::string& password, const QString& address)
    : socket_(user, password, address, [this](AdminLink&, bool full) {
        ++sheet_.opened;
        sheet_.fullAdministrator = full;
        // The sheet holds only a reference to sheet_, which the session owns and which outlives
        // the socket member.
        return std::make_unique<RecordingSheet>(sheet_);
      }) {
  QObject::connect(&socket_, &CAdminLinkSocket::connectionDone, [this] { ++done_; });
  socket_.Start();
}

bool LinkSession::WaitForSheet(int milliseconds) {
  // An ended socket stops the wait early. The second check tells an opened sheet from an end.
  return QTest::qWaitFor([&] { return sheet_.opened > 0 || socket_.Ended(); }, milliseconds) && sheet_.opened > 0;
}

bool LinkSession::WaitForEnd(int milliseconds) {
  bool ended = QTest::qWaitFor([&] { return done_ > 0; }, milliseconds);
  // The extra 20 ms lets a repeated connectionDone be counted, so DoneCount can show a double
  // ending.
  QTest::qWait(20);  // a second done signal would arrive now
  return ended;
}

std::vector<std::string> LinkSession::Command(const std::function<WriteRefusal(AdminLink&)>& write, int milliseconds) {
  std::size_t before = sheet_.results.size();
  WriteRefusal refused = write(Link());
  EXPECT_FALSE(refused.has_value()) << (refused ? Describe(*refused) : "");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Link().AwaitingReply() || socket_.Ended(); }, milliseconds))
      << "no complete reply";
  // Only results appended since the write are returned, so earlier deliveries never leak into a
  // command's answer.
  return {sheet_.results.begin() + static_cast<std::ptrdiff_t>(before), sheet_.results.end()};
}

}  // namespace ostrane::falkrin::testing
