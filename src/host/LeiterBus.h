#pragma once
// Leader bus: shared-memory section through which the leader publishes its harmony.
