/*
 * Tests opening an in-memory ZIP through TOPC_XLSX: following relationship parts to the workbook,
 * worksheet, shared-strings and styles parts, and reporting broken packages with fixed messages.
 * Each test builds an archive with ZipBuilder from content-types and relationship XML made by the
 * string helpers below. It then wraps the archive in a Package, which opens it during
 * construction, and queries streams or the relationship tree. OpenError turns an exception thrown
 * while opening into its message, so failure cases compare plain strings. The cases cover target
 * path resolution, cycles and external targets, strict and prefixed parts, built-in content types
 * and errors.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ZipBuilder.h"
#include "core/Stream.h"
#include "xlsx/XLSPackage.h"

namespace tessaly {
namespace {

using test::ZipBuilder;

// Minimal content-types part with one default for the xml extension and one override for the
// workbook part; the override is read back as "wb" further down.
const std::string kTypes = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                           "<Default Extension=\"xml\" ContentType=\"text/plain\"/>"
                           "<Override PartName=\"/xl/workbook.xml\" ContentType=\"wb\"/></Types>";
// Transitional relationship-type prefix; tests append the last segment (officeDocument, worksheet,
// sharedStrings, styles, hyperlink) to get full type URIs.
const std::string kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Wraps relationship elements in a Relationships root in the package relationships namespace; an
// empty body gives a part with no relationships, which the broken-package test uses to get the
// missing-workbook error.
std::string Rels(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           body + "</Relationships>";
}

// Builds one Relationship element; extra is pasted verbatim after the Target attribute, so it must
// start with a space, as in the TargetMode="External" case.
std::string Rel(const std::string& id, const std::string& type, const std::string& target,
                const std::string& extra = "") {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"" + extra + "/>";
}

// Sizes the buffer from Size(), then shrinks it to the count Read returns, so a short read gives a
// shorter string instead of trailing NUL characters.
std::string ReadAll(TStream& stream) {
    std::string out(static_cast<size_t>(stream.Size()), '\0');
    out.resize(stream.Read(out.data(), out.size()));
    return out;
}

// stream is declared before opc, so it is built before the constructor body opens it and is
// destroyed after opc, which is released first.
struct Package {
    TMemoryStream stream;
    TOPC_XLSX opc;
    explicit Package(const ZipBuilder& zip) : stream(zip.Build()) { opc.OpenPackage(stream, false); }
};

// The package lives only inside the try, so a package that opens is discarded at once and "(no
// error)" is returned.
std::string OpenError(const ZipBuilder& zip) {
    try {
        Package package(zip);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Each case places the workbook at workbookEntry and checks that relationship targets reach the
// real ZIP entries: relative, absolute, "." and ".." segments, backslashes and a percent-encoded
// space.
TEST(Package, TargetsResolveToPartNames) {
    struct Case {
        const char* workbookTarget;
        const char* sheetTarget;
        const char* workbookEntry;
        const char* sheetEntry;
    } cases[] = {
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"},
        {"/xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"},
        {"/workbook.xml", "sheets/../sheet1.xml", "workbook.xml", "sheet1.xml"},
        {"./xl/./workbook.xml", "../xl/worksheets/sheet1.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"},
        {"xl\\workbook.xml", "worksheets\\sheet1.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "worksheets/sheet%201.xml", "xl/workbook.xml", "xl/worksheets/sheet 1.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheetTarget);
        const std::string workbookEntry = c.workbookEntry;
        // folder is the workbook's directory with its trailing slash. For "xl/workbook.xml" that
        // is "xl/" and the name is "workbook.xml"; for "workbook.xml" rfind gives npos, npos + 1
        // wraps to 0, and folder is empty.
        const std::string folder = workbookEntry.substr(0, workbookEntry.rfind('/') + 1);
        const std::string workbookName = workbookEntry.substr(workbookEntry.rfind('/') + 1);
        ZipBuilder zip;
        // The workbook's relationships go to folder/_rels/<name>.rels, and the sharedStrings
        // target "strings.xml" is relative to folder, so the part is added there.
        zip.Add("[Content_Types].xml", kTypes)
            .Add("_rels/.rels", Rels(Rel("rId1", kR + "officeDocument", c.workbookTarget)))
            .Add(workbookEntry, "<workbook/>")
            .Add(folder + "_rels/" + workbookName + ".rels",
                 Rels(Rel("rId7", kR + "worksheet", c.sheetTarget) + Rel("rIdS", kR + "sharedStrings", "strings.xml")))
            .Add(c.sheetEntry, "<worksheet/>")
            .Add(folder + "strings.xml", "<sst/>");
        Package package(zip);
        EXPECT_EQ(ReadAll(*package.opc.WorkbookStream()), "<workbook/>");
        EXPECT_EQ(ReadAll(*package.opc.WorksheetStream("RID7")), "<worksheet/>");   // ids ignore case
        EXPECT_EQ(ReadAll(*package.opc.SharedStringsStream()), "<sst/>");
        // With no styles relationship, StylesStream returns null rather than throwing.
        EXPECT_EQ(package.opc.StylesStream(), nullptr);
        package.opc.CloseSheet();
    }
}

// The workbook relates to itself, to a sheet that relates back to the workbook, and to an external
// hyperlink; building the tree must stop at each of these.
TEST(Package, RelationshipTreeEndsAtCyclesAndExternalTargets) {
    ZipBuilder zip;
    zip.Add("[Content_Types].xml", kTypes)
        .Add("_rels/.rels", Rels(Rel("rId1", kR + "officeDocument", "xl/workbook.xml")))
        .Add("xl/workbook.xml", "<workbook/>")
        .Add("xl/_rels/workbook.xml.rels",
             Rels(Rel("self", kR + "officeDocument", "workbook.xml") + Rel("rId2", kR + "worksheet", "s.xml") +
                  Rel("ext", kR + "hyperlink", "http://example.com/a/b", " TargetMode=\"External\"")))
        .Add("xl/_rels/s.xml.rels", Rels(Rel("back", kR + "officeDocument", "workbook.xml")))
        .Add("xl/s.xml", "<worksheet/>");
    Package package(zip);
    TOPCItem* workbook = package.opc.Workbook();
    ASSERT_NE(workbook, nullptr);
    // The three children are self, rId2 and ext.
    ASSERT_EQ(workbook->ChildCount(), 3);
    EXPECT_EQ(workbook->FindChild("self")->ChildCount(), 0);   // the workbook is loaded once
    // The sheet's link back to the workbook also gets no children, so the cycle is cut on the
    // second visit.
    EXPECT_EQ(workbook->FindChild("rId2")->FindChild("back")->ChildCount(), 0);
    // "EXT" finds the relationship whose Id is "ext".
    TOPCItem* external = workbook->FindChild("EXT");
    EXPECT_EQ(external->TargetMode, 0);
    // An external target keeps its URL as Name without path resolution and is not followed into
    // the package.
    EXPECT_EQ(external->Name, "http://example.com/a/b");
    EXPECT_EQ(external->ChildCount(), 0);
}

// Relationship types in the strict namespace are matched like transitional ones; the wrong-type
// message still names the transitional worksheet type.
TEST(Package, StrictPackagesReadLikeTransitionalOnes) {
    const std::string strict = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
    ZipBuilder zip;
    zip.Add("[Content_Types].xml", kTypes)
        .Add("_rels/.rels", Rels(Rel("rId1", strict + "officeDocument", "xl/workbook.xml")))
        .Add("xl/workbook.xml", "<workbook/>")
        .Add("xl/_rels/workbook.xml.rels",
             Rels(Rel("rId1", strict + "worksheet", "sheet1.xml") + Rel("rId2", strict + "chartsheet", "chart1.xml")))
        .Add("xl/sheet1.xml", "<worksheet/>");
    Package package(zip);
    EXPECT_EQ(ReadAll(*package.opc.WorksheetStream("rId1")), "<worksheet/>");
    EXPECT_FALSE(package.opc.IsChartsheet("rId1"));
    // rId2 is told apart by its chartsheet type; chart1.xml is not even in the archive.
    EXPECT_TRUE(package.opc.IsChartsheet("rId2"));
    try {
        package.opc.WorksheetStream("rId2");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "OPC Item is not of excpected type \"" + kR + "worksheet\"");
    }
    // EXPECT_THROW needs the exception to leave the block, so the inner catch checks the message
    // and then rethrows.
    EXPECT_THROW(
        {
            try {
                package.opc.WorksheetStream("rId9");
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "Can not find worksheet in OPC");
                throw;
            }
        },
        std::exception);
}

// Writers that give the package parts a prefix of their own: read by local names.
TEST(Package, PrefixedPackagePartsReadLikePlainOnes) {
    // The content-types part uses an ns8 prefix bound to the content-types namespace; OverrideOf
    // must still find "wb".
    const std::string types = "<ns8:Types xmlns:ns8=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                              "<ns8:Default Extension=\"xml\" ContentType=\"text/plain\"/>"
                              "<ns8:Override PartName=\"/xl/workbook.xml\" ContentType=\"wb\"/></ns8:Types>";
    // Relationship helpers that bind an x prefix instead of a default namespace.
    auto rels = [](const std::string& body) {
        return "<x:Relationships xmlns:x=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body +
               "</x:Relationships>";
    };
    auto rel = [](const std::string& id, const std::string& type, const std::string& target) {
        return "<x:Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
    };
    ZipBuilder zip;
    zip.Add("[Content_Types].xml", types)
        .Add("_rels/.rels", rels(rel("rId1", kR + "officeDocument", "xl/workbook.xml")))
        .Add("xl/workbook.xml", "<workbook/>")
        .Add("xl/_rels/workbook.xml.rels", rels(rel("rId2", kR + "worksheet", "s.xml")))
        .Add("xl/s.xml", "<worksheet/>");
    Package package(zip);
    EXPECT_EQ(ReadAll(*package.opc.WorkbookStream()), "<workbook/>");
    EXPECT_EQ(ReadAll(*package.opc.WorksheetStream("rId2")), "<worksheet/>");
    EXPECT_EQ(package.opc.ContentTypes().OverrideOf("/xl/workbook.xml"), "wb");
}

// After reading a part with one default and one override, the list holds 9 items. Index 1 is the
// xml default with application/xml, not the package's text/plain, while the workbook override is
// still kept.
TEST(Package, ContentTypesKeepTheBuiltInsFirst) {
    ZipBuilder zip;
    zip.Add("[Content_Types].xml", kTypes)
        .Add("_rels/.rels", Rels(Rel("rId1", kR + "officeDocument", "xl/workbook.xml")))
        .Add("xl/workbook.xml", "<workbook/>");
    Package package(zip);
    const auto& items = package.opc.ContentTypes().Items();
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[1].Key, "xml");
    EXPECT_EQ(items[1].ContentType, "application/xml");
    EXPECT_EQ(package.opc.ContentTypes().OverrideOf("/xl/workbook.xml"), "wb");
}

// Each message is raised while opening: no officeDocument relationship, two of them, a root
// outside the relationships namespace, an unknown child element, and an archive without
// [Content_Types].xml.
TEST(Package, BrokenPackagesFailWithTheirMessages) {
    auto withRootRels = [](const std::string& rels) {
        ZipBuilder zip;
        zip.Add("[Content_Types].xml", kTypes).Add("_rels/.rels", rels).Add("a.xml", "<a/>").Add("b.xml", "<b/>");
        return zip;
    };
    EXPECT_EQ(OpenError(withRootRels(Rels(""))), "Can not find workbook in OPC");
    EXPECT_EQ(OpenError(withRootRels(Rels(Rel("1", kR + "officeDocument", "a.xml") +
                                          Rel("2", kR + "officeDocument", "b.xml")))),
              "More than one workbook in OPC");
    // A Relationships element bound to another namespace is reported as unknown, with its prefixed
    // name and row 0.
    EXPECT_EQ(OpenError(withRootRels("<p:Relationships xmlns:p=\"urn:x\"/>")), "Row 0: Unknown Element \"p:Relationships\"");
    EXPECT_EQ(OpenError(withRootRels(Rels("<Other/>"))), "Row 0: Unknown Element \"Other\"");
    EXPECT_EQ(OpenError(ZipBuilder().Add("_rels/.rels", Rels(""))), "Can not find file [Content_Types].xml in ZIP");

    // Two styles relationships still open; the duplicate fails only when StylesStream asks for the
    // single styles part.
    ZipBuilder twoStyles = withRootRels(Rels(Rel("1", kR + "officeDocument", "a.xml")));
    twoStyles.Add("_rels/a.xml.rels", Rels(Rel("s1", kR + "styles", "b.xml") + Rel("s2", kR + "styles", "b.xml")));
    Package package(twoStyles);
    try {
        package.opc.StylesStream();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "OPC: only one item of type " + kR + "styles excpected");
    }
    // A second OpenPackage on an object that is already open throws.
    EXPECT_THROW(package.opc.OpenPackage(package.stream, false), std::exception);   // already open
}

} // namespace
} // namespace tessaly
