// The renderer driven through the frame loop: canvases and UI elements, cameras and targets, image
// effects, material blits and the bloom passes, the GUI, the screen's frame.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/log.h"
#include "engine/data/record_table.h"
#include "engine/raster/image_compare.h"
#include "engine/raster/png_io.h"
#include "engine/render/canvas_drawing.h"
#include "engine/render/kernel_shader.h"
#include "engine/render/render_images.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_data.h"
#include "engine/scene/world.h"
#include "platform/rendering.h"
#include "platform/theme_package.h"
#include "platform/ui.h"
#include "tests/raster/synthetic_photo.h"
#include "tests/support/test_engine.h"
#include "tests/support/scene_builders.h"

namespace kestrava {
namespace {

using raster::pack;
using raster::Pixel;

// Each test builds a small scene on a 72 x 128 screen, runs one or more frames and reads pixels or
// logs back. The order matters: the screen size is set first, then come the camera, canvas and
// elements, then frame(), and only then screen(), which shows what the last frame left. GoogleTest
// makes a new fixture for each test, so engine_ is built before SetUp and goes away with the test.
// Canvas positions count up from the bottom, screen rows down from the top, so canvas y is read at
// row 127 - y.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override { rendering::set_screen_size(72, 128); }
  testing::TestEngine engine_;
  static void frame() { engine::run_frame(1.0 / 30.0); }

  // Reads the pixel x from the left and y from the top, so callers keep x within 0..71 and y
  // within 0..127 at the default size.
  static Pixel screen(int x, int y) { return render::screen_surface().row(y)[x]; }

  // The default background is opaque black, which is why so many tests take pack(0, 0, 0, 255) to
  // mean that nothing was drawn there.
  Camera& camera(Color background = {0, 0, 0, 1}) { return testing::camera(background); }
  // A canvas with the reference size of the test screen (scale 1 unless the screen changes).
  SceneObject& canvas(Vec2 reference = {72, 128}) { return testing::canvas(reference); }
  static SceneObject& box(SceneObject& parent, const std::string& name, float x, float y, float w, float h) {
    return testing::box(parent, name, x, y, w, h);
  }
  // The colour multiplies the sprite, if one is set later through the returned reference. White
  // therefore shows a sprite in its own colours, and without a sprite the box is filled with c.
  static Image& solid(SceneObject& o, Color c) {
    auto* img = o.add_component<Image>();
    img->color = c;
    return *img;
  }
};

// Fills a picture with one colour, four bytes per texel in the order red, green, blue, alpha. Row
// 0 is the top of the picture, which the mask tests rely on when they edit single texels. The cast
// comes before the multiplication so that the size is computed in size_t, not int.
AssetRef<Texture> texture(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  auto t = std::make_shared<Texture>();
  t->width = w;
  t->height = h;
  t->rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < t->rgba.size(); i += 4) {
    t->rgba[i] = r;
    t->rgba[i + 1] = g;
    t->rgba[i + 2] = b;
    t->rgba[i + 3] = a;
  }
  return t;
}

TEST_F(RenderTest, ImagesLayOutFromRectTransformsInTreeOrder) {
  camera({0, 0, 1, 1});
  SceneObject& c = canvas();
  solid(box(c, "Red", 10, 20, 30, 40), {1, 0, 0, 1});
  solid(box(c, "Green", 30, 50, 20, 20), {0, 1, 0, 1});  // later in the tree: on top
  // This box covers the whole canvas and comes last in the tree, so if an inactive object were
  // drawn, every sample below would be white.
  SceneObject& hidden = box(c, "Hidden", 0, 0, 72, 128);
  solid(hidden, {1, 1, 1, 1});
  hidden.set_active(false);
  frame();
  // y counts up from the bottom on the canvas, down from the top on the screen.
  EXPECT_EQ(screen(15, 127 - 25), pack(255, 0, 0, 255));
  // Canvas point (35, 55) lies where the boxes overlap, x 30..39 and y 50..59, so green here shows
  // that the later sibling is drawn over the earlier one.
  EXPECT_EQ(screen(35, 127 - 55), pack(0, 255, 0, 255));
  EXPECT_EQ(screen(5, 5), pack(0, 0, 255, 255));       // clear colour
  EXPECT_EQ(screen(10, 127 - 20), pack(255, 0, 0, 255));  // the corner pixel is inside
  EXPECT_EQ(screen(9, 127 - 20), pack(0, 0, 255, 255));
}

// Object trees are bounded where they are read; a tree at the bound loads, copies, draws, writes
// and goes away without a deep recursion anywhere.
TEST_F(RenderTest, ATreeAtTheNestingBoundLoadsCopiesAndDraws) {
  camera({0, 0, 1, 1});
  SceneObject& c = canvas();
  const int deepest = data::max_nesting_depth;
  // Boxes filling their parent, each inside the one before; the deepest, drawn last, is green.
  Json tree;
  std::string path = "Canvas";
  // Builds the tree from the inside out, without recursion: each pass makes one object and puts
  // the tree so far inside it. With a bound of 3 it makes L3, then L2 holding L3, then L1 holding
  // both.
  for (int level = deepest; level >= 1; --level) {
    // Only the deepest box is green and all boxes share one rectangle, so the centre turns green
    // only if the drawing reaches the last level.
    Json o = {{"name", "L" + std::to_string(level)},
              {"rect", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}}},
              {"components", Json::array({{{"class", "Image"}, {"fields", {{"color", level == deepest ? "#00FF00FF" : "#FF0000FF"}}}}})}};
    // On the first pass the tree is still null, so the deepest object gets no children. Moving the
    // subtree avoids copying everything built so far at each level.
    if (!tree.is_null()) o["children"] = Json::array({std::move(tree)});
    tree = std::move(o);
  }
  for (int level = 1; level <= deepest; ++level) path += "/L" + std::to_string(level);
  auto tmpl = scene_data::read_tree(tree, "deep.json");
  SceneObject& copy = scenes::copy_object(*tmpl, &c);
  ASSERT_NE(scenes::find(path), nullptr);
  frame();
  EXPECT_EQ(screen(36, 64), pack(0, 255, 0, 255));
  // The copy starts at L1, not at the canvas, so the written tree is exactly as deep as the one
  // read before and must still be within the bound.
  EXPECT_NO_THROW(scene_data::read_tree(scene_data::write_tree(copy), "written.json"));
  scenes::destroy(copy);  // at the end of the next frame
  // The first frame carries out the destruction at its end and may still show the boxes; the
  // second is drawn without them and leaves the clear colour.
  frame();
  frame();
  EXPECT_EQ(scenes::find(path), nullptr);
  EXPECT_EQ(screen(36, 64), pack(0, 0, 255, 255));
}

TEST_F(RenderTest, CanvasScalesFromItsReferenceSize) {
  camera();
  SceneObject& c = canvas({720, 1280});  // the screen is a tenth of that
  // The scale is 72 / 720 = 0.1, so 360 units become 36 pixels: columns 0 to 35 are white and
  // column 36 is the first black one.
  solid(box(c, "Half", 0, 0, 360, 1280), {1, 1, 1, 1});
  frame();
  EXPECT_EQ(screen(35, 60), pack(255, 255, 255, 255));
  EXPECT_EQ(screen(36, 60), pack(0, 0, 0, 255));
  EXPECT_FLOAT_EQ(render::canvas_scale(*c.get_component<Canvas>(), 72, 128), 0.1f);
}

TEST_F(RenderTest, SpritesFillsAndTint) {
  camera();
  SceneObject& c = canvas();
  auto sprite = Sprite::create(texture(8, 8, 200, 100, 50));
  Image& img = solid(box(c, "Photo", 0, 0, 72, 128), {1, 1, 1, 1});
  img.sprite = sprite;
  img.type = ImageType::Filled;
  img.fillMethod = FillMethod::Horizontal;
  // Half of 72 pixels is 36, so x = 10 falls in the filled part and x = 60 in the empty part.
  img.fillAmount = 0.5f;
  frame();
  EXPECT_EQ(screen(10, 60), pack(200, 100, 50, 255));
  EXPECT_EQ(screen(60, 60), pack(0, 0, 0, 255));
  img.fillAmount = 0;
  img.color = {1, 1, 1, 1};
  frame();
  EXPECT_EQ(screen(10, 60), pack(0, 0, 0, 255));
  // fillAmount is still 0 here, so the picture showing at x = 60 proves that a Simple image
  // ignores it. The tint then halves red only: 200 becomes 100, while 100 and 50 stay.
  img.type = ImageType::Simple;
  img.color = {0.5f, 1, 1, 1};
  frame();
  EXPECT_EQ(screen(60, 60), pack(100, 100, 50, 255));
}

TEST_F(RenderTest, TextDrawsAndTheLimiterHidesCharacters) {
  camera();
  SceneObject& c = canvas();
  SceneObject& o = box(c, "Name", 0, 0, 72, 128);
  auto* t = o.add_component<Text>();
  t->text = "आशा";
  t->fontSize = 30;
  t->color = {1, 1, 0, 1};
  // The text is yellow on black, so a red part above zero marks a pixel touched by a glyph,
  // antialiased edges included.
  auto count_lit = [] {
    int n = 0;
    for (Pixel p : render::screen_surface().pixels()) n += raster::red(p) > 0;
    return n;
  };
  frame();
  const int all = count_lit();
  EXPECT_GT(all, 50);
  auto* lim = o.add_component<VisibleCharacterLimiter>();
  lim->visibleCharacterCount = 0;
  frame();
  EXPECT_EQ(count_lit(), 0);
  // आ, then the cluster शा (a consonant and its vowel sign) shows whole once it has begun.
  lim->visibleCharacterCount = 1;
  frame();
  EXPECT_GT(count_lit(), 0);
  EXPECT_LT(count_lit(), all);
  // The text has three code points but two clusters. A count of 2 reaches only the consonant of
  // the second cluster, yet its vowel sign must come along, so the lit pixels equal those of the
  // unlimited text.
  lim->visibleCharacterCount = 2;
  frame();
  EXPECT_EQ(count_lit(), all);
  // Drawing must not write the limit back, for instance by raising it to the three code points
  // shown.
  EXPECT_EQ(lim->visibleCharacterCount, 2);
}

// A name of one letter and 20,000 combining marks: drawn shortened, and the engine log says so once
// for the text, not on every frame nor for every size its pulsing scale takes.
TEST_F(RenderTest, AnOverlongTextIsShortenedWithOneWarning) {
  camera();
  SceneObject& o = box(canvas(), "Name", 0, 0, 72, 128);
  auto* t = o.add_component<Text>();
  t->text = "a";
  for (int i = 0; i < 20000; ++i) t->text += "\u0301";
  t->fontSize = 30;
  t->color = {1, 1, 0, 1};
  // The capture starts before the first frame, since the single warning is expected as soon as the
  // text is first laid out.
  LogCapture log;
  for (int i = 0; i < 4; ++i) {
    // The scale takes the values 1, 1.1, 1.2 and 1.3, so a warning remembered per size instead of
    // per text would be counted more than once.
    o.transform().set_local_scale({1 + 0.1f * i, 1 + 0.1f * i, 1});
    frame();
  }
  int lit = 0;
  for (Pixel p : render::screen_surface().pixels()) lit += raster::red(p) > 0;
  EXPECT_GT(lit, 20) << "the letter still shows";
  int warnings = 0;
  for (const std::string& line : log.lines())
    if (line.find("Text on Name is longer than a text may be laid out") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
}

TEST_F(RenderTest, RenderTextureCameraFeedsARawImage) {
  // The projector pattern: one camera draws its own canvas into a texture that another canvas shows.
  Camera& main = camera();
  Camera& off = *scenes::create_object("Off Camera").add_component<Camera>();
  off.backgroundColor = {0, 1, 0, 1};
  // The texture has to be filled before the main camera draws the canvas that shows it. With the
  // lower depth, this frame's picture is seen rather than an empty one.
  off.depth = -1;  // renders first
  off.targetTexture = rendering::create_render_texture(36, 64, 100);
  SceneObject& hidden_canvas = canvas({36, 64});
  // Tying the canvas to this camera sends its elements into the camera's texture instead of onto
  // the screen.
  hidden_canvas.get_component<Canvas>()->worldCamera = &off;
  // The box covers 18 of the texture's 36 columns. Shown at twice the size, screen x = 10 reads
  // the red half and x = 60 the camera's green background.
  solid(box(hidden_canvas, "Dot", 0, 0, 18, 64), {1, 0, 0, 1});
  SceneObject& c = canvas();
  auto* raw = box(c, "Show", 0, 0, 72, 128).add_component<RawImage>();
  raw->texture = off.targetTexture;
  frame();
  EXPECT_EQ(screen(10, 60), pack(255, 0, 0, 255));
  EXPECT_EQ(screen(60, 60), pack(0, 255, 0, 255));
  (void)main;
}

// Records the order effects run and what they receive.
std::vector<std::string>& effect_log() {
  static std::vector<std::string> log;
  return log;
}
// Writes the inverse of each source pixel to the same place in the destination, which must
// therefore be at least as large as the source. Both are accessed as 8-bit pixels, and the alpha
// is set to 255 whatever came in.
class Invert : public ImageEffectBase {
 public:
  std::string label;
  void render_image_effect(RenderTexture& source, RenderTexture& destination) override {
    effect_log().push_back(label + " " + std::to_string(source.width) + "x" + std::to_string(source.height) + "->" +
                           destination.name);
    raster::Surface& s = render::surface_of(source);
    raster::Surface& d = render::surface_of(destination);
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x) {
        const Pixel p = s.row(y)[x];
        d.row(y)[x] = pack(255 - raster::red(p), 255 - raster::green(p), 255 - raster::blue(p), 255);
      }
  }
};

TEST_F(RenderTest, ImageEffectsRunInOrderFromSourceToDestination) {
  Camera& cam = camera({1, 0, 0, 1});
  auto* a = cam.object().add_component<Invert>();
  a->label = "a";
  auto* b = cam.object().add_component<Invert>();
  b->label = "b";
  effect_log().clear();
  frame();
  // The first effect writes to a temporary target and the last one straight to the screen, so the
  // names prove both the order and the chaining.
  EXPECT_EQ(effect_log(), (std::vector<std::string>{"a 72x128->TempBuffer", "b 72x128->Screen"}));
  EXPECT_EQ(screen(3, 3), pack(255, 0, 0, 255));  // inverted twice
  EXPECT_EQ(rendering::temporaries_in_use(), 0);
  // With one effect left, the red background is inverted only once, and 255, 0, 0 becomes 0, 255,
  // 255.
  b->set_enabled(false);
  frame();
  EXPECT_EQ(screen(3, 3), pack(0, 255, 255, 255));
}

TEST_F(RenderTest, CameraListenersGetEachRenderedFrame) {
  Camera& cam = camera({0, 0, 1, 1});
  int frames = 0;
  // The handle returned is what removes the listener later. Of the three frames run below, only
  // the two before the removal may be counted.
  const int h = rendering::add_camera_listener(cam, [&](const rendering::FrameView& f) {
    ++frames;
    EXPECT_EQ(f.width, 72);
    EXPECT_EQ(f.height, 128);
    EXPECT_EQ(f.stride, 72 * 4);
    // Byte 2 is the blue part of the first pixel, so this checks the byte order as well as the
    // background.
    EXPECT_EQ(f.rgba[2], 255);
  });
  frame();
  frame();
  rendering::remove_camera_listener(h);
  frame();
  EXPECT_EQ(frames, 2);
  // The last frame can be asked for without any listener, here after the only one has been
  // removed.
  const rendering::FrameView last = rendering::last_frame();
  EXPECT_EQ(last.width, 72);
  EXPECT_EQ(last.rgba[3], 255);
}

// A recording run's screen: a camera the recorder listens to, a dialog camera drawn over it, a
// camera drawing into a texture the first one shows, and a GUI label. Unseen, what no listener takes
// is not drawn; what a listener takes is the same frame as when the screen is seen.
TEST_F(RenderTest, AnUnseenScreenDrawsOnlyWhatListenersTake) {
  Camera& main = camera({0, 0, 1, 1});
  Camera& dialog = *scenes::create_object("Dialog Camera").add_component<Camera>();
  dialog.depth = 1;
  // Without a clear, this camera adds its picture to what is on the target already, so a frame
  // taken from it also needs the main camera's drawing beneath.
  dialog.clearFlags = CameraClear::Nothing;
  Camera& off = *scenes::create_object("Off Camera").add_component<Camera>();
  off.depth = -1;
  off.backgroundColor = {1, 0, 0, 1};
  off.targetTexture = rendering::create_render_texture(8, 8, 0);
  SceneObject& shown = canvas();
  shown.get_component<Canvas>()->worldCamera = &main;
  box(shown, "Projector", 0, 0, 36, 128).add_component<RawImage>()->texture = off.targetTexture;
  SceneObject& over = canvas();
  over.get_component<Canvas>()->worldCamera = &dialog;
  // The box covers columns 36..71 and the lower 64 canvas units, which are screen rows 64..127.
  // The sample (60, 100) lies in it and (10, 100) lies in the projector's half.
  solid(box(over, "Dim", 36, 0, 36, 64), {0, 1, 0, 1});
  struct Label : Component {
    void on_gui() override {
      GuiStyle s;
      s.fontSize = 40;
      s.textColor = {1, 1, 1, 1};
      gui::label({0, 0, 72, 60}, "WW", s);
    }
  };
  scenes::create_object("Label").add_component<Label>();

  struct Case {
    bool seen;
    Camera* listened;
    // label_area is a flag, not a colour: 1 means that lit label pixels are expected, 0 that there
    // are none.
    Pixel projector, dim, label_area;  // the screen at (10, 100), (60, 100) and the lit label
  };
  const Pixel red = pack(255, 0, 0, 255), blue = pack(0, 0, 255, 255), green = pack(0, 255, 0, 255);
  std::vector<std::uint8_t> seen_frame;
  // The seen case must come first because it stores the frame the second is compared with.
  // Listening to the main camera leaves out the dialog, so the dim sample stays blue; listening to
  // the dialog needs the main camera's picture as well. The label is drawn only when the screen is
  // seen.
  for (const Case& c : {Case{true, &main, red, green, 1}, Case{false, &main, red, blue, 0}, Case{false, &dialog, red, green, 0}}) {
    SCOPED_TRACE(std::string(c.seen ? "seen" : "unseen") + ", listening to " + c.listened->object().name());
    render::set_screen_seen(c.seen);
    render::screen_surface();  // the screen exists before it is wiped
    // The screen keeps its pixels between frames, so what the former case drew would pass for
    // drawn now unless it is wiped. The accessor gives a const surface, hence the cast.
    const_cast<raster::Surface&>(render::screen_surface()).clear({0, 0, 0, 1});
    std::vector<std::uint8_t> got;
    const int h = rendering::add_camera_listener(*c.listened, [&](const rendering::FrameView& f) {
      // The bytes are copied out inside the callback, so the comparison after the frame does not
      // depend on how long the view stays valid.
      got.assign(f.rgba, f.rgba + f.stride * f.height);
    });
    frame();
    rendering::remove_camera_listener(h);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(screen(10, 100), c.projector);
    EXPECT_EQ(screen(60, 100), c.dim);
    int lit = 0;
    // Only white passes both tests: the red projector has neither green nor blue, and the blue
    // background has no green. The green box starts at row 64, below the rows scanned here.
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 72; ++x) lit += raster::green(screen(x, y)) > 200 && raster::blue(screen(x, y)) > 200;
    EXPECT_EQ(lit > 0, c.label_area == 1);
    if (c.seen && c.listened == &main) seen_frame = got;
    if (!c.seen && c.listened == &main) {
      // The seen run also draws the dialog and the label, so equal bytes mean that the main
      // camera's listener gets its picture before those are added.
      EXPECT_EQ(got, seen_frame);
    }
  }
  // Unseen with no listener, the texture camera still draws: what draws into a texture may be read.
  off.backgroundColor = {0, 1, 1, 1};
  // Wiped to black first, so a black sample after the frame shows that the main camera drew
  // nothing, while the texture has taken the new cyan background.
  const_cast<raster::Surface&>(render::screen_surface()).clear({0, 0, 0, 1});
  frame();
  EXPECT_EQ(screen(10, 100), pack(0, 0, 0, 255));
  EXPECT_EQ(render::surface_of(*off.targetTexture).row(4)[4], pack(0, 255, 255, 255));
  // Switches the screen back to seen, since the loop ended with it unseen.
  render::set_screen_seen(true);
}

TEST_F(RenderTest, TemporaryTargetsAreReusedAndReclaimed) {
  auto a = rendering::get_temporary(16, 16, 0, RenderTextureFormat::ARGBHalf);
  EXPECT_EQ(render::surface_of(*a).format(), raster::PixelFormat::rgba_half);
  rendering::release_temporary(a);
  // A released target is handed out again when size and format match, so this is the same object
  // as a. The next request differs in both size and format, and b is still in use, so it gets
  // another one.
  auto b = rendering::get_temporary(16, 16, 0, RenderTextureFormat::ARGBHalf);
  EXPECT_EQ(a, b);
  auto c = rendering::get_temporary(16, 16);
  EXPECT_NE(b, c);
  // Two and not three, because a and b name the same target.
  EXPECT_EQ(rendering::temporaries_in_use(), 2);
  LogCapture log;
  frame();  // not returned: reclaimed at the end of the frame, with a warning
  EXPECT_EQ(rendering::temporaries_in_use(), 0);
  EXPECT_TRUE(log.contains("temporary render targets were not returned"));
  // A size of zero and a side that is too large are both refused with an exception, before any
  // target is handed out.
  EXPECT_THROW(rendering::get_temporary(0, 5), std::invalid_argument);
  EXPECT_THROW(rendering::create_render_texture(5, 20000), std::invalid_argument);
}

TEST_F(RenderTest, BlitThroughMaterialPasses) {
  auto src = rendering::create_render_texture(4, 4);
  render::surface_of(*src).clear({1, 0, 0, 1});
  auto dst = rendering::create_render_texture(4, 4);
  Material gray;
  gray.set_shader(find_shader(render::kGrayscaleShader));
  ASSERT_TRUE(gray.shader());
  gray.set_float("_EffectAmount", 1);
  rendering::blit(*src, *dst, gray);
  const Pixel p = render::surface_of(*dst).row(1)[1];
  EXPECT_EQ(raster::red(p), raster::green(p));
  // Pure red turns into a grey of about 0.3 of its value, 255 x 0.299 = 76, with one step allowed
  // for rounding.
  EXPECT_NEAR(raster::red(p), 76, 1);
  // An amount of 0 must give back the source exactly, so the parameter blends between the original
  // and the grey.
  gray.set_float("_EffectAmount", 0);
  rendering::blit(*src, *dst, gray);
  EXPECT_EQ(render::surface_of(*dst).row(1)[1], pack(255, 0, 0, 255));
  // A material without a kernel shader copies plainly, resampling to the destination's size.
  Material none;
  auto big = rendering::create_render_texture(8, 8);
  rendering::blit(*src, *big, none);
  EXPECT_EQ(render::surface_of(*big).row(7)[7], pack(255, 0, 0, 255));
  // A pass the shader lacks is logged and copies.
  LogCapture log;
  rendering::blit(*src, *dst, gray, 5);
  EXPECT_TRUE(log.contains("has no pass 5"));
}

TEST_F(RenderTest, BloomPassesBrightenAroundBrightAreas) {
  auto shader = find_shader(render::kBloomShader);
  ASSERT_TRUE(shader);
  EXPECT_EQ(shader->pass_count, 5);
  Material m;
  m.set_shader(shader);
  auto frame_img = rendering::create_render_texture(32, 32);
  raster::Surface& f = render::surface_of(*frame_img);
  f.clear({0.1f, 0.1f, 0.1f, 1});
  for (int y = 14; y < 18; ++y)
    for (int x = 14; x < 18; ++x) f.row(y)[x] = pack(255, 255, 255, 255);
  // The half-float format keeps small fractions that 8-bit pixels would round away, and get()
  // reads them back as floats.
  auto bright = rendering::get_temporary(32, 32, 0, RenderTextureFormat::ARGBHalf);
  m.set_float("_Param2", 0.75f);
  // This pass keeps what exceeds the threshold in _Param2: white gives 1 - 0.75 = 0.25, and the
  // 0.1 background falls below it and gives 0.
  rendering::blit(*frame_img, *bright, m, 2);
  EXPECT_NEAR(render::surface_of(*bright).get(0, 0).r, 0, 1e-3);
  EXPECT_NEAR(render::surface_of(*bright).get(15, 15).r, 0.25f, 1e-2);
  auto blurred = rendering::get_temporary(32, 32, 0, RenderTextureFormat::ARGBHalf);
  m.set_vector("_Param0", {1.3333334f, 0.33333334f, 0.33333334f, -1.3333334f});
  rendering::blit(*bright, *blurred, m, 0);
  // Column 13 is just left of the square, which starts at 14. It was dark in the bright picture,
  // so light there can only come from the blur.
  EXPECT_GT(render::surface_of(*blurred).get(13, 15).r, 0.01f);  // spread beyond the square
  auto out = rendering::create_render_texture(32, 32);
  m.set_texture("_MediumBloom", blurred);
  // The blur and the combining pass read the same _Param0, so it has to be set anew between them
  // or the blur's offsets would be taken for this pass's values.
  m.set_vector("_Param0", {1, 0, 0, 0});
  m.set_vector("_Param1", {1, 1, 1, 1});
  rendering::blit(*frame_img, *out, m, 3);
  // Column 12 lies two pixels outside the square, so it gets brighter only if the blurred light is
  // added to the original picture.
  EXPECT_GT(raster::red(render::surface_of(*out).row(15)[12]), raster::red(f.row(15)[12]));
  EXPECT_EQ(render::surface_of(*out).row(0)[0], f.row(0)[0]);  // nothing bright nearby
  rendering::release_temporary(bright);
  rendering::release_temporary(blurred);
}

class Effect : public ImageEffectBase {
 public:
  AssetRef<Shader> shader;
  AssetRef<Material> material;
  // Hands the present material back in so that it is kept when the shader has not changed.
  // isSupported is read only after both checks have had their chance to change it, and a failure
  // reports and disables the effect.
  bool CheckResources() override {
    CheckSupport(false, true);
    material = CheckShaderAndCreateMaterial(shader, material);
    if (!isSupported) ReportAutoDisable();
    return isSupported;
  }
  // Copies the picture unchanged. Without a copy the destination would not receive the source,
  // since an effect is responsible for filling it.
  void render_image_effect(RenderTexture& s, RenderTexture& d) override { rendering::blit(s, d); }
};

TEST_F(RenderTest, ImageEffectBasePreparesMaterialsAndReportsDisabling) {
  Camera& cam = camera();
  auto* e = cam.object().add_component<Effect>();
  e->shader = find_shader(render::kDistortionShader);
  frame();  // start: CheckResources
  ASSERT_TRUE(e->material);
  EXPECT_EQ(e->material->shader(), e->shader);
  const auto first = e->material;
  EXPECT_TRUE(e->CheckResources());
  EXPECT_EQ(e->material, first);  // same shader: same material

  LogCapture log;
  // CheckResources is called directly rather than through a frame. A missing shader must drop the
  // old material, switch the component off and leave a message in the log.
  e->shader = nullptr;
  EXPECT_FALSE(e->CheckResources());
  EXPECT_FALSE(e->material);
  EXPECT_FALSE(e->enabled());
  EXPECT_TRUE(log.contains("has been disabled"));
}

TEST_F(RenderTest, GuiButtonsReportPressesAndLabelsDraw) {
  struct Panel : Component {
    int presses = 0;
    void on_gui() override {
      GuiStyle s;
      s.fontSize = 20;
      s.textColor = {1, 0, 0, 1};
      gui::label({0, 0, 72, 30}, "Hi", s);
      // The button is drawn and asked for its press in the same call. It covers rows 60 to 99, so
      // the press at (10, 70) counts and the one at (10, 10) does not. A press is only noticed
      // when the next frame runs on_gui.
      if (gui::button({0, 60, 72, 40}, "Go", s)) ++presses;
    }
  };
  camera();
  auto* p = scenes::create_object("Panel").add_component<Panel>();
  frame();
  EXPECT_EQ(p->presses, 0);
  int lit = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 72; ++x) lit += raster::red(screen(x, y)) > 128;
  EXPECT_GT(lit, 10);
  gui::press_pointer(10, 70);
  frame();
  EXPECT_EQ(p->presses, 1);
  frame();  // a press is handled once
  EXPECT_EQ(p->presses, 1);
  gui::press_pointer(10, 10);  // outside the button
  frame();
  EXPECT_EQ(p->presses, 1);
}

// Three stripes 16 texels wide, red, green and blue (the green one with alpha `middle_alpha`): a
// picture three times as wide as high.
AssetRef<Texture> three_stripes(std::uint8_t middle_alpha = 255) {
  auto t = texture(48, 16, 0, 0, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) {
      std::uint8_t* p = &t->rgba[(static_cast<std::size_t>(y) * 48 + x) * 4];
      // The stripe's number is also the offset of its colour byte: x = 20 gives 20 / 16 = 1, the
      // green byte. The texture starts black and opaque, so one byte is enough.
      p[x / 16] = 255;
      if (x / 16 == 1) p[3] = middle_alpha;
    }
  return t;
}

TEST_F(RenderTest, PictureFitStretchesContainsOrCoversAroundTheFocus) {
  const Pixel r = pack(255, 0, 0, 255), g = pack(0, 255, 0, 255), b = pack(0, 0, 255, 255), none = pack(0, 0, 0, 255);
  struct Case {
    const char* name;
    ImageType type;
    PictureFit fit;
    bool preserve_aspect;
    Vec2 focus;
    Pixel left, centre, right;  // across the middle of the square slot
    Pixel near_top;             // in the middle, near the slot's top edge
  };
  // The slot spans columns 12..59 and rows 40..87. Contained, the picture is 48 x 16 and fills
  // rows 56..71, so row 44 is empty. Covering, it grows three times to 144 x 48 and one 48-pixel
  // stripe shows, chosen by the focus. The focus's y has no effect, as the full height fits.
  const Case cases[] = {
      {"stretch", ImageType::Simple, PictureFit::Stretch, false, {0.5f, 0.5f}, r, g, b, g},
      {"preserveAspect as before", ImageType::Simple, PictureFit::Stretch, true, {0.5f, 0.5f}, r, g, b, none},
      {"contain", ImageType::Simple, PictureFit::Contain, false, {0.5f, 0.5f}, r, g, b, none},
      {"cover: the middle third", ImageType::Simple, PictureFit::Cover, false, {0.5f, 0.5f}, g, g, g, g},
      {"cover wins over preserveAspect", ImageType::Simple, PictureFit::Cover, true, {0.5f, 0.5f}, g, g, g, g},
      {"cover around a focus on the left", ImageType::Simple, PictureFit::Cover, false, {0, 0.5f}, r, r, r, r},
      {"cover around a focus on the right", ImageType::Simple, PictureFit::Cover, false, {1, 0.2f}, b, b, b, b},
      {"filled: the crop, then half of it", ImageType::Filled, PictureFit::Cover, false, {0.5f, 0.5f}, g, none, none, none},
      {"sliced: always stretched", ImageType::Sliced, PictureFit::Cover, false, {0.5f, 0.5f}, r, g, b, g},
  };
  camera();
  SceneObject& c = canvas();
  Image& img = solid(box(c, "Photo", 12, 40, 48, 48), {1, 1, 1, 1});
  img.sprite = Sprite::create(three_stripes());
  img.fillMethod = FillMethod::Horizontal;
  // Only the Filled case uses this: 0.4 x 48 = 19.2 pixels from column 12, so column 18 is filled
  // and column 36 is not.
  img.fillAmount = 0.4f;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case sets all four fields, so no case inherits anything from the one before.
    img.type = k.type;
    img.pictureFit = k.fit;
    img.preserveAspect = k.preserve_aspect;
    img.pictureFocus = k.focus;
    frame();
    EXPECT_EQ(screen(18, 64), k.left);
    EXPECT_EQ(screen(36, 64), k.centre);
    EXPECT_EQ(screen(54, 64), k.right);
    EXPECT_EQ(screen(36, 44), k.near_top);
  }
}

TEST_F(RenderTest, ACoveringMaskMasksWithTheCropItShows) {
  camera();
  SceneObject& c = canvas();
  SceneObject& slot = box(c, "Slot", 12, 40, 48, 48);
  // Opaque red and blue stripes, a transparent green one between.
  Image& shape = solid(slot, {1, 1, 1, 1});
  shape.sprite = Sprite::create(three_stripes(0));
  // The mask's own picture stays hidden, so a white sample can only be the child, let through by
  // the mask's alpha.
  slot.add_component<Mask>()->showMaskGraphic = false;
  solid(box(slot, "Photo", 0, 0, 48, 48), {1, 1, 1, 1});
  const Pixel white = pack(255, 255, 255, 255), none = pack(0, 0, 0, 255);
  frame();
  EXPECT_EQ(screen(18, 64), white);  // stretched: the red stripe's third
  EXPECT_EQ(screen(36, 64), none);
  // The covering crop is exactly the middle stripe, whose alpha is 0, so the mask lets nothing
  // through anywhere.
  shape.pictureFit = PictureFit::Cover;
  frame();
  EXPECT_EQ(screen(18, 64), none);  // covered: only the transparent middle is left
  EXPECT_EQ(screen(36, 64), none);
  // Moves the crop to the opaque red stripe, which now fills the slot, so the child also shows at
  // x = 54.
  shape.pictureFocus = {0, 0.5f};
  frame();
  EXPECT_EQ(screen(18, 64), white);
  EXPECT_EQ(screen(54, 64), white);
}

TEST_F(RenderTest, MaskedChildrenStayInsideTheMaskPicture) {
  camera();
  SceneObject& c = canvas();
  SceneObject& frame_obj = box(c, "Frame", 0, 0, 72, 72);
  // A mask picture: left half opaque, right half transparent.
  auto pic = texture(8, 8, 255, 255, 255);
  // Only the alpha byte is cleared, for columns 4 to 7. Scaled to 72 pixels, the opaque half
  // covers x 0..35.
  for (int y = 0; y < 8; ++y)
    for (int x = 4; x < 8; ++x) pic->rgba[(y * 8 + x) * 4 + 3] = 0;
  solid(frame_obj, {1, 1, 1, 1}).sprite = Sprite::create(pic);
  frame_obj.add_component<Mask>()->showMaskGraphic = false;
  solid(box(frame_obj, "Photo", 0, 0, 72, 72), {0, 0, 1, 1});
  frame();
  EXPECT_EQ(screen(10, 100), pack(0, 0, 255, 255));
  EXPECT_EQ(screen(60, 100), pack(0, 0, 0, 255));
  EXPECT_EQ(screen(10, 20), pack(0, 0, 0, 255));  // outside the mask's rectangle
}

TEST_F(RenderTest, NestedMasksEachClip) {
  camera();
  SceneObject& c = canvas();
  // Outer: the left half of its picture; inner: the top half of its own.
  auto left = texture(8, 8, 255, 255, 255), top = texture(8, 8, 255, 255, 255);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The masks overlap only where x is below 36 and canvas y is 36 or more, so each can be
      // caught failing on its own.
      if (x >= 4) left->rgba[(y * 8 + x) * 4 + 3] = 0;
      if (y >= 4) top->rgba[(y * 8 + x) * 4 + 3] = 0;
    }
  SceneObject& outer = box(c, "Outer", 0, 0, 72, 72);
  solid(outer, {1, 1, 1, 1}).sprite = Sprite::create(left);
  outer.add_component<Mask>()->showMaskGraphic = false;
  SceneObject& inner = box(outer, "Inner", 0, 0, 72, 72);
  solid(inner, {1, 1, 1, 1}).sprite = Sprite::create(top);
  inner.add_component<Mask>()->showMaskGraphic = false;
  solid(box(inner, "Photo", 0, 0, 72, 72), {0, 0, 1, 1});
  auto* words = box(inner, "Words", 0, 0, 72, 72).add_component<Text>();
  // A text long enough to fill lines across the box, so glyphs as well as the picture have to be
  // cut by both masks.
  words->text = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";
  words->fontSize = 20;
  words->color = {1, 0, 0, 1};
  frame();
  EXPECT_EQ(raster::alpha(screen(10, 127 - 60)), 255u);
  // Red text over a blue picture: glyph coverage moves value from blue to red, so the sum stays
  // 255 whether the pixel is on a letter, beside one or on its edge.
  EXPECT_EQ(raster::blue(screen(10, 127 - 60)) + raster::red(screen(10, 127 - 60)), 255u) << "inside both";
  // These points lie in the top half, which the inner mask shows, so only the outer one can hide
  // them.
  for (auto [x, y] : {std::pair{60, 127 - 60}, {60, 127 - 66}, {50, 127 - 50}}) {
    EXPECT_EQ(screen(x, y), pack(0, 0, 0, 255)) << x << ", " << y << ": the outer mask hides it";
  }
  EXPECT_EQ(screen(10, 127 - 10), pack(0, 0, 0, 255)) << "the inner mask hides it";
}

TEST_F(RenderTest, SlicedAndTiledImagesFollowTheirType) {
  camera();
  SceneObject& c = canvas();
  // 12 x 12: a red frame 4 pixels wide around a green middle.
  auto framed = texture(12, 12, 255, 0, 0);
  for (int y = 4; y < 8; ++y)
    for (int x = 4; x < 8; ++x) framed->rgba[(y * 12 + x) * 4 + 1] = 255, framed->rgba[(y * 12 + x) * 4] = 0;
  auto sliced = Sprite::create(framed);
  // The border keeps its 4 pixels while the middle stretches. If the whole picture were stretched
  // from 12 to 72, the red frame would be 24 pixels wide and the samples at 20 and 52 would be red
  // instead of green.
  sliced->border = {4, 4, 4, 4};
  Image& s = solid(box(c, "Sliced", 0, 56, 72, 72), {1, 1, 1, 1});
  s.sprite = sliced;
  s.type = ImageType::Sliced;
  // 8 x 8: left half red, right half green, repeated at its size.
  auto halves = texture(8, 8, 255, 0, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 4; x < 8; ++x) halves->rgba[(y * 8 + x) * 4 + 1] = 255, halves->rgba[(y * 8 + x) * 4] = 0;
  // An area of 32 x 16 holds four tiles across and two down, in rows 112..127. Column 29 is 5
  // pixels into the fourth tile, which starts at 24, so it is in the green half.
  Image& t = solid(box(c, "Tiled", 0, 0, 32, 16), {1, 1, 1, 1});
  t.sprite = Sprite::create(halves);
  t.type = ImageType::Tiled;
  frame();
  const Pixel red = pack(255, 0, 0, 255), green = pack(0, 255, 0, 255);
  struct Case {
    int x, y;
    Pixel want;
    const char* what;
  };
  const Case cases[] = {
      {1, 36, red, "left border, kept 4 pixels wide"},       {20, 36, green, "the middle, stretched"},
      {36, 1, red, "top border"},                            {36, 20, green, "below the top border"},
      {70, 36, red, "right border"},                         {52, 36, green, "inside the right border"},
      {1, 120, red, "first tile, left half"},                {5, 120, green, "first tile, right half"},
      {9, 120, red, "second tile, left half"},               {29, 113, green, "fourth tile of the upper row"},
  };
  for (const Case& k : cases) EXPECT_EQ(screen(k.x, k.y), k.want) << k.what;
}

TEST_F(RenderTest, RectMaskClipsChildrenToItsRectangle) {
  camera();
  SceneObject& c = canvas();
  SceneObject& panel = box(c, "Panel", 10, 10, 30, 30);
  panel.add_component<RectMask>();
  // The child spans canvas 0..199 both ways, so it covers the samples at x = 5 and x = 45; they
  // stay black only because the panel ends at 10 and 40.
  solid(box(panel, "Wide", -10, -10, 200, 200), {1, 1, 0, 1});
  SceneObject& off = box(c, "Off", 50, 10, 10, 10);
  solid(off, {0, 1, 0, 1}).set_enabled(false);  // a disabled image draws nothing
  frame();
  EXPECT_EQ(screen(20, 127 - 20), pack(255, 255, 0, 255));
  EXPECT_EQ(screen(5, 127 - 20), pack(0, 0, 0, 255));
  EXPECT_EQ(screen(45, 127 - 20), pack(0, 0, 0, 255));
  EXPECT_EQ(screen(55, 127 - 15), pack(0, 0, 0, 255));
}

TEST_F(RenderTest, GradientAndToneComponentsChangeTheElement) {
  camera();
  SceneObject& c = canvas();
  SceneObject& o = box(c, "G", 0, 0, 72, 128);
  solid(o, {1, 1, 1, 1});
  auto* g = o.add_component<UIGradient>();
  g->color1 = {1, 0, 0, 1};
  g->color2 = {0, 0, 1, 1};
  frame();
  // Sampled just inside each edge, where the gradient is nearly but not quite its end colour,
  // hence above 240 rather than equal to 255.
  EXPECT_GT(raster::red(screen(2, 60)), 240u);
  EXPECT_GT(raster::blue(screen(69, 60)), 240u);
  auto* t = o.add_component<UIToneEffect>();
  t->toneMode = UIToneMode::Grayscale;
  t->effectFactor = 1;
  frame();
  // The same pixel was strongly red a frame earlier, so equal red and blue mean that the tone is
  // applied on top of the gradient.
  EXPECT_EQ(raster::red(screen(2, 60)), raster::blue(screen(2, 60)));
}

TEST_F(RenderTest, SnapshotWritesTheScreen) {
  camera({0, 1, 0, 1});
  frame();
  const auto path = std::filesystem::temp_directory_path() / "kestrava-render-snapshot.png";
  rendering::snapshot(path);
  const raster::Surface s = raster::read_png(path);
  EXPECT_EQ(s.width(), 72);
  EXPECT_EQ(s.row(5)[5], pack(0, 255, 0, 255));
  std::filesystem::remove(path);
  // A folder that does not exist must raise an error instead of silently losing the picture.
  EXPECT_THROW(rendering::snapshot("/no/such/dir/x.png"), std::runtime_error);
}

TEST_F(RenderTest, BuiltinShadersAndGrayscaleMaterial) {
  for (const char* n : {"UI/Default", "Custom/GrayscaleEffect", "Custom/Distortion", "Mobile/Particles/Alpha Blended",
                        "Mobile/Particles/Additive", "Hidden/VideoBloom"})
    EXPECT_TRUE(find_shader(n, ShaderPlatform::desktop)) << n;
  // The same name is found on android but not on desktop, so a lookup depends on the platform
  // passed in.
  EXPECT_FALSE(find_shader("Particles/Additive (Soft)", ShaderPlatform::desktop));
  EXPECT_TRUE(rendering::is_shader_supported(find_shader("Custom/Distortion").get()));
  // Support is judged by the kernel behind a shader, not by the object's existence, and null
  // counts as unsupported.
  Shader plain;  // a shader object no kernel stands behind
  EXPECT_FALSE(rendering::is_shader_supported(&plain));
  EXPECT_FALSE(rendering::is_shader_supported(nullptr));
  EXPECT_TRUE(find_shader("Particles/Additive (Soft)", ShaderPlatform::android));
  // The cast gives null if the resource is missing or not a Material, and the ASSERT stops the
  // test before it is used.
  auto m = std::dynamic_pointer_cast<Material>(load_builtin_resource("Materials/GrayscaleEffect"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "GrayscaleEffect");
  EXPECT_EQ(m->shader_name(), "Custom/GrayscaleEffect");
}

AssetRef<Texture> texture_of(const raster::Surface& s) {
  auto t = std::make_shared<Texture>();
  t->width = s.width();
  t->height = s.height();
  // A surface holds colours already multiplied by their alpha, while a Texture takes them
  // unmultiplied, so the soft edges of a picture would come out too dark if copied as they are.
  t->rgba = raster::straight_rgba(s);
  return t;
}

// A whole UI scene through canvases, compared with its golden image (KESTRAVA_UPDATE_GOLDENS=1
// rewrites it).
TEST_F(RenderTest, UiSceneMatchesGolden) {
  rendering::set_screen_size(180, 320);
  camera({0.1f, 0.1f, 0.15f, 1});
  SceneObject& c = canvas({720, 1280});  // drawn at a quarter of the reference size
  auto photo = Sprite::create(texture_of(raster::testing::synthetic_photo(320, 240, 1)));
  auto disc = Sprite::create(texture_of(raster::testing::disc_picture(64)));
  Image& bg = solid(box(c, "Background", 0, 0, 720, 1280), {0.6f, 0.6f, 0.7f, 1});
  bg.sprite = photo;
  SceneObject& tilted = box(c, "Tilted", 120, 700, 480, 360);
  tilted.transform().set_local_euler_angles({0, 0, 12});
  Image& t = solid(tilted, {1, 0.85f, 0.7f, 1});
  t.sprite = photo;
  SceneObject& ring = box(c, "Clock", 440, 80, 240, 240);
  Image& r = solid(ring, {1, 1, 1, 1});
  r.sprite = photo;
  r.type = ImageType::Filled;
  r.fillMethod = FillMethod::Radial360;
  r.fillOrigin = 2;
  r.fillAmount = 0.65f;
  SceneObject& frame_obj = box(c, "Circle", 40, 80, 300, 300);
  solid(frame_obj, {1, 1, 1, 1}).sprite = disc;
  frame_obj.add_component<Mask>()->showMaskGraphic = false;
  // Larger than the circle on all four sides, -60..360 by -20..320 against 0..300, so the edge
  // seen is the mask's and not the photo's.
  SceneObject& inside = box(frame_obj, "Face", -60, -20, 420, 340);
  solid(inside, {1, 1, 1, 1}).sprite = photo;
  auto* tone = inside.add_component<UIToneEffect>();
  tone->toneMode = UIToneMode::Sepia;
  SceneObject& bar = box(c, "Bar", 40, 420, 640, 60);
  solid(bar, {1, 1, 1, 1});
  auto* g = bar.add_component<UIGradient>();
  g->color1 = {1, 0.3f, 0.3f, 1};
  g->color2 = {0.3f, 0.4f, 1, 1};
  const char* lines[4] = {"Happy Birthday Asha", "आशा को शुभकामनाएँ", "આશા માટે શુભેચ્છા", "عيد ميلاد سعيد"};
  for (int i = 0; i < 4; ++i) {
    // The lines start 90 units apart and are 80 high, so the boxes do not overlap. The font size
    // of 56 is drawn at 14 pixels, in Latin, Devanagari, Gujarati and right-to-left Arabic.
    auto* txt = box(c, "Line" + std::to_string(i), 20, 1180.0f - 90 * i, 680, 80).add_component<Text>();
    txt->text = lines[i];
    txt->fontSize = 56;
    txt->alignment = TextAnchor::MiddleCenter;
    txt->color = {1, 1, 1, 1};
  }
  frame();
  const auto path = std::filesystem::path(KESTRAVA_SOURCE_DIR) / "tests/raster/golden/render_ui_scene.png";
  // Only the variable's presence counts, so even a value of 0 rewrites the image. The skip leaves
  // the test here, without comparing.
  if (std::getenv("KESTRAVA_UPDATE_GOLDENS")) {
    raster::write_png(render::screen_surface(), path);
    GTEST_SKIP() << "wrote " << path;
  }
  // The limits allow small differences, so this is not a bit-for-bit comparison. On failure the
  // drawn picture is saved in the build folder, leaving the golden image untouched.
  const raster::CompareResult res = raster::compare_images(render::screen_surface(), raster::read_png(path), {3, 0.002});
  if (!res.passed)
    raster::write_png(render::screen_surface(), std::filesystem::path(KESTRAVA_BINARY_DIR) / "golden-render_ui_scene-actual.png");
  EXPECT_TRUE(res.passed) << res.summary();
}

}  // namespace
}  // namespace kestrava
