// drvplay: plays the printer driver's side of a print job against vrxmon.dll
// and prints, at every step, what the driver would show the user. The
// printer is the simulator; each tick switches it to another scenario.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/registry/layer_key_win.h"
#include "common/win/handles_win.h"
#include "monitor/api/vrxmon_exports_win.h"
#include "monitor/status/status_store_win.h"

namespace {

// Runs one complete monitoring session and prints the result of each step. wmain finds the
// printer's layer key, loads the DLL, resolves its exports, writes defaults, starts monitoring,
// and then polls the status once per scenario before ending the session. Use selects the scenario
// through an environment variable and a registry value, so it has to run ahead of the call that
// should see it. The same four names identify the printer in the layer key lookup, the defaults
// and the start call.
constexpr wchar_t kPrinter[] = L"ORVEK VRX-7";
constexpr wchar_t kDriver[] = L"ORVEK VRX-7 Series";
constexpr wchar_t kPort[] = L"FILE:";
constexpr wchar_t kModel[] = L"VRX-7";
constexpr wchar_t kSimKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\KxSim";

template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
  // The step through void* allows a cast to an unrelated function type; Fn must match the export's
  // real signature. A missing export stays null, which wmain tests before the first call.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A null argument removes its setting: a null preset deletes the environment variable, a null
// state deletes the registry value.
void Use(const wchar_t* preset, const wchar_t* state = nullptr) {
  SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", preset);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSimKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0) return;
  if (state) {
    RegSetValueExW(key, L"State:ORVEK VRX-7", 0, REG_SZ, reinterpret_cast<const BYTE*>(state),
                   static_cast<DWORD>((wcslen(state) + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteValueW(key, L"State:ORVEK VRX-7");
  }
  RegCloseKey(key);
}

// Sound counts only together with a popup, so popup 0 with sound 1 still reads as no popup.
const char* Shown(int popup, int sound) {
  if (popup && sound) return "popup with sound";
  if (popup) return "popup, silent";
  return "no popup";
}

}  // namespace

int wmain() {
  bool network = false;
  std::wstring layer;
  if (vrx::GetLayerKey({kPrinter, kDriver, kPort, kModel}, network, layer) != vrx::kLayerKeyFound) {
    std::printf("no layer key for the printer\n");
    return 1;
  }
  // Holds the module until wmain returns, which keeps the function pointers below valid for the
  // whole session.
  vrx::win::UniqueModule vrxmon(LoadLibraryW(L"vrxmon.dll"));
  if (!vrxmon) {
    std::printf("vrxmon.dll cannot be loaded\n");
    return 1;
  }
  const HMODULE m = vrxmon.get();
  const auto set_defaults = Entry<vrx::PrSetRegDefaultValueFn>(m, "PrSetRegDefaultValue");
  const auto start = Entry<vrx::PrMonitoringStartFn>(m, "PrMonitoringStart");
  const auto get_channel = Entry<vrx::PrGetChannelFn>(m, "PrGetChannel");
  const auto check_model = Entry<vrx::PrCheckModelIDFn>(m, "PrCheckModelID");
  const auto get_timer = Entry<vrx::PrGetTimerValueFn>(m, "PrGetTimerValue");
  const auto get_status = Entry<vrx::PrGetStatusFn>(m, "PrGetStatus");
  const auto end = Entry<vrx::PrMonitoringEndFn>(m, "PrMonitoringEnd");
  if (!set_defaults || !start || !get_channel || !check_model || !get_timer || !get_status || !end) {
    std::printf("vrxmon.dll lacks a session export\n");
    return 1;
  }

  std::printf("PrSetRegDefaultValue -> %d (layer key defaults from the profile)\n",
              set_defaults(kPrinter, kDriver, kPort, kModel, nullptr));
  Use(L"ready");
  std::printf("PrMonitoringStart -> %d\n", start(nullptr, kPrinter, kDriver, kPort, kModel, nullptr, nullptr, nullptr));
  DWORD channel = 0;
  // Called in its own statement because function arguments have no fixed evaluation order; inside
  // the printf, channel could be read before it was filled.
  const int got_channel = get_channel(&channel);
  std::printf("PrGetChannel -> %d, status channel 0x%08lx\n", got_channel, static_cast<unsigned long>(channel));
  std::printf("PrCheckModelID -> %d (1: the printer is the driver's model)\n", check_model());
  int net = 0;
  const int timer = get_timer(channel, &net);
  std::printf("PrGetTimerValue -> %d seconds, %s printer\n", timer, net ? "network" : "local");

  // The order matters: warning_20 comes twice to tell a new warning from a standing one, and the
  // first two comm_failure ticks differ only in enable_error.
  struct Tick {
    const wchar_t* preset;
    const wchar_t* state;
    int enable_error;
    const char* what;
  } ticks[] = {
      {L"printing", nullptr, 1, "printing"},
      {L"paper_out", nullptr, 1, "paper out"},
      {L"ink_low", nullptr, 1, "ink low"},
      {L"warning_20", nullptr, 1, "warning 0x20 appears"},
      {L"warning_20", nullptr, 1, "warning 0x20 stays"},
      {L"ready", nullptr, 1, "ready again"},
      {L"comm_failure", L"error", 1, "library error, communication errors reported"},
      {L"comm_failure", L"error", 0, "library error, communication errors quiet"},
      {L"comm_failure", nullptr, 1, "no status now"},
  };
  for (const Tick& tick : ticks) {
    Use(tick.preset, tick.state);
    int popup = 0, sound = 0, printing = 0, real = 0, simple = 0;
    const int result = get_status(tick.enable_error, &popup, &sound, &printing, &real, &simple);
    std::printf("tick (%s): PrGetStatus -> %d, real %d, simple %d, printing %d: %s; ComStatus %lu\n", tick.what,
                result, real, simple, printing, Shown(popup, sound),
                static_cast<unsigned long>(vrx::ReadComStatus(kPrinter, kPort)));
  }
  std::printf("PrMonitoringEnd -> %d\n", end());
  std::printf("PrMonitoringEnd again -> %d (nothing to end)\n", end());
  // The registry value would outlive the process, so it is removed here; the early returns above
  // all come before the first Use.
  Use(nullptr);
  std::printf("session ended\n");
  return 0;
}
