#include "viewer/nRaytracer.h"
