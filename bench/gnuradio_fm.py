#!/usr/bin/python3
"""Broadcast FM from a 16-bit I/Q WAV at 2 MS/s to 48 kHz audio in GNU Radio, the flowgraph a
GNU Radio user would build for the same work as `quarnel-cli IN --mode fm --offset 0`:
frequency-translating FIR (to 250 kHz), quadrature demodulator, 50 us de-emphasis, rational
resampler to 48 kHz, 16-bit samples to a file. A peer to measure against in bench/e2e.sh; not
part of the product.

Usage: bench/gnuradio_fm.py INPUT.wav OUTPUT.raw
"""
import math
import sys

from gnuradio import analog, blocks, fft, filter, gr
from gnuradio.filter import firdes


def main():
    source_path, sink_path = sys.argv[1], sys.argv[2]
    rate = 2_000_000
    channel_decimation = 8  # 250 kHz channel rate
    channel_rate = rate // channel_decimation
    deviation = 75_000

    tb = gr.top_block()
    source = blocks.file_source(gr.sizeof_short, source_path, False, 22)  # skip the 44-byte header
    to_complex = blocks.interleaved_short_to_complex(False, False, 32768)  # a divisor
    taps = firdes.low_pass(1.0, rate, 100_000, 50_000, fft.window.WIN_HAMMING)
    channel = filter.freq_xlating_fir_filter_ccf(channel_decimation, taps, 0.0, rate)
    demod = analog.quadrature_demod_cf(channel_rate / (2 * math.pi * deviation))
    deemphasis = analog.fm_deemph(channel_rate, 50e-6)
    resampler = filter.rational_resampler_fff(interpolation=24, decimation=125)
    to_short = blocks.float_to_short(1, 0.9 * 32767)
    sink = blocks.file_sink(gr.sizeof_short, sink_path, False)
    tb.connect(source, to_complex, channel, demod, deemphasis, resampler, to_short, sink)
    tb.run()


if __name__ == "__main__":
    main()
