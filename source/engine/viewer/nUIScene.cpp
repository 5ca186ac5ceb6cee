#include "viewer/nUIScene.h"
