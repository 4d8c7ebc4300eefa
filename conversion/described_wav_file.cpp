#include "conversion/described_wav_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace quarnel::conversion {

namespace {

// The header follows the samples on disk every this many sample bytes (10 s at 48 kHz).
constexpr std::uint64_t kHeaderEveryBytes = 960000;

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

} // namespace

std::string freeOutputPath(const std::string& wished) {
    if (!exists(wished) && !exists(wished + ".part")) {
        return wished;
    }
    const std::size_t slash = wished.find_last_of('/');
    const std::size_t dot = wished.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExtension ? wished.substr(0, dot) : wished;
    const std::string extension = hasExtension ? wished.substr(dot) : "";
    for (int k = 2;; ++k) {
        const std::string path = stem + "-" + std::to_string(k) + extension;
        if (!exists(path) && !exists(path + ".part")) {
            return path;
        }
    }
}

DescribedWavFile::~DescribedWavFile() {
    if (isOpen_) {
        finish();
    }
}

bool DescribedWavFile::fail(const std::string& path, const std::string& reason) {
    hasFailed_ = true;
    message_ = "Datei \"" + path + "\" kann nicht geschrieben werden. " + reason;
    return false;
}

bool DescribedWavFile::open(const std::string& wishedPath, std::uint32_t sampleRateHz,
                            const recording_files::OutputDescription& description) {
    finalPath_ = freeOutputPath(wishedPath);
    partPath_ = finalPath_ + ".part";
    sampleRateHz_ = sampleRateHz;
    description_ = description;
    if (!output_.create(partPath_)) {
        hasFailed_ = true;
        message_ = "Datei \"" + partPath_ + "\" kann nicht erstellt werden. " +
                   systemReason(output_.error());
        return false;
    }
    isOpen_ = true;
    const auto header = recording_files::buildDescribedOutputHeader(sampleRateHz, 0, description);
    headerBytes_ = header.size();
    limitBytes_ = recording_files::describedDataLimit(description);
    if (!output_.write(header.data(), header.size())) {
        return fail(partPath_, systemReason(output_.error()));
    }
    return true;
}

bool DescribedWavFile::write(std::span<const std::int16_t> samples) {
    if (!isOpen_ || hasFailed_) {
        return false;
    }
    if (sampleBytes_ + samples.size_bytes() > limitBytes_) {
        return fail(partPath_, "Sie würde größer als ein Wavefile sein kann (4 GByte).");
    }
    if (!output_.write(samples.data(), samples.size_bytes())) {
        return fail(partPath_, systemReason(output_.error()));
    }
    sampleBytes_ += samples.size_bytes();
    if (sampleBytes_ - bytesAtHeader_ >= kHeaderEveryBytes) {
        const auto header = recording_files::buildDescribedOutputHeader(
            sampleRateHz_, static_cast<std::uint32_t>(sampleBytes_), description_);
        bytesAtHeader_ = sampleBytes_;
        if (!output_.writeAt(0, header.data(), header.size())) {
            return fail(partPath_, systemReason(output_.error()));
        }
    }
    return true;
}

bool DescribedWavFile::redescribe(const recording_files::OutputDescription& description) {
    if (recording_files::buildDescribedOutputHeader(sampleRateHz_, 0, description).size() !=
        headerBytes_) {
        return false;
    }
    description_ = description;
    limitBytes_ = recording_files::describedDataLimit(description);
    return true;
}

bool DescribedWavFile::finish() {
    if (!isOpen_) {
        return !hasFailed_;
    }
    isOpen_ = false;
    // What a failed write left half is cut, so the header describes whole samples.
    bool isWhole = output_.writtenBytes() == headerBytes_ + sampleBytes_ ||
                   output_.truncate(headerBytes_ + sampleBytes_);
    const auto header = recording_files::buildDescribedOutputHeader(
        sampleRateHz_, static_cast<std::uint32_t>(sampleBytes_), description_);
    isWhole = output_.writeAt(0, header.data(), header.size()) && isWhole;
    const int error = output_.error();
    isWhole = output_.close() && isWhole;
    if (!isWhole) {
        const bool hadFailed = hasFailed_;
        const std::string earlier = message_;
        fail(partPath_, systemReason(error != 0 ? error : output_.error()));
        if (hadFailed) {
            message_ = earlier;
        }
        return false;
    }
    // Someone may have made a file of the final name meanwhile: it is not replaced.
    if (exists(finalPath_)) {
        finalPath_ = freeOutputPath(finalPath_);
    }
    std::error_code renameError;
    std::filesystem::rename(partPath_, finalPath_, renameError);
    if (renameError) {
        hasFailed_ = true;
        message_ = "Datei \"" + partPath_ + "\" kann nicht in \"" + finalPath_ +
                   "\" umbenannt werden. " + renameError.message();
        return false;
    }
    return !hasFailed_;
}

} // namespace quarnel::conversion
