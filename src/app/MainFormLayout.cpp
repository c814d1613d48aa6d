/*
 * Computes the main window's control rectangles for a client size, places the window on a screen,
 * and converts rectangles between device and logical pixels. LayOutMainForm raises the size to the
 * minimum through LaidOutSize, then emits each container before its controls, with bounds relative
 * to that container. ClientBounds follows those container names to client-area coordinates.
 */
#include "app/MainFormLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tessaly {

namespace {

constexpr int kTopStripHeight = 105;
constexpr int kEditHeight = 21;
constexpr int kButtonHeight = 25;
constexpr int kLabelWidth = 100;
constexpr int kStatusHeight = 20;
constexpr int kCheckBoxHeight = 18;

} // namespace

// Only raises each dimension: 600 × 300 is laid out at 734 × 389, while 1000 × 700 stays as it is.
TSize LaidOutSize(TSize client) {
    return {std::max(client.Width, kMinimumClientSize.Width), std::max(client.Height, kMinimumClientSize.Height)};
}

std::vector<TControlBounds> LayOutMainForm(TSize client) {
    const TSize size = LaidOutSize(client);
    const int w = size.Width;
    const int h = size.Height;
    // The path edits grow by dw and the buttons right of them shift by it, so Btn_exit always ends
    // ten pixels before the right edge.
    const int dw = w - kDesignClientSize.Width;
    const int narrower = std::min(dw, 0);   // the buyer fields give up what the window lacks
    const int inner = w - 4;
    const int invoiceHeight = h - kTopStripHeight;
    // The status bar sits 22 above the invoice group's bottom and the grid takes the rest: at the
    // minimum height 389 the grid is 262 - 172 = 90 high.
    const int statusTop = invoiceHeight - 22;

    std::vector<TControlBounds> layout;
    const auto add = [&](const char* name, const char* parent, TRect bounds) { layout.push_back({name, parent, bounds}); };
    // Labels end one pixel left of their edit; the totals' labels start at their group's edge.
    const auto label = [&](const char* name, const char* parent, int right, int top, int width = kLabelWidth) {
        add(name, parent, {right - width, top, width, kEditHeight});
    };

    add("GroupBox1", "", {0, 0, w, kTopStripHeight});
    add("Btn_import", "GroupBox1", {20, 22, 140, kButtonHeight});
    add("edReadFilename", "GroupBox1", {171, 24, 531 + dw, kEditHeight});
    add("Btn_Output", "GroupBox1", {20, 55, 140, kButtonHeight});
    add("Edit_XMLFilename", "GroupBox1", {171, 57, 531 + dw, kEditHeight});
    add("Btn_Dir", "GroupBox1", {712 + dw, 22, 92, kButtonHeight});
    add("btn_help", "GroupBox1", {712 + dw, 55, 92, kButtonHeight});
    add("Btn_exit", "GroupBox1", {818 + dw, 55, 92, kButtonHeight});

    add("GroupBox2", "", {0, kTopStripHeight, w, invoiceHeight});
    add("GroupBox3", "GroupBox2", {2, 18, inner, 150});

    // At 734 wide the buyer edits are 386 - 186 = 200 wide, and the groups to their right shift
    // left by the same 186.
    add("GroupBox6", "GroupBox3", {0, 2, 501 + narrower, 146});
    const struct {
        const char* label;
        const char* edit;
        int top;
    } buyer[] = {{"Label_GFMC", "Edit_GFMC", 27}, {"Label_GFSH", "Edit_GFSH", 51},
                 {"Label_GFDZDH", "Edit_GFDZDH", 76}, {"Label_YHZH", "Edit_YHZH", 101}};
    for (const auto& b : buyer) {
        label(b.label, "GroupBox6", 100, b.top);
        add(b.edit, "GroupBox6", {101, b.top, 386 + narrower, kEditHeight});
    }

    add("GroupBox5", "GroupBox3", {501 + narrower, 2, 202, 146});
    label("Label_FHR", "GroupBox5", 107, 27);
    add("Edit_FHR", "GroupBox5", {108, 27, 73, kEditHeight});
    label("Label_SKR", "GroupBox5", 107, 51);
    add("Edit_SKR", "GroupBox5", {108, 51, 73, kEditHeight});
    label("Label_KPXE", "GroupBox5", 107, 76);
    add("Combo_KPXE", "GroupBox5", {108, 76, 73, kEditHeight});
    label("Label_SPBMBBH", "GroupBox5", 107, 101);
    add("Edit_SPBMBBH", "GroupBox5", {108, 101, 41, kEditHeight});
    // Below the four fields, where the widest label starts.
    add("CheckBox_ZDCF", "GroupBox5", {12, 124, 180, kCheckBoxHeight});

    const int totalsLeft = 703 + narrower;
    // The totals group takes what inner leaves: 213 wide at the design width or less, and 213 + dw
    // when wider, since the buyer fields never grow.
    add("GroupBox4", "GroupBox3", {totalsLeft, 2, inner - totalsLeft, 146});
    const struct {
        const char* label;
        const char* edit;
        int top;
    } totals[] = {{"Label_JeHJ", "Edit_JeHJ", 27}, {"Label_JeBhsHJ", "Edit_JeBhsHJ", 51}, {"Label_SeHJ", "Edit_SeHJ", 76}};
    for (const auto& t : totals) {
        label(t.label, "GroupBox4", 93, t.top, 93);
        add(t.edit, "GroupBox4", {94, t.top, 99, kEditHeight});
    }

    add("Grid1", "GroupBox2", {2, 170, inner, statusTop - 170 - 2});
    add("StatusBar1", "GroupBox2", {2, statusTop, inner, kStatusHeight});
    return layout;
}

TRect ClientBounds(const std::vector<TControlBounds>& layout, std::string_view name) {
    TRect result;
    bool found = false;
    // Containers come before what they hold; walking up is bounded by the layout's size.
    for (size_t depth = 0; depth <= layout.size() && !name.empty(); ++depth) {
        // Edit_GFMC at (101, 27) in GroupBox6 (0, 2), GroupBox3 (2, 18) and GroupBox2 (0, 105)
        // lies at (103, 152). A container name that is not found also yields the empty rectangle.
        const auto it = std::find_if(layout.begin(), layout.end(), [&](const TControlBounds& c) { return c.Name == name; });
        if (it == layout.end()) return {};
        if (!found) {
            result = it->Bounds;
            found = true;
        } else {
            result.Left += it->Bounds.Left;
            result.Top += it->Bounds.Top;
        }
        name = it->Parent;
    }
    return result;
}

TWindowFit FitMainWindow(const TRect& available, const TMargins& frame) {
    // Kept at least 1, so a frame larger than the work area still leaves a positive client size.
    const int roomWidth = std::max(1, available.Width - frame.Left - frame.Right);
    const int roomHeight = std::max(1, available.Height - frame.Top - frame.Bottom);
    TWindowFit fit;
    fit.Resizable = roomWidth < kDesignClientSize.Width || roomHeight < kDesignClientSize.Height;
    fit.Client = {std::min(kDesignClientSize.Width, roomWidth), std::min(kDesignClientSize.Height, roomHeight)};
    // A resizable window may shrink to the minimum size, or to its opening size if that is already
    // smaller.
    fit.MinimumClient = fit.Resizable ? TSize{std::min(kMinimumClientSize.Width, fit.Client.Width),
                                              std::min(kMinimumClientSize.Height, fit.Client.Height)}
                                      : fit.Client;
    const int frameWidth = fit.Client.Width + frame.Left + frame.Right;
    const int frameHeight = fit.Client.Height + frame.Top + frame.Bottom;
    // A frame larger than the work area starts at its top-left corner instead of off screen; a 936
    // × 702 frame in a 1366 × 728 area at the origin lies at (215, 13).
    fit.Frame = {available.Left + std::max(0, (available.Width - frameWidth) / 2),
                 available.Top + std::max(0, (available.Height - frameHeight) / 2), frameWidth, frameHeight};
    return fit;
}

TRect ToLogicalPixels(const TRect& device, double scale) {
    // At scale 1.5, device edges 1 and 11 become logical 1 and 7 (ceil of 0.67, floor of 7.33).
    const int left = static_cast<int>(std::ceil(device.Left / scale));
    const int top = static_cast<int>(std::ceil(device.Top / scale));
    const int right = static_cast<int>(std::floor(device.Right() / scale));
    const int bottom = static_cast<int>(std::floor(device.Bottom() / scale));
    return {left, top, right - left, bottom - top};
}

TRect ToDevicePixels(const TRect& logical, double scale) {
    const int left = static_cast<int>(std::floor(logical.Left * scale));
    const int top = static_cast<int>(std::floor(logical.Top * scale));
    const int right = static_cast<int>(std::ceil(logical.Right() * scale));
    const int bottom = static_cast<int>(std::ceil(logical.Bottom() * scale));
    return {left, top, right - left, bottom - top};
}

} // namespace tessaly
