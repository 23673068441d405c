// The channel tests' helpers under their older name; they live in runtime_support.h.
#pragma once

#include "tests/pelk/runtime/runtime_support.h"

namespace channel_test = runtime_test;
