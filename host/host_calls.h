#pragma once
// The names of the host contract in one place: the host methods the core calls by name, and the
// scene objects that receive host messages (named after the component they carry).
#include <string_view>

namespace kestrava::host_calls {

// The bridge set-up.
inline constexpr const char* kInstance = "instance";
inline constexpr const char* kSetContext = "setContext";
// Launch.
inline constexpr const char* kLuanchApp = "LuanchApp";
inline constexpr const char* kCallTokenApi = "CallTokenApi";
inline constexpr const char* kCallMain = "CallMain";
// Preview shell and preview controller.
inline constexpr const char* kLoadVideo = "LoadVideo";
inline constexpr const char* kGoToDownloadThemeFromPreview = "GoToDownloadThemeFromPreview";
inline constexpr const char* kArrangePhotos = "ArrangePhotos";
inline constexpr const char* kChoosePhotos = "ChoosePhotos";
inline constexpr const char* kChoosePhotosWithLimit = "ChoosePhotosWithLimit";
inline constexpr const char* kChooseMusic = "ChooseMusic";
inline constexpr const char* kRemoveWatermark = "RemoveWatermark";
inline constexpr const char* kSetTextData = "SetTextData";
inline constexpr const char* kSetWaterTex = "setWaterTex";
inline constexpr const char* kHideBottomPanel = "HideBottomPanel";
// Capture and export.
inline constexpr const char* kGetDirectoryDCIM = "getDirectoryDCIM";
inline constexpr const char* kVideoComplete = "videoComplete";
inline constexpr const char* kPlayerscreen = "playerscreen";
inline constexpr const char* kCreateVideo = "CreateVideo";

}  // namespace kestrava::host_calls

namespace kestrava::host_objects {

// Scene objects that receive host messages.
inline constexpr const char* kSplashScreen = "SplashScreen";
inline constexpr const char* kThemeController = "ThemeController";
inline constexpr const char* kAssetBundelDownload = "AssetBundelDownload";
inline constexpr const char* kThemePrepare = "ThemePrepare";
inline constexpr const char* kCapture = "Capture";

}  // namespace kestrava::host_objects
