/*
 * Entry point: control passes to run, which ends the process itself.
 */
#include "lib/run.h"

int main() { run(); }
