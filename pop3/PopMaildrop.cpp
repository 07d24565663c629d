/*
 * Keeps a POP3 session's view of one mailbox. Read takes a fresh snapshot and maps ids to session
 * numbers through numbered_, which only ever grows. SentSize caches measured sizes by id.
 * ApplyMarks hands the marked ids to the store's rewrite. Find relies on Read filling messages in
 * ascending number order.
 */
#include "pop3/PopMaildrop.h"

#include "mailstore/MailboxRewrite.h"
#include "pop3/MessageStream.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace ostrane {

const MaildropMessage* MaildropListing::Find(std::int32_t number) const {
  // A binary search is valid here because Read appends messages by ascending number. A number
  // whose message is gone yields null.
  auto it = std::lower_bound(messages.begin(), messages.end(), number,
                             [](const MaildropMessage& m, std::int32_t n) { return m.number < n; });
  return it != messages.end() && it->number == number ? &*it : nullptr;
}

StoreStatus PopMaildrop::Read(MaildropListing& listing) {
  listing.messages.clear();
  StoreStatus status = listing.box.Take(mailbox_, waits_.read);
  if (!status.ok()) return status;

  // Ids grow along the index, so messages not seen before are those past the
  // largest id numbered so far; they take the next numbers.
  const auto& records = listing.box.Records();
  std::int32_t newest = numbered_.empty() ? 0 : numbered_.back();
  for (const MailIndexRecord& record : records) {
    // Example: with numbered_ [3,5] and index ids [3,5,8,9], ids 8 and 9 are appended and become
    // numbers 3 and 4.
    if (record.id > newest) numbered_.push_back(record.id);
  }
  // Both lists ascend by id: walk them together.
  auto record = records.begin();
  for (std::size_t i = 0; i < numbered_.size() && record != records.end(); ++i) {
    while (record != records.end() && record->id < numbered_[i]) ++record;
    if (record != records.end() && record->id == numbered_[i]) {
      // The number is the index plus one. An id missing from the index is skipped, which leaves a
      // gap in the numbers.
      listing.messages.push_back({static_cast<std::int32_t>(i + 1), *record});
    }
  }
  return StoreStatus::Ok();
}

StoreStatus PopMaildrop::SentSize(const MaildropListing& listing, const MaildropMessage& message,
                                  std::int64_t& size) {
  auto known = sentSizes_.find(message.record.id);
  if (known != sentSizes_.end()) {
    size = known->second;
    return StoreStatus::Ok();
  }
  MailFileReader reader;
  // The snapshot opens the message by the record's own number in the index, not by the session
  // number.
  StoreStatus status = listing.box.OpenMessage(message.record.number, reader);
  if (!status.ok()) return status;
  std::optional<std::int64_t> measured = MessageStream::WholeSize(reader, message.record.size);
  if (!measured) return StoreStatus::Fail(StoreError::kIo, EIO);
  sentSizes_.emplace(message.record.id, *measured);
  size = *measured;
  return StoreStatus::Ok();
}

bool PopMaildrop::IsMarked(std::int32_t id) const {
  return std::find(marks_.begin(), marks_.end(), id) != marks_.end();
}

StoreStatus PopMaildrop::ApplyMarks() {
  RewriteOptions options;
  options.wait = waits_.rewrite;
  RewriteResult result = RewriteMailbox(mailbox_, marks_, options);
  // The marks are cleared even when the rewrite fails.
  marks_.clear();
  return result.status;
}

}  // namespace ostrane
