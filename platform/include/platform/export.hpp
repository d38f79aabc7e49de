#pragma once
// Marks an entry point that a shared library of the suite exports.
#define SUITE_EXPORT __attribute__((visibility("default")))
