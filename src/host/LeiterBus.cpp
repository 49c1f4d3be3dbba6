#include "LeiterBus.h"
