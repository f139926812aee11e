/*
 * Hands out the Env a test has set, without owning it, else DefaultEnv().
 */
#include "jet/os/env.h"

namespace jet::os {
namespace {

Env* g_current = nullptr;

}  // namespace

Env& CurrentEnv() { return g_current != nullptr ? *g_current : DefaultEnv(); }

void SetEnvForTesting(Env* env) { g_current = env; }

}  // namespace jet::os
