// The GUI video tests use the same cached ffmpeg clips and ffprobe readers
// as the workflow tests; every test folder is its own binary, so the one
// source is compiled into this binary too rather than copied.
#include "workflows/wclips.cpp"
