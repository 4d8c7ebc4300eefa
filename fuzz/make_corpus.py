#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small valid and refused WAV headers for
fuzz_wav_header, and settings bytes plus small inputs for fuzz_conversion. Every byte is made
here; run it from anywhere, it writes into fuzz/corpus/ next to it. Findings kept as
regression cases live in the same folders under names starting with "finding-"; this script
leaves them alone."""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body


def iq_samples(frames, seed=7):
    """Pseudo-random 16-bit I/Q values (a linear congruential generator)."""
    out = bytearray()
    for _ in range(2 * frames):
        seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
        value = seed >> 16
        out += struct.pack("<h", value - 0x10000 if value >= 0x8000 else value)
    return bytes(out)


def tone(frames, cycles_per_frame=0.05, amplitude=12000):
    out = bytearray()
    for n in range(frames):
        phase = 2 * math.pi * cycles_per_frame * n
        out += struct.pack("<hh", int(amplitude * math.cos(phase)), int(amplitude * math.sin(phase)))
    return bytes(out)


def wav(samples=b"", *, channels=2, formattag=1, bits=16, rate=48000, fmt_extra=b"",
        before_data=b"", declared=None, riff_size=None, riff=b"RIFF", after=b""):
    fmt_body = struct.pack("<HHIIHH", formattag, channels, rate, rate * channels * bits // 8,
                           channels * bits // 8, bits)
    head = b"WAVE" + b"fmt " + struct.pack("<I", 16 + len(fmt_extra)) + fmt_body + fmt_extra
    data = b"data" + struct.pack("<I", len(samples) if declared is None else declared)
    body = head + before_data + data + samples + after
    size = len(body) if riff_size is None else riff_size
    return riff + struct.pack("<I", size) + body


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


LIST = chunk(b"LIST", b"INFOISFT" + struct.pack("<I", 6) + b"Quarn\0")

HEADERS = {
    "standard": wav(iq_samples(8)),
    "list-chunk": wav(iq_samples(8), before_data=LIST),
    "fmt-size-18": wav(iq_samples(4), fmt_extra=b"\0\0"),
    "data-inside-chunk": wav(iq_samples(4), before_data=chunk(b"junk", b"xxdataxx")),
    "no-samples": wav(),
    "mono": wav(iq_samples(4), channels=1),
    "eight-bit": wav(iq_samples(4), bits=8),
    "twentyfour-bit": wav(iq_samples(4), bits=24),
    "float": wav(iq_samples(4), formattag=3, bits=32),
    "extensible": wav(iq_samples(4), formattag=0xFFFE, fmt_extra=b"\x16\0" + bytes(22)),
    "not-riff": wav(iq_samples(4), riff=b"RIFX"),
    "data-tag-never-comes": wav(iq_samples(4), before_data=chunk(b"junk", bytes(1000)))[:1100],
    "ends-before-channels": wav()[:20],
    "rate-zero": wav(iq_samples(4), rate=0),
    "small-riff-size": wav(iq_samples(4), before_data=LIST, riff_size=60),
    "riff-size-150": wav(iq_samples(4), before_data=chunk(b"junk", bytes(80)), riff_size=150),
    "declares-4-gib": wav(iq_samples(4), declared=0xFFFFFFFF),
    "other-tags": wav(iq_samples(4)).replace(b"WAVEfmt ", b"wave fmt", 1),
}

# fuzz_conversion: 10 settings bytes, then the input file.
#  0 input kind (%3: wav, raw16, complex16s)   1 mode (%7, 6 = none selected)
#  2 filter (%7 - 1)   3 decimation (%4 of 1 2 4 6)   4 gain   5 AM high-pass, alpha
#  6 rate text   7 save entry (%3 + 1)   8 changes during the run   9 stop, full block filler
def settings(kind=0, mode=0, filt=1, dec=0, gain=0, am=0, rate=0, save=0, change=0, extra=0):
    return bytes([kind, mode, filt, dec, gain, am, rate, save, change, extra])


CONVERSIONS = {
    "wav-real": settings() + wav(iq_samples(64)),
    "wav-real-inv-odd": settings(mode=1) + wav(iq_samples(63)),
    "wav-fm-800-dec6": settings(mode=2, filt=2, dec=3) + wav(tone(300), before_data=LIST),
    "wav-am-hp": settings(mode=3, am=0xC9, gain=40) + wav(tone(200)),
    "wav-usb-bin": settings(mode=4, filt=4, save=1) + wav(tone(200)),
    "wav-lsb-14400": settings(mode=5, filt=6, dec=1) + wav(iq_samples(200)),
    "wav-truncated": settings(mode=2) + wav(iq_samples(50), declared=4000),
    "wav-declares-4-gib": settings(mode=2) + wav(iq_samples(50), declared=0xFFFFFFFF),
    "wav-no-mode": settings(mode=6) + wav(iq_samples(50)),
    "wav-no-filter-selected": settings(mode=2, filt=0) + wav(iq_samples(50)),
    "wav-full-block-stop": settings(mode=0, extra=0xC1) + wav(iq_samples(10), declared=130000),
    "wav-mode-change": settings(mode=2, change=0x01) + wav(iq_samples(40)),
    "wav-refused": settings() + wav(iq_samples(10), channels=1),
    "raw16-real": settings(kind=1) + iq_samples(100),
    "raw16-wav-output-bad-rate": settings(kind=1, mode=3, rate=3) + iq_samples(100),
    "raw16-fm-rate-change": settings(kind=4, mode=2, change=0x70) + iq_samples(100),
    "complex16s-real": settings(kind=2) + bytes(range(256)),
    "complex16s-usb-bin": settings(kind=2, mode=4, filt=3, dec=2, save=2) + bytes(range(255)),
    "complex16s-huge-rate": settings(kind=2, mode=0, rate=4) + bytes(100),
}


# fuzz_conversion, the command line's way (first byte 0x80 or more): 12 settings bytes, then
# the input (SigMF: the meta text of the length in bytes 10 and 11, then the data); see
# fuzz/fuzz_request.h.
#  0 0x80 | 1 stdin, 2 stdout, 4 bare, 8 stop, 0x10 gain change, 0x20 full block
#  1 kind (%10: auto, wav any, wav 16-bit, raw16, complex16s, cu8, cs8, cs16, cf32, sigmf)
#  2 mode   3 filter | decimation << 4   4 channel (%4: none, offset, freq + centre, freq) |
#  place << 2   5 bandwidth (%16)   6 audio rate (%8)   7 de-emphasis (%4) | 4 AGC
#  8 rate text (%8) | use << 3   9 pair (%4) | 0x10 helper thread | name (>> 5)
def request(flags=0, kind=0, mode=2, filt=1, channel=0, bandwidth=0, audio=0, demph=0, rate=0,
            pair=0, meta=b""):
    return bytes([0x80 | flags, kind, mode, filt, channel, bandwidth, audio, demph, rate, pair,
                  len(meta) & 0xFF, len(meta) >> 8]) + meta


def sigmf_meta(datatype, rate=48000, channels=1, extra=b""):
    return (b'{"global":{"core:datatype":"' + datatype + b'","core:sample_rate":' +
            str(rate).encode() + b',"core:num_channels":' + str(channels).encode() +
            b',"core:version":"1.0.0"},"captures":[{"core:sample_start":0,'
            b'"core:frequency":145800000' + extra + b'}]}')


def riff(chunks, tag=b"RIFF"):
    body = b"WAVE" + b"".join(chunks)
    size = len(body) if tag == b"RIFF" else 0xFFFFFFFF
    return tag + struct.pack("<I", size) + body


def fmt(formattag=1, channels=2, bits=16, rate=48000, sub=None):
    # Byte rate and block align as a writer's fields would hold them (cut to their width).
    body = struct.pack("<HHIIHH", formattag, channels, rate,
                       (rate * channels * bits // 8) & 0xFFFFFFFF,
                       (channels * bits // 8) & 0xFFFF, bits)
    if sub is not None:
        body += struct.pack("<HHIH", 22, bits, 3, sub)
        body += bytes([0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    return chunk(b"fmt ", body)


def ds64(data_bytes):
    return chunk(b"ds64", struct.pack("<QQQI", 0, data_bytes, data_bytes // 4, 0))


AUXI = chunk(b"auxi", struct.pack("<8H8HI", 2023, 5, 1, 15, 7, 23, 59, 475,
                                  2023, 5, 1, 15, 7, 24, 19, 239, 15046899) + bytes(128))

# Whole files for the chunk walker and the readers behind it.
CHUNK_FILES = {
    "junk-before-fmt": riff([chunk(b"JUNK", bytes(28)), fmt(), chunk(b"data", iq_samples(20))]),
    "kiwi-data-pairs": riff([fmt(), chunk(b"kiwi", bytes(10)), chunk(b"data", iq_samples(8)),
                             chunk(b"kiwi", bytes(10)), chunk(b"data", iq_samples(9)[:-2])]),
    "list-says-data": riff([fmt(), chunk(b"LIST", b"INFOdata!") + b"\0",
                            chunk(b"data", iq_samples(10)), AUXI]),
    "data-size-0": riff([fmt(), b"data" + struct.pack("<I", 0) + iq_samples(10)]),
    "rf64": riff([ds64(40), fmt(3, 2, 32), b"data\xff\xff\xff\xff" + iq_samples(10)],
                 b"RF64"),
    "extensible-24": riff([fmt(0xFFFE, 4, 24, sub=1), chunk(b"data", iq_samples(12))]),
    "u8": riff([fmt(1, 2, 8), chunk(b"data", bytes(range(40)))]),
    "mono": riff([fmt(1, 1), chunk(b"data", iq_samples(4))]),
}

def float_iq(frames):
    return b"".join(struct.pack("<ff", v / 32768.0, -v / 65536.0)
                    for v in struct.unpack("<%dh" % frames, iq_samples(frames)[:2 * frames]))


REQUESTS = {
    "request-auto-wav-fm-narrow": request(kind=0, mode=2, channel=1, bandwidth=7)
    + wav(tone(400)),
    "request-am-30hz": request(kind=1, mode=3, channel=1, bandwidth=2) + wav(tone(400)),
    "request-fm-10hz": request(kind=1, mode=2, channel=1, bandwidth=1) + wav(tone(400)),
    "request-usb-least-agc-384k": request(kind=1, mode=4, channel=1 | 4, bandwidth=4, audio=5,
                                          demph=4) + wav(tone(400)),
    "request-lsb-edge-1k": request(kind=1, mode=5, channel=1 | 8, bandwidth=8, audio=2)
    + wav(tone(400)),
    "request-cu8-rate-fallback": request(kind=5, mode=3, channel=1, rate=0x10)
    + bytes(range(256)),
    "request-cs8-stdin": request(flags=1, kind=6, mode=0, rate=0x10) + bytes(range(200)),
    "request-cs16-stdout": request(flags=2, kind=7, mode=2, channel=1, bandwidth=7, rate=0x08)
    + iq_samples(300),
    "request-cs16-stdin-stdout-stop": request(flags=1 | 2 | 8 | 0x20, kind=3, mode=4, rate=0)
    + iq_samples(300),
    "request-cf32-freq-centre": request(kind=8, mode=3, channel=2, rate=0x08) + float_iq(200),
    "request-sigmf-ci16-freq": request(kind=9, mode=2, channel=3, bandwidth=7,
                                       meta=sigmf_meta(b"ci16_le"))
    + iq_samples(300),
    "request-sigmf-cf32-two-channels": request(kind=9, mode=3, pair=1,
                                               meta=sigmf_meta(b"cf32_le", 96000, 2,
                                                               rb',"core:datetime":"\u001b]0;x\u0007"'))
    + float_iq(300),
    "request-rf64-float": request(kind=0, mode=4, channel=1)
    + riff([ds64(2400), fmt(3, 2, 32), b"data\xff\xff\xff\xff" + float_iq(300)], b"RF64"),
    "request-wav-24-extensible-4ch": request(kind=0, mode=2, pair=1)
    + riff([fmt(0xFFFE, 4, 24, sub=1), chunk(b"data", iq_samples(300)[:1800])]),
    "request-wav-65534-channels": request(kind=0, mode=0)
    + riff([fmt(1, 65534, 16), chunk(b"data", iq_samples(300))]),
    "request-wav-second-fmt": request(kind=2, mode=0)
    + riff([fmt(), fmt(1, 4, 32), chunk(b"data", iq_samples(300))]),
    "request-bare-tuned-huge-rate": request(flags=4, kind=7, mode=3, channel=1, bandwidth=4,
                                            rate=4 | 0x08) + iq_samples(300),
}

# First byte even: SigMF meta text; odd: a file name.
METADATA = {
    "sigmf-cf32": b"\x00" + b'{"global":{"core:datatype":"cf32_le","core:sample_rate":2400000,'
                  b'"core:num_channels":2},"captures":[{"core:frequency":433920000,'
                  b'"core:datetime":"2026-01-01T00:00:00Z"}]}',
    "sigmf-real": b"\x02" + b'{"global":{"core:datatype":"ri16_le"}}',
    "name-sdrconnect": b"\x01SDRconnect_IQ_20250520_113333_99900000HZ.wav",
    "name-gqrx": b"\x01gqrx_20240131_235959_145800000_2400000_fc.raw",
    "name-rtl433": b"\x01g001_433.92M_250k.cu8",
    "name-kiwi": b"\x0120250825T063002Z_100000_QTR_iq.wav",
    "name-sdrpp": b"\x01baseband_145800000Hz_14-30-05_17-12-2026.wav",
    "name-hdsdr": b"\x01HDSDR_20230515_072359Z_15047kHz_AF.wav",
}


def main():
    for name, data in CHUNK_FILES.items():
        write("fuzz_riff_chunks", name + ".wav", data)
    for name, data in METADATA.items():
        write("fuzz_recording_metadata", name, data)
    for name, data in HEADERS.items():
        write("fuzz_wav_header", name + ".wav", data)
    for name, data in CONVERSIONS.items():
        write("fuzz_conversion", name, data)
    for name, data in REQUESTS.items():
        write("fuzz_conversion", name, data)


if __name__ == "__main__":
    main()
