// CCheckBid on the fixture driver: its driver values and the machine keys.
#include "monitor/session/check_bid_win.h"

#include <gtest/gtest.h>

#include "common/registry/reg_key_win.h"

namespace vrx {
namespace {

constexpr wchar_t kPrinter[] = L"ORVEK VRX-7";
constexpr wchar_t kDriver[] = L"ORVEK VRX-7 Series";

// One object is asked before and after the key appears and must change its answer, which pins that
// AllowMonitoring reads the registry at call time and not in the constructor.
TEST(CheckBidWin, FixtureDriverIsFirstGeneration) {
  const CCheckBid bid(kDriver, kPrinter);
  EXPECT_EQ(bid.generation(), 1);  // KXAPI_VERSION 0 and "KXAPI.DLL"
  const RegKey root(HKEY_LOCAL_MACHINE, L"Software\\ORVEK\\KXPrinter", true);
  (void)root.DeleteKeyTree(L"SAgent");
  EXPECT_FALSE(bid.AllowMonitoring());
  {
    // No value is written: for generation 1 the key's existence is enough.
    const RegKey gen1(HKEY_LOCAL_MACHINE, L"Software\\ORVEK\\KXPrinter\\SAgent", true);
    ASSERT_TRUE(gen1.IsOpen());
  }
  EXPECT_TRUE(bid.AllowMonitoring());
  (void)root.DeleteKeyTree(L"SAgent");
  // An empty driver name skips the lookup and leaves the default generation.
  EXPECT_EQ(CCheckBid(L"", kPrinter).generation(), 1);
}

TEST(CheckBidWin, SharedSetupFromTheRequestRouter) {
  const RegKey router(HKEY_LOCAL_MACHINE, L"Software\\ORVEK\\KXPrinter\\KXRequestRouter", true);
  ASSERT_TRUE(router.IsOpen());
  // A single digit does not match the name pattern. This value stays in place while KXP01 is
  // added, so the second check also covers skipping it.
  ASSERT_TRUE(router.SetString(L"KXP1", L"SHARE"));
  EXPECT_FALSE(IsSharedPrinterSetupInRegistry());
  ASSERT_TRUE(router.SetString(L"KXP01", L"share"));
  EXPECT_TRUE(IsSharedPrinterSetupInRegistry());
  const RegKey root(HKEY_LOCAL_MACHINE, L"Software\\ORVEK\\KXPrinter", true);
  (void)root.DeleteKeyTree(L"KXRequestRouter");
}

}  // namespace
}  // namespace vrx
