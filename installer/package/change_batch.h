// A step's changes to installed files, made in batches after their records.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "installer/package/destination_walk.h"
#include "installer/package/durable_changes.h"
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

// When a change's file reaches the disk. kAtRunEnd: with everything else the
// run changed, before its journal goes. kBeforeRename: a configuration
// file, which a later run takes for the administrator's or for ours by the
// journal, and whose backup may be the only other copy of an edit: its data
// is on the disk before its rename, and its folder's names before the step
// after.
enum class Durability { kAtRunEnd, kBeforeRename };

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
  void add(Change change, off_t bytes, Durability durability = Durability::kAtRunEnd) {
    if (change.place.held != last_folder_) {
      ++folders_;
      if (journal_) journal_->changing_in(change.place.folder);
    }
    if (durability == Durability::kBeforeRename &&
        std::find(durable_.begin(), durable_.end(), change.place.held) == durable_.end())
      durable_.push_back(change.place.held);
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
    renamed_ = std::move(durable_);
    durable_.clear();
    return recorded;
  }
  // After take(), before the renames: when a file of the batch must be on
  // the disk before its rename, the data of the batch's files are, with one
  // sync of their file systems. False with errno set.
  bool sync_data() const {
    FileSystems systems;
    for (const auto &folder : renamed_) systems.add(folder->get());
    return systems.sync();
  }
  // After the renames: the names in the folders of those files. False with
  // errno set.
  bool sync_folders() {
    const auto folders = std::move(renamed_);
    renamed_.clear();
    for (const auto &folder : folders)
      if (::fdatasync(folder->get()) != 0) return false;
    return true;
  }

 private:
  using Folder = std::shared_ptr<const korvane::UniqueFd>;
  FileJournal *journal_;
  bool open_ = false;
  std::vector<Change> waiting_;
  Folder last_folder_;
  std::size_t folders_ = 0;
  off_t bytes_ = 0;
  // The folders of the files that must be on the disk before their rename:
  // of the batch being gathered, and of the one taken.
  std::vector<Folder> durable_, renamed_;
};

}  // namespace korvane::pkg
