// Elevara on Linux: "elevara SOURCE DESTINATION". Nothing here is ever run with raised rights.
#include <cstdio>
#include <string>

#include "Elevara.h"

int main(int argc, char** argv) {
  std::string err;
  const int code = elevara::Run(argc, argv, err);
  if (code != 0) std::fputs(err.c_str(), stderr);
  return code;
}
