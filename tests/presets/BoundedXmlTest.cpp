#include "presets/BoundedXml.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

namespace
{
using hx::test::PrintTo;

struct OutsideText
{
    std::string name;
    std::string bytes;
    bool isParsed;
};

class BoundedXml : public testing::TestWithParam<OutsideText>
{
};

// Text from files and host blobs arrives as bytes. What JUCE's parser may never return from (found
// by fuzzing the preset-file reader) is refused before it sees it: bytes that are not UTF-8 and
// processing instructions anywhere but at the start.
TEST_P (BoundedXml, ParsesPlainUtf8DocumentsOnly)
{
    const auto& c = GetParam();
    const auto text = juce::String::fromUTF8 (c.bytes.data(), static_cast<int> (c.bytes.size()));
    EXPECT_EQ (hx::parseBoundedXml (text) != nullptr, c.isParsed);
}

INSTANTIATE_TEST_SUITE_P (
    Documents,
    BoundedXml,
    testing::Values (OutsideText { "PlainDocument", "<T n=\"1\"><P id=\"x\"/></T>", true },
                     OutsideText { "MultiByteCharacters", "<T n=\"Caf\xc3\xa9 \xe2\x99\xaf\"/>", true },
                     OutsideText { "InvalidByteInAnInstruction", "<T n=\"\"><?\xff?>", false },
                     OutsideText { "InvalidByteInAnAttribute", "<T n=\"\xff\xfe\"/>", false },
                     OutsideText { "CutOffMultiByteCharacter", "<T n=\"\xe2\x99\"/>", false },
                     OutsideText { "DeclarationAtTheStart", "<?xml version=\"1.0\"?>\n<T n=\"1\"/>", true },
                     OutsideText { "InstructionInsideAnElement", "<?\?><X e=\"\"k=\"\"n=\"\"><?\?>M", false },
                     OutsideText { "QuoteInTheDeclaration", "<?\"?><H a=\"\"><?\?>e", false },
                     OutsideText { "InstructionInsideATag", "<T n=\"\"><0/<?\?>c", false },
                     // Stray bytes that the string turns into a lead byte above 0xf7 (read past the
                     // end of the text under AddressSanitizer before they were refused).
                     OutsideText { "LeadByteAbove0xF7",
                                   "<H n=\"a\"> </Hg\x1a\" sc\xe0"
                                   "ema\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
                                   "lue-\"4\"/>",
                                   false }),
    hx::test::caseName<OutsideText>);
} // namespace
