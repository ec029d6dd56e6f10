// The converter's table of options: every rule names options of the table,
// and each rule is the one told when its option meets, alone, an option it
// does not go with (or lacks the one it needs).

#include "Options.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// The option given; "2.10" is a value --format takes, and the rules read
// no other option's value but to tell it empty.
void Give(TOptions& Options, const TOptionRow& Row, const char* Value = "2.10")
{
    if (Row.Value)
        Options.*Row.Value = Value;
    else if (Row.Flag)
        Options.*Row.Flag = true;
}

} // namespace

TEST(ConverterOptions, EveryRuleNamesOptionsOfTheTable)
{
    for (const TOptionRow& Row : OptionTable()) {
        EXPECT_EQ(OptionNamed(Row.Name), &Row) << Row.Name << " stands twice";
        for (const TOptionRule& Rule : RulesOf(Row)) {
            EXPECT_EQ(Rule.Kind == TRuleKind::NotEmpty, OthersOf(Rule).empty()) << Row.Name << ": " << Rule.Message;
            for (const std::string_view Other : OthersOf(Rule))
                EXPECT_NE(OptionNamed(Other), nullptr) << Row.Name << " names " << Other;
        }
    }
}

TEST(ConverterOptions, EachRuleIsToldWhenItsOptionMeetsAnother)
{
    for (const TOptionRow& Row : OptionTable()) {
        for (const TOptionRule& Rule : RulesOf(Row)) {
            SCOPED_TRACE(std::string(Row.Name) + ": " + Rule.Message);
            if (Rule.Kind == TRuleKind::NotEmpty) {
                TOptions Options;
                Give(Options, Row, "");
                EXPECT_EQ(CommandLineProblem(Options), Rule.Message);
                continue;
            }
            if (Rule.Kind == TRuleKind::OnlyWith) {
                TOptions Alone;
                Give(Alone, Row);
                EXPECT_EQ(CommandLineProblem(Alone), Rule.Message);
                TOptions With = Alone;
                Give(With, *OptionNamed(OthersOf(Rule).front()));
                EXPECT_EQ(CommandLineProblem(With), std::nullopt);
                continue;
            }
            for (const std::string_view Other : OthersOf(Rule)) {
                TOptions Options;
                Give(Options, Row);
                Give(Options, *OptionNamed(Other));
                if (Rule.Kind == TRuleKind::NotWithOperands) {
                    EXPECT_NE(CommandLineProblem(Options), Rule.Message) << Other << ", no operand";
                    Options.Operands = {"1x.pch"};
                }
                EXPECT_EQ(CommandLineProblem(Options), Rule.Message) << Other;
            }
        }
    }
}
