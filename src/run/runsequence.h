// The program's entry point after the platform has started.
#pragma once

// Runs VELDIN once and ends the process with its exit status.
[[noreturn]] void runVeldin();
