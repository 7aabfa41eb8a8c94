#pragma once
// The fake device's protocol, under the name the transports and older tests include.

#include "tests/support/FakeProtocol.h"
