#include "mailstore/MailboxRewrite.h"

#include "platform/base/RegularFile.h"

#include "mailstore/FileHandle.h"
#include "mailstore/MailIndexFile.h"
#include "mailstore/MailboxRecovery.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ostrane {
namespace {

struct Plan {
  std::vector<MailIndexRecord> oldKept;  // where the kept messages are now
  std::vector<MailIndexRecord> newKept;  // their records in the new index
};

Plan MakePlan(const std::vector<MailIndexRecord>& records, std::vector<std::int32_t> deleteIds) {
  std::sort(deleteIds.begin(), deleteIds.end());
  Plan plan;
  std::int32_t end = 0;
  for (const MailIndexRecord& record : records) {
    if (std::binary_search(deleteIds.begin(), deleteIds.end(), record.id)) continue;
    end += record.size;
    plan.oldKept.push_back(record);
    plan.newKept.push_back({static_cast<std::int32_t>(plan.newKept.size() + 1), record.size, end, record.id});
  }
  return plan;
}

FileHandle CreateFresh(const std::string& path) {
  // Never through a link: the name is ours, and whatever it named is replaced.
  return FileHandle(OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, LinkHandling::kRefuse, 0660));
}

// Runs one step of the rewrite; the caller stops on a non-ok status.
class RewriteRun {
 public:
  RewriteRun(const MailboxFile& mailbox, const RewriteOptions& options) : mailbox_(mailbox), options_(options) {}

  // Reports `step` done; kInterrupted when the hook stops here.
  StoreStatus Done(RewriteStep step) const {
    if (options_.afterStep && !options_.afterStep(step)) return StoreStatus::Fail(StoreError::kInterrupted);
    return StoreStatus::Ok();
  }
  // A failure before the commit: remove what was written aside.
  StoreStatus Abandon() const {
    StoreStatus failure = StoreStatus::Fail(StoreError::kIo, errno);
    (void)FinishInterruptedRewrite(mailbox_);
    return failure;
  }

  StoreStatus WriteNewIndex(const Plan& plan, std::int32_t lastId) const {
    FileHandle file = CreateFresh(mailbox_.NewIndexPath());
    std::string bytes = MailIndexFile::Encode(plan.newKept, lastId);
    if (!file || !WriteAll(file.Get(), bytes.data(), bytes.size()) || ::fdatasync(file.Get()) != 0 ||
        !SyncDirectory(mailbox_.Directory())) {
      return Abandon();
    }
    return Done(RewriteStep::kNewIndexWritten);
  }

  StoreStatus WriteNewText(const Plan& plan, int oldText) const {
    FileHandle file = CreateFresh(mailbox_.NewTextPath());
    if (!file) return Abandon();
    std::int64_t at = 0;
    for (const MailIndexRecord& record : plan.oldKept) {
      if (!CopyBytes(oldText, record.StartOffset(), file.Get(), at, record.size)) return Abandon();
      if (&record == &plan.oldKept.front()) {
        StoreStatus status = Done(RewriteStep::kNewTextPartlyWritten);
        if (!status.ok()) return status;
      }
      at += record.size;
    }
    if (::fdatasync(file.Get()) != 0 || !SyncDirectory(mailbox_.Directory())) return Abandon();
    return Done(RewriteStep::kNewTextWritten);
  }

  StoreStatus Commit() const {
    if (std::rename(mailbox_.NewIndexPath().c_str(), mailbox_.IndexPath().c_str()) != 0) return Abandon();
    // From here on the new index is in place: whatever fails, the .tad must
    // follow it (now or by the next lock holder's recovery), never be removed.
    bool synced = SyncDirectory(mailbox_.Directory());
    int syncError = errno;
    StoreStatus status = Done(RewriteStep::kIndexReplaced);
    if (!status.ok()) return status;
    if (std::rename(mailbox_.NewTextPath().c_str(), mailbox_.TextPath().c_str()) != 0 ||
        !SyncDirectory(mailbox_.Directory())) {
      return StoreStatus::Fail(StoreError::kIo, errno);
    }
    if (!synced) return StoreStatus::Fail(StoreError::kIo, syncError);
    return Done(RewriteStep::kTextReplaced);
  }

 private:
  const MailboxFile& mailbox_;
  const RewriteOptions& options_;
};

}  // namespace

RewriteResult RewriteMailbox(const MailboxFile& mailbox, const std::vector<std::int32_t>& deleteIds,
                             const RewriteOptions& options) {
  RewriteResult result;
  OpenedMailbox box;
  result.status = OpenMailboxForChange(mailbox, options.wait, {.createMissing = false, .readWholeIndex = true}, box);
  if (!result.status.ok()) return result;

  Plan plan = MakePlan(box.state.records, deleteIds);
  result.kept = static_cast<std::int32_t>(plan.newKept.size());
  result.removed = box.state.count - result.kept;
  if (result.removed == 0) return result;

  RewriteRun run(mailbox, options);
  result.status = run.WriteNewIndex(plan, box.state.lastId);
  if (result.status.ok()) result.status = run.WriteNewText(plan, box.text.Get());
  if (result.status.ok()) result.status = run.Commit();
  return result;
}

}  // namespace ostrane
