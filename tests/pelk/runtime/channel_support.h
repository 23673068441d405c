// The runtime test helpers under the name the coefficient and monomial tests use.
#pragma once

#include "tests/pelk/runtime/runtime_support.h"

namespace channel_test = runtime_test;
