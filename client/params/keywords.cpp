// The payment server's keywords for numeric codes and bit sets.
#include <iterator>
#include <string>

#include "korvane_client.h"

namespace {

// Gives null for any index outside the table, and for entries stored as null, such as index 0 of
// several tables.
const char *pick(const char *const *table, int size, int index) {
  return (index >= 0 && index < size) ? table[index] : nullptr;
}

// The entry for a number counted from `first`; the subtraction is done in 64
// bits so that any int is safe to ask about.
const char *pick_from(const char *const *table, int size, int first, int number) {
  // In the engine table, 1001 gives index 0 (CHNGPWD), while 1015 gives 14, which is past the end,
  // so the result is null.
  long long index = static_cast<long long>(number) - first;
  return (index >= 0 && index < size) ? table[index] : nullptr;
}

char *to_block(const std::string &text) {
  // The block holds at most 99 characters and belongs to the caller, who releases it with K_free.
  // If K_malloc fails, K_strlcpy refuses the null destination and null is returned.
  auto *block = static_cast<char *>(K_malloc(100));
  K_strlcpy(block, text.c_str(), 100);
  return block;
}

// Indexed by transaction code. Codes 4 and 5 both give FORCE, and code 0 gives null.
const char *const kTypes[] = {nullptr,       "SALE",     "PREAUTH",   "VOID",     "FORCE",    "FORCE",
                              "OVERRIDE",    "RETURN",   "SETTLE",    "INCREMENTAL", "REVERSAL", "ACTIVATE",
                              "BALANCEINQ",  "CASHOUT",  "TOREVERSAL", "SETTLERFR", "ISSUE",   "TIP",
                              "MERCHRETURN", "IVRREQ",   "IVRRESP"};
const char *const kAdmin[] = {nullptr, "GUT", "GL", "GFT", "BT", "QC", "RS", "CTH", "CFH", "FORCESETTLE",
                              "SETBATCHNUM", "RENUMBERBATCH", "FIELDEDIT", "CLOSEBATCH"};
const char *const kEngineAdmin[] = {"CHNGPWD", "LISTSTATS", "LISTUSERS", "GETUSERINFO", "ADDUSER",
                                    "EDITUSER", "DELUSER", "ENABLEUSER", "DISABLEUSER", "IMPORT",
                                    "EXPORT", "ERRORLOG", "CLEARERRORLOG", "GETSUBACCTS"};
// Holds 42 entries for user argument numbers 2000 to 2041. 2018 is SUB, 2019 is CARDTYPES and 2020
// is MODE.
const char *const kUserArgs[] = {
    "PROC",    "USER",     "PWD",       "INDCODE", "MERCHID", "BANKID",  "TERMID",      "CLIENTNUM",
    "STOREID", "AGENTID",  "CHAINID",   "ZIPCODE", "TIMEZONE", "MERCHCAT", "MERNAME",   "MERCHLOC",
    "STATECODE", "SERVICEPHONE", "SUB", "CARDTYPES", "MODE",  "VNUMBER", "ROUTINGID",   "PPROPERTY",
    "PID",     "PIDPWD",   "SMID",      "SMIDPWD", "USDDIV",  "AUDDIV",  "DKKDIV",      "GBPDIV",
    "HKDDIV",  "JPYDIV",   "NZDDIV",    "NOKDIV",  "SGDDIV",  "ZARDIV",  "SEKDIV",      "CHFDIV",
    "CADDIV",  "DIVNUM"};
const char *const kExcharges[] = {nullptr, "REST", "GIFT", "MINI", "TELE", "OTHER", "LAUND",
                                  "NONE",  "GAS",  "MILE", "LATE", "1WAY", "VIOL"};
const char *const kPriorities[] = {nullptr, "HIGH", "NORMAL", "LOW"};

}  // namespace

extern "C" {

const char *K_GetTypeString(int code) {
  // Codes 50 and 200 lie outside the table, so they are matched before the lookup.
  if (code == 50) return "ADMIN";
  if (code == 200) return "CHKPWD";
  return pick(kTypes, std::size(kTypes), code);
}

const char *K_GetAdminTypeString(int code) { return pick(kAdmin, std::size(kAdmin), code); }

const char *K_GetEngineAdminTypeString(int code) {
  return pick_from(kEngineAdmin, std::size(kEngineAdmin), 1001, code);
}

const char *K_GetUserArgString(int number) { return pick_from(kUserArgs, std::size(kUserArgs), 2000, number); }

const char *K_GetExchargesArgString(int code) { return pick(kExcharges, std::size(kExcharges), code); }

const char *K_GetPriorityString(int code) { return pick(kPriorities, std::size(kPriorities), code); }

char *K_GetModeString(int bits) {
  // Any bit besides 2 and 4 turns the whole answer into BOTH. Otherwise 6 gives +AUTH+SETTLE and 0
  // gives an empty string.
  if (bits & ~(2 | 4)) return to_block("BOTH");
  std::string text;
  if (bits & 2) text += "+AUTH";
  if (bits & 4) text += "+SETTLE";
  return to_block(text);
}

char *K_GetCardTypesString(int bits) {
  // Bit 0, or any bit above 512, gives ALL.
  if (bits & ~0x3FE) return to_block("ALL");
  static const struct {
    int bit;
    const char *word;
  } kWords[] = {{2, "+VISA"}, {4, "+MC"},  {8, "+AMEX"},  {16, "+DISC"},  {128, "+DC"},
                {32, "+JCB"}, {64, "+CB"}, {256, "+GIFT"}, {512, "+OTHER"}};
  std::string text;
  for (const auto &w : kWords)
    if (bits & w.bit) text += w.word;
  return to_block(text);
}

}  // extern "C"
