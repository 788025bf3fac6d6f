// Test stand-in for the spooler and the driver values: answers from a small
// list and counts the questions.
#pragma once

#include <map>
#include <string>

#include "common/options/printer_identity.h"

namespace vrx::test {

class FakePrinterIdentity : public PrinterIdentitySource {
 public:
  std::map<std::u16string, DriverAndPort> printers;
  std::map<std::u16string, std::u16string> model_by_driver;
  int printer_queries = 0;
  int model_queries = 0;
  std::u16string last_model_printer;  // the printer the last model lookup went by

  std::optional<DriverAndPort> QueryDriverAndPort(std::u16string_view printer) override {
    ++printer_queries;
    const auto it = printers.find(std::u16string(printer));
    if (it == printers.end()) return std::nullopt;
    return it->second;
  }
  std::u16string QueryModelId(std::u16string_view printer, std::u16string_view driver) override {
    ++model_queries;
    last_model_printer = printer;
    const auto it = model_by_driver.find(std::u16string(driver));
    return it == model_by_driver.end() ? std::u16string() : it->second;
  }
};

}  // namespace vrx::test
