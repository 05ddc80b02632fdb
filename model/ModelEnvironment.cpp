/*
 * Keeps one pointer to the installed environment; while it is null, callers get the static default
 * object instead.
 */
#include "model/ModelEnvironment.h"

namespace {
ModelEnvironment g_default;
ModelEnvironment* g_installed = nullptr;
} // namespace

ModelEnvironment& GetModelEnvironment() {
    return g_installed ? *g_installed : g_default;
}

ModelEnvironment* SetModelEnvironment(ModelEnvironment* environment) {
    ModelEnvironment* previous = g_installed;
    g_installed = environment;
    return previous;
}
