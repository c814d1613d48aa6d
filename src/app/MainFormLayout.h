#pragma once
// Where the main window's controls lie and how large the window opens, as pure functions, so
// that every window (Qt, native Windows) lays itself out alike and tests can check the layout
// for any screen without one.
//
// Sizes are in the screen's logical pixels (device pixels divided by the display scale: at
// 150 % a 1366 × 768 screen is 910 × 512 logical pixels). At the design size the controls lie
// exactly where the form was designed; a larger or smaller client area goes to the two path
// fields, the buyer fields and the grid, so that every button keeps its size and stays inside.

#include <string_view>
#include <vector>

namespace tessaly {

struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool Contains(const TRect& other) const {
        return other.Left >= Left && other.Top >= Top && other.Right() <= Right() && other.Bottom() <= Bottom();
    }
    bool operator==(const TRect&) const = default;
};

struct TSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TSize&) const = default;
};

// What the window manager adds around the client area: borders and the title bar.
struct TMargins {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// The client area as designed, and the smallest one in which nothing overlaps (the buyer fields
// 200 wide, the grid 90 high). Below that, a window scrolls its content.
constexpr TSize kDesignClientSize{920, 663};
constexpr TSize kMinimumClientSize{734, 389};

// One control: its name, the container it lies in (empty: the client area) and its bounds in
// that container.
struct TControlBounds {
    const char* Name;
    const char* Parent;
    TRect Bounds;
};

// The bounds of every control of the main window for a client area of `client`; a client area
// smaller than kMinimumClientSize is laid out at that minimum (the window then scrolls).
std::vector<TControlBounds> LayOutMainForm(TSize client);
// A control's bounds in client-area coordinates (its containers' offsets added); an empty
// rectangle for a name the layout does not hold.
TRect ClientBounds(const std::vector<TControlBounds>& layout, std::string_view name);
// The client-area size LayOutMainForm lays out for `client`.
TSize LaidOutSize(TSize client);

// How the main window opens on a screen.
struct TWindowFit {
    TRect Frame;               // the window with its frame, in screen coordinates
    TSize Client;              // its client area
    bool Resizable = false;    // false: fixed at the design size, as designed
    TSize MinimumClient;       // the smallest client area the user can make it
};

// Places the window in `available` (the screen's work area, without task bars) with `frame`
// around the client area. When the design size fits, the window has it and cannot be resized;
// otherwise it opens no larger than the work area and can be resized. Either way it is centred.
TWindowFit FitMainWindow(const TRect& available, const TMargins& frame);

// Device pixels to logical pixels and back at a display scale (1.5 for 150 %): logical edges
// are rounded inwards, device edges outwards, so a converted area never claims more screen.
TRect ToLogicalPixels(const TRect& device, double scale);
TRect ToDevicePixels(const TRect& logical, double scale);

} // namespace tessaly
