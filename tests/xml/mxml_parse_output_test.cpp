// The parser and the writer, byte for byte.
#include <string>

#include <gtest/gtest.h>

#include "mxml_test_support.h"

using namespace mxml_test;

namespace {

// One parse-and-write case: a label printed on failure, the input bytes, and the exact text the
// writer must give back.
struct TextCase {
  const char *what;
  std::string input;
  std::string written;
};

// Each input must parse to a tree, and the writer's text must match byte for byte. The cases show
// its rules: LF line ends, one tab per depth, childless elements as <a/>, every attribute value
// double-quoted (a bare key gets ""), blank text between tags dropped, and comments and
// declarations left out.
TEST(MxmlParseOutput, WrittenTextOfParsedDocuments) {
  // The NUL case builds its std::string with an explicit length of 10, so the bytes after 'x'
  // reach the parser; a plain literal would end at the NUL.
  const TextCase cases[] = {
      {"empty", "", ""},
      {"white space only", " \n\t\r\n ", ""},
      {"childless element in empty form", "<a></a>", "<a/>\n"},
      {"text kept with its spaces", "<a> x </a>", "<a> x </a>\n"},
      {"white space only element", "<a> \n\t </a>", "<a/>\n"},
      {"closing tag ignores case", "<Ab>t</aB>", "<Ab>t</Ab>\n"},
      {"nesting indented with tabs",
       "<a><b>1</b><c/><d><e/></d></a>", "<a>\n\t<b>1</b>\n\t<c/>\n\t<d>\n\t\t<e/>\n\t</d>\n</a>\n"},
      {"blank text between tags dropped", "<a>\r\n  <b/>\n\t\n</a>", "<a>\n\t<b/>\n</a>\n"},
      {"mixed text written unchanged", "<a>x<b/>y</a>", "<a>x\n\t<b/>\ny</a>\n"},
      {"attributes normalised",
       "<a  x = \"1\"\n   y='2'\tz=3 w\n/>", "<a x=\"1\" y=\"2\" z=\"3\" w=\"\"/>\n"},
      {"quoted '>' and spaces in values", "<a v=\"1>2\" s=' a  b '/>", "<a v=\"1>2\" s=\" a  b \"/>\n"},
      {"further '=' belongs to the value", "<a k=\"x=y\"/>", "<a k=\"x=y\"/>\n"},
      {"'<' inside a tag is a character", "<a k=1<2/>", "<a k=\"1<2\"/>\n"},
      {"'>' and quotes in text", "<a>1>0 \"'</a>", "<a>1>0 \"'</a>\n"},
      {"repeated key keeps the first value", "<a k=\"1\" K=\"2\" k=3/>", "<a k=\"1\"/>\n"},
      {"attributes of a closing tag ignored", "<a></a x=\"1\">", "<a/>\n"},
      {"instruction", "<?xml version=\"1.0\"?><r/>", "<?xml version=\"1.0\"?>\n<r/>\n"},
      {"instruction with spaces", "<?pi  a = 1 ?>", "<?pi a=\"1\"?>\n"},
      {"instruction inside an element", "<a><?pi?></a>", "<a>\n\t<?pi?>\n</a>\n"},
      {"text outside the root", "hello<r/>bye ", "hello\n<r/>\nbye "},
      {"comment then element", "<!-- c --><a/>", "<a/>\n"},
      {"shortest comment", "<!---><a/>", "<a/>\n"},
      {"comment with odd quotes and tags", "<a><!-- it's \"<b> --></a>", "<a/>\n"},
      {"comment ends at the first -->", "<a><!-- x -->y--></a>", "<a>y--></a>\n"},
      {"declaration dropped", "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>", "<r/>\n"},
      {"'!' without two '-' is a declaration", "<!- x -><r/>", "<r/>\n"},
      {"empty tag ignored", "<a><></a>", "<a/>\n"},
      {"unfinished tag at the end dropped", "<a/><b x=\"1\"", "<a/>\n"},
      {"empty form with a space", "<a />", "<a/>\n"},
      {"text ends at a NUL byte", std::string("<a>x\0y</a>", 10), "<a>x</a>\n"},
  };
  for (const auto &c : cases) {
    Parsed p = parse(c.input);
    // ASSERT stops the loop at the first input that fails to parse and prints the parser's message
    // with the label.
    ASSERT_NE(p.doc, nullptr) << c.what << ": " << p.err;
    EXPECT_EQ(output(p.doc.get()), c.written) << c.what;
  }
}

// A malformed input and the message it must leave, without kPrefix.
struct ErrorCase {
  const char *input;
  const char *message;
};

TEST(MxmlParseOutput, MalformedInputFailsWithMessageAndLine) {
  const ErrorCase cases[] = {
      {"<a></b>", "Cannot close tag 'b', only eligible close is 'a' (line: 1)"},
      {"<a>\n\n</b\n>", "Cannot close tag 'b', only eligible close is 'a' (line: 4)"},
      {"</a>", "Cannot close tag of this type : 0 (line: 1)"},
      {"<a/>\n</a>", "Cannot close tag of this type : 0 (line: 2)"},
      {"<a>\n<b>\n", "missing closing tag statement(s) (line: 3)"},
      {"<a>\n<b/><c", "missing closing tag statement(s) (line: 2)"},
      {"<a>\n<!-- x\n\n", "missing end of comment (line: 2)"},
      {"<a><!-->\n</a>", "missing end of comment (line: 1)"},
      {"<a>\n<!--\n-->\n</b>", "Cannot close tag 'b', only eligible close is 'a' (line: 4)"},
      {"<a>\n< \n>", "Tagname is empty (line: 3)"},
      {"</>", "Tagname is empty (line: 1)"},
      {"< />", "Tagname is empty (line: 1)"},
      {"<?>", "Tagname is empty (line: 1)"},
      {"<?xml version='1'>", "INFO Tag missing terminating '?' (line: 1)"},
      {"<a x='\n>\n'>\n</b>", "Cannot close tag 'b', only eligible close is 'a' (line: 4)"},
  };
  for (const auto &c : cases) {
    Parsed p = parse(c.input);
    EXPECT_EQ(p.doc, nullptr) << c.input;
    // The whole string is compared, so any extra text after the message fails the case.
    EXPECT_EQ(p.err, std::string(kPrefix) + c.message) << c.input;
  }
}

TEST(MxmlParseOutput, TreeHoldsTextAttributesAndKinds) {
  // The LF between the instruction and <Root> is blank text, so it becomes no branch.
  Parsed p = parse("<?xml version=\"1.0\"?>\n<Root flag a='1' b=>\n<t> x </t></Root>\n");
  ASSERT_NE(p.doc, nullptr) << p.err;
  MXML_NODE *base = p.doc.get();
  EXPECT_EQ(base->type, MXML_TYPE_BASE);
  // The base node has no name; its two branches are the xml instruction and the root element.
  EXPECT_EQ(tag(base)->name, nullptr);
  ASSERT_EQ(tag(base)->num_branches, 2);

  MXML_NODE *info = child(base, 0);
  EXPECT_EQ(info->type, MXML_TYPE_INFO);
  EXPECT_EQ(name(info), "xml");
  // Preset so that a call that writes no message is detected.
  char err[128] = "untouched";
  // Attribute keys are looked up without regard to case: "VERSION" finds version.
  EXPECT_STREQ(MXML_tag_get_element(tag(info), "VERSION", err, sizeof err), "1.0");

  MXML_NODE *root = child(base, 1);
  EXPECT_EQ(root->type, MXML_TYPE_TAG);
  EXPECT_EQ(root->parent, base);
  // Three elements: flag, a and b, in input order.
  EXPECT_EQ(tag(root)->num_elements, 3);
  EXPECT_EQ(MXML_tag_get_element(tag(root), "flag", err, sizeof err), nullptr);
  EXPECT_STREQ(err, "untouched");  // a bare attribute has no value, and that is no error
  EXPECT_STREQ(MXML_tag_get_element(tag(root), "A", err, sizeof err), "1");
  // "b=" directly before '>' stores an empty value, not a null one.
  EXPECT_STREQ(MXML_tag_get_element(tag(root), "b", err, sizeof err), "");

  // The <t> element is the only branch.
  ASSERT_EQ(tag(root)->num_branches, 1);
  MXML_NODE *t = child(root, 0);
  ASSERT_EQ(tag(t)->num_branches, 1);
  // The text child keeps its surrounding spaces and points back to its element.
  EXPECT_EQ(child(t, 0)->type, MXML_TYPE_DATA);
  EXPECT_EQ(child(t, 0)->parent, t);
  EXPECT_EQ(data(child(t, 0)), " x ");
}

TEST(MxmlParseOutput, RepeatedKeyLeavesItsMessage) {
  // The tree still builds and keeps only the first value. The message names the key as written in
  // the dropped attribute, 'K'.
  Parsed p = parse("<a k=\"1\" K=\"2\"/>");
  ASSERT_NE(p.doc, nullptr);
  EXPECT_EQ(p.err, std::string(kPrefix) + "element with key 'K' already exists");
}

// A document whose elements hold either text or elements reads back from its
// written text to the same text; a value holding a quote or '<' does not.
TEST(MxmlParseOutput, RoundTrip) {
  // CR LF line ends, two-space indents, an empty <Ext></Ext> and a bare flag attribute.
  const std::string document =
      "<?xml version=\"1.0\"?>\r\n"
      "<Installer>\r\n"
      "  <OSType>MacOSX</OSType>\r\n  <Ext></Ext>\r\n"
      "  <Package id=\"7\" flag>\r\n"
      "    <product>Korvane Server</product>\r\n"
      "    <History><Entry><type>upgrade</type></Entry></History>\r\n"
      "  </Package>\r\n"
      "</Installer>\r\n";
  // The writer turns the input into LF ends, tab indents, <Ext/> and flag="".
  const std::string expected =
      "<?xml version=\"1.0\"?>\n"
      "<Installer>\n"
      "\t<OSType>MacOSX</OSType>\n\t<Ext/>\n"
      "\t<Package id=\"7\" flag=\"\">\n"
      "\t\t<product>Korvane Server</product>\n"
      "\t\t<History>\n\t\t\t<Entry>\n\t\t\t\t<type>upgrade</type>\n\t\t\t</Entry>\n\t\t</History>\n"
      "\t</Package>\n"
      "</Installer>\n";
  Parsed first = parse(document);
  ASSERT_NE(first.doc, nullptr) << first.err;
  const std::string written = output(first.doc.get());
  EXPECT_EQ(written, expected);
  // Parsing the writer's own text again must give the same text back.
  Parsed second = parse(written);
  ASSERT_NE(second.doc, nullptr) << second.err;
  EXPECT_EQ(output(second.doc.get()), expected);

  // The written quote opens a quote that swallows the rest of the text.
  Parsed quoted = parse("<r><a v='x\"y'/><b/></r>");
  ASSERT_NE(quoted.doc, nullptr);
  const std::string unescaped = output(quoted.doc.get());
  // The double quote inside the value is written as it stands, between double quotes.
  EXPECT_EQ(unescaped, "<r>\n\t<a v=\"x\"y\"/>\n\t<b/>\n</r>\n");
  Parsed again = parse(unescaped);
  EXPECT_EQ(again.doc, nullptr);
  EXPECT_EQ(again.err, std::string(kPrefix) + "missing closing tag statement(s) (line: 5)");
}

TEST(MxmlParseOutput, WriterRefusesNonBaseAndWritesNothingForEmpty) {
  Parsed p = parse("<a><b/></a>");
  // Preset to 99 to show that the writer sets the length to 0 when it refuses.
  uint32_t len = 99;
  char err[128] = "untouched";
  EXPECT_EQ(MXML_output(&len, child(p.doc.get(), 0), err, sizeof err), nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(std::string(err), std::string(kPrefix) + "Base node not passed to function");

  // A fresh base node with no branches; Doc frees it at the end of the test.
  Doc empty(MXML_init_basenode(err, sizeof err));
  // Resets the marker so that any message written by the writer would show.
  std::snprintf(err, sizeof err, "untouched");
  len = 99;
  EXPECT_EQ(MXML_output(&len, empty.get(), err, sizeof err), nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_STREQ(err, "untouched");
}

// Parsing, searching and freeing do not recurse per level.
TEST(MxmlParseOutput, DeepNestingDoesNotExhaustTheStack) {
  // 200000 opening tags put <b> at depth 200001.
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  text += "<b/>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  Parsed p = parse(text);
  ASSERT_NE(p.doc, nullptr) << p.err;
  // A limit of -1 searches without a depth bound. Doc's deleter then frees the whole chain when
  // the test ends.
  MXML_NODE *b = MXML_node_scan_tagname_next(p.doc.get(), "b", nullptr, -1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->type, MXML_TYPE_TAG);
}

TEST(MxmlParseOutput, MessagesAreBoundedByTheBuffer) {
  // Twelve bytes hold eleven characters and the NUL, so only the start of the prefix fits.
  char err[12];
  // The length 4 is passed explicitly; the parser reads only those bytes.
  EXPECT_EQ(MXML_parse("</a>", 4, err, sizeof err), nullptr);
  EXPECT_STREQ(err, "../common/c");
}

}  // namespace
