/*
 * Keeps a printer's last status in the current user's registry. Each call first turns the printer
 * or port name into a layer key path, then opens that key for itself alone, so no state is held
 * between calls. Writers ask for full access, readers for the default access.
 */
#include "monitor/status/status_store_win.h"

#include <optional>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/registry/layer_key_win.h"
#include "common/registry/reg_key_win.h"

namespace vrx {
namespace {

// A printer name takes precedence and the port is then ignored; the same choice tells the lookup
// which kind of name it gets. With both names empty no lookup is made.
std::optional<std::wstring> ResolveLayerKey(const std::wstring& printer, const std::wstring& port) {
  const bool network = printer.empty();
  const std::wstring& name = network ? port : printer;
  std::wstring path;
  if (name.empty() || FindLayerKey(name, network, path) != kLayerKeyFound) return std::nullopt;
  return path;
}

}  // namespace

int WriteStoredStatus(const std::wstring& printer, const std::wstring& port, std::span<const uint8_t> reply,
                      DWORD channel) {
  LogScope log(L"WriteStoredStatus");
  const auto path = ResolveLayerKey(printer, port);
  if (!path) return kStoreNoLayerKey;
  const RegKey key(HKEY_CURRENT_USER, *path, true, KEY_ALL_ACCESS);
  if (!key.IsOpen()) return kStoreCannotOpen;
  // The tests run in order: a reply that is too large touches neither value, and Channel is
  // written only after Status succeeded. If Channel fails, the new Status is already in place.
  if (reply.size() > kMaxRegistryString ||
      !key.SetBinary(reg::kStatus, reply.data(), static_cast<DWORD>(reply.size())) ||
      !key.SetDword(reg::kChannel, channel)) {
    log.Print(L"Error : write Status : %u bytes\n", static_cast<unsigned>(reply.size()));
    return kStoreWriteFailed;
  }
  return kStoreOk;
}

// Failures are dropped, so the caller cannot tell whether the value was stored.
void WriteComStatus(const std::wstring& printer, const std::wstring& port, DWORD value) {
  LogScope log(L"WriteComStatus");
  const auto path = ResolveLayerKey(printer, port);
  if (!path) return;
  const RegKey key(HKEY_CURRENT_USER, *path, true, KEY_ALL_ACCESS);
  (void)key.SetDword(reg::kComStatus, value);
}

DWORD ReadComStatus(const std::wstring& printer, const std::wstring& port) {
  LogScope log(L"ReadComStatus");
  const auto path = ResolveLayerKey(printer, port);
  if (!path) return kComNewStatus;
  const RegKey key(HKEY_CURRENT_USER, *path);
  if (!key.IsOpen()) return kComNewStatus;
  const DWORD value = key.QueryDword(reg::kComStatus, kComStatusTaken);
  log.Print(L"ComStatus : %d\n", static_cast<int>(value));
  return value;
}

bool ReadStoredStatus(const std::wstring& printer, const std::wstring& port, StoredStatus& status) {
  LogScope log(L"ReadStoredStatus");
  // Cleared before the lookup, so a call without a layer key leaves nothing from an earlier read.
  status = {};
  const auto path = ResolveLayerKey(printer, port);
  if (!path) return false;
  const RegKey key(HKEY_CURRENT_USER, *path);
  if (!key.QueryStatus(status.reply)) return false;
  status.channel = key.QueryDword(reg::kChannel, 0);
  return true;
}

}  // namespace vrx
