/*
 * MainWindow owns the TmainForm, a Win32FormUi when no ui is passed, and the GridView over the
 * form's lines, and mirrors the form's fields into native controls. Create builds the hidden
 * window at its 96-dpi design size, then reads the DPI, creates the font and the controls from
 * kMainWindowLayout, places them, shows the form's texts and runs FormCreate. Only after that is
 * it fitted to the monitor and shown. Messages reach Handle through WindowProc; Command writes
 * edited texts back into the form and runs the form's handlers through RunHandler, which refreshes
 * the controls afterwards. Layout is computed in 96-dpi units and turned into device pixels by
 * Scale.
 */
#include "win32/MainWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "app/MainFormLayout.h"
#include "core/WindowsApi.h"
#include "win32/Win32FormUi.h"

namespace tessaly::win32 {

namespace {

// Registered by RegisterMainWindowClass and named by Create, so registration must come first.
constexpr wchar_t kClassName[] = L"TessalyMainWindow";
// No WS_CLIPCHILDREN: the group boxes are transparent, the window paints the background under them.
// A single fixed border at the design size; a sizing border where the design size does not fit.
constexpr DWORD kFixedStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// FitInto clears every bit of this style and then sets the fixed or the resizable one, so the two
// must stay a superset and a subset.
constexpr DWORD kResizableStyle = kFixedStyle | WS_THICKFRAME | WS_MAXIMIZEBOX;

// Functions of newer Windows versions, looked up when the program starts (Windows 7 has none).
template <class F>
F UserFunction(const char* name) {
    // Gives null when user32 lacks the export, and callers then fall back. Each caller keeps the
    // result in a static, so the lookup happens once per function.
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

// The outer window rectangle for a client size, with no menu and no extended style. Without
// AdjustWindowRectExForDpi, the frame uses the system's metrics and dpi plays no part.
RECT WindowRectForClient(int width, int height, int dpi, DWORD style) {
    RECT rect{0, 0, width, height};
    using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = UserFunction<AdjustForDpi>("AdjustWindowRectExForDpi");
    if (adjust) adjust(&rect, style, FALSE, 0, static_cast<UINT>(dpi));
    else ::AdjustWindowRectEx(&rect, style, FALSE, 0);
    return rect;
}

// The frame around the client area in logical pixels (those of 96 dpi).
TMargins FrameMargins(DWORD style) {
    // A 0×0 client makes the adjusted rectangle's coordinates the frame's thickness: a left of -8
    // means an 8-pixel left border.
    const RECT frame = WindowRectForClient(0, 0, 96, style);
    return {-frame.left, -frame.top, frame.right, frame.bottom};
}

RECT MonitorWorkArea(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // The work area excludes the taskbar; if the monitor can't be queried, the primary work area
    // is used.
    if (::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return monitor.rcWork;
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

std::wstring WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    // One extra character for the terminator that GetWindowTextW writes.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // Trimmed to the count actually copied, which is 0 if the call fails.
    text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

} // namespace

// Uses GetDpiForWindow when it exists and a window is given; otherwise it uses the screen's
// LOGPIXELSY, and 96 if that is not positive.
int WindowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpi = UserFunction<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpi && window) return static_cast<int>(getDpi(window));
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

void RegisterMainWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &MainWindow::WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    // Icon resource 1 of the executable, or the stock application icon when it is absent.
    windowClass.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!windowClass.hIcon) windowClass.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // The Win32 convention for a system colour as class brush: the colour index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExW(&windowClass);
}

MainWindow::MainWindow(TMainFormUi* ui, const std::string& executableFile, const std::string& settingsFile,
                       TXLSReaders readers) {
    // With no ui given, the window makes its own, whose callback refreshes the controls; its owner
    // window is set in Create once the window exists.
    if (!ui) {
        ownUi_ = std::make_unique<Win32FormUi>(nullptr, [this] { RefreshFromForm(); });
        ui = ownUi_.get();
    }
    form_ = std::make_unique<TmainForm>(*ui, executableFile, std::move(readers));
    form_->SettingsFile = settingsFile;
    // The grid watches form_->Lines. grid_ is declared after form_, so it is destroyed first and
    // leaves the table's observer before the table goes.
    grid_ = std::make_unique<GridView>(form_->Lines);
}

MainWindow::~MainWindow() {
    // Clearing the user data first sends the messages of DestroyWindow to DefWindowProcW instead
    // of this object, which is being destroyed.
    if (window_) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    // Deleted only after the window and its controls, which use the font, are gone.
    if (font_) ::DeleteObject(font_);
}

bool MainWindow::Create(int showCommand) {
    // Created hidden at 96 dpi, then fitted to the resolution and work area of its monitor.
    const RECT frame = WindowRectForClient(kDesignClientSize.Width, kDesignClientSize.Height, 96, kFixedStyle);
    // this rides in lpCreateParams for WindowProc to store at WM_NCCREATE. Without WS_VISIBLE the
    // window stays hidden until ShowWindow.
    window_ = ::CreateWindowExW(0, kClassName, L"Tessaly", kFixedStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                ::GetModuleHandleW(nullptr), this);
    if (!window_) return false;
    if (auto* own = dynamic_cast<Win32FormUi*>(ownUi_.get())) own->SetOwner(window_);
    dpi_ = WindowDpi(window_);
    SetUpFont();
    CreateControls();
    PlaceControls();
    RefreshFromForm();   // the design texts, until start-up replaces them
    // FormCreate runs before the window is fitted and shown, so the first visible frame has the
    // start-up texts; RunHandler refreshes them.
    RunHandler(&TmainForm::FormCreate);

    FitInto(MonitorWorkArea(window_));
    ::ShowWindow(window_, showCommand);
    ::UpdateWindow(window_);
    return true;
}

// The work area is converted to 96-dpi units, and the layout is fitted with fixed-frame margins
// first. If it doesn't fit, it is fitted again with the wider resizable frame. At 144 dpi (scale
// 1.5), a 1920×1040 work area becomes 1280×693 units.
void MainWindow::FitInto(const RECT& workArea, const POINT* topLeft) {
    const double scale = dpi_ / 96.0;
    const TRect available = ToLogicalPixels(
        {workArea.left, workArea.top, workArea.right - workArea.left, workArea.bottom - workArea.top}, scale);
    TWindowFit fit = FitMainWindow(available, FrameMargins(kFixedStyle));
    if (fit.Resizable) fit = FitMainWindow(available, FrameMargins(kResizableStyle));
    resizable_ = fit.Resizable;
    minimumClient_ = fit.MinimumClient;
    const DWORD style = resizable_ ? kResizableStyle : kFixedStyle;
    ::SetWindowLongW(window_, GWL_STYLE, static_cast<LONG>((::GetWindowLongW(window_, GWL_STYLE) & ~kResizableStyle) | style));

    const RECT outer = WindowRectForClient(Scale(fit.Client.Width), Scale(fit.Client.Height), dpi_, style);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    // Centred on the work area, or where the system asks (a move to another monitor), kept inside it.
    int left = topLeft ? topLeft->x : workArea.left + (workArea.right - workArea.left - width) / 2;
    int top = topLeft ? topLeft->y : workArea.top + (workArea.bottom - workArea.top - height) / 2;
    // The right edge is clamped first, then the left. A window wider than the area is therefore
    // pinned to the area's left edge.
    left = std::max<int>(workArea.left, std::min<int>(left, workArea.right - width));
    top = std::max<int>(workArea.top, std::min<int>(top, workArea.bottom - height));
    ::SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    PlaceControls();
}

// A negative height asks for the character height: 9 pt is MulDiv(9, 96, 72) = 12 pixels at 96 dpi
// and 18 at 144 dpi. The old font is returned, not deleted, because controls may still use it.
HFONT MainWindow::SetUpFont() {
    const HFONT previous = font_;
    // "宋体" 9 pt: 12 pixels at 96 dpi, the GB2312 character set.
    font_ = ::CreateFontW(-::MulDiv(9, dpi_, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"宋体");
    return previous;
}

void MainWindow::CreateControls() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // One tooltip window, owned by the main window, serves every control's hint.
    tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance,
                                 nullptr);
    // Every layout entry except the grid becomes a child with the entry's Id as its control id, at
    // zero size until PlaceControls sizes it.
    for (const TControlLayout& c : kMainWindowLayout) {
        const wchar_t* windowClass = WC_BUTTONW;
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD exStyle = 0;
        switch (c.Kind) {
            case TControlKind::Group:
                style |= BS_GROUPBOX | ((c.Flags & cfAlignCenter) ? BS_CENTER : 0);
                break;
            case TControlKind::Panel:
                windowClass = WC_STATICW;
                break;
            case TControlKind::Button:
                style |= BS_PUSHBUTTON | WS_TABSTOP;
                break;
            case TControlKind::CheckBox:
                style |= BS_AUTOCHECKBOX | WS_TABSTOP;
                break;
            case TControlKind::Edit:
                windowClass = WC_EDITW;
                exStyle = WS_EX_CLIENTEDGE;
                style |= WS_TABSTOP | ES_AUTOHSCROLL | ((c.Flags & cfReadOnly) ? ES_READONLY : 0) |
                         ((c.Flags & cfAlignRight) ? ES_RIGHT : 0) | ((c.Flags & cfAlignCenter) ? ES_CENTER : 0);
                break;
            case TControlKind::Label:
                windowClass = WC_STATICW;
                style |= SS_CENTERIMAGE | SS_NOPREFIX | ((c.Flags & cfAlignRight) ? SS_RIGHT : SS_LEFT);
                break;
            case TControlKind::Combo:
                windowClass = WC_COMBOBOXW;
                style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
                break;
            case TControlKind::Grid:
                // Skips the creation, limit, item and hint steps below for the grid.
                continue;   // created below
            case TControlKind::StatusBar:
                windowClass = STATUSCLASSNAMEW;
                style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
                break;
        }
        const HWND control = ::CreateWindowExW(exStyle, windowClass, Widen(c.Caption).c_str(), style, 0, 0, 0, 0, window_,
                                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.Id)), instance, nullptr);
        if (c.Kind == TControlKind::Edit && c.MaxLength > 0) ::SendMessageW(control, EM_SETLIMITTEXT, c.MaxLength, 0);
        if (c.Kind == TControlKind::Combo)
            for (const char* item : kKpxeItems) ::SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
        if (c.Hint && tooltip_) {
            const std::wstring hint = Widen(c.Hint);
            TOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            // With TTF_IDISHWND, uId is the control's handle; TTF_SUBCLASS lets the tooltip watch
            // that control's mouse messages itself.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = window_;
            tool.uId = reinterpret_cast<UINT_PTR>(control);
            tool.lpszText = const_cast<wchar_t*>(hint.c_str());
            ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    const TControlLayout& grid = *FindLayout(idGrid1);
    // The grid goes right after the controls before it, so that Tab reaches it in order.
    grid_->Create(window_, grid.Id, RECT{0, 0, 0, 0}, dpi_);
    ::SetWindowPos(grid_->Handle(), ::GetDlgItem(window_, idEditSeHJ), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Positions and sizes for the client area's size, and the font, at the window's resolution.
void MainWindow::PlaceControls() {
    RECT area{};
    ::GetClientRect(window_, &area);
    // The client size is converted to 96-dpi units for LayOutMainForm, and each result goes back
    // to pixels through Scale.
    const std::vector<TControlBounds> layout = LayOutMainForm({::MulDiv(area.right, 96, dpi_), ::MulDiv(area.bottom, 96, dpi_)});
    for (const TControlLayout& c : kMainWindowLayout) {
        const HWND control = ::GetDlgItem(window_, c.Id);
        // Layout entries without a child window are passed over.
        if (!control) continue;
        const TRect bounds = ClientBounds(layout, c.Name);
        // A drop-down list's height includes its open list.
        const int height = c.Kind == TControlKind::Combo ? bounds.Height * 8 : bounds.Height;
        ::SetWindowPos(control, nullptr, Scale(bounds.Left), Scale(bounds.Top), Scale(bounds.Width), Scale(height),
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    const HWND status = ::GetDlgItem(window_, idStatusBar1);
    // The right edges of the first two panels, scaled; -1 stretches the last panel to the bar's
    // right end.
    int edges[3] = {Scale(kStatusPanelEdges[0]), Scale(kStatusPanelEdges[1]), -1};
    ::SendMessageW(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
    ::SendMessageW(status, SB_SETMINHEIGHT, Scale(20), 0);
    // The grid's column widths are not part of the layout and are scaled separately.
    grid_->SetDpi(dpi_);
    ::InvalidateRect(window_, nullptr, TRUE);
}

// Maps each edit control to the form string it mirrors; other ids give null, which RefreshFromForm
// and the EN_CHANGE path both treat as "not a field".
std::string* MainWindow::FieldOf(int id) {
    switch (id) {
        case idEdReadFilename: return &form_->edReadFilename;
        case idEditXmlFilename: return &form_->Edit_XMLFilename;
        case idEditGfmc: return &form_->Edit_GFMC;
        case idEditGfsh: return &form_->Edit_GFSH;
        case idEditGfdzdh: return &form_->Edit_GFDZDH;
        case idEditYhzh: return &form_->Edit_YHZH;
        case idEditFhr: return &form_->Edit_FHR;
        case idEditSkr: return &form_->Edit_SKR;
        case idEditSpbmbbh: return &form_->Edit_SPBMBBH;
        case idEditJeHJ: return &form_->Edit_JeHJ;
        case idEditJeBhsHJ: return &form_->Edit_JeBhsHJ;
        case idEditSeHJ: return &form_->Edit_SeHJ;
        default: return nullptr;
    }
}

void MainWindow::RefreshFromForm() {
    if (!window_) return;
    // While refreshing_ is set, the EN_CHANGE that SetWindowTextW raises is not copied back into
    // the form.
    refreshing_ = true;
    ::SetWindowTextW(window_, Widen(form_->Caption).c_str());
    for (const TControlLayout& c : kMainWindowLayout) {
        const std::string* field = FieldOf(c.Id);
        if (!field) continue;
        const HWND edit = ::GetDlgItem(window_, c.Id);
        const std::wstring text = Widen(*field);
        // An edit is written only when its text differs, so unchanged fields raise no change
        // notification.
        if (WindowText(edit) != text) ::SetWindowTextW(edit, text.c_str());
    }
    const HWND combo = ::GetDlgItem(window_, idComboKpxe);
    // A Combo_KPXE out of range gives -1, which clears the selection.
    const int index = form_->Combo_KPXE >= 0 && form_->Combo_KPXE < static_cast<int>(kKpxeItems.size()) ? form_->Combo_KPXE : -1;
    if (::SendMessageW(combo, CB_GETCURSEL, 0, 0) != index) ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(::GetDlgItem(window_, idCheckBoxZdcf), BM_SETCHECK, form_->CheckBox_ZDCF ? BST_CHECKED : BST_UNCHECKED, 0);
    const HWND status = ::GetDlgItem(window_, idStatusBar1);
    ::SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Widen(form_->StatusPanels[0]).c_str()));
    // The middle panel is owner-drawn, so its text is kept in a member for DrawStatusPanel to
    // draw.
    statusMiddle_ = Widen(form_->StatusPanels[1]);
    ::SendMessageW(status, SB_SETTEXTW, 1 | SBT_OWNERDRAW, reinterpret_cast<LPARAM>(statusMiddle_.c_str()));
    ::SendMessageW(status, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(Widen(form_->StatusPanels[2]).c_str()));
    refreshing_ = false;
}

// Every handler is followed by a refresh, so controls show whatever the handler changed in the
// form.
void MainWindow::RunHandler(void (TmainForm::*handler)()) {
    form_->Run(handler);
    RefreshFromForm();
}

void MainWindow::Command(int id, int code, HWND control) {
    // Clicks return here. The check box only records its state, without running a handler or
    // refreshing.
    if (code == BN_CLICKED) {
        switch (id) {
            case idBtnImport: RunHandler(&TmainForm::Btn_importClick); return;
            case idBtnOutput: RunHandler(&TmainForm::Btn_OutputClick); return;
            case idBtnDir: RunHandler(&TmainForm::Btn_DirClick); return;
            case idBtnHelp: RunHandler(&TmainForm::btn_helpClick); return;
            case idBtnExit: RunHandler(&TmainForm::btn_exitClick); return;
            case idCheckBoxZdcf:
                form_->CheckBox_ZDCF = ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
                return;
            default: return;
        }
    }
    if (code == EN_CHANGE && !refreshing_) {
        // The edit's wide text is narrowed back into the form's string field.
        if (std::string* field = FieldOf(id)) *field = Narrow(WindowText(control));
    }
    // Only the user's choice notifies: the window showing the form's selection does not.
    if (code == CBN_SELCHANGE && id == idComboKpxe) {
        // CB_GETCURSEL gives -1 when nothing is selected, and that value is stored as it is.
        form_->Combo_KPXE = static_cast<int>(::SendMessageW(control, CB_GETCURSEL, 0, 0));
        RunHandler(&TmainForm::Combo_KPXEChange);
    }
}

// The middle panel: centred, a long path shortened in its middle.
void MainWindow::DrawStatusPanel(const DRAWITEMSTRUCT& item) {
    RECT bounds = item.rcItem;
    // Two 96-dpi pixels of inset on each side of the panel.
    bounds.left += Scale(2);
    bounds.right -= Scale(2);
    // A copy, because DT_MODIFYSTRING writes the shortened text into the buffer it draws.
    std::wstring text = statusMiddle_;
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::DrawTextW(item.hDC, text.data(), -1, &bounds,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_NOPREFIX | DT_MODIFYSTRING);
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is the first message that carries lpCreateParams. Messages before it find no
    // pointer and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->Handle(window, message, wParam, lParam) : ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MainWindow::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_NOTIFY: {
            LRESULT result = 0;
            // Notifications the grid doesn't claim fall through to DefWindowProcW.
            if (grid_->Notify(*reinterpret_cast<const NMHDR*>(lParam), result)) return result;
            break;
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // Only panel 1 was set as owner-drawn, so other items take the default path.
            if (wParam == static_cast<WPARAM>(idStatusBar1) && item.itemID == 1) {
                DrawStatusPanel(item);
                return TRUE;
            }
            break;
        }
        case 0x02E0: {   // WM_DPICHANGED: the window moved to a monitor of another resolution
            // HIWORD holds the new vertical DPI. The new font is made before the refit, and the
            // controls switch to it in PlaceControls.
            dpi_ = HIWORD(wParam);
            const HFONT previous = SetUpFont();
            const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            ::GetMonitorInfoW(::MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), &monitor);
            // Only the suggested rectangle's top-left corner is used; FitInto works out the size
            // again for the new monitor's work area.
            const POINT topLeft{suggested.left, suggested.top};
            FitInto(monitor.rcWork, &topLeft);   // the controls take the new font before the old one goes
            if (previous) ::DeleteObject(previous);
            return 0;
        }
        case WM_SIZE:
            // Sizes during creation come before the controls.
            if (wParam != SIZE_MINIMIZED && window_ && grid_->Handle()) PlaceControls();
            return 0;
        case WM_GETMINMAXINFO:
            // A minimum tracking size applies only with a sizing border: the smallest client size
            // for the layout, turned into an outer size.
            if (resizable_ && window_) {
                const RECT outer = WindowRectForClient(Scale(minimumClient_.Width), Scale(minimumClient_.Height), dpi_,
                                                       kResizableStyle);
                auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
                limits->ptMinTrackSize = {outer.right - outer.left, outer.bottom - outer.top};
                return 0;
            }
            break;
        case WM_CLOSE:
            // destroyed_ makes FormDestroy run once even if WM_CLOSE comes more than once.
            if (!destroyed_) {
                destroyed_ = true;
                form_->Run(&TmainForm::FormDestroy);
            }
            ::DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            if (QuitOnDestroy) ::PostQuitMessage(0);
            // Null window_ keeps the destructor from destroying the window again, and makes
            // RefreshFromForm return early.
            window_ = nullptr;
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace tessaly::win32
