/*
 * Exercises ParseXmlDocument, the reader that builds a TXmlDocument tree of TXmlNode values,
 * straight from strings with no files involved. One test walks a document with a declaration, a
 * DOCTYPE, references, CDATA, a processing instruction and a comment, and checks each child node
 * it yields. One checks that a declared encoding or a byte order mark is turned into UTF-8 names
 * and text. One feeds malformed inputs that must each raise EXmlError, including the line-numbered
 * message. One checks the nesting bound kMaxXmlDepth.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/XmlTree.h"

using namespace tessaly;

TEST(XmlTree, ReadsElementsAttributesTextAndTheDeclaredEncoding) {
    // The internal subset holds a comment and an attribute default that each contain ']' or '>',
    // so the parse only succeeds if the DOCTYPE is skipped by its structure rather than at the
    // first "]>".
    const TXmlDocument doc = ParseXmlDocument(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<!DOCTYPE R [<!ENTITY x \"never used\"> <!-- ] > --> <!ATTLIST R v CDATA \"]\">]>\n"
        "<R v='a&amp;b&#x4E2D;\tc'>t&lt;1<![CDATA[<x>]]>\r\n<A/><?pi data?><!--c--><p:B xmlns:p=\"urn:p\">&#20013;</p:B></R>\n");
    EXPECT_EQ(doc.Encoding, "UTF-8");
    const TXmlNode& root = doc.Root;
    EXPECT_EQ(root.Name, "R");
    EXPECT_EQ(*root.Attribute("v"), "a&b中 c");   // a tab in an attribute value reads as a blank
    // CDATA is its own node and splits the text around it, so the line feed after it becomes a
    // third node before A.
    ASSERT_EQ(root.Children.size(), 7u);
    EXPECT_EQ(root.Children[0].Kind, TXmlNodeKind::Text);
    EXPECT_EQ(root.Children[0].Value, "t<1");
    EXPECT_EQ(root.Children[1].Kind, TXmlNodeKind::CData);
    EXPECT_EQ(root.Children[2].Value, "\n");        // "\r\n" is one line feed
    EXPECT_EQ(root.Children[3].Kind, TXmlNodeKind::Element);
    EXPECT_EQ(root.Children[4].Kind, TXmlNodeKind::ProcessingInstruction);
    EXPECT_EQ(root.Children[5].Kind, TXmlNodeKind::Comment);
    EXPECT_EQ(root.Children[6].Name, "p:B");
    // TextContent joins the text, the CDATA and p:B's character reference, and leaves out the
    // processing instruction and the comment, giving "t<1" + "<x>" + "\n" + the character.
    EXPECT_EQ(root.TextContent(), "t<1<x>\n中");
}

TEST(XmlTree, ReadsTheEncodingsTheInvoicingSoftwareWrites) {
    // GBK and GB2312 declarations, a UTF-8 byte order mark, UTF-16 with its byte order mark.
    EXPECT_EQ(ParseXmlDocument("<?xml version=\"1.0\" encoding=\"GBK\"?><R>\xCF\xFA\xBB\xF5</R>").Root.TextContent(), "销货");
    // Tag names are converted as well as text, and the lower-case encoding label is accepted.
    EXPECT_EQ(ParseXmlDocument("<?xml version='1.0' encoding='gb2312'?><\xC3\xFB>x</\xC3\xFB>").Root.Name, "名");
    // With no declaration, the UTF-8 byte order mark is dropped and the rest is read as UTF-8.
    EXPECT_EQ(ParseXmlDocument("\xEF\xBB\xBF<R>\xE9\x94\x80</R>").Root.TextContent(), "销");
    // The explicit length 18 keeps the embedded zero bytes, where a C string would end at the
    // first one; the leading FF FE marks little-endian UTF-16.
    const std::string utf16("\xFF\xFE<\0R\0>\0\x00\x4E<\0/\0R\0>\0", 18);
    EXPECT_EQ(ParseXmlDocument(utf16).Root.TextContent(), "一");
}

TEST(XmlTree, RefusesWhatIsNotWellFormed) {
    const char* bad[] = {
        "",                                              // no root
        "text",
        "<R>",                                           // not closed
        "<R></r>",                                       // end tag of another name
        "<R><A></R></A>",
        "<R/><S/>",                                      // two roots
        "<R/>text",
        "<R a=\"1\" a=\"2\"/>",                           // an attribute twice
        "<R a=1/>",                                      // unquoted
        "<R a=\"<\"/>",
        "<Ra=\"1\"/>x",
        "<R>&unknown;</R>",                              // an entity that is never read
        "<!DOCTYPE R [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><R>&x;</R>",
        "<R>a & b</R>",
        "<R>&#0;</R>",                                   // a character XML does not allow
        "<R>\x01</R>",
        "<R>]]></R>",
        "<R><!-- a -- b --></R>",
        "<R><![CDATA[x</R>",
        "<?xml version=\"2.0\"?><R/>",
        "<?xml encoding=\"UTF-8\"?><R/>",                // no version
        "<R/><?xml version=\"1.0\"?>",
        "<?xml version=\"1.0\" encoding=\"KLINGON\"?><R/>",
        "<?xml version=\"1.0\" encoding=\"GBK\"?><R>\xFF\xFF</R>",   // not GBK
        "<R>\xC3\x28</R>",                               // not UTF-8
        "<1R/>",
    };
    // The input goes into the failure message, so a case that is wrongly accepted names itself.
    for (const char* text : bad) EXPECT_THROW(ParseXmlDocument(text), EXmlError) << text;
    try {
        ParseXmlDocument("<R>\n<A>\n</B></R>");
        FAIL();
    } catch (const EXmlError& e) {
        EXPECT_EQ(std::string(e.what()), "XML error at line 3: the end tag does not match \"A\"");
    }
}

TEST(XmlTree, NestingIsBounded) {
    std::string deep;
    // kMaxXmlDepth levels counting the root parse; wrapping them in one more element is one level
    // too many and must throw.
    for (int i = 0; i < kMaxXmlDepth; ++i) deep += "<a>";
    for (int i = 0; i < kMaxXmlDepth; ++i) deep += "</a>";
    EXPECT_NO_THROW(ParseXmlDocument(deep));
    EXPECT_THROW(ParseXmlDocument("<b>" + deep + "</b>"), EXmlError);
    // A million unclosed '<' must end in EXmlError rather than exhaust memory or the stack.
    EXPECT_THROW(ParseXmlDocument(std::string(1000000, '<')), EXmlError);
}
