#include "viewer/nIProjectFactory.h"
