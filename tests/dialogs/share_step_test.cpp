// The rate decision reaches the scene's capture controller: in process, with a controller of the
// test's own in the rendering scene (the dialogs of scenes/card-slide-dialogs.json around it).
#include <gtest/gtest.h>

#include "capture/dialog_manager.h"
#include "engine/host_driver/host_session.h"
#include "platform/stored_settings.h"
#include "tests/support/counting_capture.h"
#include "tests/support/core_session.h"

namespace kestrava::testing {
namespace {

using Line = host_driver::HostSession::Line;

// SetUp walks an Android session from the splash message through Preview into CardSlideScene, then
// adds a CountingCapture whose shares counter the test reads. Session commands go through send,
// while the dialog handlers are called directly on DialogManager::instance, so the scene has to be
// loaded before dialogs() is used.
class ShareStep : public ::testing::Test {
 protected:
  void SetUp() override {
    host_driver::HostOptions o;
    o.platform = application::Platform::android;
    o.scenes_dir = KESTRAVA_DIALOG_SCENES;
    o.now = "2022-03-05T14:07:09.042";
    session = open_core_session(o);
    send({{"cmd", "frames"}, {"count", 1}});
    send({{"cmd", "message"}, {"object", "SplashScreen"}, {"op", "LoadPreviewAndroidScreen"}});
    send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 300}});
    send({{"cmd", "load_scene"}, {"name", "CardSlideScene"}});
    send({{"cmd", "run_until"}, {"scene", "CardSlideScene"}, {"max_frames", 2}});
    capture = scenes::create_object("Capture").add_component<CountingCapture>();
    send({{"cmd", "frames"}, {"count", 1}});
  }
  // A refused command, or a reply without "ok", is recorded as a failure with both texts, but the
  // steps after it still run.
  Line send(const Line& command) {
    Line reply = session->handle(command);
    if (!reply.value("ok", false)) ADD_FAILURE() << command.dump() << ": " << reply.dump();
    return reply;
  }
  DialogManager& dialogs() { return *DialogManager::instance; }

  std::unique_ptr<host_driver::HostSession> session;
  CountingCapture* capture = nullptr;
};

TEST_F(ShareStep, EachWayOutOfTheRateDecisionSharesOnce) {
  ASSERT_NE(DialogManager::instance.get(), nullptr);
  EXPECT_TRUE(dialogs().shouldShowRateUsDialog);
  dialogs().ManageRateDialog();
  EXPECT_EQ(capture->shares, 0);  // the dialog is offered instead
  EXPECT_TRUE(dialogs().rateUsDialog->active_self());

  dialogs().OnClickLater();
  EXPECT_EQ(capture->shares, 1);
  EXPECT_EQ(settings::get_int("RateUsDialog"), 1);

  dialogs().OnClickRateUs();
  EXPECT_EQ(settings::get_int("RateUsDialog"), 0);
  // The share after OnClickRateUs is delayed: after 28 frames the count is still 1, and after 31
  // it is 2, so the delay ends on frame 29, 30 or 31.
  send({{"cmd", "frames"}, {"count", 28}});
  EXPECT_EQ(capture->shares, 1);
  send({{"cmd", "frames"}, {"count", 3}});
  EXPECT_EQ(capture->shares, 2);

  // With the flag off, ManageRateDialog shares at once: the count goes from 2 to 3 with no frame
  // run in between.
  dialogs().shouldShowRateUsDialog = false;
  dialogs().ManageRateDialog();
  EXPECT_EQ(capture->shares, 3);
}

}  // namespace
}  // namespace kestrava::testing
