// The engine's Windows rules: names, codes, sharing, long and non-ASCII names.

#include "Globals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TNameCase {
    const char* Name;
    const char* Path;
    const char* File;
};

std::ostream& operator<<(std::ostream& Out, const TNameCase& Case)
{
    return Out << '"' << Case.Name << '"';
}

class WindowsNameSplit : public testing::TestWithParam<TNameCase> {};

TEST_P(WindowsNameSplit, AtTheLastBackslashColonOrSlash)
{
    EXPECT_EQ(ExtractFilePath(GetParam().Name), GetParam().Path);
    EXPECT_EQ(ExtractFileName(GetParam().Name), GetParam().File);
}

// The slash splits too: with backslash and colon alone "C:/P/drum.pch"
// would split at the colon, and the outputs would go to "C:1/P/drum.pch".
INSTANTIATE_TEST_SUITE_P(Cases, WindowsNameSplit, testing::Values(
    TNameCase{"C:\\P\\drum.pch", "C:\\P\\", "drum.pch"},
    TNameCase{"C:drum.pch", "C:", "drum.pch"},
    TNameCase{"C:/P/drum.pch", "C:/P/", "drum.pch"},
    TNameCase{"C:\\P/Q\\drum", "C:\\P/Q\\", "drum"},
    TNameCase{"\\\\server\\share\\drum.pch", "\\\\server\\share\\", "drum.pch"},
    TNameCase{"drum.pch", "", "drum.pch"},
    TNameCase{"C:\\P\\", "C:\\P\\", ""},
    // Bytes of UTF-8 characters are never delimiters.
    TNameCase{"C:\\\xC3\x9Cn\xC3\xAF\\\xE2\x99\xAA.pch", "C:\\\xC3\x9Cn\xC3\xAF\\", "\xE2\x99\xAA.pch"}));

} // namespace
