// The process's whole set-up: the shell's builder, the application context, the event loop.
#pragma once

// Never returns: the process exits with the event loop's code, or aborts on a fatal failure.
[[noreturn]] void run();
