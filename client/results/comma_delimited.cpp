// Comma-delimited responses: the table parser and its accessors.
#include <strings.h>

#include <cstring>
#include <vector>

#include "client/conn/conn_internal.h"

using namespace korvane::client;

namespace {

bool line_end(char c) { return c == '\r' || c == '\n'; }

// Cell text: a quoted cell loses its quotes and has doubled quotes made single.
void finish_cell(char *cell) {
  // An unquoted cell is left as it is, and a lone quote becomes an empty cell.
  if (!cell || cell[0] != '"') return;
  size_t n = std::strlen(cell);
  if (n >= 2) cell[n - 1] = '\0';
  std::memmove(cell, cell + 1, n);  // n bytes: the rest and its NUL
  UnescapeQuotes(cell);
}

void free_table(_K_TRANS *t) {
  if (!t->table) return;
  // rows counts data rows only, so the header array plus rows arrays are freed. Cells point into
  // raw and are not freed here.
  for (int32_t r = 0; r <= t->rows; ++r) K_free(t->table[r]);
  K_free(t->table);
  t->table = nullptr;
  t->rows = t->columns = 0;
}

}  // namespace

extern "C" {

// Works in place: line ends and separating commas in text become NULs, and each cell points into
// text. So text must outlive the table; only the row arrays and the table itself are allocated.
char ***K_parse_csv(char *text, int length, int *rows, int *columns) {
  if (rows) *rows = 0;
  if (columns) *columns = 0;
  if (!text || length <= 0) return nullptr;
  char *end = text + length;
  std::vector<char *> lines{text};
  bool inq = false;
  // Quotes are tracked so that a line end inside a quoted cell stays in it; inside quotes, a
  // doubled quote is stepped over as one escaped quote.
  for (char *p = text; p < end; ++p) {
    if (inq) {
      if (*p == '"') {
        if (p + 1 < end && p[1] == '"') ++p;
        else inq = false;
      }
    } else if (*p == '"') {
      inq = true;
    } else if (line_end(*p)) {
      *p = '\0';
      if (p == lines.back()) lines.back() = p + 1;  // empty line: skipped
      else lines.push_back(p + 1);
    }
  }
  // An unclosed quote rejects the whole text.
  if (inq) return nullptr;
  // For a,b\r\n1,2\r\n (10 bytes), the lines start at 0 and 5. The start left at 10 after the
  // final \n is past the end and is dropped, which gives 2 lines.
  if (lines.back() >= end || *lines.back() == '\0') lines.pop_back();
  if (lines.empty()) return nullptr;

  // The header line alone fixes the column count. A data row with more cells keeps only the first
  // cols, and a row with fewer leaves the rest null.
  int cols = 1;
  inq = false;
  for (char *p = lines[0]; *p; ++p) {
    if (*p == '"') inq = !inq;
    else if (*p == ',' && !inq) ++cols;
  }
  uint64_t table_bytes = sizeof(char **) * uint64_t{lines.size()};
  uint64_t row_bytes = sizeof(char *) * uint64_t(cols);
  if (table_bytes > UINT32_MAX || row_bytes > UINT32_MAX) return nullptr;
  auto ***table = static_cast<char ***>(K_malloc(static_cast<uint32_t>(table_bytes)));
  for (size_t r = 0; r < lines.size(); ++r) {
    auto **row = static_cast<char **>(K_malloc(static_cast<uint32_t>(row_bytes)));
    std::memset(row, 0, row_bytes);
    int started = 1;
    row[0] = lines[r];
    inq = false;
    for (char *p = lines[r]; *p; ++p) {
      if (*p == '"') {
        inq = !inq;
      } else if (*p == ',' && !inq) {
        *p = '\0';
        if (started < cols) row[started++] = p + 1;
      }
    }
    for (int i = 0; i < started; ++i) finish_cell(row[i]);
    table[r] = row;
  }
  if (rows) *rows = static_cast<int>(lines.size());
  if (columns) *columns = cols;
  return table;
}

int K_IsCommaDelimited(K_CONN *conn, unsigned long handle) {
  _K_TRANS *t = checked_trans(conn, handle);
  return t ? t->is_csv : 0;
}

const char *K_GetCommaDelimited(K_CONN *conn, unsigned long handle) {
  _K_TRANS *t = checked_trans(conn, handle);
  return t ? t->raw : nullptr;
}

int K_ParseCommaDelimited(K_CONN *conn, unsigned long handle) {
  _K_TRANS *t = checked_trans(conn, handle);
  if (!t) return 0;
  free_table(t);  // a second parse replaces the first table
  char empty[1] = "";
  char *text = t->raw ? t->raw : empty;
  int rows = 0, cols = 0;
  // Parsing cuts raw in place, so afterwards K_GetCommaDelimited returns raw only up to the first
  // separator that became a NUL.
  char ***table = K_parse_csv(text, static_cast<int>(std::strlen(text)), &rows, &cols);
  // A null or empty raw parses to null here. By then the earlier table is already gone, so the
  // accessors report 0 rows and 0 columns.
  if (!table) return 0;
  t->table = table;
  t->columns = cols;
  // rows leaves out the header line, so table[0] holds the headers and data row i is table[i + 1].
  t->rows = rows - 1;
  return 1;
}

int K_NumRows(K_CONN *conn, unsigned long handle) {
  _K_TRANS *t = checked_trans(conn, handle);
  return t ? t->rows : 0;
}

int K_NumColumns(K_CONN *conn, unsigned long handle) {
  _K_TRANS *t = checked_trans(conn, handle);
  return t ? t->columns : 0;
}

const char *K_GetHeader(K_CONN *conn, unsigned long handle, int column) {
  _K_TRANS *t = checked_trans(conn, handle);
  if (!t || !t->table || column < 0 || column >= t->columns) return nullptr;
  return t->table[0][column];
}

const char *K_GetCellByNum(K_CONN *conn, unsigned long handle, int column, int row) {
  _K_TRANS *t = checked_trans(conn, handle);
  if (!t || !t->table || column < 0 || column >= t->columns || row < 0 || row >= t->rows) return nullptr;
  return t->table[row + 1][column];
}

const char *K_GetCell(K_CONN *conn, unsigned long handle, const char *column, int row) {
  _K_TRANS *t = checked_trans(conn, handle);
  if (!t || !t->table || !column || t->columns <= 0 || row < 0 || row >= t->rows) return nullptr;
  for (int c = 0; c < t->columns; ++c) {
    const char *h = t->table[0][c];
    // Headers match without regard to case, and the first matching column wins.
    if (h && !strcasecmp(h, column)) return t->table[row + 1][c];
  }
  return nullptr;
}

}  // extern "C"
