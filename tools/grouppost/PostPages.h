#pragma once

// The group-posting wizard's three pages: a welcome, the group, subject and
// body, and a last page whose Finish posts the message to every member.

#include "mailstore/MailboxLock.h"
#include "tools/common/WizardPage.h"
#include "tools/grouppost/GroupPost.h"

#include <string>
#include <thread>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

namespace ostrane::tools {

// What the wizard carries from page 2 to page 3.
struct PostAnswers {
  std::string group;
  std::string subject;
  std::string body;
};

class CPostIntro : public CWizardPage {
  Q_OBJECT
 public:
  explicit CPostIntro(QWidget* parent = nullptr);
};

// The group (every [Groups] name, filled the first time the page is shown), the
// subject and the body. Nothing is checked: an empty subject or body is posted.
class CPostData : public CWizardPage {
  Q_OBJECT
 public:
  CPostData(PostAnswers& answers, std::string connect, QWidget* parent = nullptr);
  void OnSetActive() override;

  QComboBox* group;
  QLineEdit* subject;
  QPlainTextEdit* body;

 protected:
  bool OnWizardNext() override;

 private:
  void FillGroups();

  PostAnswers& answers_;
  std::string connect_;
  bool filled_ = false;
};

// Finish reads every row first, on the GUI thread (the boxes show there), then
// appends the copies on a worker thread while the page shows that it posts;
// the wizard closes when the copies are done.
class CPostFinish : public CWizardPage {
  Q_OBJECT
 public:
  CPostFinish(const PostAnswers& answers, std::string connect, LockWait wait, QWidget* parent = nullptr);
  ~CPostFinish() override;  // waits for a running post

  bool Posting() const { return worker_.joinable(); }
  QLabel* status;
  QProgressBar* busy;

 protected:
  bool OnWizardFinish() override;

 private:
  bool PostToGroup();
  void OnPosted(const std::vector<MemberFailure>& failures);

  const PostAnswers& answers_;
  std::string connect_;
  LockWait wait_;
  std::thread worker_;
};

}  // namespace ostrane::tools
