// Finding one monitor inside a desktop-wide screenshot, over the layouts a
// Wayland desktop reports: scales, negative positions, stacked and mixed outputs.
#include "monitor_choice.h"

#include <gtest/gtest.h>

namespace veskora {
namespace {

struct RegionCase {
  const char* name;
  uint32_t picture_width, picture_height;
  std::vector<Monitor> layout;
  std::size_t target;
  Monitor want;
};

class PictureRegion : public ::testing::TestWithParam<RegionCase> {};

TEST_P(PictureRegion, CutsTheMonitorOut) {
  const RegionCase& c = GetParam();
  auto got = picture_region(c.picture_width, c.picture_height, c.layout, c.layout[c.target]);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->x, c.want.x);
  EXPECT_EQ(got->y, c.want.y);
  EXPECT_EQ(got->width, c.want.width);
  EXPECT_EQ(got->height, c.want.height);
}

const Monitor kLeft{0, 0, 1280, 720}, kRight{1280, 0, 1024, 768};

INSTANTIATE_TEST_SUITE_P(
    Layouts, PictureRegion,
    ::testing::Values(
        RegionCase{"one_monitor", 1280, 720, {kLeft}, 0, {0, 0, 1280, 720}},
        RegionCase{"one_monitor_at_scale_2", 2560, 1440, {kLeft}, 0, {0, 0, 2560, 1440}},
        RegionCase{"side_by_side_left", 2304, 768, {kLeft, kRight}, 0, {0, 0, 1280, 720}},
        RegionCase{"side_by_side_right", 2304, 768, {kLeft, kRight}, 1, {1280, 0, 1024, 768}},
        // The picture takes the highest scale; a scale-1 output is upscaled in it.
        RegionCase{"mixed_scale_picture_at_2", 4608, 1536, {kLeft, kRight}, 1, {2560, 0, 2048, 1536}},
        RegionCase{"left_of_primary", 2304, 768, {{-1024, 0, 1024, 768}, {0, 0, 1280, 720}}, 0, {0, 0, 1024, 768}},
        RegionCase{"above_primary", 1920, 2160, {{0, 0, 1920, 1080}, {0, -1080, 1920, 1080}}, 0, {0, 1080, 1920, 1080}},
        // Three 1280×800 outputs at scale 1.5: logical sizes and the picture
        // are rounded, and neighbouring regions share no column.
        RegionCase{"fractional_scale_middle",
                   3840,
                   800,
                   {{0, 0, 853, 533}, {853, 0, 853, 533}, {1706, 0, 854, 533}},
                   1,
                   {1280, 0, 1279, 800}},
        RegionCase{"fractional_scale_last",
                   3840,
                   800,
                   {{0, 0, 853, 533}, {853, 0, 853, 533}, {1706, 0, 854, 533}},
                   2,
                   {2559, 0, 1281, 800}},
        // A desktop that grabs only the output the app is on.
        RegionCase{"only_that_output", 2048, 1536, {kLeft, kRight}, 1, {0, 0, 2048, 1536}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureRegionRefuses, PicturesThatFitNeitherTheLayoutNorTheMonitor) {
  struct Case {
    uint32_t w, h;
    const char* want;
  } cases[] = {
      {0, 768, "the screenshot is empty"},
      {1000, 1000, "matches neither the monitor layout nor the monitor"},
      {640, 768, "matches neither"},
  };
  for (const auto& c : cases) {
    auto got = picture_region(c.w, c.h, {kLeft, kRight}, kRight);
    ASSERT_FALSE(got) << c.w << "x" << c.h;
    EXPECT_NE(got.error().find(c.want), std::string::npos) << got.error();
  }
}

TEST(MonitorForMainWindow, TheMainWindowsMonitorElseTheFirst) {
  const std::vector<Monitor> two{kLeft, kRight};
  EXPECT_EQ(monitor_for_main_window(two, 1), 1u);
  EXPECT_EQ(monitor_for_main_window(two, std::nullopt), 0u);
  EXPECT_EQ(monitor_for_main_window(two, 2), 0u) << "a monitor unplugged since the window last entered one";
  EXPECT_EQ(monitor_for_main_window({}, 0), std::nullopt);
}

}  // namespace
}  // namespace veskora
