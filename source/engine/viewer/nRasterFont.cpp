#include "viewer/nRasterFont.h"
