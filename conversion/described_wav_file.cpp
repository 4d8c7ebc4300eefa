/*
 * Writes one 16-bit mono output whose header is described, and keeps that header in step with the
 * samples on disk. open() takes a final name from RunFileNames. While another run's lock holds the
 * partial name, it moves to the next name, and it writes a header for zero samples. write()
 * appends samples, refuses any that would pass describedDataLimit, and rewrites the header at
 * offset 0 after every 960000 new sample bytes. finish() cuts a half-written tail, writes the
 * final header and lets OutputFile::finish keep the file under its partial name, or drop it when a
 * failure came before any sample. Each failure sets hasFailed_ and a message naming keptPath_, and
 * every later write() then returns false.
 */
#include "conversion/described_wav_file.h"

namespace quarnel::conversion {

namespace {

// The header follows the samples on disk every this many sample bytes (10 s at 48 kHz).
constexpr std::uint64_t kHeaderEveryBytes = 960000;

// A partial name locked by another run is passed over for the next name at most this often.
constexpr int kMostLockedNames = 100;

} // namespace

DescribedWavFile::~DescribedWavFile() {
    if (isOpen_) {
        finish();
    }
}

// Always returns false, so callers can return its result directly; hasFailed_ makes write() refuse
// from here on.
bool DescribedWavFile::fail(const std::string& reason) {
    hasFailed_ = true;
    message_ = "Datei \"" + keptPath_ + "\" kann nicht geschrieben werden. " + reason;
    return false;
}

bool DescribedWavFile::open(const std::string& wishedPath, std::uint32_t sampleRateHz,
                            const recording_files::OutputDescription& description,
                            RunFileNames& names) {
    std::string path = names.take(wishedPath);
    bool isOpened = file_.open(path);
    // Only a lock held by another writer moves on to the next name, at most kMostLockedNames
    // times; any other open failure ends the loop at once.
    for (int attempt = 0; !isOpened && file_.isLockedByOther() && attempt < kMostLockedNames;
         ++attempt) {
        path = names.takeNext(path);
        isOpened = file_.open(path);
    }
    // Set before the check so a failure message names the partial name that was tried; cleared
    // afterwards, because nothing stays on disk.
    keptPath_ = partialPathOf(path);
    sampleRateHz_ = sampleRateHz;
    description_ = description;
    if (!isOpened) {
        hasFailed_ = true;
        message_ = "Datei \"" + keptPath_ + "\" kann nicht erstellt werden. " +
                   systemReason(file_.error());
        keptPath_.clear();
        return false;
    }
    keptPath_ = file_.writtenPath();
    isOpen_ = true;
    // The length of this zero-sample header becomes headerBytes_, the fixed size that finish() and
    // redescribe() rely on.
    const auto header = recording_files::buildDescribedOutputHeader(sampleRateHz, 0, description);
    headerBytes_ = header.size();
    limitBytes_ = recording_files::describedDataLimit(description);
    if (!file_.stream().write(header.data(), header.size())) {
        return fail(systemReason(file_.error()));
    }
    return true;
}

bool DescribedWavFile::write(std::span<const std::int16_t> samples) {
    if (!isOpen_ || hasFailed_) {
        return false;
    }
    OutputStream& output = file_.stream();
    // Checked before writing, so a refused block adds nothing and the file keeps only samples the
    // header can describe.
    if (sampleBytes_ + samples.size_bytes() > limitBytes_) {
        return fail("Sie würde größer als ein Wavefile sein kann (4 GByte).");
    }
    if (!output.write(samples.data(), samples.size_bytes())) {
        return fail(systemReason(output.error()));
    }
    sampleBytes_ += samples.size_bytes();
    // At 48 kHz mono, 960000 bytes are 480000 samples, 10 s; a killed run then leaves a header
    // covering all but at most the last such stretch.
    if (sampleBytes_ - bytesAtHeader_ >= kHeaderEveryBytes) {
        const auto header = recording_files::buildDescribedOutputHeader(
            sampleRateHz_, static_cast<std::uint32_t>(sampleBytes_), description_);
        bytesAtHeader_ = sampleBytes_;
        if (!output.writeAt(0, header.data(), header.size())) {
            return fail(systemReason(output.error()));
        }
    }
    return true;
}

bool DescribedWavFile::redescribe(const recording_files::OutputDescription& description) {
    // Headers are rewritten in place at offset 0, so a header of another length would overwrite
    // samples or leave a gap between header and data.
    if (recording_files::buildDescribedOutputHeader(sampleRateHz_, 0, description).size() !=
        headerBytes_) {
        return false;
    }
    description_ = description;
    limitBytes_ = recording_files::describedDataLimit(description);
    return true;
}

bool DescribedWavFile::finish() {
    // A second call, including the destructor's after an explicit finish(), only reports the
    // earlier outcome.
    if (!isOpen_) {
        return !hasFailed_;
    }
    isOpen_ = false;
    OutputStream& output = file_.stream();
    // What a failed write left half is cut, so the header describes whole samples.
    bool isWhole = output.writtenBytes() == headerBytes_ + sampleBytes_ ||
                   output.truncate(headerBytes_ + sampleBytes_);
    const auto header = recording_files::buildDescribedOutputHeader(
        sampleRateHz_, static_cast<std::uint32_t>(sampleBytes_), description_);
    isWhole = output.writeAt(0, header.data(), header.size()) && isWhole;
    const int error = output.error();
    // A file that failed before its first sample holds nothing worth keeping.
    const bool isEmpty = (hasFailed_ || !isWhole) && sampleBytes_ == 0;
    const OutputFile::Finished finished =
        file_.finish(isEmpty ? OutputEnd::Nothing : OutputEnd::Partial);
    keptPath_ = finished.keptPath;
    isWhole = isWhole && finished.error == 0;
    // A failure first seen here names the written path when OutputFile kept nothing, prefers the
    // stream's own error, then restores keptPath_ to what was kept.
    if (!isWhole && !hasFailed_) {
        keptPath_ = keptPath_.empty() ? file_.writtenPath() : keptPath_;
        fail(systemReason(error != 0 ? error : finished.error));
        keptPath_ = finished.keptPath;
    }
    return !hasFailed_;
}

} // namespace quarnel::conversion
