#pragma once
// Sample values of the desktop runners: files this project builds, named relative to the build
// folder (run `kestrava` from build/<preset>): the sample theme packages, the sample photos and
// a sample song.
namespace kestrava::desktop_samples {

inline constexpr const char* kSlideshowPackage = "themes/slideshow.pkg";
inline constexpr const char* kSlideshowTemplate = "SlideshowTheme";
inline constexpr const char* kCardPackage = "themes/card.pkg";
inline constexpr const char* kCardTemplate = "CardTheme";
inline constexpr const char* kTextPackage = "themes/text.pkg";
inline constexpr const char* kTextTemplate = "TextTheme";

inline constexpr const char* kSlideshowPhotos =
    "sample-photos/landscape.jpg?sample-photos/portrait-exif6.jpg?sample-photos/square.png";
inline constexpr const char* kCardPhotos =
    "sample-photos/wide.webp?sample-photos/portrait-exif8.jpg?sample-photos/small.jpg";
inline constexpr const char* kTextSong = "sample-songs/text.mp3";

}  // namespace kestrava::desktop_samples
