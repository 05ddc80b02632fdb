/*
 * Stores the address of the installed environment without owning it, so that object must outlive
 * its installation; null selects the default.
 */
#include "model/OperationsEnvironment.h"

namespace {
OperationsEnvironment g_default;
OperationsEnvironment* g_installed = nullptr;
} // namespace

OperationsEnvironment& GetOperationsEnvironment() {
    return g_installed ? *g_installed : g_default;
}

OperationsEnvironment* SetOperationsEnvironment(OperationsEnvironment* environment) {
    OperationsEnvironment* previous = g_installed;
    g_installed = environment;
    return previous;
}
