// The registry layout of the whole system in one place: every key path and
// value name that a component reads or writes. Code refers to these names
// instead of spelling paths out.
#pragma once

namespace vrx::reg {

// Per-user product root and switches (HKEY_CURRENT_USER).
inline constexpr wchar_t kUserRoot[] = L"Software\\ORVEK\\VRX3";
inline constexpr wchar_t kLogSwitch[] = L"log";                 // DWORD, scope log on
inline constexpr wchar_t kTrayLogRoot[] = L"SOFTWARE\\ORVEK\\VRX3";
inline constexpr wchar_t kTrayLogSwitch[] = L"VXTLOG";          // DWORD, line log on
inline constexpr wchar_t kUserDebugKey[] = L"Software\\Orvek\\VRX3\\Debug";
inline constexpr wchar_t kDebugNation[] = L"Debug_Nation";      // string
inline constexpr wchar_t kDataKey[] = L"Software\\ORVEK\\VRX3\\VRXData";  // service messages by printer

// Layer keys: one "P" + 16 digits subkey per printer (local) or port (network).
inline constexpr wchar_t kLocalTargetRoot[] = L"Software\\ORVEK\\VRX3\\VRXData\\OVLTarget";
inline constexpr wchar_t kNetworkTargetRoot[] = L"Software\\ORVEK\\VRX3\\VRXData\\OVNTarget";
inline constexpr wchar_t kLayerName[] = L"Name";                // V_NAME, REG_SZ
inline constexpr wchar_t kLayerSetting[] = L"Setting";          // DWORD: 0, 255 before deletion
inline constexpr wchar_t kLayerTimer[] = L"Timer";              // DWORD: 10 at creation
inline constexpr wchar_t kTrayIconEnable[] = L"TrayIconEnable";
inline constexpr wchar_t kTrayIconSelected[] = L"TrayIconSelected";
inline constexpr wchar_t kSoundNotifyEnable[] = L"SoundNotifyEnable";
inline constexpr wchar_t kNotifySubkey[] = L"Notify";           // "001".."999" DWORDs
inline constexpr wchar_t kStatus[] = L"Status";                 // REG_BINARY raw reply
inline constexpr wchar_t kChannel[] = L"Channel";               // DWORD
inline constexpr wchar_t kComStatus[] = L"ComStatus";           // DWORD, missing = 2
inline constexpr wchar_t kDisplayTips[] = L"DisplayTips";
inline constexpr wchar_t kPopupPosX[] = L"PopupPOSX";
inline constexpr wchar_t kPopupPosY[] = L"PopupPOSY";
inline constexpr wchar_t kCsicLastCheck[] = L"CsicLastCheck";
inline constexpr wchar_t kIoEnablePopup[] = L"IoEnablePopup";
inline constexpr wchar_t kInkOrderDisable[] = L"InkOrderDisable";
inline constexpr wchar_t kIcJpSubkey[] = L"IC_JP";
// The per-ink popup records: "<layer>\IC_JP" and its "PopupInk%.2d" subkeys.
inline constexpr wchar_t kIcJpInitialize[] = L"Initialize";       // DWORD, copied from the machine key
inline constexpr wchar_t kIcJpDisable[] = L"Disable";             // DWORD, 1 = ink popups off
inline constexpr wchar_t kIcJpInitializeApplied[] = L"InitializeApplied";  // DWORD, machine "Initialize" applied here
inline constexpr wchar_t kPopupInkPrefix[] = L"PopupInk";
inline constexpr wchar_t kPopupInkColor[] = L"Color";             // REG_SZ: "BK", "C", "M", "Y"
inline constexpr wchar_t kPopupInkPopup[] = L"Popup";             // DWORD: 0 none, 1 low, 2 empty started
inline constexpr wchar_t kPopupInkRemain[] = L"InkRemain";        // DWORD, last level seen
inline constexpr wchar_t kPopupInkIsPopup[] = L"IsPopup";         // DWORD, not 0 = don't show again

inline constexpr unsigned kLayerSettingInitial = 0;
inline constexpr unsigned kLayerSettingStale = 255;
inline constexpr unsigned kLayerTimerInitial = 10;

// Start entries of the tray program (HKEY_CURRENT_USER).
inline constexpr wchar_t kRunKey[] = L"software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kGeoKey[] = L"Control Panel\\International\\Geo";
inline constexpr wchar_t kGeoNation[] = L"Nation";
inline constexpr wchar_t kHtmClass[] = L".HTM";  // under HKEY_CLASSES_ROOT

// Machine keys (HKEY_LOCAL_MACHINE).
inline constexpr wchar_t kMachineDebugKey[] = L"Software\\Orvek\\VRX3\\Debug";
inline constexpr wchar_t kCommonKey[] = L"Software\\ORVEK\\VRX3\\VRXCommon";
inline constexpr wchar_t kDriverKeyPrefix[] = L"Software\\ORVEK\\VRX3\\Driver\\";  // + driver name
inline constexpr wchar_t kProfileKey[] = L"Software\\ORVEK\\VRX3\\Profile";          // value per model ID
inline constexpr wchar_t kKxApiInfoKey[] = L"Software\\ORVEK\\KXAPIInfo";
// Machine defaults of the per-ink popup records: prefix + driver name + suffix.
inline constexpr wchar_t kIcJpMachinePrefix[] = L"software\\ORVEK\\";
inline constexpr wchar_t kIcJpMachineSuffix[] = L" IC_JP";

// Values read from the driver key itself rather than the setup-data file.
inline constexpr wchar_t kKxApi32[] = L"KXAPI32";
inline constexpr wchar_t kSAgentType[] = L"SAgentType";
inline constexpr wchar_t kAddNetworkName[] = L"ADDNETWORK_NAME";
inline constexpr wchar_t kMenuSubkey[] = L"Menu";

// Driver values answered from the setup-data declarations.
inline constexpr wchar_t kProfile[] = L"Profile";
inline constexpr wchar_t kInstallPath[] = L"InstallPath";
inline constexpr wchar_t kServiceName[] = L"VRXSRV_NAME";
inline constexpr wchar_t kServiceInternalName[] = L"VRXSRV_INTERNALNAME";
inline constexpr wchar_t kKxApiVersion[] = L"KXAPI_VERSION";
inline constexpr wchar_t kModelId[] = L"ModelID";
inline constexpr wchar_t kMapFileName[] = L"MapFileName";
inline constexpr wchar_t kDepExe[] = L"DepExe";
inline constexpr wchar_t kTrayProgram[] = L"VXT_ICN";
inline constexpr wchar_t kEnvironmentProgram[] = L"VXT_ENV";
inline constexpr wchar_t kLocalMonitoringTimer[] = L"LocalMonitoringTimer";
inline constexpr wchar_t kNetworkMonitoringTimer[] = L"NetworkMonitoringTimer";

inline constexpr wchar_t kDefaultServiceProgram[] = L"VXTSRV1.EXE";
inline constexpr wchar_t kDefaultEnvironmentProgram[] = L"VXTRUN1.EXE";
inline constexpr wchar_t kDefaultKxApi[] = L"KXAPI.DLL";

// Printer data of a printer (spooler).
inline constexpr wchar_t kPrinterDataMonitorOff[] = L"VRXSetting";  // DWORD 1 = monitoring off

// Driver data file of the printer driver.
inline constexpr wchar_t kDriverInfoSection[] = L"User Mode Printer Driver Information";
inline constexpr wchar_t kSetupDataEntry[] = L"SADatI";
inline constexpr wchar_t kLmwModuleEntry[] = L"LMWModuleI";
inline constexpr wchar_t kRegAccessModuleEntry[] = L"OVAUDF0164";
inline constexpr wchar_t kDefaultRegAccessModule[] = L"OVREGAC1.DLL";
inline constexpr wchar_t kUiResourceModuleEntry[] = L"VRX3UIRESModuleI";

// Profile ("dat" file) sections and keys.
inline constexpr wchar_t kLanguageSection[] = L"Language";
inline constexpr wchar_t kResDll[] = L"ResDll";
inline constexpr wchar_t kPrnDll[] = L"PrnDll";
inline constexpr wchar_t kBmpDll[] = L"BmpDll";
inline constexpr wchar_t kItemNum[] = L"ITEMNUM";
inline constexpr wchar_t kInkColorNum[] = L"INKCOLORNUM";
inline constexpr wchar_t kSetupUtility[] = L"SetupUtility";
inline constexpr wchar_t kUtility[] = L"UTILITY";
inline constexpr wchar_t kInkUrlModel[] = L"IOURLMDL";

}  // namespace vrx::reg
