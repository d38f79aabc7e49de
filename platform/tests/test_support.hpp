#pragma once
// The helpers moved to platform_test/support.hpp (target platform_test_support).
#include "platform_test/support.hpp"
