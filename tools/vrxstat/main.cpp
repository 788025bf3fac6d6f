// vrxstat entry point; the commands are in vrxstat.cpp and a file each.
#include <iostream>
#include <string_view>
#include <vector>

#include "tools/vrxstat/vrxstat.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "common/text/text_win.h"
#include "common/win/handles_win.h"
#include "monitor/api/get_printer_status_win.h"

namespace {

// The one-shot query, as the driver package's programs run it.
vrx::vrxstat::QueryAnswer QueryPrinter(std::string_view printer) {
  vrx::vrxstat::QueryAnswer answer;
  // A name the code page cannot spell stays empty: no printer has that name.
  const std::wstring name = vrx::FromAnsiCodePage(printer).value_or(std::wstring());
  vrx::CGetPrinterStatus query;
  uint8_t* buffer = nullptr;
  answer.result = query.ProcMain(name.c_str(), &buffer);
  if (answer.result > 0 && buffer) answer.reply.assign(buffer, buffer + answer.result);
  const vrx::win::UniqueGlobal owned(buffer);  // handed out only with a reply
  answer.channel = query.selected_channel();
  const std::wstring meaning = vrx::DescribeQueryResult(answer.result);
  answer.meaning = vrx::ToUtf8(meaning).value_or(std::string());
  return answer;
}

}  // namespace
#endif

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
#ifdef _WIN32
  // "-" reads raw reply bytes; text mode would turn 0D 0A into 0A and stop at 1A.
  _setmode(_fileno(stdin), _O_BINARY);
  const int code = vrx::vrxstat::RunVrxstat(args, std::cin, std::cout, std::cerr, QueryPrinter);
#else
  const int code = vrx::vrxstat::RunVrxstat(args, std::cin, std::cout, std::cerr);
#endif
  std::cout.flush();
  return code;
}
