#include "outputs/video/vp9_repeat.h"
