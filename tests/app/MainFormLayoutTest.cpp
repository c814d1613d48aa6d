/*
 * Tests the main window's layout arithmetic. LayOutMainForm gives each control bounds relative to
 * its container for a client size. ClientBounds adds up the container offsets into client
 * coordinates, and LaidOutSize clamps a client size to a minimum. FitMainWindow picks the window
 * frame and client size for a work area in logical pixels, and ToLogicalPixels and ToDevicePixels
 * convert between the two pixel kinds. Screen tests convert the device work area to logical
 * pixels, fit the window, lay it out at the fitted client size, then map controls back to device
 * pixels to check they stay on the screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/MainFormLayout.h"

using namespace tessaly;

namespace {

// The buttons that must each be reachable on every screen tested.
const char* const kButtons[] = {"Btn_import", "Btn_Output", "Btn_Dir", "btn_help", "Btn_exit"};

// Window frames as a window manager draws them, in logical pixels: Windows 10 (resize borders
// included) and a thin X11 frame.
constexpr TMargins kWindowsFrame{8, 31, 8, 8};
// One pixel at the sides, a 22-pixel title bar and 4 at the bottom.
constexpr TMargins kThinFrame{1, 22, 1, 4};

// A screen: its work area in device pixels, the display scale and the window manager's frame.
struct Screen {
    const char* what;
    TRect device;
    double scale;
    // Added to the client area, together with the fitted frame's origin, to place controls on the
    // screen.
    TMargins frame;
};

// Where a control lies on the screen, in device pixels, for a window placed by `fit`.
TRect OnScreen(const TWindowFit& fit, const TMargins& frame, const std::vector<TControlBounds>& layout,
               const char* name, double scale) {
    // Client coordinates plus the window's position plus the frame border give the control's
    // logical screen position, which is then scaled to device pixels.
    TRect r = ClientBounds(layout, name);
    r.Left += fit.Frame.Left + frame.Left;
    r.Top += fit.Frame.Top + frame.Top;
    return ToDevicePixels(r, scale);
}

} // namespace

TEST(MainFormLayout, AtTheDesignSizeEverythingLiesWhereItWasDesigned) {
    const auto layout = LayOutMainForm(kDesignClientSize);
    // Bounds are relative to each control's container.
    const std::pair<const char*, TRect> designed[] = {
        {"Btn_import", {20, 22, 140, 25}},       {"edReadFilename", {171, 24, 531, 21}},
        {"Btn_Output", {20, 55, 140, 25}},       {"Edit_XMLFilename", {171, 57, 531, 21}},
        {"Btn_Dir", {712, 22, 92, 25}},          {"btn_help", {712, 55, 92, 25}},
        {"Btn_exit", {818, 55, 92, 25}},         {"GroupBox6", {0, 2, 501, 146}},
        {"Edit_GFMC", {101, 27, 386, 21}},       {"Edit_YHZH", {101, 101, 386, 21}},
        {"GroupBox5", {501, 2, 202, 146}},       {"Combo_KPXE", {108, 76, 73, 21}},
        {"Edit_SPBMBBH", {108, 101, 41, 21}},    {"GroupBox4", {703, 2, 213, 146}},
        {"CheckBox_ZDCF", {12, 124, 180, 18}},
        {"Edit_SeHJ", {94, 76, 99, 21}},         {"GroupBox3", {2, 18, 916, 150}},
        {"Grid1", {2, 170, 916, 364}},           {"StatusBar1", {2, 536, 916, 20}},
        {"GroupBox2", {0, 105, 920, 558}},       {"Label_GFSH", {0, 51, 100, 21}},
    };
    for (const auto& [name, bounds] : designed) {
        const auto it = std::find_if(layout.begin(), layout.end(), [&](const TControlBounds& c) { return c.Name == std::string(name); });
        ASSERT_NE(it, layout.end()) << name;
        EXPECT_EQ(it->Bounds, bounds) << name;
    }
    // Containers add up: the status bar lies at the bottom of the client area.
    EXPECT_EQ(ClientBounds(layout, "StatusBar1"), (TRect{2, 641, 916, 20}));
    // Edit_GFMC (101, 27) sits in GroupBox6 (0, 2), inside GroupBox3 (2, 18), inside GroupBox2 (0,
    // 105): 101+0+2+0 = 103 and 27+2+18+105 = 152.
    EXPECT_EQ(ClientBounds(layout, "Edit_GFMC"), (TRect{103, 152, 386, 21}));
    // An unknown name yields an empty rectangle rather than failing.
    EXPECT_EQ(ClientBounds(layout, "no such control"), TRect{});
}

TEST(MainFormLayout, TheGridAndTheFieldsAbsorbAnotherSize) {
    // Client sizes both smaller and larger than the design are tried; every control must lie
    // inside the client area with a positive width.
    for (const TSize client : {TSize{734, 389}, TSize{894, 446}, TSize{1280, 900}}) {
        SCOPED_TRACE(std::to_string(client.Width) + "x" + std::to_string(client.Height));
        const auto layout = LayOutMainForm(client);
        const TRect area{0, 0, client.Width, client.Height};
        for (const TControlBounds& c : layout) {
            const TRect r = ClientBounds(layout, c.Name);
            EXPECT_TRUE(area.Contains(r)) << c.Name;
            EXPECT_GT(r.Width, 0) << c.Name;
        }
        // Buttons keep their size; the exit button keeps its distance to the right edge.
        EXPECT_EQ(ClientBounds(layout, "Btn_exit"), (TRect{client.Width - 102, 55, 92, 25}));
        EXPECT_EQ(ClientBounds(layout, "Btn_Dir").Width, 92);
        // The status bar ends two pixels above the client area's bottom edge.
        EXPECT_EQ(ClientBounds(layout, "StatusBar1").Bottom(), client.Height - 2);
        EXPECT_GE(ClientBounds(layout, "Grid1").Height, 90);
        EXPECT_GE(ClientBounds(layout, "Edit_GFMC").Width, 200);
        // Nothing in the top strip overlaps: the path fields end before the template button.
        EXPECT_LT(ClientBounds(layout, "edReadFilename").Right(), ClientBounds(layout, "Btn_Dir").Left);
        EXPECT_LE(ClientBounds(layout, "GroupBox6").Right(), ClientBounds(layout, "GroupBox5").Left);
        // The split check box lies inside the settings group, below its last field.
        EXPECT_TRUE(ClientBounds(layout, "GroupBox5").Contains(ClientBounds(layout, "CheckBox_ZDCF")));
        EXPECT_GT(ClientBounds(layout, "CheckBox_ZDCF").Top, ClientBounds(layout, "Edit_SPBMBBH").Bottom());
    }
    // Below the smallest layout the window scrolls: the layout stays at that minimum.
    EXPECT_EQ(LaidOutSize({500, 300}), kMinimumClientSize);
    EXPECT_EQ(ClientBounds(LayOutMainForm({500, 300}), "Btn_exit"), ClientBounds(LayOutMainForm(kMinimumClientSize), "Btn_exit"));
}

// Where the design size fits, the window is fixed at that size and centred. The ±1 allows for an
// odd leftover pixel.
TEST(MainFormLayout, TheDesignSizeOpensFixedWhereItFits) {
    const Screen cases[] = {   // task bars of 40 below
        {"1366x768 at 100 %", {0, 0, 1366, 728}, 1.0, kWindowsFrame},
        {"1920x1080 at 100 %", {0, 0, 1920, 1040}, 1.0, kWindowsFrame},
        {"1920x1080 at 125 %", {0, 0, 1920, 1040}, 1.25, kWindowsFrame},
    };
    for (const Screen& c : cases) {
        SCOPED_TRACE(c.what);
        const TRect available = ToLogicalPixels(c.device, c.scale);
        const TWindowFit fit = FitMainWindow(available, c.frame);
        EXPECT_FALSE(fit.Resizable);
        EXPECT_EQ(fit.Client, kDesignClientSize);
        EXPECT_EQ(fit.MinimumClient, kDesignClientSize);
        EXPECT_TRUE(available.Contains(fit.Frame));
        // centred
        EXPECT_LE(std::abs((fit.Frame.Left - available.Left) - (available.Right() - fit.Frame.Right())), 1);
        EXPECT_LE(std::abs((fit.Frame.Top - available.Top) - (available.Bottom() - fit.Frame.Bottom())), 1);
    }
}

// At these scalings the design size does not fit, so the window becomes resizable with a smaller
// client area. The frame is exactly client plus borders, and every button and the status bar must
// land inside the device work area.
TEST(MainFormLayout, AtHighScalingOnASmallScreenEveryButtonStaysOnTheScreen) {
    const Screen cases[] = {
        {"1366x768 at 150 %", {0, 0, 1366, 728}, 1.5, kWindowsFrame},
        {"1366x768 at 150 %, thin frame", {0, 0, 1366, 768}, 1.5, kThinFrame},
        {"1366x768 at 125 %", {0, 0, 1366, 728}, 1.25, kWindowsFrame},
        {"1920x1080 at 150 %", {0, 0, 1920, 1040}, 1.5, kWindowsFrame},
        {"1280x720 at 150 %, task bar on the left", {62, 0, 1218, 720}, 1.5, kWindowsFrame},
    };
    for (const Screen& c : cases) {
        SCOPED_TRACE(c.what);
        const TRect available = ToLogicalPixels(c.device, c.scale);
        const TWindowFit fit = FitMainWindow(available, c.frame);
        EXPECT_TRUE(fit.Resizable);
        EXPECT_TRUE(available.Contains(fit.Frame));
        EXPECT_LE(fit.Client.Width, kDesignClientSize.Width);
        EXPECT_LE(fit.Client.Height, kDesignClientSize.Height);
        EXPECT_EQ(fit.Frame.Width, fit.Client.Width + c.frame.Left + c.frame.Right);
        EXPECT_EQ(fit.Frame.Height, fit.Client.Height + c.frame.Top + c.frame.Bottom);
        const auto layout = LayOutMainForm(fit.Client);
        EXPECT_EQ(LaidOutSize(fit.Client), fit.Client);   // nothing to scroll
        for (const char* button : kButtons)
            EXPECT_TRUE(c.device.Contains(OnScreen(fit, c.frame, layout, button, c.scale))) << button;
        EXPECT_TRUE(c.device.Contains(OnScreen(fit, c.frame, layout, "StatusBar1", c.scale)));
    }
}

TEST(MainFormLayout, AScreenSmallerThanTheSmallestLayoutStillGetsAWindowThatFits) {
    // 800 / 1.5 = 533.3 and 560 / 1.5 = 373.3 round down to 533 and 373. That is below the minimum
    // layout, so the minimum client equals the client and the layout stays at the minimum.
    const TRect available = ToLogicalPixels({0, 0, 800, 560}, 1.5);   // 533 x 373
    const TWindowFit fit = FitMainWindow(available, kWindowsFrame);
    EXPECT_TRUE(available.Contains(fit.Frame));
    EXPECT_EQ(fit.MinimumClient, fit.Client);   // the content scrolls instead
    EXPECT_EQ(LaidOutSize(fit.Client), kMinimumClientSize);
}

// Logical conversion moves edges inward: {1,1,10,10} at 2.0 has its left edge 0.5 round up to 1
// and its right edge 5.5 round down to 5, giving width 4. Device conversion covers each touched
// pixel: {1,1,3,3} at 1.5 runs from 1.5 (floored to 1) to 6, giving width 5.
TEST(MainFormLayout, PixelConversionNeverClaimsMoreScreen) {
    EXPECT_EQ(ToLogicalPixels({0, 0, 1366, 768}, 1.5), (TRect{0, 0, 910, 512}));
    EXPECT_EQ(ToLogicalPixels({1, 1, 10, 10}, 2.0), (TRect{1, 1, 4, 4}));
    EXPECT_EQ(ToDevicePixels({0, 0, 910, 512}, 1.5), (TRect{0, 0, 1365, 768}));
    EXPECT_EQ(ToDevicePixels({1, 1, 3, 3}, 1.5), (TRect{1, 1, 5, 5}));
}
