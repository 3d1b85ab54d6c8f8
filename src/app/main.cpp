#include "app/startup.h"

int main(int argc, char** argv) { return vist::RunProgram(argc, argv); }
