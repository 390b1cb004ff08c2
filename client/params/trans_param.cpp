// Parameters by key number: the key names and how each value becomes text.
#include <strings.h>

#include <cstdarg>
#include <string>

#include "client/conn/conn_internal.h"

using namespace korvane::client;

namespace {

// Each kind fixes which type the variadic value must have and how it becomes text. Named alone
// reads two values: a key and then a value.
enum class Kind { Str, Action, Admin, Type, Double, Long, Int64, Excharge, Priority, YesNo, Int, Cards, Mode, Named };

// key is null only for number 26, whose kind is Named and whose key comes from the caller.
struct KeySpec {
  const char *key;
  Kind kind;
};

// Numbers 1 to 48, in order.
const KeySpec kKeys[] = {
    {"action", Kind::Action},      {"username", Kind::Str},     {"password", Kind::Str},
    {"account", Kind::Str},        {"trackdata", Kind::Str},    {"expdate", Kind::Str},
    {"street", Kind::Str},         {"zip", Kind::Str},          {"cvv2", Kind::Str},
    {"comments", Kind::Str},       {"clerkid", Kind::Str},      {"stationid", Kind::Str},
    {"apprcode", Kind::Str},       {"amount", Kind::Double},    {"ptrannum", Kind::Long},
    {"ttid", Kind::Int64},         {"user", Kind::Str},         {"pwd", Kind::Str},
    {"acct", Kind::Str},           {"bdate", Kind::Str},        {"edate", Kind::Str},
    {"batch", Kind::Str},          {"file", Kind::Str},         {"admin", Kind::Admin},
    {"type", Kind::Type},          {nullptr, Kind::Named},      {"examount", Kind::Double},
    {"excharges", Kind::Excharge}, {"rate", Kind::Double},      {"rentername", Kind::Str},
    {"returncity", Kind::Str},     {"returnstate", Kind::Str},  {"returnlocation", Kind::Str},
    {"priority", Kind::Priority},  {"inquiry", Kind::YesNo},    {"cardtypes", Kind::Cards},
    {"sub", Kind::Int},            {"marker", Kind::Long},      {"devicetype", Kind::Str},
    {"errorcode", Kind::Str},      {"newbatch", Kind::Str},     {"curr", Kind::Str},
    {"descmerch", Kind::Str},      {"descloc", Kind::Str},      {"origtype", Kind::Action},
    {"pin", Kind::Str},            {"voidorigtype", Kind::Action}, {"timestamp", Kind::Long},
};

// Values are cut to 1023 characters, and caller-named keys to 99.
constexpr size_t kMaxValue = 1023;
constexpr size_t kMaxNamedKey = 99;

std::string formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char *format, ...) {
  char buf[kMaxValue + 1];
  va_list ap;
  va_start(ap, format);
  K_vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

std::string keyword(const char *word) { return word ? word : ""; }

// Takes over a K_malloc block from the keyword functions, copies it and releases it; null becomes
// an empty string.
std::string owned_block(char *block) {
  std::string text = block ? block : "";
  K_free(block);
  return text;
}

std::string action_word(int code) {
  // Codes up to 999 are transaction types and larger ones are engine admin actions: 1 gives SALE
  // and 1003 gives LISTUSERS. A code found in neither table gives an empty string.
  return keyword(code <= 999 ? K_GetTypeString(code) : K_GetEngineAdminTypeString(code));
}

std::string cut(const char *s) {
  std::string text = s ? s : "";
  if (text.size() > kMaxValue) text.resize(kMaxValue);
  return text;
}

}  // namespace

extern "C" {

int K_TransParam(K_CONN *conn, unsigned long handle, int number, ...) {
  _K_TRANS *t = checked_trans(conn, handle);
  // Pairs are taken only while the transaction's status is 100. Any other status, or a handle
  // checked_trans rejects, gives 0.
  if (!t || t->status != 100) return 0;
  std::string key, value;
  va_list ap;
  va_start(ap, number);
  // Numbers 1 to 48 index kKeys directly; for example, 14 is amount, read as a double.
  if (number >= 1 && number <= 48) {
    const KeySpec &spec = kKeys[number - 1];
    if (spec.key) key = spec.key;
    switch (spec.kind) {
      // The variadic value must have the type its kind reads. Request's amount, number and ttid
      // pass double, long and long long to match.
      case Kind::Str: value = cut(va_arg(ap, const char *)); break;
      case Kind::Action: value = action_word(va_arg(ap, int)); break;
      case Kind::Admin: value = keyword(K_GetAdminTypeString(va_arg(ap, int))); break;
      case Kind::Type: value = keyword(K_GetTypeString(va_arg(ap, int))); break;
      // Two decimals are always written, so 12.5 becomes 12.50.
      case Kind::Double: value = formatted("%.2f", va_arg(ap, double)); break;
      case Kind::Long: value = formatted("%ld", va_arg(ap, long)); break;
      case Kind::Int64: value = formatted("%lld", va_arg(ap, long long)); break;
      case Kind::Excharge: value = keyword(K_GetExchargesArgString(va_arg(ap, int))); break;
      case Kind::Priority: value = keyword(K_GetPriorityString(va_arg(ap, int))); break;
      case Kind::YesNo: value = va_arg(ap, int) ? "yes" : "no"; break;
      case Kind::Int: value = formatted("%d", va_arg(ap, int)); break;
      case Kind::Cards: value = owned_block(K_GetCardTypesString(va_arg(ap, int))); break;
      case Kind::Mode: value = owned_block(K_GetModeString(va_arg(ap, int))); break;
      case Kind::Named: {
        const char *name = va_arg(ap, const char *);
        key = name ? name : "";
        if (key.size() > kMaxNamedKey) key.resize(kMaxNamedKey);
        value = cut(va_arg(ap, const char *));
        break;
      }
    }
  } else if (number >= 2000 && number <= 2041) {
    // Numbers 2000 to 2041 are user arguments named by the keyword table. 2018 (SUB) reads an int,
    // 2019 and 2020 read bit sets for card types and mode, and every other number reads a string.
    key = K_GetUserArgString(number);
    if (number == 2018) value = formatted("%d", va_arg(ap, int));
    else if (number == 2019) value = owned_block(K_GetCardTypesString(va_arg(ap, int)));
    else if (number == 2020) value = owned_block(K_GetModeString(va_arg(ap, int)));
    else value = cut(va_arg(ap, const char *));
  } else {
    // Unknown numbers take no argument and add nothing.
    va_end(ap);
    return 0;
  }
  va_end(ap);
  // A ttid pair, in any letter case, is preceded by a sid pair with the same value; if the sid
  // pair fails, ttid is not added either.
  if (!strcasecmp(key.c_str(), "ttid") && !K_TransParam_Add(conn, handle, "sid", value.c_str())) return 0;
  return K_TransParam_Add(conn, handle, key.c_str(), value.c_str());
}

const char *K_GetUserParam(K_CONN *conn, unsigned long handle, int number) {
  // Looks up the response value under the user argument's keyword, e.g. 2000 under PROC.
  if (!checked_trans(conn, handle) || number < 2000 || number > 2041) return nullptr;
  return K_ResponseParam(conn, handle, K_GetUserArgString(number));
}

}  // extern "C"
