/*
 * Looks up a one-line description of a component class by the class's name. The lines sit in a
 * constant table inside summaries(), built the first time it is asked for, and class_summary() is
 * the way in from outside. class_catalogue() calls it for each class it lists, and the text ends
 * up in both the terminal listing and the Markdown page. Nothing here reads the registry, so a
 * lookup works before an engine is started.
 */
#include "app/class_summaries.h"

#include <map>

namespace kestrava::app {
namespace {

// One line per registered class: what a theme author uses it for. A test holds the table to the
// registry, so a new class cannot go without one.
const std::map<std::string, std::string, std::less<>>& summaries() {
  // Built once, on the first call, and constant from then on, so later lookups from several
  // threads need no lock. Keys have to match the registered name letter for letter, odd spellings
  // and small first letters included, or the class shows up without a summary. A key entered twice
  // leaves one entry and raises no error. The map sorts by key itself, so the order of the lines
  // here has no effect on the output. Write a summary without a line break, which would split the
  // list item in the Markdown index, and without a final stop, which catalogue_markdown() adds.
  static const std::map<std::string, std::string, std::less<>> table = {
      {"AddInSynchronizeColor", "adds a SynchronizeColor at start, set up from its own fields"},
      {"AddInSynchronizeFlare", "adds a SynchronizeFlare at start, set up from its own fields"},
      {"AddInSynchronizeGivenGrayscale", "adds a SynchronizeGrayscaleToneMode at start, set up from its own fields"},
      {"AddInSynchronizeImageFill", "adds a SynchronizeImageFill at start, set up from its own fields"},
      {"AddInSynchronizeLight", "adds a SynchronizeLight at start, set up from its own fields"},
      {"AddInSynchronizeParticle", "adds a SynchronizeParticle at start, set up from its own fields"},
      {"AddInSynchronizeParticleNoice", "adds a SynchronizeParticleNoice at start, set up from its own fields"},
      {"AddInSynchronizeParticleSize", "adds a SynchronizeParticleSize at start, set up from its own fields"},
      {"AddInSynchronizePosition", "adds a SynchronizePosition at start, set up from its own fields"},
      {"AddInSynchronizeRotation", "adds a SynchronizeRotation at start, set up from its own fields"},
      {"AddInSynchronizeScale", "adds a SynchronizeScale at start, set up from its own fields"},
      {"AddInSynchronizeUIGradient", "adds a SynchronizeUIGradient at start, set up from its own fields"},
      {"AddInSynchronizeUiEffectToneMode", "adds a SynchronizeUiEffectToneMode at start, set up from its own fields"},
      {"AddInSynchronizeVibration", "adds a SynchronizeVibration at start, set up from its own fields"},
      {"Anim_event", "slideshow: answers the animation events that count photos, load the next pass and finish"},
      {"AnimationEnabled", "switches a card animator on from an animation event or a button"},
      {"Animator", "plays an animator controller's clips on its object and fires their events"},
      {"App_Identifire_Randomise", "the watermark: puts the stored name into its texts and places its anchor groups"},
      {"AssetBundelDownload", "desktop: loads a theme package, then opens the preview scene"},
      {"AudioSource", "plays an audio clip (a theme's song, typing clicks)"},
      {"AudioSpectrum", "samples the song's audio level every frame for the synchronizers"},
      {"Button", "a UI button; its presses call operations"},
      {"Camera", "draws the scene (or part of it) into the frame or a render texture"},
      {"Canvas", "the root of a UI tree: its scaling to the screen"},
      {"Capture", "rendering scene: records the frames and the song into an MP4"},
      {"CaptureGUI", "development control: an on-screen button that starts and stops the recording"},
      {"CardImageLoop", "card theme loop: a fixed set of photo slots, names, day and month, for a fixed time"},
      {"CardSpam", "rendering scene: sets the theme up when the scene starts"},
      {"ColorChangeForTravel", "recolours images to the next colour of a palette at each animation event"},
      {"CopyText", "copies another text into the text on its own object, once, at start"},
      {"DialogManager", "rendering scene: the recording's progress and rate dialogs"},
      {"DistortionFX", "full-screen effect on a camera: draws each frame through a distortion material"},
      {"FPSCounter", "development: shows the frames per second"},
      {"GrayscaleEffectApplier", "gives the image on its object the grey-tone material and drives its strength"},
      {"Image", "a UI picture (sprite): photo slots, backgrounds, decorations"},
      {"ImageEffectBase", "the base of full-screen camera effects"},
      {"InputField", "a UI text field the user types into"},
      {"LensFlare", "a lens flare at its object's place"},
      {"Light", "a light that brightens nearby particles and UI"},
      {"LogViewer", "development: shows the engine log on screen"},
      {"LoggerHelper", "the process-wide switch for the engine log"},
      {"MainMenu", "preview scene shell: the loading and replay panels, the back key"},
      {"Mask", "clips its children to its own image's shape"},
      {"MusicManager", "plays the song the user picked"},
      {"PackageManager", "the core's way of calling the host application"},
      {"ParticleRenderer", "draws the particles of the particle system on its object"},
      {"ParticleSystem", "emits and moves particles (hearts, sparkles, bubbles)"},
      {"PlayTypeWriter", "reveals a text step by step with typing sounds"},
      {"PlayerPrefsHelper", "launch scene: the stored settings the app starts with"},
      {"Projector", "redirects a camera into an off-screen render texture sized for the device"},
      {"RawImage", "a UI picture from a texture (no sprite): full-screen backgrounds"},
      {"RectMask", "clips its children to its rectangle"},
      {"Ripple", "one ripple image that grows and fades"},
      {"RippleTimer", "makes the ripple emitter on its object send a ripple at a fixed rate"},
      {"Rotate", "spins its object about its vertical axis"},
      {"ShowToast", "the core's error sink and the user's display name"},
      {"Slider", "a UI slider"},
      {"SoundSyncer", "the base of every synchronizer: polls the audio level and detects beats"},
      {"SplaceDataDownload", "launch scene: the handshake with the host before the preview"},
      {"SplashScreen", "launch scene: the splash shown while the app starts"},
      {"StopCapturing", "slideshow: ends the song and, in the rendering scene, the recording, from an animation event"},
      {"StopRotation", "pins its object to the rotation and position it had when created"},
      {"SynchronizeColor", "on each beat flashes a colour onto its texts, images or particles"},
      {"SynchronizeFlare", "on each beat brightens the lens flare on its object"},
      {"SynchronizeGrayscaleToneMode", "on each beat raises the grey-tone strength on its object"},
      {"SynchronizeImageFill", "on each beat raises the fill amount of the image on its object"},
      {"SynchronizeLight", "on each beat brightens the light on its object"},
      {"SynchronizeParticle", "on each beat speeds up the particle system on its object"},
      {"SynchronizeParticleNoice", "on each beat raises the particles' noise (wandering)"},
      {"SynchronizeParticleSize", "on each beat grows the particles' size over their lifetime"},
      {"SynchronizeParticleSpwamedSize", "keeps the particles of its object at least a share of the screen across, more on beats"},
      {"SynchronizePosition", "on each beat lifts its object along its local y axis"},
      {"SynchronizeRotation", "spins its object about its z axis, faster on beats"},
      {"SynchronizeScale", "on each beat scales its object up to max, then lets it settle to min"},
      {"SynchronizeUIGradient", "on each beat moves or turns the UI gradient on its object"},
      {"SynchronizeUiEffectToneMode", "on each beat raises the UI tone effect on its object"},
      {"SynchronizeVibration", "on each beat shakes its object in its local x-y plane"},
      {"Text", "a UI text: name lines, day and month, titles; alignment and fit set how it sits in its box"},
      {"TextPlayer", "types a cycle of short sentences carrying the user's name"},
      {"TextThemeLoop", "text theme loop: names, day and month, no photos, for a fixed time"},
      {"ThemeController", "the theme state for the whole run: template, song, photos, kind of theme"},
      {"ThemePrepare", "the preview controller: photo, song and text answers, replay, export"},
      {"UIGradient", "a colour gradient over a UI image or text"},
      {"UIRippleEmitter", "sends ripple images out from its object"},
      {"UIToneEffect", "a tone effect (grey, sepia, ...) on a UI image"},
      {"VideoBloom", "bloom post-effect on a camera: a glow around the bright parts"},
      {"VideoImageFlip", "shows the same picture as another image, every frame"},
      {"VideoImageLoop", "slideshow theme loop: photos through its slots pass after pass, names, day, month; length from the photos"},
      {"VisibleCharacterLimiter", "shows only the first characters of the text on its object"},
      {"getTextData", "desktop: stands in for the host's photo, song and text answers"},
  };
  // Handing out a reference is fine because the table is static and lives until the program ends;
  // callers get it const and can't add to it.
  return table;
}

}  // namespace

// The match is exact: "Button" finds its line, "button" gives an empty string. An unknown name is
// not an error here. catalogue_markdown() then leaves the summary paragraph out, and the terminal
// listing prints nothing after the name. The result is a copy, so the caller may keep or change it
// without touching the table.
std::string class_summary(std::string_view class_name) {
  // find() accepts a string_view directly because the map is declared with std::less<>, which
  // compares unlike string types. With the default comparison this line would not compile without
  // first making a std::string from the name.
  auto it = summaries().find(class_name);
  // The empty string is spelled std::string() so that both branches have the same type; the found
  // line is copied out of the table.
  return it == summaries().end() ? std::string() : it->second;
}

}  // namespace kestrava::app
