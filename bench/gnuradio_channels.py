#!/usr/bin/python3
"""Ten AM channels of 8.33 kHz, 25 kHz apart (-112.5 kHz ... +112.5 kHz from the centre), from a
cu8 recording at 2.4 MS/s to ten 16-bit WAV files at 48 kHz in GNU Radio: the work of
`quarnel-cli IN --input-kind cu8 --rate 2400000 --mode am --channel-grid -112.5k:25k:10:am:8.33k`.
A peer to measure against in bench/channels.sh; not part of the product.

  pfb       the polyphase channelizer (pfb.channelizer_ccf). Its channels sit at whole
            multiples of 2.4 MHz / 96 = 25 kHz, ours halfway between, so the input is first
            turned by 12.5 kHz (rotator); 96 channels at twice their spacing (50 kS/s), the ten
            wanted ones used, the other 86 to null sinks (the channelizer computes them all the
            same); then per channel the envelope, a rational resampler 24/25 to 48 kHz.
  xlating   ten frequency-translating FIR filters (to 240 kS/s, a short filter), each followed
            by the channel filter decimating by 5 to 48 kHz, the envelope.

Both use a channel filter like Quarnel's (flat to 3.33 kHz, 80 dB down from 5 kHz) and keep the
carrier (no DC blocker, no audio low-pass: less work than Quarnel does per channel).

Usage: bench/gnuradio_channels.py pfb|xlating INPUT.cu8 OUTPUT_FOLDER
"""
import math
import os
import sys

from gnuradio import blocks, filter, gr
from gnuradio.filter import firdes, pfb

RATE = 2_400_000
AUDIO_RATE = 48_000
SPACING = 25_000
FIRST = -112_500
COUNT = 10
# The channel filter: pass 0.4 x 8.33 kHz, stop 0.6 x 8.33 kHz, 80 dB.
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


def audio_out(tb, stream, path):
    """Envelope (half of it: a full carrier fully modulated stays inside +-1) to a WAV file."""
    envelope = blocks.complex_to_mag()
    half = blocks.multiply_const_ff(0.5)
    sink = blocks.wavfile_sink(path, 1, AUDIO_RATE, blocks.FORMAT_WAV, blocks.FORMAT_PCM_16,
                               False)
    tb.connect(stream, envelope, half, sink)


def channel_offsets():
    return [FIRST + SPACING * k for k in range(COUNT)]


def build_pfb(tb, source, folder):
    channels = RATE // SPACING  # 96
    oversample = 2  # 50 kS/s per channel
    taps = firdes.low_pass_2(1.0, RATE, (PASS_HZ + STOP_HZ) / 2, STOP_HZ - PASS_HZ,
                             ATTENUATION_DB)
    rotate = blocks.rotator_cc(-2 * math.pi * (FIRST % SPACING - SPACING) / RATE)
    bank = pfb.channelizer_ccf(channels, taps, oversample)
    tb.connect(source, rotate, bank)
    wanted = {}
    for offset in channel_offsets():
        # After the turn by +12.5 kHz the channel lies at offset + 12.5 kHz = index x 25 kHz.
        wanted[((offset + SPACING // 2) // SPACING) % channels] = offset
    for index in range(channels):
        if index not in wanted:
            tb.connect((bank, index), blocks.null_sink(gr.sizeof_gr_complex))
            continue
        resample = filter.rational_resampler_ccf(interpolation=24, decimation=25)
        tb.connect((bank, index), resample)
        audio_out(tb, resample, os.path.join(folder, f"pfb_{wanted[index]:+d}.wav"))


def build_xlating(tb, source, folder):
    first_decimation = 10  # to 240 kS/s
    first_rate = RATE // first_decimation
    # Stops what would fold onto the channel's 5 kHz: from 240 kHz - 5 kHz on.
    first_taps = firdes.low_pass_2(1.0, RATE, 60_000, 100_000, ATTENUATION_DB)
    channel_taps = firdes.low_pass_2(1.0, first_rate, (PASS_HZ + STOP_HZ) / 2,
                                     STOP_HZ - PASS_HZ, ATTENUATION_DB)
    for offset in channel_offsets():
        shift = filter.freq_xlating_fir_filter_ccf(first_decimation, first_taps, offset, RATE)
        channel = filter.fir_filter_ccf(first_rate // AUDIO_RATE, channel_taps)
        tb.connect(source, shift, channel)
        audio_out(tb, channel, os.path.join(folder, f"xlating_{offset:+d}.wav"))


def main():
    arrangement, source_path, folder = sys.argv[1], sys.argv[2], sys.argv[3]
    tb = gr.top_block()
    source = complex_source(tb, source_path)
    if arrangement == "pfb":
        build_pfb(tb, source, folder)
    elif arrangement == "xlating":
        build_xlating(tb, source, folder)
    else:
        sys.exit("usage: gnuradio_channels.py pfb|xlating INPUT.cu8 OUTPUT_FOLDER")
    tb.run()


if __name__ == "__main__":
    main()
