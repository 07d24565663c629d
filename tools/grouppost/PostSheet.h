#pragma once

// The group-posting wizard: three pages that put one message into the mailbox
// of every member of a post group.

#include "mailstore/MailboxLock.h"
#include "tools/common/WizardSheet.h"
#include "tools/grouppost/GroupPost.h"
#include "tools/grouppost/PostPages.h"

#include <string>

namespace ostrane::tools {

class CPostSheet : public CWizardSheet {
  Q_OBJECT

 public:
  // connect: where the rows are read; wait: how long a copy waits for a mailbox
  // another program holds.
  explicit CPostSheet(std::string connect = kConnect, LockWait wait = LockWait::UpTo(kMailboxWait),
                      QWidget* parent = nullptr);

  static constexpr char kConnect[] = "DSN=Ostrane;UID=admin;PWD=;";

  const PostAnswers& Answers() const { return answers_; }

  CPostIntro* intro;
  CPostData* data;
  CPostFinish* finish;

 private:
  PostAnswers answers_;
};

}  // namespace ostrane::tools
