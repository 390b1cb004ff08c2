// MD5 sum files of archives.
#pragma once

#include <optional>
#include <string>

namespace korvane::archives {

// The file's MD5 as 32 upper-case hex digits, read in fixed-size pieces;
// nullopt with the reader's message on failure.
std::optional<std::string> file_md5_hex(const std::string &path, std::string &err);

// Copies the part of a sum file that counts (its first 32 characters); on
// failure nothing is left at `to`, and `reason` holds the system's text.
bool copy_sum_file(const std::string &from, const std::string &to, std::string &reason);

bool create_md5sum(const char *file, const char *sum_file);
bool validate_md5(const char *file, const char *sum_file);

}  // namespace korvane::archives
