// The program's side of the video module: libcodedemo_video.so, loaded
// (modules/module_loader.h) by a run that records a video, and its entry.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "video/video_encoder.h"

namespace codedemo {

class VideoModule {
  public:
    // The module built beside the program, else the one installed with it
    // (found from the program's own folder, so that an installed tree works
    // wherever it is moved), else one the system's loader finds. None, with
    // the reason as a message says it, when there is none, or when the one
    // found is damaged or of another build; what stands in its place and is
    // no file (a pipe, a folder, a device, a link that leads nowhere) or
    // another library is refused by name, without being opened or loaded.
    static std::optional<VideoModule> load(std::string& reason);

    // A new encoder, or null with the failure.
    std::unique_ptr<VideoEncoder> encoder(const VideoShape& shape, OutputFailure& failure) const;
    // The encoder's settings for a shape, as one JSON object.
    std::string settings(const VideoShape& shape) const {
        std::string text;
        settings_(shape, text);
        return text;
    }

  private:
    VideoModule(MakeVideoEncoder make, VideoSettings settings) : make_(make), settings_(settings) {}
    // The module is never unloaded (the libraries it brings may leave
    // handlers behind), so its entries stay valid.
    MakeVideoEncoder make_;
    VideoSettings settings_;
};

}  // namespace codedemo
