/*
 * Fills the gaps in a printer identity from a source, in two steps whose order matters: the driver
 * name found in the first lets the second look up the model.
 */
#include "common/options/printer_identity.h"

#include "common/log/scope_log.h"
#include "common/text/text.h"

namespace vrx {

void CompleteIdentity(CommandLineInfo& info, PrinterIdentitySource& source) {
  LogScope log(L"CompleteIdentity");
  // A driver name the caller did supply is replaced when only the port was missing, and the other
  // way round.
  if ((info.m_szDriverName.empty() || info.m_szPortName.empty()) && !info.m_szPrinterName.empty()) {
    if (const auto names = source.QueryDriverAndPort(info.m_szPrinterName)) {
      // Each name is stored on its own, so a driver that is too long does not keep the port out.
      if (!SetOptionValue(info.m_szDriverName, names->driver)) log.Print(L"driver name does not fit\n");
      if (!SetOptionValue(info.m_szPortName, names->port)) log.Print(L"port name does not fit\n");
    } else {
      log.Print(L"no printer information for %ls\n", FromU16(info.m_szPrinterName).c_str());
    }
  }
  if (info.m_szModelID.empty() && !info.m_szDriverName.empty()) {
    if (!SetOptionValue(info.m_szModelID, source.QueryModelId(info.m_szPrinterName, info.m_szDriverName))) {
      log.Print(L"model ID does not fit\n");
    }
  }
  if (ScopeLogEnabled()) {
    log.Print(L"cmdInfo: printer \"%ls\" driver \"%ls\" port \"%ls\" model \"%ls\"\n",
              FromU16(info.m_szPrinterName).c_str(), FromU16(info.m_szDriverName).c_str(),
              FromU16(info.m_szPortName).c_str(), FromU16(info.m_szModelID).c_str());
  }
}

}  // namespace vrx
