/*
 * Sizes every block buffer once at construction, so the block loop never allocates; Fir1OutData
 * holds the filter bank's most frames.
 */
#include "conversion/converter_state.h"

namespace quarnel::conversion {

ConverterState::ConverterState()
    : IQ2Rreadbuf(kBlockValues), IQ2Rreadbuf8(kBlockValues), IQ2RReadbufFloat(kBlockValues),
      IQ2Rwritebuf(kBlockValues), IQWaveConversionout(kBlockValues),
      Fir1OutData(dsp::FirLowpassBank::kMaxFrames) {}

} // namespace quarnel::conversion
