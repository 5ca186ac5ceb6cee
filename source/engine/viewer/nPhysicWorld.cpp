#include "viewer/nPhysicWorld.h"
