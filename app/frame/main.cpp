// trevant: the main program of the meter companion.
#include <cstdio>
#include <string>
#include <vector>

#include "app/frame/program_start.h"

#include "app/frame/program_parts.h"

int main(int argc, char** argv) {
  // Skips argv[0], the program's own name.
  const StartOptions options = ParseStartOptions(std::vector<std::string>(argv + 1, argv + argc));
  // Help and a bad command line share the usage text. Help prints it to stdout and returns 0; an
  // error alone prints its message and the usage to stderr and returns 2, so a calling script can
  // tell them apart.
  if (options.help || !options.error.empty()) {
    if (!options.error.empty()) std::fprintf(stderr, "trevant: %s\n", options.error.c_str());
    std::fprintf(options.help ? stdout : stderr,
                 "usage: trevant [--snapshot PNG [--snapshot-timeout SECONDS]] [--first-paint] [--meter-connected]\n"
                 "  --snapshot PNG   run without a window on the screen until the meter is connected,\n"
                 "                   write a picture of the main window to PNG and end\n"
                 "  --first-paint    print the milliseconds to the first painted window and end\n"
                 "  --meter-connected  print the milliseconds until the meter is shown (no splash) and end\n");
    return options.help ? 0 : 2;
  }
  FrameHooks hooks;
  // The hooks must be filled before they are moved into RunMainProgram.
  FillProgramHooks(hooks);
  return RunMainProgram(options, std::move(hooks));
}
