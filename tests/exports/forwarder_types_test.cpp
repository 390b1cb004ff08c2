// Each iK_ forwarder has exactly the type of its K_ namesake, so a module can
// call either with the same arguments.
#include <gtest/gtest.h>

#include <iterator>
#include <type_traits>

#include "installer_exports.h"

namespace {

// A mismatch fails the build, naming the pair in the instantiation.
template <auto Forwarder, auto Target>
constexpr bool same_type() {
  // decltype of a function-pointer template argument gives the full pointer type, so the return
  // type and every parameter type, in order, must agree.
  static_assert(std::is_same_v<decltype(Forwarder), decltype(Target)>,
                "an iK_ forwarder's type differs from its K_ namesake's");
  // The value itself carries nothing; returning true only lets each call serve as a constant
  // initializer in the array below.
  return true;
}

// Being constexpr forces every same_type call to be evaluated at compile time, so all 43 pairs are
// checked whenever this file builds. Each row pairs an iK_ name with the K_ name of the same
// suffix. A new forwarder needs a row here, and the count in the test must change with it.
constexpr bool kSameTypes[] = {
    same_type<&iK_uwait, &K_uwait>(),
    same_type<&iK_InitConn, &K_InitConn>(),
    same_type<&iK_DestroyConn, &K_DestroyConn>(),
    same_type<&iK_Connect, &K_Connect>(),
    same_type<&iK_ConnectionError, &K_ConnectionError>(),
    same_type<&iK_MaxConnTimeout, &K_MaxConnTimeout>(),
    same_type<&iK_VerifySSLCert, &K_VerifySSLCert>(),
    same_type<&iK_VerifyConnection, &K_VerifyConnection>(),
    same_type<&iK_SetTimeout, &K_SetTimeout>(),
    same_type<&iK_SetBlocking, &K_SetBlocking>(),
    same_type<&iK_SetSSL_Files, &K_SetSSL_Files>(),
    same_type<&iK_SetSSL_CAfile, &K_SetSSL_CAfile>(),
    same_type<&iK_SetSSL, &K_SetSSL>(),
    same_type<&iK_SetIP, &K_SetIP>(),
    same_type<&iK_TransNew, &K_TransNew>(),
    same_type<&iK_TransKeyVal, &K_TransKeyVal>(),
    same_type<&iK_TransBinaryKeyVal, &K_TransBinaryKeyVal>(),
    same_type<&iK_TransSend, &K_TransSend>(),
    same_type<&iK_Monitor, &K_Monitor>(),
    same_type<&iK_Monitor_ex, &K_Monitor_ex>(),
    same_type<&iK_ResponseKeys, &K_ResponseKeys>(),
    same_type<&iK_GetHeader, &K_GetHeader>(),
    same_type<&iK_NumRows, &K_NumRows>(),
    same_type<&iK_NumColumns, &K_NumColumns>(),
    same_type<&iK_GetCell, &K_GetCell>(),
    same_type<&iK_GetCellByNum, &K_GetCellByNum>(),
    same_type<&iK_GetBinaryCell, &K_GetBinaryCell>(),
    same_type<&iK_FreeBinaryCell, &K_FreeBinaryCell>(),
    same_type<&iK_GetCommaDelimited, &K_GetCommaDelimited>(),
    same_type<&iK_ParseCommaDelimited, &K_ParseCommaDelimited>(),
    same_type<&iK_IsCommaDelimited, &K_IsCommaDelimited>(),
    same_type<&iK_CompleteAuthorizations, &K_CompleteAuthorizations>(),
    same_type<&iK_CompleteAuthorizations_index, &K_CompleteAuthorizations_index>(),
    same_type<&iK_FreeCompleteAuthorizations, &K_FreeCompleteAuthorizations>(),
    same_type<&iK_CheckStatus, &K_CheckStatus>(),
    same_type<&iK_TransInQueue, &K_TransInQueue>(),
    same_type<&iK_ReturnStatus, &K_ReturnStatus>(),
    same_type<&iK_ResponseKeys_index, &K_ResponseKeys_index>(),
    same_type<&iK_FreeResponseKeys, &K_FreeResponseKeys>(),
    same_type<&iK_ResponseBinaryParam, &K_ResponseBinaryParam>(),
    same_type<&iK_ResponseParam, &K_ResponseParam>(),
    same_type<&iK_DeleteTrans, &K_DeleteTrans>(),
    same_type<&iK_TransactionsSent, &K_TransactionsSent>(),
};

}  // namespace

// Checked when this file compiles; the table is here to be instantiated.
TEST(Forwarders, TypesMatchTheirNamesakes) { EXPECT_EQ(std::size(kSameTypes), 43u); }
