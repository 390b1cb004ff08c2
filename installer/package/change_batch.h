// A step's changes to installed files, made in batches after their records.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "installer/package/destination_walk.h"
#include "installer/package/file_journal.h"
#include "platform/unique_fd.h"

namespace korvane::pkg {

// A step's files go in batches: what each will change is recorded first,
// the records of a batch written and synced together before its first
// change, then the changes made. The bounds keep the folders a batch holds
// open and the new files waiting beside their destinations few.
constexpr std::size_t kBatchFiles = 2048;
constexpr std::size_t kBatchFolders = 256;
constexpr off_t kBatchBytes = off_t(64) << 20;

// A batch's changes wait with the folder they were looked at in (each
// Change's `place`).
template <typename Change>
class Batch {
 public:
  explicit Batch(FileJournal *journal) : journal_(journal) {}
  ~Batch() {
    if (journal_ && open_) journal_->end_batch();
  }
  Batch(const Batch &) = delete;
  Batch &operator=(const Batch &) = delete;

  // Before the first record of a batch.
  void start() {
    if (journal_ && !open_) journal_->begin_batch();
    open_ = true;
  }
  void add(Change change, off_t bytes) {
    if (change.place.held != last_folder_) ++folders_;
    last_folder_ = change.place.held;
    bytes_ += bytes;
    waiting_.push_back(std::move(change));
  }
  bool full() const {
    return waiting_.size() >= kBatchFiles || folders_ >= kBatchFolders || bytes_ >= kBatchBytes;
  }
  // The records of the batch on the disk (false, errno set, when they could
  // not be written), and its changes handed over to be made.
  bool take(std::vector<Change> &changes) {
    const bool recorded = !journal_ || !open_ || journal_->end_batch();
    open_ = false;
    changes = std::move(waiting_);
    waiting_.clear();
    last_folder_.reset();
    folders_ = 0;
    bytes_ = 0;
    return recorded;
  }

 private:
  FileJournal *journal_;
  bool open_ = false;
  std::vector<Change> waiting_;
  std::shared_ptr<const korvane::UniqueFd> last_folder_;
  std::size_t folders_ = 0;
  off_t bytes_ = 0;
};

}  // namespace korvane::pkg
