/*
 * Tests how TmainForm::ProbeInvoicingSoftware fills Edit_SPBMBBH. It takes the DisplayIcon value
 * of an uninstall key in the local machine hive and goes to that path's folder. There it picks a
 * taxpayer folder whose name holds the seller key and reads the SPBMBBH element from a parameters
 * file in that folder's bin folder. Each test builds this tree in a temporary folder, scripts the
 * registry through ScriptedRegistry and fixes the listing order through ListingOrder, so the test
 * decides which entry is listed first. Probe sets the field to "13" first, so an expected "13"
 * means the probe wrote nothing.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "core/WindowsApi.h"
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>

#include "RunningUnderWine.h"
#include "ScriptedRegistry.h"
#include "ScriptedUi.h"
#include "TempDir.h"
#include "app/MainForm.h"
#include "core/Utf.h"
#include "platform/CodePage.h"
#include "platform/FolderListing.h"

using namespace tessaly;
namespace fs = std::filesystem;

namespace {

// The 32-bit view's uninstall key; the cases expect it to be tried before kNativeKey, and its
// presence, even without DisplayIcon, ends the search.
constexpr const char* kWowKey = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\开票软件";
constexpr const char* kNativeKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\开票软件";
// Every taxpayer folder and parameters file name below is built from this key, and the lowercase
// variants show the probe matches it case-sensitively.
constexpr const char* kKey = "91440300MA5F1234XY";   // the seller key of these tests
constexpr auto kMachine = platform::TRegistryRoot::LocalMachine;

// Converts UTF-8 to GBK by way of UTF-16; a failed conversion fails the test but still returns
// whatever was written to out.
std::string Gbk(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(platform::EncodeCodePage(platform::kCodePageGbk, Utf8ToUtf16(utf8), out));
    return out;
}

// A parameters file as the invoicing software writes it: GBK, the version deep inside.
std::string ParametersXml(const std::string& spbmbbh) {
    // The version text is spliced in unescaped before encoding, so callers can pass entities or
    // markup into the element; the whole document, declaration included, is then encoded as GBK.
    return Gbk("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"
               "<FPXT>\r\n"
               "  <INPUT/>\r\n"
               "  <OUTPUT>\r\n"
               "    <CODE>0000</CODE>\r\n"
               "    <MESS>成功</MESS>\r\n"
               "    <DATA>\r\n"
               "      <NSRSBH>91440300MA5F1234XY</NSRSBH>\r\n"
               "      <QYMC>深圳市某某贸易有限公司</QYMC>\r\n"
               "      <SPBMBBH>" + spbmbbh + "</SPBMBBH>\r\n"
               "    </DATA>\r\n"
               "  </OUTPUT>\r\n"
               "</FPXT>\r\n");
}

// The folder listing comes in an order each test sets: the names it lists first, in that order,
// then the others by name (the file system's own order is not predictable).
class ListingOrder {
public:
    // Replaces the folder listing with one that lists through the system and then sorts by a rank.
    // The rank is the entry's index in the list set for that folder (the list's size when the
    // entry is absent), then the name. With {b, a} set and entries a, b, c the ranks are (1,a),
    // (0,b), (2,c), giving b, a, c. The lambda captures this, so the object must outlive every
    // listing made while it is installed.
    ListingOrder() {
        previous_ = platform::SetFolderListingHandler([this](const std::string& folder) {
            auto entries = platform::SystemListFolder(folder);
            // operator[] adds an empty list for a folder never set, so that folder's entries are
            // ranked by name alone.
            const auto& first = order_[Normal(folder)];
            auto rank = [&](const platform::TFolderEntry& e) {
                const auto at = std::find(first.begin(), first.end(), e.Name);
                return std::make_pair(at - first.begin(), e.Name);
            };
            std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
            return entries;
        });
    }
    // Puts back the handler that was active before, so the next test starts from it.
    ~ListingOrder() { platform::SetFolderListingHandler(previous_); }
    void Set(const std::string& folder, std::vector<std::string> names) { order_[Normal(folder)] = std::move(names); }

private:
    // Appending an empty element adds a trailing separator, so a folder passed with or without one
    // maps to the same key.
    static std::string Normal(const std::string& folder) {
        return test::Utf8Path((test::FsPath(folder) / "").lexically_normal());
    }

    std::map<std::string, std::vector<std::string>> order_;
    platform::TFolderListingHandler previous_;
};

class InvoicingProbeTest : public ::testing::Test {
protected:
    // install_ ends in a separator because Register and Taxpayer append names to it directly.
    void SetUp() override {
        install_ = dir_.File("开票软件") + "/";
        fs::create_directory(test::FsPath(install_));
        form_.SellerKey = kKey;
    }

    // The uninstall entry under `key`, naming a file inside `folder`.
    void Register(const char* key, const std::string& folder) {
        // Only the folder part of DisplayIcon matters here: the file it names is never created,
        // yet the probe still finds the taxpayer folder.
        registry_.SetKey(kMachine, key, {{"DisplayIcon", folder + "KPKaiPiao.exe"}});
    }
    // A taxpayer folder with its bin folder and the given files in it.
    std::string Taxpayer(const std::string& name, const std::map<std::string, std::string>& files = {},
                         const std::string& installation = "") {
        // An empty installation means install_; a caller passing another installation must end it
        // with a separator.
        const std::string folder = (installation.empty() ? install_ : installation) + name;
        fs::create_directories(test::FsPath(folder + "/bin"));
        for (const auto& [file, content] : files) test::WriteText(folder + "/bin/" + file, content);
        return folder;
    }
    std::string Probe() {
        form_.Edit_SPBMBBH = "13";
        form_.ProbeInvoicingSoftware();
        return form_.Edit_SPBMBBH;
    }

    test::TempDir dir_;
    test::ScriptedUi ui_;
    test::ScriptedRegistry registry_;
    ListingOrder order_;
    TmainForm form_{ui_, ""};
    std::string install_;
    // The parameters file the probe accepts: the seller key followed by the QYXXParams marker.
    const std::string params_ = std::string(kKey) + "QYXXParams.xml";
};

} // namespace

// FormCreate runs the probe itself; a folder named by the key plus a suffix still counts, and a
// successful read shows no message.
TEST_F(InvoicingProbeTest, ReadsTheVersionAtStartUp) {
    Register(kWowKey, install_);
    Taxpayer(std::string(kKey) + ".1", {{params_, ParametersXml("33.0")}});
    form_.FormCreate();
    EXPECT_EQ(form_.Edit_SPBMBBH, "33.0");
    EXPECT_TRUE(ui_.messages.empty());
}

// With an empty seller key the probe stops before opening any registry key.
TEST_F(InvoicingProbeTest, WithoutSellerKeyNothingIsRead) {
    Register(kWowKey, install_);
    Taxpayer(kKey, {{params_, ParametersXml("33.0")}});
    form_.SellerKey = "";
    EXPECT_EQ(Probe(), "13");
    EXPECT_EQ(registry_.Opens(), 0);
    EXPECT_EQ(TmainForm::BuiltInSellerKey(), "");   // the build's default
}

TEST_F(InvoicingProbeTest, UninstallEntry) {
    const std::string other = dir_.File("other") + "/";
    Taxpayer(kKey, {{params_, ParametersXml("wow")}});
    Taxpayer(kKey, {{params_, ParametersXml("native")}}, other);
#ifndef _WIN32   // Windows allows no quote in a name
    // A taxpayer tree under a folder whose name starts with a quote; no case expects its "quoted"
    // version.
    fs::create_directory(dir_.File("\"quoted"));
    Taxpayer(kKey, {{params_, ParametersXml("quoted")}}, dir_.File("\"quoted") + "/");
#endif

    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::map<std::string, std::string>>> keys;
        const char* version;
    };
    const std::string icon = install_ + "KPKaiPiao.exe";
    const std::string otherIcon = other + "KPKaiPiao.exe";
    // The cases fix these outcomes. The Wow6432Node key beats the native key, and the native key
    // is used only when the first is absent. A first key lacking DisplayIcon ends the search.
    // Quotes around the path are not stripped. A bare file name gives no folder.
    const Case cases[] = {
        {"no entry", {}, "13"},
        {"both keys: the first wins", {{kWowKey, {{"DisplayIcon", icon}}}, {kNativeKey, {{"DisplayIcon", otherIcon}}}},
         "wow"},
        {"only the second key", {{kNativeKey, {{"DisplayIcon", otherIcon}}}}, "native"},
        {"first key without the value: the second is not tried",
         {{kWowKey, {{"Publisher", "x"}}}, {kNativeKey, {{"DisplayIcon", otherIcon}}}}, "13"},
        {"the path in quotes is used as it stands", {{kWowKey, {{"DisplayIcon", "\"" + icon + "\""}}}}, "13"},
        {"a name without a folder", {{kWowKey, {{"DisplayIcon", "KPKaiPiao.exe"}}}}, "13"},
        {"the current user's hive does not count", {}, "13"},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh scripted registry, and the probe in that case reads that
        // registry's keys.
        test::ScriptedRegistry registry;
        for (const auto& [key, values] : c.keys) registry.SetKey(kMachine, key, values);
        // The current user's hive gets a valid entry in every case, yet the cases without a
        // machine entry still expect "13", so only the local machine hive is read.
        registry.SetKey(platform::TRegistryRoot::CurrentUser, kWowKey, {{"DisplayIcon", icon}});
        EXPECT_EQ(Probe(), c.version) << c.what;
    }
}

#ifdef _WIN32

// The machine's own registry, with keys this test writes (a Wine prefix, or a Windows session
// that may write the machine-wide hive), and the file system's own listing.
TEST_F(InvoicingProbeTest, ReadsTheSystemRegistry) {
    // Null restores the real registry and folder listing, so this test reads and lists what the
    // machine holds.
    platform::SetRegistryBackend(nullptr);
    platform::SetFolderListingHandler(nullptr);
    const std::string other = dir_.File("other") + "\\";
    Taxpayer(kKey, {{params_, ParametersXml("wow")}});
    Taxpayer(kKey, {{params_, ParametersXml("native")}}, other);
    struct Key {
        std::wstring path;
        HKEY key = nullptr;
        // Closes the handle and deletes the whole key, so the machine is left as found even when
        // an expectation fails.
        ~Key() {
            if (!key) return;
            ::RegCloseKey(key);
            ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
        }
        bool Create(const char* utf8, const std::string& icon) {
            path = Widen(utf8);
            if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr) != ERROR_SUCCESS)
                return false;
            const std::wstring value = Widen(icon);
            // The byte count includes the wide string's terminating null, as a REG_SZ value
            // carries it.
            return ::RegSetValueExW(key, L"DisplayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        }
    };
    {
        Key native;
        // Without rights to the machine-wide hive the test is skipped rather than failed.
        if (!native.Create(kNativeKey, other + "KPKaiPiao.exe")) GTEST_SKIP() << "the machine-wide hive is not writable";
        EXPECT_EQ(Probe(), "native");
        Key wow;
        ASSERT_TRUE(wow.Create(kWowKey, install_ + "KPKaiPiao.exe"));
        EXPECT_EQ(Probe(), "wow");   // the 32-bit view's key comes first
    }
    EXPECT_EQ(Probe(), "13");        // the keys are gone again
}

#else

// With the real backend on a non-Windows build no uninstall key is found, so the entry scripted
// into registry_ is never read.
TEST_F(InvoicingProbeTest, LinuxHasNoRegistry) {
    platform::SetRegistryBackend(nullptr);   // the system's registry
    Register(kWowKey, install_);
    Taxpayer(kKey, {{params_, ParametersXml("33.0")}});
    EXPECT_EQ(Probe(), "13");
}

#endif

// A folder counts when it is a plain folder whose name holds the exact-case seller key; among
// those the first listed wins, as swapping a and b shows.
TEST_F(InvoicingProbeTest, TheFirstPlainTaxpayerFolderListedWins) {
    Register(kWowKey, install_);
    const std::string a = std::string("A") + kKey;
    const std::string b = std::string("B") + kKey;
    Taxpayer(a, {{params_, ParametersXml("a")}});
    Taxpayer(b, {{params_, ParametersXml("b")}});
    order_.Set(install_, {a, b});
    EXPECT_EQ(Probe(), "a");
    order_.Set(install_, {b, a});
    EXPECT_EQ(Probe(), "b");

    // Listed before them, none of these qualifies.
    const std::string readOnly = std::string("R") + kKey;
    // A file, not a folder, with a qualifying name.
    const std::string file = std::string("F") + kKey;
    const std::string otherSeller = "91440300MA5F9999ZZ";
    const std::string caseDiffers = "91440300ma5f1234xy";
    Taxpayer(readOnly, {{params_, ParametersXml("read-only")}});
    test::WriteText(install_ + file, "");
    Taxpayer(otherSeller, {{params_, ParametersXml("other seller")}});
    Taxpayer(caseDiffers, {{params_, ParametersXml("case differs")}});
#ifdef _WIN32
    // Folders carrying another attribute besides the directory attribute.
    const std::string hidden = std::string("H") + kKey;
    const std::string other = std::string("L") + kKey;
    Taxpayer(hidden, {{params_, ParametersXml("hidden")}});
    Taxpayer(other, {{params_, ParametersXml("system")}});
    ASSERT_TRUE(::SetFileAttributesW(Widen(install_ + hidden).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(::SetFileAttributesW(Widen(install_ + readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    // Wine's folder search does not report a folder's read-only attribute: it is left out there.
    if (test::RunningUnderWine()) fs::remove_all(test::FsPath(install_ + readOnly));
    ASSERT_TRUE(::SetFileAttributesW(Widen(install_ + other).c_str(), FILE_ATTRIBUTE_SYSTEM));
#else
    const std::string hidden = std::string(".") + kKey;
    const std::string other = std::string("L") + kKey;   // a link to a taxpayer folder
    Taxpayer(hidden, {{params_, ParametersXml("hidden")}});
    // A symbolic link to the qualifying folder a, listed before b; if it were accepted the probe
    // would return "a" instead of "b".
    fs::create_directory_symlink(install_ + a, install_ + other);
    ::chmod((install_ + readOnly).c_str(), 0555);
#endif
    // Every non-qualifying entry is listed ahead of b and a, so accepting any of them would change
    // the result.
    order_.Set(install_, {hidden, readOnly, other, file, otherSeller, caseDiffers, b, a});
    EXPECT_EQ(Probe(), "b");

    // The chosen folder decides, even when it has no parameters file.
    fs::remove(test::FsPath(install_ + b + "/bin/" + params_));
    // Once b is chosen, its missing parameters file is not made up for by a's: the search does not
    // move on to the next folder.
    EXPECT_EQ(Probe(), "13");
    // The same holds when the chosen folder has no bin folder at all.
    fs::remove_all(test::FsPath(install_ + b + "/bin"));
    EXPECT_EQ(Probe(), "13");
#ifdef _WIN32
    ::SetFileAttributesW(Widen(install_ + readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
#else
    ::chmod((install_ + readOnly).c_str(), 0755);
#endif
}

// A parameters file counts when its name holds both the seller key and the exact-case marker
// QYXXParams, in any position, as the old_ prefixed name shows; the three listed first each lack
// one or the other.
TEST_F(InvoicingProbeTest, TheFirstParametersFileListedWins) {
    Register(kWowKey, install_);
    const std::string one = std::string(kKey) + "QYXXParams_1.xml";
    const std::string two = std::string("old_") + kKey + "_QYXXParams.xml";
    const std::string noKey = "QYXXParams.xml";
    const std::string noMarker = std::string(kKey) + ".xml";
    const std::string caseDiffers = std::string(kKey) + "qyxxparams.xml";
    const std::string bin = Taxpayer(kKey, {{one, ParametersXml("one")},
                                            {two, ParametersXml("two")},
                                            {noKey, ParametersXml("no key")},
                                            {noMarker, ParametersXml("no marker")},
                                            {caseDiffers, ParametersXml("case")}}) + "/bin/";
    order_.Set(bin, {noKey, noMarker, caseDiffers, one, two});
    EXPECT_EQ(Probe(), "one");
    order_.Set(bin, {noKey, noMarker, caseDiffers, two, one});
    EXPECT_EQ(Probe(), "two");

    // The first one listed is used even when it is broken: the field keeps its value.
    test::WriteText(bin + two, "<FPXT><OUTPUT>");
    EXPECT_EQ(Probe(), "13");
}

// The SPBMBBH text under FPXT, OUTPUT and DATA is taken verbatim, with entities decoded. A
// well-formed file that lacks that exact-case path sets the field to empty. A file that does not
// parse, or an element holding child elements, leaves "13". The GBK declaration is honoured, and a
// file without a declaration is read as UTF-8.
TEST_F(InvoicingProbeTest, ParametersFileContent) {
    Register(kWowKey, install_);
    const std::string bin = Taxpayer(kKey) + "/bin/";
    struct Case {
        const char* what;
        std::string content;
        const char* version;
    };
    const Case cases[] = {
        {"a number", ParametersXml("33.0"), "33.0"},
        {"text unchanged, blanks and all", ParametersXml(" 版本 33 "), " 版本 33 "},
        {"escaped text", ParametersXml("1&amp;2&#x20;"), "1&2 "},
        {"empty element", ParametersXml(""), ""},
        {"root differing in case",
         "<?xml version=\"1.0\"?><fpxt><OUTPUT><DATA><SPBMBBH>33.0</SPBMBBH></DATA></OUTPUT></fpxt>", ""},
        {"no such path", "<FPXT><OUTPUT><DATA/></OUTPUT></FPXT>", ""},
        {"element case differs", "<FPXT><OUTPUT><data><SPBMBBH>33.0</SPBMBBH></data></OUTPUT></FPXT>", ""},
        {"UTF-8 without declaration", "<FPXT><OUTPUT><DATA><SPBMBBH>三十三</SPBMBBH></DATA></OUTPUT></FPXT>", "三十三"},
        {"not well-formed", "<FPXT><OUTPUT><DATA><SPBMBBH>33.0</SPBMBBH></DATA></FPXT>", "13"},
        {"undeclared entity", "<FPXT><OUTPUT><DATA><SPBMBBH>&v;</SPBMBBH></DATA></OUTPUT></FPXT>", "13"},
        {"elements instead of text", ParametersXml("<V>33.0</V>"), "13"},
        {"empty file", "", "13"},
        {"not XML", "\x89PNG\r\n", "13"},
    };
    for (const Case& c : cases) {
        // One file is rewritten for each case, and Probe's reset keeps one case's result from
        // showing in the next.
        test::WriteText(bin + params_, c.content);
        EXPECT_EQ(Probe(), c.version) << c.what;
    }
}

// A directory, a FIFO and a dangling symbolic link standing where the parameters file should be
// must each leave the field at "13" without the probe hanging.
TEST_F(InvoicingProbeTest, UnreadableParametersFileKeepsTheField) {
    Register(kWowKey, install_);
    const std::string bin = Taxpayer(kKey) + "/bin/";
    fs::create_directory(test::FsPath(bin + params_));   // a folder of that name
    EXPECT_EQ(Probe(), "13");
    fs::remove(test::FsPath(bin + params_));
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((bin + params_).c_str(), 0644), 0);   // nobody writes: reading would block
    EXPECT_EQ(Probe(), "13");
    fs::remove(bin + params_);
    fs::create_symlink(bin + "missing.xml", bin + params_);
    EXPECT_EQ(Probe(), "13");
#endif
}
