/*
 * Resolves the video library's entry points by name into typed function pointers, which a
 * successful load() keeps in the object for later calls to go through.
 */
#include "video/video_module.h"

#include "modules/module_loader.h"

namespace codedemo {

namespace {

constexpr ModuleKind kVideoModule{kVideoModuleName, "video encoder", "--record of a video",
                                  kVideoModuleVersionName, kVideoModuleVersion};

}  // namespace

std::optional<VideoModule> VideoModule::load(std::string& reason) {
    void* module = loadModule(kVideoModule, reason);
    if (module == nullptr) return std::nullopt;
    auto make = reinterpret_cast<MakeVideoEncoder>(
        moduleEntry(module, kVideoModule, kMakeVideoEncoderName, reason));
    auto settings = reinterpret_cast<VideoSettings>(
        moduleEntry(module, kVideoModule, kVideoSettingsName, reason));
    // One missing entry refuses the whole module, so the methods can call both pointers unchecked.
    if (make == nullptr || settings == nullptr) return std::nullopt;
    return VideoModule(make, settings);
}

std::unique_ptr<VideoEncoder> VideoModule::encoder(const VideoShape& shape,
                                                   OutputFailure& failure) const {
    // The module releases its encoder as a raw pointer, owned from here on; a null one, with
    // `failure` filled in, becomes an empty unique_ptr.
    return std::unique_ptr<VideoEncoder>(make_(shape, failure));
}

}  // namespace codedemo
