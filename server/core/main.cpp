#include <cstdio>

#include <unistd.h>

#include "server/common/qel_common.h"
#include "server/core/server_entry.h"

int main(int argc, char** argv) {
  int rc = serverMain(argc, argv);
  // The server's threads are not stopped one by one: the process ends here,
  // once its log lines are written.
  flushQelLog();
  std::fflush(nullptr);
  _exit(rc);
}
