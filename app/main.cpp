// The program's entry. Until the window takes over the UI thread, the program
// runs headless: sync passes and pending-edit flushes, a summary line after
// each pass, until SIGINT or SIGTERM.
#include "app/startup.h"

int main() { return parvelo::run_headless(); }
