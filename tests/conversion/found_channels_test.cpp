// Found emissions as channel specs: with the centre unknown they are signed offsets, with it
// absolute frequencies; a shape that tells no mode leaves the mode empty (the run's --mode); and
// every line the list writes reads back through the channel file parser as the same channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/found_channels.h"

namespace quarnel::conversion {
namespace {

// Each emission spans half its bandwidth either side of the carrier, e.g. 40049 Hz with 2700 Hz
// gives 38699 to 41399 Hz. Level, SNR, times and active share are the same for all four, so the
// comment line the second test searches for comes from these values.
dsp::Emission emissionOf(dsp::EmissionShape shape, double carrierHz, double bandwidthHz) {
    dsp::Emission e;
    e.shape = shape;
    e.carrierHz = carrierHz;
    e.lowHz = carrierHz - bandwidthHz / 2.0;
    e.highHz = carrierHz + bandwidthHz / 2.0;
    e.bandwidthHz = bandwidthHz;
    e.levelDb = -30.0;
    e.snrDb = 20.0;
    e.firstSeconds = 1.25;
    e.lastSeconds = 61.5;
    e.activeShare = 0.125;
    return e;
}

// Four shapes in a fixed order, one of them Unclear at the centre. The channel specs are built
// from the survey only after it is filled, with the same optional centre.
FoundChannels foundOf(std::optional<double> centreHz) {
    FoundChannels found;
    found.sampleRateHz = 250000.0;
    found.centreHz = centreHz;
    found.survey.emissions = {emissionOf(dsp::EmissionShape::OnOff, -107512.3, 30000.0),
                              emissionOf(dsp::EmissionShape::Unclear, 0.0, 75000.0),
                              emissionOf(dsp::EmissionShape::Usb, 40049.0, 2700.0),
                              emissionOf(dsp::EmissionShape::NarrowFm, 72230.0, 12500.0)};
    // The one spur must stay out of the channel list: both tests expect exactly four channels.
    found.survey.spurs = {dsp::Spur{62500.0, -40.0}};
    found.survey.seconds = 62.0;
    found.channels = channelSpecsOf(found.survey, centreHz);
    return found;
}

TEST(FoundChannels, SpecsAreOffsetsOrFrequenciesWithTheModeTheShapeTells) {
    const FoundChannels offsets = foundOf(std::nullopt);
    ASSERT_EQ(offsets.channels.size(), 4u);
    EXPECT_FALSE(offsets.channels[0].frequencyHz);
    // The carrier -107512.3 Hz is rounded to -107500 Hz.
    EXPECT_EQ(offsets.channels[0].offsetHz, -107500.0); // to 100 Hz
    EXPECT_EQ(offsets.channels[0].mode, OutputMode::AM);
    EXPECT_EQ(offsets.channels[1].offsetHz, 0.0);
    EXPECT_FALSE(offsets.channels[1].mode) << "an unclear shape leaves the mode to --mode";
    EXPECT_EQ(offsets.channels[2].mode, OutputMode::USB);
    EXPECT_EQ(offsets.channels[3].mode, OutputMode::FM);

    // Absolute frequency is the centre plus the rounded offset: 433920000 - 107500 = 433812500,
    // and 433920000 + 72200 = 433992200.
    const FoundChannels absolute = foundOf(433.92e6);
    EXPECT_FALSE(absolute.channels[0].offsetHz);
    EXPECT_EQ(absolute.channels[0].frequencyHz, 433812500.0);
    EXPECT_EQ(absolute.channels[3].frequencyHz, 433992200.0);
}

TEST(FoundChannels, EveryListedLineReadsBackAsTheSameChannel) {
    for (const std::optional<double> centre : {std::optional<double>(), std::optional(433.92e6)}) {
        SCOPED_TRACE(centre ? "absolute" : "offsets");
        const FoundChannels found = foundOf(centre);
        const std::string text = channelListText(found, "capture.cu8");
        const auto parsed = parseChannelFile(text, "found.txt");
        // The streamed message runs only when the assertion fails, so std::get on the
        // ChannelProblem only happens when the parse did not give specs.
        ASSERT_TRUE(std::holds_alternative<std::vector<ChannelSpec>>(parsed))
            << std::get<ChannelProblem>(parsed).message << "\n" << text;
        const auto& specs = std::get<std::vector<ChannelSpec>>(parsed);
        ASSERT_EQ(specs.size(), found.channels.size()) << text;
        for (std::size_t k = 0; k < specs.size(); ++k) {
            EXPECT_EQ(specs[k].frequencyHz, found.channels[k].frequencyHz) << text;
            EXPECT_EQ(specs[k].offsetHz, found.channels[k].offsetHz) << text;
            // The Unclear channel's empty mode must read back empty, not as some default mode.
            EXPECT_EQ(specs[k].mode, found.channels[k].mode) << text;
            EXPECT_EQ(specs[k].bandwidthHz, found.channels[k].bandwidthHz) << text;
            EXPECT_EQ(specs[k].label, found.channels[k].label) << text;
        }
        // The spur and the times are in comments, not channels.
        EXPECT_NE(text.find("# Störlinie ausgelassen"), std::string::npos);
        // 0.125 is written as 12.5 %, 1.25 s as 00:00:01.3 and 61.5 s as 00:01:01.5.
        EXPECT_NE(text.find("12.5 % der Zeit, 00:00:01.3 bis 00:01:01.5 nach Beginn"),
                  std::string::npos)
            << text;
    }
}

} // namespace
} // namespace quarnel::conversion
