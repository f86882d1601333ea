#include "outputs/video/h264_repeat.h"
