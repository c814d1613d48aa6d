#pragma once
// What the Qt application needs before its first window: its name, Qt's own texts in Chinese
// and the application font.

class QString;

namespace tessaly::gui {

// Names the application "Tessaly" without a display name (which Qt would append to every window
// title as " — Tessaly"), loads Qt's Chinese translations, makes Chinese the default locale and
// sets the font. Call once, after the QApplication exists.
void SetUpApplication();

// Loads Qt's translations of its own texts (buttons, file dialogs) for zh_CN from Qt's
// translations folder or a "translations" folder beside the executable; false when none is
// found (Qt's English texts stay).
bool LoadQtChineseTranslations();

// The application font: "宋体" 12 pixels (9 pt at 96 dpi), with the CJK fonts a Linux desktop
// has standing in for it.
void SetUpApplicationFont();

} // namespace tessaly::gui
