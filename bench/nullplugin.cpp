// SPDX-License-Identifier: MIT
// The baseline plugin's one translation unit: moc's code for NullPlugin
// provides Qt's plugin entry points.
#include "nullplugin.h"
