// The videos the module writes, each a codec in its container: H.264 in MP4
// (4:2:0, its index first so that it plays while it loads), VP9 in WebM
// (4:2:0) and FFV1 in Matroska (RGB, lossless). The recorders' format table
// names the one each of its video formats stores.
#pragma once

namespace codedemo {

enum class VideoCodec { H264, Vp9, Ffv1 };

}  // namespace codedemo
