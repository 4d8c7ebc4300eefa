#!/usr/bin/python3
"""The untuned modes in GNU Radio: the flowgraph a GNU Radio user would build for the same work as
`quarnel-cli IN --mode MODE`, on the whole band at the input rate of a 16-bit stereo I/Q WAV
(44-byte header), ending in 16-bit samples to a file. A peer to measure against in
bench/e2e.sh; not part of the product.

Every flowgraph starts with file_source (shorts, the header skipped) and
interleaved_short_to_complex (divided by 32768, so +-1) and ends with float_to_short and file_sink:

  fm          quadrature_demod_cf (gain 1/pi, so +-pi rad per sample is full scale) at the
              input rate: one output per complex sample.
  am          complex_to_mag, the envelope: one output per complex sample.
  usb, lsb    the phasing form: complex_to_float splits I and Q, filter.hilbert_fc (255 taps,
              Hamming window, the length of Quarnel's Hilbert table) on Q, complex_to_imag
              gives H{Q}, I is delayed by the FIR's 127 samples, and
              USB = I - H{Q}, LSB = I + H{Q} (the real signal that carries the positive,
              resp. the mirrored negative, frequencies of the complex band): one output per
              complex sample.
  fm-3200-d4  the fm flowgraph, then fir_filter_fff with decimation 4 and a firdes.low_pass
              (Hamming) at Quarnel's relative cut-off for "3200 Hz" (3/40 of the input rate,
              150 kHz at 2 MS/s) whose transition width is chosen to give 61 taps, the length
              of Quarnel's table: one output per four complex samples.
  real        interp_fir_filter_ccf by 2 with a 65-tap half-band low-pass (firdes.low_pass at
              a quarter of the doubled rate; every other tap is zero, as in Quarnel's
              65-tap interpolator), rotator_cc by +pi/2 per sample (+fs/4 of the doubled
              rate, so the band lands in 0 ... fs_in) and complex_to_real: two outputs per
              complex sample.

Usage: bench/gnuradio_modes.py MODE INPUT.wav OUTPUT.raw
"""
import math
import sys

from gnuradio import analog, blocks, fft, filter, gr
from gnuradio.filter import firdes

MODES = ("fm", "am", "usb", "lsb", "fm-3200-d4", "real")


def hamming_taps(gain, rate, cutoff, count):
    # firdes picks the length from the transition width (53 dB * rate / (22 * width) for
    # Hamming): ask for the width that gives `count` taps.
    return firdes.low_pass(gain, rate, cutoff, 53.0 * rate / (22.0 * count), fft.window.WIN_HAMMING)


def build(tb, mode, source):
    """Connects source (complex) to the mode's blocks; returns the last block (float out)."""
    if mode in ("fm", "fm-3200-d4"):
        demod = analog.quadrature_demod_cf(1.0 / math.pi)
        tb.connect(source, demod)
        if mode == "fm":
            return demod
        rate = 1.0  # relative: the cut-off scales with the recording's rate
        taps = hamming_taps(1.0, rate, 3.0 / 40.0, 61)
        assert len(taps) == 61
        lowpass = filter.fir_filter_fff(4, taps)
        tb.connect(demod, lowpass)
        return lowpass
    if mode == "am":
        envelope = blocks.complex_to_mag()
        tb.connect(source, envelope)
        return envelope
    if mode in ("usb", "lsb"):
        ntaps = 255
        split = blocks.complex_to_float()
        hilbert = filter.hilbert_fc(ntaps)
        hilbert_q = blocks.complex_to_imag()
        delay_i = blocks.delay(gr.sizeof_float, (ntaps - 1) // 2)
        tb.connect(source, split)
        tb.connect((split, 0), delay_i)
        tb.connect((split, 1), hilbert, hilbert_q)
        if mode == "usb":
            combine = blocks.sub_ff()
        else:
            combine = blocks.add_ff()
        tb.connect(delay_i, (combine, 0))
        tb.connect(hilbert_q, (combine, 1))
        return combine
    if mode == "real":
        taps = hamming_taps(2.0, 4.0, 1.0, 65)  # half-band at the doubled rate
        assert len(taps) == 65
        interpolate = filter.interp_fir_filter_ccf(2, taps)
        shift = blocks.rotator_cc(math.pi / 2)
        real = blocks.complex_to_real()
        tb.connect(source, interpolate, shift, real)
        return real
    raise SystemExit(f"unknown mode {mode!r}; one of {', '.join(MODES)}")


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__.strip().splitlines()[-1])
    mode, source_path, sink_path = sys.argv[1:]

    tb = gr.top_block()
    source = blocks.file_source(gr.sizeof_short, source_path, False, 22)  # skip the 44-byte header
    to_complex = blocks.interleaved_short_to_complex(False, False, 32768.0)  # divides by the factor
    tb.connect(source, to_complex)
    last = build(tb, mode, to_complex)
    to_short = blocks.float_to_short(1, 32767)
    sink = blocks.file_sink(gr.sizeof_short, sink_path, False)
    tb.connect(last, to_short, sink)
    tb.run()


if __name__ == "__main__":
    main()
