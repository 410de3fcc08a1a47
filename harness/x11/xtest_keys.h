// Keys typed through XTEST on the X host: in zentil_xtest, built where the
// XTEST library is.
#ifndef ZENTIL_HARNESS_XTEST_KEYS_H
#define ZENTIL_HARNESS_XTEST_KEYS_H

#include <memory>

#include "xhost.h"

// Keys typed as a keyboard types them: Shift and Control pressed and
// released around the key.
std::unique_ptr<KeyInjector> xtestKeys();

#endif
