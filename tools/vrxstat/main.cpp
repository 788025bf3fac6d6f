// vrxstat entry point; the tool itself is in decode.cpp.
#include <iostream>
#include <string_view>
#include <vector>

#include "tools/vrxstat/decode.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // "-" reads raw reply bytes; text mode would turn 0D 0A into 0A and stop at 1A.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  const int code = vrx::vrxstat::RunVrxstat(args, std::cin, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
