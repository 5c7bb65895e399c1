/*
 * Process entry point: passes the arguments to tilorm::cli::Main and returns its code.
 */
#include "cli/cli.h"

int main(int argc, char** argv) { return tilorm::cli::Main(argc, argv); }
