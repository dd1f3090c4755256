/*
 * Hands the command line to runLaunchDaemon and returns its exit code.
 */
#include "client/launchd/launch_daemon.h"

int main(int argc, char** argv) { return runLaunchDaemon(argc, argv); }
