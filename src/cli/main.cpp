#include "cli/cli.h"

int main(int argc, char** argv) { return vist::cli::Main(argc, argv); }
