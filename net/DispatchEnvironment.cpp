/*
 * Dispatch code reaches its delivery, environment and operations through one replaceable binding,
 * looked up at each call with fallbacks for the first two.
 */
#include "net/DispatchEnvironment.h"

#include "net/DeliveryFunctions.h"

namespace {
DispatchEnvironment gDefaultEnvironment;
DispatchBinding gBinding;
} // namespace

// Returning the old binding by value lets a caller restore it afterwards.
DispatchBinding SetDispatchBinding(const DispatchBinding& binding) {
    DispatchBinding old = gBinding;
    gBinding = binding;
    return old;
}

const DispatchBinding& CurrentDispatchBinding() {
    return gBinding;
}

net::NetDelivery& DispatchDelivery() {
    return gBinding.delivery ? *gBinding.delivery : net::TheNetDelivery();
}

DispatchEnvironment& DispatchEnv() {
    return gBinding.environment ? *gBinding.environment : gDefaultEnvironment;
}

PieceOperations* DispatchOps() {
    return gBinding.operations;
}
