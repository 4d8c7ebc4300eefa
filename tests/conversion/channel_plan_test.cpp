// Channels as the command line and a channel file write them, and the planner's refusals:
// every refusal names the channel (or the file's line).
#include "conversion/channel_plan.h"

#include <gtest/gtest.h>

#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

// Returns the parsed channel; when parsing gives anything else it records a failure naming the
// text and returns a default ChannelSpec so the test can go on.
ChannelSpec parsed(const std::string& text) {
    auto result = parseChannelSpec(text);
    EXPECT_TRUE(std::holds_alternative<ChannelSpec>(result)) << text;
    return std::holds_alternative<ChannelSpec>(result) ? std::get<ChannelSpec>(result)
                                                       : ChannelSpec{};
}

// Works on any result variant that holds a ChannelProblem. It returns an empty string for a
// success, so an EXPECT_NE on find() also fails when the text was accepted instead of refused.
std::string problemOf(const auto& result) {
    const auto* problem = std::get_if<ChannelProblem>(&result);
    return problem ? problem->message : std::string();
}

// An unsigned leading number is an absolute frequency and a signed one an offset. Fields after it
// are separated by colons, and everything after '=' is the name, colons and spaces included.
TEST(ChannelSpec, ReadsFrequencyOffsetModeBandwidthAndName) {
    // "8.33k" scales to 8330 Hz, and an absolute frequency leaves offsetHz empty.
    const ChannelSpec a = parsed("118.1M:am:8.33k");
    EXPECT_EQ(a.frequencyHz, 118.1e6);
    EXPECT_FALSE(a.offsetHz);
    EXPECT_EQ(a.mode, OutputMode::AM);
    EXPECT_EQ(a.bandwidthHz, 8330.0);
    const ChannelSpec b = parsed("+300k:usb:2.7k=Bake: Nord");
    EXPECT_EQ(b.offsetHz, 300e3);
    EXPECT_EQ(b.mode, OutputMode::USB);
    EXPECT_EQ(b.label, "Bake: Nord");
    // A comma is read as the decimal point: "-1,5M" is an offset of -1.5e6 Hz. Mode and bandwidth
    // stay unset when not given.
    const ChannelSpec c = parsed("-1,5M");
    EXPECT_EQ(c.offsetHz, -1.5e6);
    EXPECT_FALSE(c.mode);
    EXPECT_FALSE(c.bandwidthHz);
    // An empty field between two colons leaves the mode unset while the bandwidth after it is
    // still read.
    const ChannelSpec d = parsed("446.00625M::12.5k");
    EXPECT_FALSE(d.mode);
    EXPECT_EQ(d.bandwidthHz, 12500.0);
}

// The text a channel file holds for a channel reads back as the same channel: frequency or
// offset (0 and negative offsets too), mode and bandwidth only where given, the name as it is.
TEST(ChannelSpec, WrittenTextReadsBackTheSameChannel) {
    // The cases cover a name with a colon, "+0", an empty mode with a bare-Hz bandwidth, a
    // frequency with a fraction of a hertz, and a name holding '=' (only the first '=' separates).
    const std::string cases[] = {
        "433.92M:am:10k=Sensor: Garten", "+0",     "-250k:usb",          "+12.5k::8330",
        "433919999.9:fm:12.5k",          "1234.5", "-0.001:lsb:2.7k=a=b"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const ChannelSpec channel = parsed(text);
        EXPECT_EQ(channelSpecText(channel), text);
        ChannelSpec again = parsed(channelSpecText(channel));
        // origin is copied across so that the equality covers the channel's values and not where
        // each parse came from.
        again.origin = channel.origin;
        EXPECT_EQ(again, channel);
    }
}

// The cases are empty text, no number, an unknown mode, negative and zero bandwidth, an extra
// field, a doubled sign and a tab in the name. Each message must quote the text as given.
TEST(ChannelSpec, RefusesWhatIsNoChannelNamingIt) {
    for (const std::string text : {"", "abc", "118.1M:wfm", "118.1M:am:-5k", "118.1M:am:0",
                                   "118.1M:am:8k:x", "+-5k", "118.1M=a\tb"}) {
        SCOPED_TRACE(text);
        const std::string message = problemOf(parseChannelSpec(text));
        EXPECT_NE(message.find("'" + text + "' ist kein Kanal"), std::string::npos) << message;
    }
}

// The grid is start:step:count:mode:bandwidth, and labels count from 1. The 16th channel is
// 446.00625M + 15 × 12.5k = 446.19375M.
TEST(ChannelGrid, GivesCountChannelsNamedByNumber) {
    const auto result = parseChannelGrid("446.00625M:12.5k:16:fm:12.5k");
    ASSERT_TRUE(std::holds_alternative<std::vector<ChannelSpec>>(result));
    const auto& specs = std::get<std::vector<ChannelSpec>>(result);
    ASSERT_EQ(specs.size(), 16u);
    EXPECT_DOUBLE_EQ(*specs[15].frequencyHz, 446.19375e6);
    EXPECT_EQ(specs[15].label, "16");
    EXPECT_EQ(specs[0].mode, OutputMode::FM);
    // With an offset start every channel is an offset: -100k + 8 × 25k = +100k for the ninth.
    const auto offsets = parseChannelGrid("-100k:+25k:9:am");
    ASSERT_TRUE(std::holds_alternative<std::vector<ChannelSpec>>(offsets));
    EXPECT_EQ(std::get<std::vector<ChannelSpec>>(offsets)[8].offsetHz, 100e3);
}

TEST(ChannelGrid, RefusesBadGridsAndOnesTooLong) {
    // The cases are a missing count, zero step, zero count, non-numeric count, a count of 257 and
    // an unknown mode.
    for (const std::string text :
         {"118M:25k", "118M:0:4", "118M:25k:0", "118M:25k:x", "118M:25k:257", "118M:25k:4:xm"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(problemOf(parseChannelGrid(text)).find("ist kein Kanalraster"),
                  std::string::npos);
    }
}

TEST(ChannelFile, ReadsLinesWithCommentsAndNamesTheBadLine) {
    // '#' starts a comment anywhere on a line, and blank lines and leading spaces are skipped.
    // Line numbers still count those lines, so the second channel is "Zeile 4".
    const auto good =
        parseChannelFile("# Flugfunk\n118.1M:am=Turm\n\n  121.5M:am # Notruf\n", "plan.txt");
    ASSERT_TRUE(std::holds_alternative<std::vector<ChannelSpec>>(good));
    const auto& specs = std::get<std::vector<ChannelSpec>>(good);
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs[0].label, "Turm");
    EXPECT_EQ(specs[1].frequencyHz, 121.5e6);
    EXPECT_NE(specs[1].origin.find("Zeile 4"), std::string::npos);

    // A bad line makes the whole file fail, with the file name and the 1-based line number in
    // front of the channel's own refusal.
    EXPECT_NE(problemOf(parseChannelFile("118.1M\n118,2X\n", "plan.txt"))
                  .find("Kanaldatei plan.txt, Zeile 2: '118,2X' ist kein Kanal"),
              std::string::npos);
    // A file holding only comments and blank lines is refused as a whole.
    EXPECT_EQ(problemOf(parseChannelFile("# nichts\n\n", "plan.txt")),
              "Kanaldatei plan.txt enthält keinen Kanal.");
    EXPECT_NE(problemOf(readChannelFile("/nonexistent/plan.txt"))
                  .find("Kanaldatei /nonexistent/plan.txt kann nicht gelesen werden."),
              std::string::npos);
}

// Parses each text through parsed(), so a text that does not parse fails the test where it is
// used.
std::vector<ChannelSpec> specsOf(const std::vector<std::string>& texts) {
    std::vector<ChannelSpec> specs;
    for (const auto& text : texts) {
        specs.push_back(parsed(text));
    }
    return specs;
}

// Settings give the mode and bandwidth a channel leaves out. The carrier offset is frequency minus
// centre: 118.1M - 118.0M = 100k.
TEST(ChannelPlan, PlansEachChannelWithTheRunsDefaults) {
    Settings settings;
    settings.outputMode = OutputMode::AM;
    settings.tuning.bandwidthHz = 8330.0;
    const auto result = planChannels(specsOf({"118.1M", "118.125M:fm:12.5k", "+200k:usb"}),
                                     settings, 2.4e6, 118.0e6);
    ASSERT_TRUE(std::holds_alternative<std::vector<PlannedChannel>>(result)) << problemOf(result);
    const auto& channels = std::get<std::vector<PlannedChannel>>(result);
    EXPECT_EQ(channels[0].mode, OutputMode::AM);
    EXPECT_EQ(channels[0].plan.bandwidthHz, 8330.0);
    EXPECT_DOUBLE_EQ(channels[0].plan.carrierOffsetHz, 100e3);
    EXPECT_EQ(channels[1].plan.bandwidthHz, 12500.0);
    // The sideband lies beside its carrier.
    EXPECT_DOUBLE_EQ(channels[2].lowerEdgeHz, 200e3);
    EXPECT_DOUBLE_EQ(channels[2].upperEdgeHz, 200e3 + 8330.0);
}

// With a 2.4 MHz rate around 118.0 MHz the band reaches 119.2 MHz, so 119.5 MHz lies outside. 10
// kHz-wide channels 5 kHz apart overlap. The last case shows that, under the default settings'
// mode, a channel naming no mode of its own is refused.
TEST(ChannelPlan, RefusesNamingTheChannel) {
    struct Case {
        std::vector<std::string> channels;
        double rateHz;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"118.1M:am", "119.5M:am"}, 2.4e6, "Kanal 119.5M:am: Der Kanal liegt nicht (ganz)"},
        {{"118.1M:am", "118.1M:am"}, 2.4e6, "Kanal 118.1M:am ist doppelt"},
        {{"118.1M:am:10k", "118.105M:am:10k"},
         2.4e6,
         "Kanal 118.1M:am:10k und Kanal 118.105M:am:10k überschneiden sich"},
        {{"+0:fm:200k"},
         100e3,
         "Kanal +0:fm:200k: Die Bandbreite 200000 Hz ist größer als die Abtastrate der "
         "Aufnahme (100000 Hz)."},
        {{"+0:fm:20k"},
         25e3,
         "Kanal +0:fm:20k: Die Abtastrate der Aufnahme ist für diese "
         "Bandbreite zu klein: nötig sind mindestens 44000 Hz"},
        {{"+0"}, 2.4e6, "Kanal +0: Empfang gibt es nur in den Modi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto result = planChannels(specsOf(c.channels), Settings{}, c.rateHz, 118.0e6);
        EXPECT_NE(problemOf(result).find(c.expected), std::string::npos) << problemOf(result);
    }
    // Channels of a band plan touch without overlapping.
    const auto touching =
        planChannels(specsOf({"118.1M:am:25k", "118.125M:am:25k"}), Settings{}, 2.4e6, 118.0e6);
    EXPECT_TRUE(std::holds_alternative<std::vector<PlannedChannel>>(touching));
}

} // namespace
} // namespace quarnel::conversion
