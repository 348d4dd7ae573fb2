// Test helper for the wine tests, run under wine beside the program it inspects. It
// reads what a user cannot easily read off a screenshot: the exact texts of windows,
// menus and message boxes as Unicode (so a wrong code page shows up as wrong
// characters), the client rectangle on the screen, and the compiled resources.
//
//   probe window               the main window of class "Vellisk": title, styles,
//                              class style, client rectangle on the screen
//   probe message CAPTION      the message box with that caption: its texts
//   probe dialog CAPTION       the dialog with that caption: the file name field's text
//                              and screen position, and the Cancel button's
//   probe resources FILE.exe   menu 101 and string 57601 as stored, with their language
//   probe popup                exit code 0 while a popup menu is on the screen
//   probe command WPARAM       posts WM_COMMAND with that wParam to the main window
//   probe close                posts WM_CLOSE to the main window
//
// Output is UTF-8, one "key=value" line per fact; exit code 1 when the window or
// resource is missing.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* text, int length = -1) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
  if (length < 0 && !out.empty()) out.pop_back();
  return out;
}

void Line(const char* key, const std::string& value) {
  std::printf("%s=%s\n", key, value.c_str());
}

std::string Hex(unsigned long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", value);
  return text;
}

// WM_GETTEXT itself: GetWindowText of another process's window gives only the text the
// window was created with, not what has been typed into it since.
std::string WindowText(HWND window) {
  wchar_t text[1024] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      5000, &copied);
  return Utf8(text);
}

std::string ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return Utf8(name);
}

void PrintMenu(HMENU menu, const std::string& prefix) {
  int count = GetMenuItemCount(menu);
  Line((prefix + "count").c_str(), std::to_string(count));
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
    std::string key = prefix + std::to_string(i);
    Line((key + ".text").c_str(), Utf8(text));
    HMENU sub = GetSubMenu(menu, i);
    if (sub != nullptr) {
      PrintMenu(sub, key + ".");
    } else {
      Line((key + ".id").c_str(), std::to_string(GetMenuItemID(menu, i)));
    }
  }
}

int Window() {
  HWND window = FindWindowW(L"Vellisk", nullptr);
  if (window == nullptr) return 1;
  Line("class", ClassOf(window));
  Line("title", WindowText(window));
  Line("style", Hex(static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE))));
  Line("exstyle", Hex(static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_EXSTYLE))));
  Line("zoomed", IsZoomed(window) ? "1" : "0");
  Line("classstyle", Hex(GetClassLongPtrW(window, GCL_STYLE)));
  RECT client;
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  Line("client", std::to_string(origin.x) + " " + std::to_string(origin.y) + " " +
                     std::to_string(client.right) + " " + std::to_string(client.bottom));
  // Menu contents live in the owning process under wine; "resources" reads them.
  Line("menu", GetMenu(window) != nullptr ? "1" : "0");
  return 0;
}

std::string Centre(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
}

// Texts of the box's controls, and where on the screen its button is, so that the
// test can press it with a real click.
BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  std::string text = WindowText(child);
  std::string kind = ClassOf(child);
  if (!text.empty()) Line(kind.c_str(), text);
  if (kind == "Button") Line("buttoncentre", Centre(child));
  return TRUE;
}

BOOL CALLBACK PrintEdit(HWND child, LPARAM) {
  if (ClassOf(child) == "Edit" && IsWindowVisible(child)) {
    Line("edit", WindowText(child));
    Line("editcentre", Centre(child));
  }
  return TRUE;
}

// The file name field (its text, and where to click into it) and the Cancel button.
int Dialog(const wchar_t* caption) {
  HWND dialog = FindWindowW(nullptr, caption);
  if (dialog == nullptr) return 1;
  EnumChildWindows(dialog, PrintEdit, 0);
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  if (cancel != nullptr) Line("cancelcentre", Centre(cancel));
  return 0;
}

int Message(const wchar_t* caption) {
  HWND box = FindWindowW(nullptr, caption);
  if (box == nullptr) return 1;
  Line("class", ClassOf(box));
  Line("caption", WindowText(box));
  Line("owner", GetWindow(box, GW_OWNER) == nullptr ? "none" : "some");
  EnumChildWindows(box, PrintChild, 0);
  return 0;
}

// A string table block holds 16 counted UTF-16 strings; entry id lives in block
// id / 16 + 1 at position id % 16.
std::string StoredString(HMODULE module, UINT id, WORD language) {
  HRSRC found =
      FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1), language);
  if (found == nullptr) return "<missing>";
  const auto* data = static_cast<const WCHAR*>(LockResource(LoadResource(module, found)));
  for (UINT i = 0; i < id % 16; ++i) data += 1 + *data;
  return Utf8(data + 1, *data);
}

int Resources(const wchar_t* path) {
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return 1;
  const WORD russian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);
  Line("language", std::to_string(russian));
  bool menuFound =
      FindResourceExW(module, MAKEINTRESOURCEW(4), MAKEINTRESOURCEW(101), russian) != nullptr;
  Line("menu101", menuFound ? "1" : "0");
  Line("string57601", StoredString(module, 57601, russian));
  HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(101));
  if (menu != nullptr) PrintMenu(menu, "menu.");
  return 0;
}

BOOL CALLBACK FindPopup(HWND window, LPARAM found) {
  if (IsWindowVisible(window) && ClassOf(window) == "#32768") {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
  }
  return TRUE;
}

int Popup() {
  bool found = false;
  EnumWindows(FindPopup, reinterpret_cast<LPARAM>(&found));
  return found ? 0 : 1;
}

int Command(const wchar_t* wParam) {
  HWND window = FindWindowW(L"Vellisk", nullptr);
  if (window == nullptr) return 1;
  return PostMessageW(window, WM_COMMAND, std::wcstoull(wParam, nullptr, 0), 0) ? 0 : 1;
}

int Close() {
  HWND window = FindWindowW(L"Vellisk", nullptr);
  return window != nullptr && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  int result = 2;
  if (argc == 2 && std::wcscmp(argv[1], L"window") == 0) result = Window();
  if (argc == 3 && std::wcscmp(argv[1], L"message") == 0) result = Message(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"dialog") == 0) result = Dialog(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"resources") == 0) result = Resources(argv[2]);
  if (argc == 2 && std::wcscmp(argv[1], L"popup") == 0) result = Popup();
  if (argc == 3 && std::wcscmp(argv[1], L"command") == 0) result = Command(argv[2]);
  if (argc == 2 && std::wcscmp(argv[1], L"close") == 0) result = Close();
  std::fflush(stdout);
  return result;
}
