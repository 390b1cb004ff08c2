// Folders and files that only the engine writes: configuration backups and
// the ".old" copies of a merge. Created without following links and never
// over an existing file.
#pragma once

#include <string>
#include <vector>

namespace korvane::pkg {

// Makes the folder with mode 0700, or accepts one that is a real folder (no
// link) owned by the effective user and not writable by group or others.
// False otherwise.
bool ensure_private_dir(const std::string &path);

// Working folders that the start-up clean-up may remove carry a marker, a
// private file of ours made inside them when they are made: a folder of the
// same form that another program (or an older version of ours) made stays.
inline constexpr const char *kWorkMarker = ".korvaneinstaller-work";

// The name a working folder has while it is made or removed: it is made
// under such a name with its markers and renamed into place, and renamed to
// one before it is emptied, so that a run killed at any point leaves either
// a marked folder or an empty one of this form, and the clean-up takes both.
inline constexpr const char *kWorkTemporary = ".korvaneinstaller-tmp-";

// The journal of changes in a work folder: it goes first when the folder is
// removed, since it is what makes the clean-up keep a folder.
inline constexpr const char *kJournalFile = "journal";

// A private file made in a new working folder before it gets its name.
struct MarkerFile {
  std::string name;
  std::string text;
};

// Makes `path` as a new private folder with the marker and `markers` inside
// (made without following a link): it appears under its name with them or
// not at all. A folder already there is accepted only when it is a marked
// one of ours; any other is left as it is and the answer is false with errno
// EEXIST.
bool make_work_folder(const std::string &path, const std::vector<MarkerFile> &markers = {});

// A working folder named `dir`, or "dir-1", "dir-2" and so on when the name
// is taken by something that is not a marked folder of ours (such a folder
// left by a killed run is cleared and taken). `dir` becomes the name made.
bool make_free_work_folder(std::string &dir);

// Whether `path` is a folder of ours (no link) that holds our marker.
bool is_work_folder(const std::string &path);
// The same of an open folder, its marker looked up through the descriptor
// (no link followed): what it says holds for whatever is done through it.
bool is_work_folder_at(int folder);

// An empty folder of ours named as one being made or removed: what a run
// killed at that moment leaves, which no run would take otherwise.
bool is_abandoned_temporary_at(const std::string &name, int folder);

// Removes the marked working folder `path` with what it holds (anything
// else of that name stays; false then, and when something stayed): renamed
// aside first, its journal first, its marker last.
bool remove_work_folder(const std::string &path);
// The same of the folder the caller opened as `name` in the open folder
// `parent` (and checked).
bool remove_work_folder_at(int parent, const std::string &name, int folder,
                           const std::string &path);

// Removes a working folder of ours that the step made, with anything a
// failed step left in it.
void remove_empty_work_folder(const std::string &path);

// Copies src into a new file dst, mode 0600; false when dst exists (also as a
// link). dst appears whole or not at all. A working copy that the run reads
// back and removes: not synced, unlike a backup. False with the reason in
// `why`.
bool copy_to_new_file(const std::string &src, const std::string &dst, std::string &why);
// The same from a file already open for reading.
bool copy_to_new_file(int in, const std::string &dst);

// Copies a file open for reading into dst, mode 0600, through a new file
// beside it that is synced first: dst is whole or as it was. With `replace`
// an existing dst is replaced, else it is kept and the copy fails. False
// with the system's reason in `why`.
bool copy_to_private_file(int in, const std::string &dst, bool replace, std::string &why);

// Syncs a folder: the names made, renamed or removed in it last a power cut.
// False with errno set.
bool sync_folder(const std::string &path);

}  // namespace korvane::pkg
