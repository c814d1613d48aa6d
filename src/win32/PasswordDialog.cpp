/*
 * Builds a modal password dialog at run time, with no resource. TemplateWriter lays out a
 * DLGTEMPLATE and four DLGITEMTEMPLATE records in a vector of WORDs, and DialogBoxIndirectParamW
 * runs that template with DialogProc. The prompt and the result travel through a DialogState on
 * the caller's stack. Its address goes in as the init parameter, DialogProc keeps it in DWLP_USER
 * at WM_INITDIALOG and writes the typed text into it on OK. Each copy of the password is zeroed
 * once it has been passed on.
 */
#include "win32/PasswordDialog.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "core/WindowsApi.h"

namespace tessaly::win32 {

namespace {

// These are the ids of the prompt and the edit. The buttons use IDOK and IDCANCEL, so the dialog
// manager maps Enter (the default button) and Escape to them.
constexpr WORD kPromptId = 100;
constexpr WORD kEditId = 101;
// These are the predefined class ordinals. Item writes them after a 0xFFFF marker, in place of a
// class name.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
// The input limit in UTF-16 code units. The edit gets it through EM_LIMITTEXT, and the read buffer
// in DialogProc has one slot more for the terminating NUL.
constexpr size_t kMaxPassword = 256;

// A dialog template written word by word: DLGTEMPLATE, then one DLGITEMTEMPLATE per control,
// each starting on a DWORD boundary.
class TemplateWriter {
public:
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Word(WORD value) { words_.push_back(value); }
    void Text(const wchar_t* text) {
        for (; *text; ++text) Word(static_cast<WORD>(*text));
        Word(0);
    }
    // Pads to an even word count, which is a DWORD boundary from the start of the vector. Each
    // item record has to start on one.
    void Align() {
        if (words_.size() % 2) Word(0);
    }
    // Every item gets WS_CHILD and WS_VISIBLE and an extended style of 0. The class is written as
    // an ordinal (0xFFFF, then the atom) and the title as inline NUL-terminated text.
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const wchar_t* text) {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        for (short v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
        Word(id);
        Word(0xFFFF);
        Word(atom);
        Text(text);
        Word(0);   // no creation data
    }
    // The pointer is valid only while the writer lives and takes no more words, because a
    // push_back may move the buffer.
    const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    std::vector<WORD> words_;
};

struct DialogState {
    const std::wstring* prompt;
    std::wstring password;
};

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const auto* state = reinterpret_cast<const DialogState*>(lParam);
            ::SetDlgItemTextW(dialog, kPromptId, state->prompt->c_str());
            ::SendDlgItemMessageW(dialog, kEditId, EM_LIMITTEXT, kMaxPassword, 0);
            ::SetFocus(::GetDlgItem(dialog, kEditId));
            // Returning FALSE stops the dialog manager from moving the focus away from the edit
            // after SetFocus.
            return FALSE;   // the focus is set
        }
        case WM_COMMAND: {
            const WORD id = LOWORD(wParam);
            if (id == IDOK) {
                auto* state = reinterpret_cast<DialogState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
                // The buffer is zero-initialised and has room for kMaxPassword units plus the NUL,
                // so GetDlgItemTextW always leaves a terminated text.
                wchar_t buffer[kMaxPassword + 1] = {};
                ::GetDlgItemTextW(dialog, kEditId, buffer, static_cast<int>(std::size(buffer)));
                state->password = buffer;
                ::SecureZeroMemory(buffer, sizeof buffer);
                ::EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (id == IDCANCEL) {
                ::EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

} // namespace

bool AskPasswordDialog(HWND owner, const std::string& prompt, std::string& password) {
    TemplateWriter t;
    // The header fields in order are style, extended style, item count, position and size in
    // dialog units, menu, class and title. Because of DS_SETFONT, the point size and the face name
    // follow.
    t.Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.Dword(0);
    // This count must equal the number of Item calls below.
    t.Word(4);   // controls
    for (short v : {0, 0, 230, 84}) t.Word(static_cast<WORD>(v));
    t.Word(0);   // no menu
    t.Word(0);   // the standard dialog class
    t.Text(L"Tessaly");
    t.Word(9);
    t.Text(L"MS Shell Dlg");
    t.Item(SS_LEFT, 8, 8, 214, 26, kPromptId, kStaticClass, L"");
    t.Item(ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 38, 214, 14, kEditId, kEditClass, L"");
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 118, 62, 50, 14, IDOK, kButtonClass, L"确定");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 172, 62, 50, 14, IDCANCEL, kButtonClass, L"取消");

    // `wide` must outlive the modal call, because `state` only points to it.
    const std::wstring wide = Widen(prompt);
    DialogState state{&wide, {}};
    const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.Data(), owner, DialogProc,
                                                     reinterpret_cast<LPARAM>(&state));
    // A failed dialog returns -1. Closing through the title bar reaches DialogProc as IDCANCEL.
    // Both cases return false here and leave `password` untouched.
    if (result != IDOK) return false;
    password = Narrow(state.password);
    ::SecureZeroMemory(state.password.data(), state.password.size() * sizeof(wchar_t));
    return true;
}

} // namespace tessaly::win32
