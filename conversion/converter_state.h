// The converter state: the settings the front end's handlers copy in, the fixed block
// buffers, every stage's memory, the block counts and the stop request. One instance serves
// the program's whole life; nothing of it is allocated per run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/demodulator.h"
#include "dsp/fir_lowpass_bank.h"
#include "dsp/iq_to_real.h"
#include "recording_files/output_naming.h"

namespace quarnel::conversion {

// One block: 31700 complex samples, 63400 values, 126800 bytes of 16-bit input or 63400
// bytes of complex16s input.
inline constexpr std::int32_t kBlockFrames = 31700;
inline constexpr std::int32_t kBlockValues = 2 * kBlockFrames;
inline constexpr std::int32_t kBlockBytes16 = 2 * kBlockValues;
inline constexpr std::int32_t kBlockBytes8 = kBlockValues;

struct ConverterState {
    ConverterState();

    // Settings, written by the front end's handlers as the user changes them; the block loop
    // reads them once per block, so a change acts from the next block.
    std::uint8_t IQConversionAusgabemode = 0; // 0 Real ... 5 LSB, 255 no selection
    std::int32_t IQConversionFirFilter = 0;   // 0 "ohne" ... 5 "14400 Hz", -1 no selection
    std::uint8_t dezRX1 = 1;                  // 1, 2, 4 or 6
    bool Complex16sFile = false;              // input kind; kept for the length of a run
    bool AMHPFAktive = false;
    double IQ2RDC_Alpha = 0.999;
    double outputGain = 1.0;                  // the gain field's value, 1 ... 1000
    std::string EditSamplerateCpx16s = "48000"; // rate text for header-less input, in Hz
    std::string decimalSeparator = ",";       // the user's locale's

    // The dialogs keep their file name and file-type entry from one use to the next.
    int openDialogFilterIndex = 1;
    std::string openDialogFileName;
    recording_files::SaveDialogState saveDialog;

    // Run bookkeeping.
    bool Abbruch = false;      // stop request, tested after every full block
    bool SR_vorhanden = false; // the input name carries a sample-rate tag
    bool isRunning = false;    // a run is between its start and its return to idle
    std::uint32_t Complex16sFileSize = 0;
    std::int32_t IQ2RReadCountsfull = 0; // full blocks of the current input
    std::int32_t IQ2RReadCountsRest = 0; // bytes after the full blocks

    // Block buffers, sized once.
    std::vector<std::int16_t> IQ2Rreadbuf;         // raw 16-bit values of a block
    std::vector<std::int8_t> IQ2Rreadbuf8;         // raw complex16s bytes of a block
    std::vector<double> IQ2RReadbufFloat;          // the block as I, Q values / 32767
    std::vector<std::int16_t> IQ2Rwritebuf;        // "Real" output of a block
    std::vector<std::int16_t> IQWaveConversionout; // demodulated samples of a block
    std::vector<std::int16_t> Fir1OutData;         // filtered, decimated samples of a block
    std::int32_t Fir1OutDataLength = 0;            // bytes of Fir1OutData in use

    // Processing stages with their memories. The complex-to-real history is cleared at every
    // run; the demodulator and low-pass memories persist from run to run.
    dsp::IqToReal iqToReal;
    dsp::Demodulator demodulator;
    dsp::FirLowpassBank firBank;
};

} // namespace quarnel::conversion
