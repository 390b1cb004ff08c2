// Ready-made requests: engine administration, reports and batches, payments,
// completion and void, and PING.
#include "korvane_client.h"

namespace {

// The engine administrator's user name the server expects.
constexpr char kEngineAdminUser[] = "FPZSMVVNW";

enum Key {
  kAction = 1, kUsername = 2, kPassword = 3, kAccount = 4, kTrackdata = 5, kExpdate = 6, kStreet = 7,
  kZip = 8, kCvv2 = 9, kComments = 10, kClerkid = 11, kStationid = 12, kApprcode = 13, kAmount = 14,
  kPtrannum = 15, kTtid = 16, kUser = 17, kPwd = 18, kAcct = 19, kBdate = 20, kEdate = 21, kBatch = 22,
  kFile = 23, kAdmin = 24, kType = 25,
};

// Null and empty strings both count as absent.
bool present(const char *s) { return s && *s; }

// A request whose every pair must be taken: one that was refused (a value
// that could forge a frame) would otherwise go out without it, a settlement
// without its batch, so such a request is not sent; like one whose sending
// failed, it stays in the queue unsent.
class Request {
 public:
  // The transaction is created at once and every later add goes to this handle. If checked_trans
  // rejects the handle, each add returns 0, so send gives -1.
  explicit Request(K_CONN *conn) : conn_(conn), handle_(K_TransNew(conn)) {}
  void code(int key, int value) { add(K_TransParam(conn_, handle_, key, value)); }
  // Skips null or empty values without marking the request incomplete.
  void text(int key, const char *value) {
    if (present(value)) add(K_TransParam(conn_, handle_, key, value));
  }
  // Sends the pair even when value is null; for string keys K_TransParam turns null into an empty
  // value.
  void always(int key, const char *value) { add(K_TransParam(conn_, handle_, key, value)); }
  void amount(double value) { add(K_TransParam(conn_, handle_, kAmount, value)); }
  void number(int key, long value) { add(K_TransParam(conn_, handle_, key, value)); }
  void ttid(long long value) { add(K_TransParam(conn_, handle_, kTtid, value)); }
  // On success the handle is returned as a long.
  long send() {
    if (!complete_) return -1;
    return K_TransSend(conn_, handle_) ? static_cast<long>(handle_) : -1;
  }

 private:
  // Once complete_ is false it stays false, so one refused pair is enough to block the send.
  void add(int added) { complete_ = complete_ && added; }
  K_CONN *conn_;
  unsigned long handle_;
  bool complete_ = true;
};

// key 0 means no extra pair. need_value only checks for null: an empty value passes here, text
// then leaves the pair out, and the request still goes.
long engine_admin(K_CONN *conn, const char *admin_pwd, int action, int key, const char *value, bool need_value) {
  if (!admin_pwd || (need_value && !value)) return -1;
  Request r(conn);
  r.code(kAction, action);
  // The engine admin user name is fixed; only the password comes from the caller.
  r.always(kUsername, kEngineAdminUser);
  r.always(kPassword, admin_pwd);
  if (key) r.text(key, value);
  return r.send();
}

// Reports: action 50 with an admin code, then user and password.
Request report(K_CONN *conn, const char *user, const char *password, int admin) {
  // Action 50 goes out as ADMIN, and the admin code goes through the admin table, e.g. 4 as BT and
  // 6 as RS. The Request is returned by value, so any refused pair already recorded travels with
  // the copy.
  Request r(conn);
  r.code(kAction, 50);
  r.code(kAdmin, admin);
  r.always(kUsername, user);
  r.always(kPassword, password);
  return r;
}

long listing(K_CONN *conn, const char *user, const char *password, int admin, int type, const char *acct,
             const char *batch, bool with_batch, const char *clerkid, const char *stationid,
             const char *comments, double amount, const char *bdate, const char *edate) {
  // user and password are required. The filters are optional: type only when positive, batch only
  // when with_batch is set, amount only when non-negative, and each string only when present.
  if (!user || !password) return -1;
  Request r = report(conn, user, password, admin);
  if (type > 0) r.code(kType, type);
  r.text(kAcct, acct);
  if (with_batch) r.text(kBatch, batch);
  r.text(kClerkid, clerkid);
  r.text(kStationid, stationid);
  r.text(kComments, comments);
  r.text(kBdate, bdate);
  r.text(kEdate, edate);
  if (amount >= 0) r.amount(amount);
  return r.send();
}

bool card_given(const char *trackdata, const char *account, const char *expdate) {
  // Track data alone, or an account with an expiry date, is enough. An empty but non-null
  // trackdata counts as given here, though text will not send it.
  return trackdata || (account && expdate);
}

Request payment(K_CONN *conn, int action, const char *user, const char *password) {
  // Unlike report, there is no admin code: the action alone names the transaction, e.g. 1 as SALE
  // or 8 as SETTLE.
  Request r(conn);
  r.code(kAction, action);
  r.always(kUsername, user);
  r.always(kPassword, password);
  return r;
}

long sale_like(K_CONN *conn, int action, const char *user, const char *password, const char *trackdata,
               const char *account, const char *expdate, double amount, const char *street, const char *zip,
               const char *cvv2, const char *comments, const char *clerkid, const char *stationid,
               long ptrannum) {
  // !(amount > 0) also rejects NaN, which a plain amount <= 0 test would let through.
  if (!user || !password || !card_given(trackdata, account, expdate) || !(amount > 0)) return -1;
  Request r = payment(conn, action, user, password);
  r.text(kTrackdata, trackdata);
  r.text(kAccount, account);
  r.text(kExpdate, expdate);
  r.text(kStreet, street);
  r.text(kZip, zip);
  r.text(kCvv2, cvv2);
  r.amount(amount);
  r.text(kComments, comments);
  r.text(kClerkid, clerkid);
  r.text(kStationid, stationid);
  // A negative ptrannum, such as -1, leaves the reference number out.
  if (ptrannum >= 0) r.number(kPtrannum, ptrannum);
  return r.send();
}

// Picks one reference to the earlier transaction: ttid when positive, otherwise ptrannum when
// non-negative. With ttid 0 and ptrannum -1, neither is added.
void earlier(Request &r, long long ttid, long ptrannum) {
  if (ttid > 0) r.ttid(ttid);  // adds "sid" first
  else if (ptrannum >= 0) r.number(kPtrannum, ptrannum);
}

}  // namespace

extern "C" {

// Engine admin actions are numbered from 1001 in the keyword table: 1001 CHNGPWD, 1002 LISTSTATS,
// 1003 LISTUSERS and 1004 GETUSERINFO, then 1007 to 1011 for DELUSER, ENABLEUSER, DISABLEUSER,
// IMPORT and EXPORT.
long K_Chngpwd(K_CONN *conn, const char *admin_pwd, const char *new_pwd) {
  return engine_admin(conn, admin_pwd, 1001, kPwd, new_pwd, true);
}
long K_ListStats(K_CONN *conn, const char *admin_pwd) { return engine_admin(conn, admin_pwd, 1002, 0, nullptr, false); }
long K_ListUsers(K_CONN *conn, const char *admin_pwd) { return engine_admin(conn, admin_pwd, 1003, 0, nullptr, false); }
long K_GetUserInfo(K_CONN *conn, const char *admin_pwd, const char *user) {
  return engine_admin(conn, admin_pwd, 1004, kUser, user, true);
}
long K_DelUser(K_CONN *conn, const char *admin_pwd, const char *user) {
  return engine_admin(conn, admin_pwd, 1007, kUser, user, true);
}
long K_EnableUser(K_CONN *conn, const char *admin_pwd, const char *user) {
  return engine_admin(conn, admin_pwd, 1008, kUser, user, true);
}
long K_DisableUser(K_CONN *conn, const char *admin_pwd, const char *user) {
  return engine_admin(conn, admin_pwd, 1009, kUser, user, true);
}
long K_Import(K_CONN *conn, const char *admin_pwd, const char *file) {
  return engine_admin(conn, admin_pwd, 1010, kFile, file, true);
}
long K_Export(K_CONN *conn, const char *admin_pwd, const char *file) {
  return engine_admin(conn, admin_pwd, 1011, kFile, file, true);
}

// Action 200 goes out as CHKPWD, with only the user name and password.
long K_Chkpwd(K_CONN *conn, const char *user, const char *password) {
  if (!user || !password) return -1;
  return payment(conn, 200, user, password).send();
}

// Action 8 is SETTLE. A null or empty batch becomes the literal all, so the batch pair is always
// present.
long K_Settle(K_CONN *conn, const char *user, const char *password, const char *batch) {
  if (!user || !password) return -1;
  Request r = payment(conn, 8, user, password);
  r.always(kBatch, present(batch) ? batch : "all");
  return r.send();
}

// Admin code 4, with no filters.
long K_Bt(K_CONN *conn, const char *user, const char *password) {
  if (!user || !password) return -1;
  return report(conn, user, password, 4).send();
}

// stationid must be non-null, but an empty one is still dropped by text.
long K_Rs(K_CONN *conn, const char *user, const char *password, const char *stationid) {
  if (!user || !password || !stationid) return -1;
  Request r = report(conn, user, password, 6);
  r.text(kStationid, stationid);
  return r.send();
}

// Admin code 5; a negative amount leaves the amount out.
long K_Qc(K_CONN *conn, const char *user, const char *password, const char *clerkid, const char *stationid,
          const char *comments, double amount) {
  if (!user || !password) return -1;
  Request r = report(conn, user, password, 5);
  r.text(kClerkid, clerkid);
  r.text(kStationid, stationid);
  r.text(kComments, comments);
  if (amount >= 0) r.amount(amount);
  return r.send();
}

// Admin code 1, without a batch filter.
long K_Gut(K_CONN *conn, const char *user, const char *password, int type, const char *acct, const char *clerkid,
           const char *stationid, const char *comments, double amount, const char *bdate, const char *edate) {
  return listing(conn, user, password, 1, type, acct, nullptr, false, clerkid, stationid, comments, amount, bdate,
                 edate);
}

long K_Gft(K_CONN *conn, const char *user, const char *password, int type, const char *acct, const char *clerkid,
           const char *stationid, const char *comments, double amount, const char *bdate, const char *edate) {
  return listing(conn, user, password, 3, type, acct, nullptr, false, clerkid, stationid, comments, amount, bdate,
                 edate);
}

// Admin code 2 is the only listing that passes a batch.
long K_Gl(K_CONN *conn, const char *user, const char *password, int type, const char *acct, const char *batch,
          const char *clerkid, const char *stationid, const char *comments, double amount, const char *bdate,
          const char *edate) {
  return listing(conn, user, password, 2, type, acct, batch, true, clerkid, stationid, comments, amount, bdate,
                 edate);
}

// Action 1 (SALE). K_PreAuth (2) and K_Override (6) send the same pairs through sale_like.
long K_Sale(K_CONN *conn, const char *user, const char *password, const char *trackdata, const char *account,
            const char *expdate, double amount, const char *street, const char *zip, const char *cvv2,
            const char *comments, const char *clerkid, const char *stationid, long ptrannum) {
  return sale_like(conn, 1, user, password, trackdata, account, expdate, amount, street, zip, cvv2, comments,
                   clerkid, stationid, ptrannum);
}

long K_PreAuth(K_CONN *conn, const char *user, const char *password, const char *trackdata, const char *account,
               const char *expdate, double amount, const char *street, const char *zip, const char *cvv2,
               const char *comments, const char *clerkid, const char *stationid, long ptrannum) {
  return sale_like(conn, 2, user, password, trackdata, account, expdate, amount, street, zip, cvv2, comments,
                   clerkid, stationid, ptrannum);
}

long K_Override(K_CONN *conn, const char *user, const char *password, const char *trackdata, const char *account,
                const char *expdate, double amount, const char *street, const char *zip, const char *cvv2,
                const char *comments, const char *clerkid, const char *stationid, long ptrannum) {
  return sale_like(conn, 6, user, password, trackdata, account, expdate, amount, street, zip, cvv2, comments,
                   clerkid, stationid, ptrannum);
}

// Action 7 is RETURN. Unlike sale_like, it sends no street, zip or cvv2.
long K_Return(K_CONN *conn, const char *user, const char *password, const char *trackdata, const char *account,
              const char *expdate, double amount, const char *comments, const char *clerkid,
              const char *stationid, long ptrannum) {
  if (!user || !password || !card_given(trackdata, account, expdate) || !(amount > 0)) return -1;
  Request r = payment(conn, 7, user, password);
  r.text(kTrackdata, trackdata);
  r.text(kAccount, account);
  r.text(kExpdate, expdate);
  r.amount(amount);
  r.text(kComments, comments);
  r.text(kClerkid, clerkid);
  r.text(kStationid, stationid);
  if (ptrannum >= 0) r.number(kPtrannum, ptrannum);
  return r.send();
}

// Action 5 is FORCE, and it adds the approval code when present.
long K_Force(K_CONN *conn, const char *user, const char *password, const char *trackdata, const char *account,
             const char *expdate, double amount, const char *apprcode, const char *comments, const char *clerkid,
             const char *stationid, long ptrannum) {
  if (!user || !password || !card_given(trackdata, account, expdate) || !(amount > 0)) return -1;
  Request r = payment(conn, 5, user, password);
  r.text(kTrackdata, trackdata);
  r.text(kAccount, account);
  r.text(kExpdate, expdate);
  r.amount(amount);
  r.text(kApprcode, apprcode);
  r.text(kComments, comments);
  r.text(kClerkid, clerkid);
  r.text(kStationid, stationid);
  if (ptrannum >= 0) r.number(kPtrannum, ptrannum);
  return r.send();
}

// Action 4 also maps to FORCE in the type table. The earlier transaction is named by ttid or
// ptrannum, and the check rejects only the exact pair -1, -1.
long K_PreAuthCompletion(K_CONN *conn, const char *user, const char *password, double amount, long long ttid,
                         long ptrannum) {
  if (!user || !password || !(amount > 0) || (ttid == -1 && ptrannum == -1)) return -1;
  Request r = payment(conn, 4, user, password);
  r.amount(amount);
  earlier(r, ttid, ptrannum);
  return r.send();
}

// Action 3 is VOID and carries no amount.
long K_Void(K_CONN *conn, const char *user, const char *password, long long ttid, long ptrannum) {
  if (!user || !password || (ttid == -1 && ptrannum == -1)) return -1;
  Request r = payment(conn, 3, user, password);
  earlier(r, ttid, ptrannum);
  return r.send();
}

long K_Ping(K_CONN *conn) {
  // The action pair is set by literal key through K_TransKeyVal, and its result is not consulted;
  // only K_TransSend decides between the handle and -1.
  unsigned long handle = K_TransNew(conn);
  K_TransKeyVal(conn, handle, "action", "ping");
  return K_TransSend(conn, handle) ? static_cast<long>(handle) : -1;
}

}  // extern "C"
