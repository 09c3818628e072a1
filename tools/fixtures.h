#pragma once
// The fixtures: test signals and the WAVE and VOC files that hold them.

#include "tools/containers.h"
#include "tools/signals.h"
