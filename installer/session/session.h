// The dispatcher's state: the wizard step, the current product list and the
// result of a command-line action that ran after a window. One object owned
// by the engine; the exported variables are the modules' view of it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "i_license_list.h"

namespace korvane::session {

// One product list, freed when the last holder lets go.
class ProductList {
 public:
  ProductList(i_license_list *rows, int count) : rows_(rows), count_(count) {}
  ~ProductList();
  ProductList(const ProductList &) = delete;
  ProductList &operator=(const ProductList &) = delete;
  i_license_list *rows() const { return rows_; }
  int count() const { return count_; }
  bool has_row(int index) const { return index >= 0 && index < count_; }

 private:
  i_license_list *rows_;
  int count_;
};

// A holder of the list it was given. The graphical module re-enters the
// dispatcher from inside its windows, so the list may be rebuilt while an
// outer call still works on a row; that call keeps reading the rows it was
// given, which stay alive until it lets go.
using ListLease = std::shared_ptr<const ProductList>;

class Session {
 public:
  ListLease list() const { return list_; }
  // Takes ownership of a new list (NULL, 0 for none) and publishes it.
  void replace_list(i_license_list *rows, int count);
  int step() const;
  void set_step(int step);
  std::optional<int> globalaction_result;
  // Why the command-line action failed: the last failure a flow or the
  // action itself reported.
  std::string failure_reason;

 private:
  ListLease list_;
};

// The engine's one session.
Session &current();

// Remembers why an action failed, for the line on standard error.
void note_failure(const std::string &reason);

// The exit status of a run that ends without a command-line action in
// progress: the action's result when it ran, 1 (with the line on standard
// error) when one was asked for and never ran, else 0.
int exit_status();

}  // namespace korvane::session
