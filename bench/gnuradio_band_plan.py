#!/usr/bin/python3
"""240 AM channels of the 8.33 kHz airband raster (-1 MHz + n x 25/3 kHz, n = 0 ... 239) from a
cu8 recording at 2.4 MS/s to 240 16-bit WAV files at 16 kHz in GNU Radio: the work of
`quarnel-cli IN --input-kind cu8 --rate 2400000 --audio-rate 16000
 --channel-grid -1M:8.333333k:240:am:8.33k`. A peer to measure against in bench/band_plan.sh;
not part of the product.

The polyphase channelizer (pfb.channelizer_ccf) splits the band into 288 channels of 8.33 kHz,
oversampled 2 x (16.67 kS/s per channel; it refuses Quarnel's 1.2 x, 10 kS/s), with a
channel filter like Quarnel's (flat to 3.33 kHz, 80 dB down from 5 kHz, firdes.low_pass_2); the
240 wanted outputs go on, the other 48 to null sinks (the channelizer computes them all the
same). Per channel: the envelope, halved; a DC blocker (dc_blocker_ff, 32 taps); a rational
resampler 24/25 to 16 kHz; a WAV sink. No separate audio low-pass and no squelch: less work per
channel than Quarnel does.

Usage: bench/gnuradio_band_plan.py INPUT.cu8 OUTPUT_FOLDER
"""
import os
import sys

from gnuradio import blocks, filter, gr
from gnuradio.filter import firdes, pfb

RATE = 2_400_000
AUDIO_RATE = 16_000
BINS = 288
OVERSAMPLE = 2
FIRST = -120  # the first channel's bin: -1 MHz
COUNT = 240
PASS_HZ = 3_332.0
STOP_HZ = 4_998.0
ATTENUATION_DB = 80.0


def complex_source(tb, path):
    """cu8 bytes -> complex samples of about +-1."""
    source = blocks.file_source(gr.sizeof_char, path, False)
    to_float = blocks.uchar_to_float()
    centre = blocks.add_const_ff(-127.5)
    scale = blocks.multiply_const_ff(1.0 / 127.5)
    split = blocks.deinterleave(gr.sizeof_float)
    to_complex = blocks.float_to_complex()
    tb.connect(source, to_float, centre, scale, split)
    tb.connect((split, 0), (to_complex, 0))
    tb.connect((split, 1), (to_complex, 1))
    return to_complex


def main():
    source_path, folder = sys.argv[1], sys.argv[2]
    tb = gr.top_block()
    source = complex_source(tb, source_path)
    taps = firdes.low_pass_2(1.0, RATE, (PASS_HZ + STOP_HZ) / 2, STOP_HZ - PASS_HZ,
                             ATTENUATION_DB)
    bank = pfb.channelizer_ccf(BINS, taps, OVERSAMPLE)
    tb.connect(source, bank)
    wanted = {(FIRST + n) % BINS: n for n in range(COUNT)}
    for index in range(BINS):
        if index not in wanted:
            tb.connect((bank, index), blocks.null_sink(gr.sizeof_gr_complex))
            continue
        envelope = blocks.complex_to_mag()
        half = blocks.multiply_const_ff(0.5)
        dc = filter.dc_blocker_ff(32, True)
        resample = filter.rational_resampler_fff(interpolation=24, decimation=25)
        sink = blocks.wavfile_sink(os.path.join(folder, f"gr_{wanted[index]:03d}.wav"), 1,
                                   AUDIO_RATE, blocks.FORMAT_WAV, blocks.FORMAT_PCM_16, False)
        tb.connect((bank, index), envelope, half, dc, resample, sink)
    tb.run()


if __name__ == "__main__":
    main()
